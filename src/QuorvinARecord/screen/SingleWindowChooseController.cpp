/*
 * Shows a small overlay over the front window, keeps it centred there and pulses its opacity until
 * the user answers. Two chains of single-shot timers drive it: one asks the delegate for the front
 * window and moves the overlay, the other waits, runs a fade and arms itself again. Both begin in
 * chooseWindow and end in hideEvent, so visibility decides whether they go on. The buttons close
 * the overlay first and then pass the answer to the delegate.
 */
#include "QuorvinARecord/screen/SingleWindowChooseController.h"

#include "QuorvinARecord/screen/X11Display.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr int kFollowMs = 100;
constexpr int kGlintDelayMs = 200;
constexpr int kPulseHalfMs = 500;
constexpr int kCompletionDelayMs = 100;
constexpr qreal kDimOpacity = 0.4;

} // namespace

SingleWindowChooseController::SingleWindowChooseController(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("SingleWindowChooseWnd"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Keeps the keyboard focus where it was when the overlay appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* label = new QLabel(tr("Record this window?"), this);
    label->setStyleSheet(QStringLiteral("color: white;"));
    start_ = new QPushButton(tr("Start"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addWidget(start_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    layout->setContentsMargins(16, 16, 16, 16);
    start_->setAccessibleName(tr("Start recording this window"));
    cancel_->setAccessibleName(tr("Cancel choosing a window"));
    setAccessibleName(tr("Choose the window to record"));
    connect(start_, &QPushButton::clicked, this, &SingleWindowChooseController::startRecord);
    connect(cancel_, &QPushButton::clicked, this, &SingleWindowChooseController::cancelRecord);

    updateTimer_.setSingleShot(true);
    updateTimer_.setInterval(kFollowMs);
    connect(&updateTimer_, &QTimer::timeout, this, &SingleWindowChooseController::updateWindowFrame);
    beginGlintTimer_.setSingleShot(true);
    beginGlintTimer_.setInterval(kGlintDelayMs);
    connect(&beginGlintTimer_, &QTimer::timeout, this, &SingleWindowChooseController::windowBeginGlint);
    glintTimer_.setSingleShot(true);
    glintTimer_.setInterval(kGlintDelayMs);
    connect(&glintTimer_, &QTimer::timeout, this, &SingleWindowChooseController::windowGlint);
}

SingleWindowChooseController::~SingleWindowChooseController() = default;

void SingleWindowChooseController::chooseWindow()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &SingleWindowChooseController::chooseWindow, Qt::QueuedConnection);
        return;
    }
    setWindowOpacity(1.0);
    // Shown first, because updateWindowFrame returns at once for a hidden overlay and would not
    // start the follow timer.
    show();
    updateWindowFrame();
    beginGlintTimer_.start();
}

void SingleWindowChooseController::updateWindowFrame()
{
    if (!isVisible()) {
        return;
    }
    if (delegate_) {
        delegate_->chooseFrontWindow();
        showInRect(delegate_->windowRect());
    }
    // Armed again only after the lookup is done, so a slow one delays the next instead of piling
    // up.
    updateTimer_.start();
}

void SingleWindowChooseController::showInRect(const QRectF& screenRect)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double height = screen ? screen->geometry().height() : 0;
    const QRectF display = arecord::flipRect(screenRect, height);
    QRect frame = geometry();
    frame.moveCenter(display.center().toPoint());
    move(frame.topLeft());
    if (isVisible()) {
        raise();
    }
}

void SingleWindowChooseController::windowBeginGlint()
{
    windowEndGlint();
    glintTimer_.start();
}

void SingleWindowChooseController::windowEndGlint()
{
    beginGlintTimer_.stop();
}

// One pulse takes 2 x 500 ms. isGlint_ stays true for 100 ms more, then beginGlintTimer_ and
// glintTimer_ add 200 ms each, so the next fade begins 500 ms after the last one ended.
void SingleWindowChooseController::windowGlint()
{
    if (isGlint_ || !isVisible()) {
        return;
    }
    isGlint_ = true;
    auto* group = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : {std::pair {1.0, kDimOpacity}, {kDimOpacity, 1.0}}) {
        auto* step = new QPropertyAnimation(this, "windowOpacity", group);
        step->setStartValue(from);
        step->setEndValue(to);
        step->setDuration(kPulseHalfMs);
        group->addAnimation(step);
    }
    connect(group, &QSequentialAnimationGroup::finished, this, [this, group] {
        group->deleteLater();
        QTimer::singleShot(kCompletionDelayMs, this, [this] {
            isGlint_ = false;
            if (isVisible()) {
                beginGlintTimer_.start();
            }
        });
    });
    pulse_ = group;
    group->start();
}

void SingleWindowChooseController::startRecord()
{
    // Closing comes first: the hideEvent it causes stops the follow timer, so no later
    // chooseFrontWindow can replace the window the user agreed to.
    close();
    chooseWindowComplete(true);
}

void SingleWindowChooseController::cancelRecord()
{
    close();
    chooseWindowComplete(false);
}

void SingleWindowChooseController::chooseWindowComplete(bool record)
{
    if (delegate_) {
        delegate_->chooseWindowComplete(record);
    }
}

// Only the rounded panel is painted; with the translucent background the corners stay see-through,
// and alpha 190 of 255 makes the panel about 75% opaque.
void SingleWindowChooseController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 190));
    painter.drawRoundedRect(rect(), 10, 10);
}

void SingleWindowChooseController::hideEvent(QHideEvent* event)
{
    updateTimer_.stop();
    beginGlintTimer_.stop();
    glintTimer_.stop();
    // A finished group deletes itself and the QPointer turns null. Stopping one early does not
    // emit finished, so the group's cleanup and the isGlint_ reset are done here.
    if (pulse_) {
        pulse_->stop();
        pulse_->deleteLater();
    }
    isGlint_ = false;
    // A pulse cut short may leave the overlay dimmed.
    setWindowOpacity(1.0);
    QWidget::hideEvent(event);
}
