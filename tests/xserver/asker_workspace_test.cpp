// The program's asker under a window manager (openbox on the virtual X server), with the
// window it asks over moved to another workspace: the alert opens at once, over that
// window, instead of holding the caller for the wait meant for a window still being shown
// (10 s at most). Openbox marks such a window iconic, which Qt takes for minimized; many
// desktops leave it in the normal state, and the test puts it back there as they do, so
// that only the workspace says the window is away.
#include "xserver/managed_screen.h"

#include "Fenmoor/Source/View/Services/QtAsker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

class AskerWorkspace : public fmtest::ManagedScreen {
protected:
    // Puts the window's WM_STATE back to normal, as many window managers keep it for a
    // window on another workspace.
    static void setNormalState(const QWidget& window)
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        static const char name[] = "WM_STATE";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
        ASSERT_NE(reply, nullptr);
        const uint32_t normal[2] = {1, 0}; // NormalState, no icon window
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), reply->atom,
            reply->atom, 32, 2, normal);
        std::free(reply);
        xcb_flush(connection);
        xcb_disconnect(connection);
    }

    // xdotool with `args`, until it has ended, the event loop turning meanwhile.
    bool drive(const QStringList& args)
    {
        QProcess driver;
        driver.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), args);
        return driver.waitForStarted(5000)
            && QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 10000)
            && driver.exitCode() == 0;
    }
};

} // namespace

TEST_F(AskerWorkspace, AnAlertOverAWindowOnAnotherWorkspaceOpensAtOnce)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is missing (scripts/install-deps.sh installs it)";
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Away"));
    ASSERT_TRUE(showManaged(window, QRect(100, 100, 400, 300)))
        << "the window manager did not take the window";
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(drive({QStringLiteral("set_num_desktops"), QStringLiteral("2")}));
    ASSERT_TRUE(drive(
        {QStringLiteral("set_desktop_for_window"), QString::number(window.winId()), QStringLiteral("1")}));
    // Off the screen, and marked iconic by openbox (after it took the window away).
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window.windowHandle()->isExposed() && window.isMinimized(); }, 10000))
        << "the window stayed on the screen";
    ASSERT_TRUE(window.isVisible());
    // Put back to normal, again if openbox, still settling the move on a loaded machine,
    // marks it iconic once more.
    for (int attempt = 0; attempt < 50 && window.isMinimized(); ++attempt) {
        setNormalState(window);
        (void)QTest::qWaitFor([&] { return !window.isMinimized(); }, 400);
    }
    ASSERT_FALSE(window.isMinimized());
    ASSERT_FALSE(window.windowHandle()->isExposed());

    // Answered as soon as it is up; when it came, and whether the window was still away.
    QElapsedTimer clock;
    qint64 cameAfter = -1;
    bool windowAway = false;
    QWidget* over = nullptr;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box && box->isVisible()) {
                cameAfter = clock.elapsed();
                windowAway = !window.windowHandle()->isExposed();
                over = box->parentWidget();
                box->defaultButton()->click();
            }
        }
    });
    answer.start(20);
    fm::QtAsker asker;
    clock.start();
    EXPECT_EQ(asker.ask({QStringLiteral("Away"), QStringLiteral("The window is on another workspace."),
                  {QStringLiteral("OK")}, fm::AskStyle::Warning}),
        0);
    // The asker's wait for a window being shown ends after 10 s at most; an alert that
    // waits for nothing comes within a fraction of that, however busy the machine.
    EXPECT_GE(cameAfter, 0) << "no alert came";
    EXPECT_LT(cameAfter, 5000) << "the alert waited for the window to come back";
    EXPECT_TRUE(windowAway);
    EXPECT_EQ(over, &window);
}
