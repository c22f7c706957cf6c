#pragma once
// X11ScreenGrabber: grabs rectangles of the X screen through libavdevice's x11grab
// (shared memory when the server offers it), with the mouse cursor drawn in when asked.
// x11grab fixes its region when it opens, so a grab of another rectangle, or with the
// cursor switched, opens it anew; a recorder that follows a moving window pays that
// only while the window moves.
//
// Threads: one thread uses an object (the recorder's capture thread).
// Failure: grab answers false and lastError() says why (logged once per reason).

#include "QuorvinMedia/core/ff_ptr.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

class X11ScreenGrabber {
public:
    X11ScreenGrabber();
    ~X11ScreenGrabber();
    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    // Grabs `rect` (display coordinates, inside the screen) and hands `draw` a picture
    // of it that is valid during the call only.
    bool grab(const QRect& rect, bool drawMouse, const std::function<void(const QImage&)>& draw);
    void close();
    QString lastError() const { return error_; }

private:
    bool open(const QRect& rect, bool drawMouse);
    void fail(const QString& why);

    ff::FormatInput input_;
    ff::Packet packet_;
    QRect region_;
    bool drawMouse_ = false;
    QImage::Format format_ = QImage::Format_Invalid;
    QString error_;
};
