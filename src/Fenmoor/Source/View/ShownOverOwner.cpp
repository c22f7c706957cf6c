#include "Fenmoor/Source/View/ShownOverOwner.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace fm {

namespace {

QMargins ownFrame(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle ? handle->frameMargins() : QMargins();
}

// `size` made no larger than `room`, and no smaller than the window allows.
QSize boundedSize(const QWidget* window, const QSize& size, const QRect& room)
{
    return size.boundedTo(room.size()).expandedTo(window->minimumSize());
}

// Brings the frame of a window that has come on the screen inside its screen's available
// area, now that the window manager has put its frame around it.
class InsideScreen : public QObject {
public:
    explicit InsideScreen(QWidget* window)
        : QObject(window)
        , window_(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show && !event->spontaneous()) {
            // The handle exists once the window is shown; its expose says the window is up.
            if (QWindow* handle = window_->windowHandle(); handle && handle != handle_) {
                if (handle_) {
                    handle_->removeEventFilter(this);
                }
                handle_ = handle;
                handle_->installEventFilter(this);
            }
            pending_ = true;
        } else if (watched == handle_ && event->type() == QEvent::Expose && pending_
            && handle_->isExposed()) {
            pending_ = false;
            bringInside();
        }
        return false;
    }

private:
    void bringInside()
    {
        const QScreen* screen = window_->screen();
        if (!screen) {
            return;
        }
        const QRect room = screen->availableGeometry().marginsRemoved(ownFrame(window_));
        const QRect now = window_->geometry();
        if (room.isEmpty() || room.contains(now)) {
            return;
        }
        const QSize size = boundedSize(window_, now.size(), room);
        const QPoint at(
            std::clamp(now.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())),
            std::clamp(now.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
        window_->setGeometry(QRect(at, size));
    }

    QWidget* window_;
    QPointer<QWindow> handle_;
    bool pending_ = false;
};

class OverOwner : public QObject {
public:
    OverOwner(QWidget* window, OverPlace place)
        : QObject(window)
        , place_(place)
    { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The show event comes before the window is mapped, with its layout and size
        // settled; a position given now goes to the window manager with the window.
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            auto* window = static_cast<QWidget*>(watched);
            const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
            if (owner && owner->isVisible()) {
                const QRect room = roomFor(window);
                if (!room.isEmpty() && (window->width() > room.width() || window->height() > room.height())) {
                    window->resize(boundedSize(window, window->size(), room));
                }
                // The window's own area is placed: move() would place its frame, which
                // the window manager adds only once the window was shown.
                window->setGeometry(
                    QRect(placeOver(owner->geometry(), window->size(), room, place_), window->size()));
            }
        }
        return false;
    }

private:
    const OverPlace place_;
};

} // namespace

QPoint placeOver(const QRect& owner, const QSize& size, const QRect& screen, OverPlace place)
{
    QPoint at(owner.center().x() - size.width() / 2,
        place == OverPlace::Top ? owner.top() + kSheetDrop : owner.center().y() - size.height() / 2);
    if (!screen.isEmpty()) {
        at.setX(
            std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
        at.setY(
            std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    }
    return at;
}

QMargins frameMarginsOf(const QWidget* window, const QWidget* like)
{
    if (!window || window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return {};
    }
    if (const QMargins own = ownFrame(window); !own.isNull()) {
        return own;
    }
    if (const QMargins other = ownFrame(like); !other.isNull()) {
        return other;
    }
    return QGuiApplication::platformName() == QLatin1String("xcb") ? kFrameGuess : QMargins();
}

QRect roomFor(const QWidget* window)
{
    if (!window) {
        return {};
    }
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QScreen* screen = (owner ? owner : window)->screen();
    return screen ? screen->availableGeometry().marginsRemoved(frameMarginsOf(window, owner)) : QRect();
}

void keepOverOwner(QWidget* window, OverPlace place)
{
    if (window) {
        window->installEventFilter(new OverOwner(window, place));
        keepInsideScreen(window);
    }
}

void keepInsideScreen(QWidget* window)
{
    if (window) {
        new InsideScreen(window);
    }
}

} // namespace fm
