/*
 * Shows the progress of one import run, with the arithmetic left to logic_. Each call that moves
 * the run on changes logic_ first and then copies its value to the bar through showValue. The
 * timer adds steps of its own only in runs for which logic_.startProgress returns true.
 */
#include "ImportProgressWndController.h"

#include "Fenmoor/Source/View/ShownOverOwner.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportSheet.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

ImportProgressWndController::ImportProgressWndController(QWidget* parent)
    : QDialog(parent)
{
    auto* column = fm::importsheet::layOut(this, QStringLiteral("ImportProgressWnd"), kWindowTitle, 20);
    column->addWidget(fm::importsheet::line(tr("Adding photos and videos..."), true, this));
    pIndImportProgress_ = new QProgressBar(this);
    pIndImportProgress_->setAccessibleName(tr("Import progress"));
    pIndImportProgress_->setRange(0, kBarRange);
    pIndImportProgress_->setTextVisible(false);
    column->addWidget(pIndImportProgress_);
    cancel_ = fm::importsheet::cancelButton(this, column);
    setFixedSize(380, 124);
    fm::keepOverOwner(this);
    timerForProgress_.setInterval(fm::ImportProgressLogic::kTickMs);
    connect(&timerForProgress_, &QTimer::timeout, this, [this] { timerProgress(); });
}

void ImportProgressWndController::showValue()
{
    // The bar takes whole numbers, so a value of 0.98 becomes 980.
    pIndImportProgress_->setValue(static_cast<int>(std::lround(logic_.value() * kBarRange)));
}

void ImportProgressWndController::startProgress(int count)
{
    // An earlier run may have left the timer ticking; stopped here, it cannot move the bar of a
    // run that does not creep.
    timerForProgress_.stop();
    const bool creeping = logic_.startProgress(count);
    showValue();
    if (creeping) {
        timerForProgress_.start();
    }
    // open() returns at once, so the caller goes on while the sheet is up.
    open();
}

void ImportProgressWndController::finishOneItemAdd()
{
    logic_.finishOneItemAdd();
    showValue();
}

void ImportProgressWndController::itemProgress(double fraction)
{
    logic_.itemProgress(fraction);
    showValue();
}

void ImportProgressWndController::reject()
{
    // The sheet stays up until the import has stopped and ends the run.
    if (logic_.isStartProgress()) {
        // The base reject() is not called, as it would hide the sheet.
        emit cancelled();
    }
}

void ImportProgressWndController::timerProgress()
{
    logic_.timerProgress();
    showValue();
}

void ImportProgressWndController::endProgress()
{
    timerForProgress_.stop();
    // Without a run there is nothing to take down, so a repeated call does no harm.
    if (!logic_.isStartProgress()) {
        return;
    }
    logic_.endProgress();
    // Hiding and setting the result directly, rather than through accept(), emits neither accepted
    // nor finished.
    hide();
    setResult(QDialog::Accepted);
}
