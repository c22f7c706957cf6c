#include "ImportWaitWndController.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ImportWaitWndController::ImportWaitWndController(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportWaitWnd"));
    setWindowTitle(kWindowTitle);
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    label_ = new QLabel(kAddingMusic, this);
    label_->setFont(fm::look::uiFont(13));
    label_->setStyleSheet(QStringLiteral("color: rgb(230, 230, 230);"));
    column->addWidget(label_);
    auto* after = new QLabel(kGoesOnAfter, this);
    after->setFont(fm::look::uiFont(11));
    after->setStyleSheet(QStringLiteral("color: rgb(200, 200, 200);"));
    after->setWordWrap(true);
    column->addWidget(after);
    bar_ = new QProgressBar(this);
    bar_->setAccessibleName(tr("Adding progress"));
    // Indeterminate: the import tells no fraction.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setAccessibleName(tr("Cancel"));
    cancel_->setAutoDefault(false);
    row->addWidget(cancel_);
    column->addLayout(row);
    setFixedSize(380, 140);
    fm::keepOverOwner(this);
    connect(cancel_, &QPushButton::clicked, this, &ImportWaitWndController::reject);
}

void ImportWaitWndController::showWaiting(const QString& what)
{
    label_->setText(what);
    if (!isVisible()) {
        open();
    }
}

void ImportWaitWndController::reject()
{
    hide();
    setResult(QDialog::Rejected);
    emit cancelled();
}
