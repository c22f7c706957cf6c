#include "Fenmoor/Source/View/ShownOverOwner.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace fm {

namespace {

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
                const QScreen* screen = owner->screen();
                const QRect area = screen ? screen->availableGeometry() : QRect();
                // The window's own area is placed: move() would place its frame, which
                // the window manager adds only once the window was shown.
                window->setGeometry(
                    QRect(placeOver(owner->geometry(), window->size(), area, place_), window->size()));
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

void keepOverOwner(QWidget* window, OverPlace place)
{
    if (window) {
        window->installEventFilter(new OverOwner(window, place));
    }
}

} // namespace fm
