#pragma once
// A connection to the X server of the session, for the screen and window recorders:
// whether screen capture can work here at all, the main screen's size, and the window
// list read from the server.
//
// Capture is X11 only. In a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
// "wayland") XWayland shows only X clients, so capture is refused there as it is
// without a display.
//
// Threads: xcb connections are thread-safe; one X11Display may be used from several
// threads. Failure: an object that could not connect answers empty lists and sizes.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace arecord {

// The text every refused capture reports.
inline constexpr const char* kNeedsX11Session = "screen capture needs an X11 session";

// Why screen capture cannot run in this session; empty when an X display answers.
QString x11CaptureUnavailableReason();

// One on-screen window, as the window list reports it.
struct X11WindowInfo {
    uint32_t windowID = 0;
    // Its bounds in display coordinates (top-left origin) of the screen.
    QRect bounds;
    // A window that says it is of the normal type, or says nothing (EWMH's default).
    bool normal = false;
    QString name;
};

class X11Display {
public:
    // Connects to $DISPLAY; isValid() says whether that worked.
    X11Display();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool isValid() const { return conn_ != nullptr; }
    QSize screenSize() const;
    uint32_t rootWindow() const { return root_; }

    // Mapped windows, front to back. From the window manager's stacking list when it
    // publishes one; without a window manager, the root's mapped children that are not
    // override-redirect.
    QList<X11WindowInfo> windowList() const;
    QList<X11WindowInfo> normalWindowList() const;
    // Bounds of one window in display coordinates; empty when it is gone or unmapped.
    QRect windowBounds(uint32_t window) const;

private:
    uint32_t atom(const char* name) const;
    bool isNormalWindow(uint32_t window) const;
    QString windowName(uint32_t window) const;

    xcb_connection_t* conn_ = nullptr;
    uint32_t root_ = 0;
    QSize screenSize_;
    uint32_t clientListStacking_ = 0;
    uint32_t windowType_ = 0;
    uint32_t windowTypeNormal_ = 0;
    std::vector<uint32_t> windowTypes_; // every standard _NET_WM_WINDOW_TYPE_*
    uint32_t netWmName_ = 0;
    uint32_t utf8String_ = 0;
};

// Screen rectangles (bottom-left origin, y up) and display rectangles (top-left
// origin) of a screen `height` high convert both ways by y' = height - (y + h).
QRectF flipRect(const QRectF& rect, double height);

} // namespace arecord
