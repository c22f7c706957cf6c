/*
 * Shows an export's progress in a modal window and tracks whether the run is going, being checked
 * or stopping. startExport resets the display and starts the tick count; the caller then feeds in
 * progress through showConverteredProgress. Cancel, Escape and a permitted close all end in
 * cancelExport, which emits ended() once per run. After that, showStopping can keep the window up
 * with words about the wait until hideStopping closes it, and the next startExport restores the
 * normal look.
 */
#include "Fenmoor/Source/ExportController/ProgressWndController.h"

#include "Fenmoor/Source/ExportController/ProgressWndLogic.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using fm::exporting::ProgressWndLogic;

namespace {
// The bar counts in thousandths, so a bar value of 0.25 is shown as step 250.
constexpr int kBarSteps = 1000;
constexpr int kBottomBar = 30;
} // namespace

ProgressWndController::ProgressWndController(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(kWindowTitle);
    setModal(true);
    setFixedSize(420, 130);
    fm::keepOverOwner(this);

    pIndProgressShow_ = new QProgressBar(this);
    pIndProgressShow_->setRange(0, kBarSteps);
    pIndProgressShow_->setTextVisible(false);
    pIndProgressShow_->setAccessibleName(QStringLiteral("Export progress"));
    lblProgressShow_ = new QLabel(this);
    lblProgressShow_->setAccessibleName(QStringLiteral("Percentage done"));
    lblProgressShow_->setMinimumWidth(40);
    lblProgressShow_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblShowUsedTime_ = new QLabel(this);
    lblShowUsedTime_->setAccessibleName(QStringLiteral("Time elapsed"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancel the export"));

    lblMaking_ = new QLabel(kMakingMovie, this);
    // A stop's words may name a file: they wrap rather than widen the window.
    lblMaking_->setWordWrap(true);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(pIndProgressShow_, 1);
    barRow->addWidget(lblProgressShow_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblShowUsedTime_);
    bottom->addStretch(1);
    bottom->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 4);
    layout->addWidget(lblMaking_);
    layout->addLayout(barRow);
    layout->addStretch(1);
    layout->addLayout(bottom);

    timerUsed_.setInterval(kTickMs);
    connect(&timerUsed_, &QTimer::timeout, this, &ProgressWndController::hadUsedTime);
    connect(cancel_, &QPushButton::clicked, this, &ProgressWndController::cancelExport);
    // The window is modal: the main window's Quit does not reach it.
    quit_ = new QAction(QStringLiteral("Quit"), this);
    quit_->setShortcut(QKeySequence::Quit);
    quit_->setShortcutContext(Qt::WindowShortcut);
    addAction(quit_);
    connect(quit_, &QAction::triggered, this, &ProgressWndController::quitRequested);
    showConverteredProgress(0.0);
    lblShowUsedTime_->setText(ProgressWndLogic::elapsedText(0));
}

void ProgressWndController::startExport()
{
    // Clears what an earlier run left behind. If both flags are set, setChecking leaves the label
    // alone and the stopping branch below restores it.
    if (checking_) {
        setChecking(false);
    }
    if (stopping_) {
        stopping_ = false;
        lblMaking_->setText(making_);
        cancel_->setEnabled(true);
        lblProgressShow_->show();
    }
    timerUsed_.stop();
    usedTime_ = 0;
    lblShowUsedTime_->setText(ProgressWndLogic::elapsedText(0));
    showConverteredProgress(0.0);
    running_ = true;
    timerUsed_.start();
}

void ProgressWndController::setMakesDVD(bool dvd)
{
    // Kept even while a stop or a check holds the label, so the right words are there when the
    // label is restored.
    making_ = dvd ? kMakingDVD : kMakingMovie;
    if (!stopping_ && !checking_) {
        lblMaking_->setText(making_);
    }
}

void ProgressWndController::setChecking(bool checking)
{
    // A stop's words outrank the checking words, which outrank the making words; the flag is
    // stored in any case.
    checking_ = checking;
    if (!stopping_) {
        lblMaking_->setText(checking ? kChecking : making_);
    }
}

QString ProgressWndController::makingText() const
{
    return lblMaking_->text();
}

void ProgressWndController::showConverteredProgress(double p)
{
    bar_ = ProgressWndLogic::barValue(p);
    pIndProgressShow_->setValue(static_cast<int>(bar_ * kBarSteps));
    lblProgressShow_->setText(ProgressWndLogic::percentText(p));
}

void ProgressWndController::hadUsedTime()
{
    // Elapsed time is a count of ticks kTickMs apart, not a clock reading, so ticks lost while the
    // event loop is blocked are not made up.
    ++usedTime_;
    lblShowUsedTime_->setText(ProgressWndLogic::elapsedText(usedTime_));
}

void ProgressWndController::cancelExport()
{
    timerUsed_.stop();
    const bool wasRunning = running_;
    // Cleared before the dialog closes and before ended(): a slot that calls back in here finds no
    // run, so ended() is not emitted twice.
    running_ = false;
    if (isVisible()) {
        // The base class's version is called by name, because this class's reject() leads back
        // here and would recurse.
        QDialog::reject();
    }
    if (wasRunning) {
        emit ended();
    }
}

void ProgressWndController::showStopping(const QString& words)
{
    // Refused during a run: cancelExport has to come first, and it has also stopped the elapsed
    // time.
    if (running_) {
        return;
    }
    stopping_ = true;
    if (lblMaking_->text() != words) {
        lblMaking_->setText(words);
    }
    cancel_->setEnabled(false);
    lblProgressShow_->hide();
    // Escape can still hide the window during a stop; the next call with words brings it back.
    if (!isVisible()) {
        open();
    }
}

void ProgressWndController::hideStopping()
{
    if (!stopping_) {
        return;
    }
    // Goes round cancelExport, as the run is already over. The stopping flag stays set until
    // startExport, which puts back the label, the button and the percentage.
    if (isVisible()) {
        QDialog::reject();
    }
}

void ProgressWndController::reject()
{
    // Escape, and a close that was let through.
    cancelExport();
}

void ProgressWndController::closeEvent(QCloseEvent* event)
{
    // The question may be answered after the run has ended by itself (the event loop
    // turns while it is up): only a run still going is stopped, or kept.
    if (running_ && isVisible() && mayStop_ && !mayStop_()) {
        event->ignore();
        return;
    }
    // For a visible window QDialog calls the virtual reject(), and through it cancelExport ends
    // the run.
    QDialog::closeEvent(event);
}

QString ProgressWndController::percentText() const
{
    return lblProgressShow_->text();
}

QString ProgressWndController::elapsedText() const
{
    return lblShowUsedTime_->text();
}

void ProgressWndController::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The drawn bottom bar under the elapsed time and Cancel.
    QPainter p(this);
    // At the fixed height of 130 this strip runs from y = 92 to the bottom edge, 38 pixels tall.
    // The labels and the button are child widgets, so they paint over it.
    const QRect bar(0, height() - kBottomBar - 8, width(), kBottomBar + 8);
    p.fillRect(bar, fm::look::grey(0.13));
    p.setPen(fm::look::grey(0.05));
    p.drawLine(bar.topLeft(), bar.topRight());
}
