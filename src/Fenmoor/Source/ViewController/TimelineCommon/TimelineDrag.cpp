/*
 * Turns a press into a drag: the tracker tells when the mouse has gone far enough, and startDrag
 * hands the described drag to the starter now installed. The default starter runs a QDrag and
 * blocks until it ends.
 */
#include "TimelineDrag.h"

#include "Fenmoor/Source/Control/DragPayload.h"

#include <QApplication>
#include <QDrag>
#include <QDragLeaveEvent>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>

namespace {

Qt::DropAction realStarter(QWidget* source, const DragStart& drag)
{
    auto* data = new QMimeData;
    fm::drag::setOwnPayload(*data, drag.type, drag.payload);
    auto* qdrag = new QDrag(source);
    // The QDrag takes ownership of the data, and Qt deletes the QDrag after the drag.
    qdrag->setMimeData(data);
    if (!drag.image.isNull()) {
        qdrag->setPixmap(QPixmap::fromImage(drag.image));
        qdrag->setHotSpot(drag.hotSpot);
    }
    return qdrag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

DragStarter& starter()
{
    static DragStarter current = realStarter;
    return current;
}

} // namespace

DragStarter setDragStarter(DragStarter replacement)
{
    DragStarter previous = starter();
    starter() = replacement ? std::move(replacement) : DragStarter(realStarter);
    return previous;
}

Qt::DropAction startDrag(QWidget* source, const DragStart& drag)
{
    // A copy: the starter may replace itself while the drag runs.
    const DragStarter run = starter();
    return run(source, drag);
}

bool PressDragTracker::movedToDrag(const QPoint& to)
{
    // With a start distance of 10, a move of (6, 4) starts the drag and (6, 3) does not.
    if (!pressed_ || (to - at_).manhattanLength() < QApplication::startDragDistance()) {
        return false;
    }
    pressed_ = false;
    return true;
}

void passDragLeaveToParent(QWidget* from)
{
    if (QWidget* parent = from->parentWidget()) {
        QDragLeaveEvent leave;
        // Delivered before sendEvent returns, so the event can live on the stack.
        QApplication::sendEvent(parent, &leave);
    }
}
