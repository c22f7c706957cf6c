#pragma once
// What a screen or window recorder tells its delegate. A delegate that draws the mouse
// cursor itself answers true from drawsCursor(); its drawCursorInContext then runs on
// the capture thread for every frame, in place of the recorder's own cursor.
// chooseWindowComplete arrives on the GUI thread when a window choice ends: true to
// record, false cancelled. The recorder never owns its delegate.

#include <QImage>

class ScreenRecorderDelegate {
public:
    virtual ~ScreenRecorderDelegate() = default;
    virtual bool drawsCursor() const { return false; }
    virtual void drawCursorInContext(QImage& context) { Q_UNUSED(context); }
    virtual void chooseWindowComplete(bool record) { Q_UNUSED(record); }
};
