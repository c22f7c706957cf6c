#pragma once
// The tests of where windows open: openbox on the virtual X server, so that windows get a
// frame and a title bar as on a desktop, and the place a window is given is the window
// manager's to honour. Skips without an X server or without openbox.
//
// Threads: GUI thread only; the waits turn the event loop.

#include "support/widgets/widget_test_support.h"

#include <QGuiApplication>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace fmtest {

inline std::string text(const QRect& r)
{
    return QStringLiteral("(%1, %2 %3x%4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// Whether the window manager has put its frame around the window, as the X server says:
// the manager has taken it into a frame window of its own. (Qt's frameGeometry() is not
// asked: Qt reads the frame once after a change and may read it before the manager has
// put a frame around a window shown again, and keep that.)
inline bool framed(const QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window.windowHandle()) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    xcb_query_tree_reply_t* tree
        = xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window.winId())), nullptr);
    const bool inFrame = tree && tree->parent != tree->root;
    std::free(tree);
    return inFrame;
}

// The frame the window manager has put round the window, as it tells it on the window
// (_NET_FRAME_EXTENTS: the left, right, top and bottom widths of its frame, in the
// screen's pixels); none until the manager has set it.
inline std::optional<QMargins> frameExtents(const QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window.windowHandle()) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x11->connection();
    static const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(sizeof(name) - 1), name), nullptr);
    const xcb_atom_t extents = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (extents == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, xcb_window_t(window.winId()), extents, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::optional<QMargins> margins;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(reply);
    return margins;
}

// Where the window manager's frame round the window stands on the screen, in the screen's
// pixels, as the X server holds it: the window's outermost ancestor below the root (the
// window itself while the manager has not taken it).
inline std::optional<QRect> managerFrame(const QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window.windowHandle()) {
        return std::nullopt;
    }
    xcb_connection_t* connection = x11->connection();
    xcb_window_t outer = xcb_window_t(window.winId());
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree
            = xcb_query_tree_reply(connection, xcb_query_tree(connection, outer), nullptr);
        if (!tree) {
            return std::nullopt;
        }
        const bool top = tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top) {
            break;
        }
        outer = parent;
    }
    xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, outer), nullptr);
    if (!geometry) {
        return std::nullopt;
    }
    const int border = geometry->border_width;
    const QRect frame(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    std::free(geometry);
    return frame;
}

// Shown and on the screen: mapped by the manager, which has placed it by then.
inline bool onScreen(const QWidget& window)
{
    return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed();
}

class ManagedScreen : public ::testing::Test {
protected:
    QProcess manager;

    void SetUp() override
    {
        if (!xserverAvailable()) {
            GTEST_SKIP() << "needs an X server";
        }
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            GTEST_SKIP() << "needs the openbox window manager (scripts/install-deps.sh installs it)";
        }
        manager.start(openbox, {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(manager.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (manager.state() != QProcess::NotRunning) {
            manager.terminate();
            if (!manager.waitForFinished(10000)) {
                manager.kill();
                manager.waitForFinished(10000);
            }
        }
    }

    // Shows `window` at `place` until the manager has taken it (it takes the windows mapped
    // once it runs; until then the window is shown again); whether it did.
    static bool showManaged(QWidget& window, const QRect& place)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            window.hide();
            window.setGeometry(place);
            window.show();
            if (QTest::qWaitFor([&] { return framed(window); }, 1000)) {
                return QTest::qWaitForWindowExposed(&window);
            }
        }
        return false;
    }

    // Waits until the manager takes the windows mapped from now on (a probe window shown
    // and framed); whether it does.
    static bool managerTakesWindows()
    {
        QWidget probe;
        const bool taken = showManaged(probe, QRect(0, 0, 200, 100));
        probe.hide();
        return taken;
    }
};

// The same with an owner shown at `place` and framed: where a person left the main window.
class OwnedScreen : public ManagedScreen {
protected:
    explicit OwnedScreen(const QRect& place)
        : place_(place)
    { }

    std::unique_ptr<QWidget> owner;

    void SetUp() override
    {
        ManagedScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        owner = std::make_unique<QWidget>();
        owner->setWindowTitle(QStringLiteral("Owner"));
        ASSERT_TRUE(showManaged(*owner, place_)) << "the window manager did not take the window";
    }

    void TearDown() override
    {
        owner.reset();
        ManagedScreen::TearDown();
    }

private:
    const QRect place_;
};

} // namespace fmtest
