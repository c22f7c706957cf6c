#include "FocusRing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QWidget>

namespace fm::look {

namespace {

FocusRing* g_ring = nullptr;

bool isTabKey(const QEvent* event)
{
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

} // namespace

void FocusRing::install(QApplication& app)
{
    if (!g_ring) {
        g_ring = new FocusRing(app);
    }
}

FocusRing::FocusRing(QApplication& app)
    : QObject(&app)
{
    app.installEventFilter(this);
}

bool FocusRing::showsFocusOf(const QWidget* widget)
{
    if (!widget || widget->isWindow() || !(widget->focusPolicy() & Qt::TabFocus)) {
        return false;
    }
    // A pop-up's list or menu shows its current row itself.
    return widget->window()->windowType() != Qt::Popup;
}

QWidget* FocusRing::shownFrame()
{
    QFocusFrame* frame = g_ring ? g_ring->frame_.data() : nullptr;
    return frame && frame->widget() && frame->isVisible() ? frame : nullptr;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        if (!watched->isWidgetType()) {
            break;
        }
        auto* control = static_cast<QWidget*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Qt gives the Tab reason also to the control a window shows with the focus: only
        // while a Tab key is down is it the person's Tab.
        const bool tab = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && tabKeyDown_;
        if (tab || reason == Qt::ShortcutFocusReason) {
            keyboardFocus_ = control;
        } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            keyboardFocus_ = nullptr; // a click, or the program's own move
        }
        ring(control == keyboardFocus_ ? control : nullptr);
        break;
    }
    case QEvent::FocusOut:
        if (frame_ && frame_->widget() == watched) {
            ring(nullptr);
        }
        break;
    case QEvent::KeyPress: {
        if (isTabKey(event)) {
            tabKeyDown_ = true; // the focus it moves comes in while it is down
            break;
        }
        keyReached(watched);
        break;
    }
    case QEvent::KeyRelease: {
        if (!isTabKey(event)) {
            break;
        }
        tabKeyDown_ = false;
        // Where Tab leaves the focus, also when it could not move it (a lone control).
        keyReached(watched);
        break;
    }
    default:
        break;
    }
    return false;
}

void FocusRing::keyReached(QObject* receiver)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused == receiver && focused != keyboardFocus_ && showsFocusOf(focused)) {
        keyboardFocus_ = focused;
        ring(focused);
    }
}

void FocusRing::ring(QWidget* control)
{
    if (!showsFocusOf(control)) {
        if (frame_) {
            frame_->setWidget(nullptr);
        }
        return;
    }
    // The frame lives in a window; when that window has gone, so has the frame.
    if (!frame_) {
        frame_ = new QFocusFrame(control->window());
    }
    frame_->setWidget(control);
}

} // namespace fm::look
