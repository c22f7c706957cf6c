#include "Fenmoor/Source/WndController/BusyWindowSheet.h"

#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"

#include <QApplication>
#include <QProgressBar>
#include <QVBoxLayout>

BusyWindowSheet::BusyWindowSheet(QWidget* parent)
    : QDialog(parent, Qt::Sheet | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("BusyWindowController"));
    setAccessibleName(QStringLiteral("Busy"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, fm::look::grey(0.25));
    setPalette(ground);

    exportProgressId_ = new QProgressBar(this);
    exportProgressId_->setRange(0, 0);
    exportProgressId_->setTextVisible(false);
    exportProgressId_->setAccessibleName(QStringLiteral("Working"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(exportProgressId_);
    setFixedSize(240, 60);
    fm::keepOverOwner(this, fm::OverPlace::Top);
}

void BusyWindowSheet::showBusySheet(QObject* window)
{
    exportProgressId_->setRange(0, 0);
    auto* over = qobject_cast<QWidget*>(window);
    if (over) {
        over = over->window();
    }
    if (parentWidget() != over) {
        setParent(over, windowFlags());
    }
    setWindowModality(over ? Qt::WindowModal : Qt::ApplicationModal);
    show();
    raise();
}

void BusyWindowSheet::hideBusySheet()
{
    hide();
    // A modal window that came up over the same window while the sheet was up (the export
    // window opened as its save began) is left on top, and it is made active again: the
    // window manager gives the keys back to the sheet's owner or leaves them where they
    // were, and Qt sent the activations asked for that window while the sheet blocked it
    // to the owner both belong to, so that the keys would stay with the window behind.
    QWidget* top = QApplication::activeModalWidget();
    if (top && top != this && top->isVisible()) {
        top->raise();
        top->activateWindow();
    }
}

void BusyWindowSheet::showBusyProgress(double fraction)
{
    exportProgressId_->setRange(0, 1000);
    exportProgressId_->setValue(static_cast<int>(fraction * 1000.0 + 0.5));
}
