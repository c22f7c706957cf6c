/*
 * Shows a wait of unknown length, with a text the caller may change while it is up. Cancel and
 * Escape both arrive at reject, which closes the window and reports it.
 */
#include "ImportWaitWndController.h"

#include "Fenmoor/Source/View/ShownOverOwner.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportSheet.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

ImportWaitWndController::ImportWaitWndController(QWidget* parent)
    : QDialog(parent)
{
    auto* column = fm::importsheet::layOut(this, QStringLiteral("ImportWaitWnd"), kWindowTitle, 16);
    label_ = fm::importsheet::line(kAddingMusic, true, this);
    column->addWidget(label_);
    auto* after = fm::importsheet::line(kGoesOnAfter, false, this);
    after->setWordWrap(true);
    column->addWidget(after);
    bar_ = new QProgressBar(this);
    bar_->setAccessibleName(tr("Adding progress"));
    // Indeterminate: the import tells no fraction.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    cancel_ = fm::importsheet::cancelButton(this, column);
    setFixedSize(380, 140);
    fm::keepOverOwner(this);
}

void ImportWaitWndController::showWaiting(const QString& what)
{
    label_->setText(what);
    // While the window is up, a further call changes only the text.
    if (!isVisible()) {
        open();
    }
}

void ImportWaitWndController::reject()
{
    // Hidden before the signal goes out, so directly connected slots find the window already gone
    // and may call showWaiting again.
    hide();
    setResult(QDialog::Rejected);
    emit cancelled();
}
