#pragma once
// The cursors of the motion and crop frames: the two diagonal resize cursors drawn by
// the look as "Crop_Resize_Cursor_L.png" (bottom-left / top-right corners) and
// "Crop_Resize_Cursor_R.png" (top-left / bottom-right), hot spot at their centre.
//
// Threads: GUI thread only.

#include <QCursor>

namespace fm::motion {

QCursor resizeCursorL();
QCursor resizeCursorR();

} // namespace fm::motion
