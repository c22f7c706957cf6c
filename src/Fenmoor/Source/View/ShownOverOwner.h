#pragma once
// ShownOverOwner: a window that belongs to another (a progress window, the busy sheet,
// the preferences, the export window, an alert) opens over it, at the same place at every
// showing.
//
// A dialog left to place itself shows with its position left to the window manager. A
// window hidden again before the manager had placed it (an export refused at once by its
// check) was placed by the manager late, while hidden, at the screen's top-left corner,
// and its next showing opened there. So these windows are placed explicitly each time
// they are about to show, once their size is settled: over their owner (the parent's
// window), kept on the owner's screen.
//
// What is placed is the window's own area (its geometry), never the frame the window
// manager adds around it: the frame is not known before a window's first showing and is
// known after it, so a place given for the frame (a move()) put the window a title bar's
// height lower at every showing after the first.
//
// Threads: GUI thread only.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace fm {

enum class OverPlace {
    Centre, // centred over the owner
    Top, // centred across it, hanging kSheetDrop below its top (a sheet)
};
inline constexpr int kSheetDrop = 40;

// Where a window of `size` (its own area, without a frame) goes over an owner whose own
// area is `owner` (screen coordinates): its top-left corner, moved inside `screen` where
// it would stand out of it.
QPoint placeOver(const QRect& owner, const QSize& size, const QRect& screen, OverPlace place);

// From now on `window` is placed over its parent's window whenever it is about to show
// (the parent taken at that moment: a window that changes its parent follows it).
void keepOverOwner(QWidget* window, OverPlace place = OverPlace::Centre);

} // namespace fm
