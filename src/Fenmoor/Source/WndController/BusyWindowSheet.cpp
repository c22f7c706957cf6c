#include "Fenmoor/Source/WndController/BusyWindowSheet.h"

#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"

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
}

void BusyWindowSheet::showBusyProgress(double fraction)
{
    exportProgressId_->setRange(0, 1000);
    exportProgressId_->setValue(static_cast<int>(fraction * 1000.0 + 0.5));
}
