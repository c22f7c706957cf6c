#pragma once
// TimelineDrag: how timeline items start drags and pass on drops they do not take.
//
// Starting: an item widget follows a press with PressDragTracker; once the mouse has
// moved QApplication::startDragDistance() away with the button held, it asks its logic
// for a DragStart (the payload type and dictionary, the drag image and its hot spot)
// and calls startDrag(). startDrag puts the payload on a QMimeData under its type
// (fm::drag's own-payload codec, stamped with this process's token) and runs QDrag.
// Tests replace the starter (setDragStarter) and receive the DragStart instead: on the
// offscreen platform QDrag::exec returns at once without a drop.
//
// Passing drops on: a block takes only some kinds of payload (a single block: templates
// only); it ignores the others, and Qt offers them to the track under it. Only the leave
// must be passed on by hand (passDragLeaveToParent).
//
// Threads: GUI thread only.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

struct DragStart {
    QString type; // the payload's MIME format (fm::drag)
    QVariantMap payload;
    QImage image; // carries its device pixel ratio
    QPoint hotSpot; // the grab point in the image, in points
};

// Replaces the process's drag starter; returns the previous one (restore it after a
// test). A null starter restores the real one.
using DragStarter = std::function<Qt::DropAction(QWidget* source, const DragStart& drag)>;
DragStarter setDragStarter(DragStarter starter);

// Starts the drag from `source` (copy and move offered). Returns the drop's action.
Qt::DropAction startDrag(QWidget* source, const DragStart& drag);

// A left press, followed until it turns into a drag or ends.
class PressDragTracker {
public:
    void press(const QPoint& at) { pressed_ = true, at_ = at; }
    // True once, at the first move far enough from the press with the button held.
    bool movedToDrag(const QPoint& to);
    void release() { pressed_ = false; }
    bool isPressed() const { return pressed_; }
    QPoint pressPoint() const { return at_; }

private:
    bool pressed_ = false;
    QPoint at_;
};

// Qt offers a drag event that a widget ignores to its parent (enter, move and drop), but
// the leave goes to the widget alone: a widget that passed a drag on tells its parent
// that the drag left with this.
void passDragLeaveToParent(QWidget* from);
