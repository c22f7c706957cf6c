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
// Every window opens inside its screen's available area (the screen less the desktop's
// panels), its frame and title bar included: one larger than that area is made smaller
// (a window whose content must not shrink puts it in a scrolling area), and one whose
// frame, guessed before its first showing, came out larger than the guess is brought
// inside once the window manager has put it up (keepInsideScreen).
//
// Threads: GUI thread only.

#include <QMargins>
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

// The title bar and borders the window manager puts around a top-level window: the
// window's own once it has been framed, else those of `like` (a window of this program
// that has been), else, where the window manager draws the frames (X11), a title bar's
// height and thin borders, as most desktops draw them; none on other platforms.
QMargins frameMarginsOf(const QWidget* window, const QWidget* like = nullptr);
inline constexpr QMargins kFrameGuess {4, 36, 4, 4};

// Where the own area of `window` may lie: the available area of its screen (of its
// owner's, for a window that belongs to another) less its frame as frameMarginsOf says.
QRect roomFor(const QWidget* window);

// From now on `window` is placed over its parent's window whenever it is about to show
// (the parent taken at that moment: a window that changes its parent follows it), made
// smaller first where it is larger than its room, and kept inside its screen
// (keepInsideScreen).
void keepOverOwner(QWidget* window, OverPlace place = OverPlace::Centre);

// From now on, each time `window` has come on the screen after being shown, a frame that
// stands out of its screen's available area is brought inside: the window is moved, and
// made smaller where it is larger than that area.
void keepInsideScreen(QWidget* window);

} // namespace fm
