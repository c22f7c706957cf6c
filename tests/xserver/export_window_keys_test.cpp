// The export windows under a window manager, opened as a person opens them from the
// menu bar (Export, then the target, with the real mouse) while the project has changes,
// so that a save runs under its busy window as the window opens (the save is held until
// both are up, as on a slow machine). While the busy window is up, the keys are not
// pulled back and forth between the windows; once it has gone, the export window has the
// keys, also when the window manager comes late (on a loaded machine) and finds them on
// the export window already, and Escape (the real key) closes each of them as Cancel
// does, starting nothing. The keys used to stay with the main window: an activation
// asked for while the busy window blocked the export window went to the main window, and
// nothing asked again once the busy window had gone.
#include "xserver/managed_screen.h"

#include "Fenmoor/Media/ProjectFileSystem.h"
#include "Fenmoor/Source/WndController/BusyWindowSheet.h"
#include "support/held_writes.h"
#include "support/widgets/show_window.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <signal.h>

namespace {

using fmtest::HeldWrites;

// Counts the times a window is made active.
class Activations : public QObject {
public:
    explicit Activations(QWidget& window)
        : window_(window)
    {
        window_.installEventFilter(this);
    }
    ~Activations() override { window_.removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        count += watched == &window_ && event->type() == QEvent::WindowActivate ? 1 : 0;
        return false;
    }

private:
    QWidget& window_;
};

// A process stopped (SIGSTOP) while this lives, then let go on.
class HeldUp {
public:
    explicit HeldUp(const QProcess& process)
        : pid_(static_cast<pid_t>(process.processId()))
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGSTOP);
        }
    }
    ~HeldUp()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
        }
    }
    HeldUp(const HeldUp&) = delete;
    HeldUp& operator=(const HeldUp&) = delete;

private:
    const pid_t pid_;
};

// Lets a held save go on however the test ends, before the window goes.
struct LetGo {
    HeldWrites& files;
    ~LetGo() { files.hold.store(false); }
};

class ExportWindowKeys : public fmtest::ManagedScreen {
protected:
    void SetUp() override
    {
        ManagedScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool_.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(managerTakesWindows()) << "the window manager did not take a window";
    }

    // xdotool with `args`, until it has ended, the event loop turning meanwhile.
    void drive(const QStringList& args)
    {
        QProcess driver;
        driver.start(xdotool_, args);
        ASSERT_TRUE(driver.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 10000));
    }

    void clickAt(const QPoint& global)
    {
        drive({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
            QStringLiteral("click"), QStringLiteral("1")});
    }

    QString xdotool_;
};

} // namespace

TEST_F(ExportWindowKeys, EscapeClosesTheMovieYouTubeAndDVDWindows)
{
    QTemporaryDir scratch;
    const auto files = std::make_shared<HeldWrites>();
    fmtest::ShowWindow show(scratch.path());
    show.projectFiles = files;
    const LetGo letGo {*files};
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(
        show.importPhotos(fmtest::makePhotos(scratch.filePath(QStringLiteral("media")), 2, QSize(320, 240))));
    MainWndController& window = show.window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fmtest::framed(window) && fmtest::onScreen(window); }, 10000));
    ExportCoordinator& coordinator = window.findChild<MainWndExport*>()->coordinator();
    QMenu* menu = nullptr;
    QRect title;
    for (QAction* action : window.menuBar()->actions()) {
        if (action->menu() && action->text() == QStringLiteral("E&xport")) {
            menu = action->menu();
            title = window.menuBar()->actionGeometry(action);
        }
    }
    ASSERT_NE(menu, nullptr);

    QWidget* busy = window.busySheet();
    ASSERT_NE(busy, nullptr);

    // The same window shows each target in turn (its second and third openings too).
    for (const char* target : {"Movie...", "YouTube...", "DVD..."}) {
        SCOPED_TRACE(target);
        window.setWindowModified(true);
        files->hold.store(true);
        clickAt(window.menuBar()->mapToGlobal(title.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000))
            << "the Export menu did not open";
        QAction* item = nullptr;
        for (QAction* action : menu->actions()) {
            item = action->text() == QString::fromLatin1(target) ? action : item;
        }
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        clickAt(menu->mapToGlobal(menu->actionGeometry(item).center()));
        ExportWndController& exporting = coordinator.exportWindow();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return files->holding.load() && fmtest::onScreen(exporting) && fmtest::onScreen(*busy); },
            30000))
            << "the export window and the save's busy window did not both come up";
        {
            // While the busy window is up, the keys stay where the window manager put
            // them: the export window, which the busy window blocks, does not pull them
            // from the main window again and again (each pull came back to the main
            // window, the title bars flickering for as long as the save ran).
            const Activations mainActivations(window);
            QTest::qWait(1000);
            EXPECT_LT(mainActivations.count, 10) << "the keys went back and forth while the save ran";
        }
        {
            // The window manager held up while the save ends, as on a loaded machine where
            // it gets the processor late, with the keys on the export window (where it
            // put them as the window opened, before the busy window came): what the
            // windows do about the keys meanwhile, the window manager answers only after
            // the busy window has gone.
            const HeldUp heldUp(manager);
            drive({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                QString::number(exporting.winId())});
            // Until the application has taken the move.
            QTest::qWait(500);
            files->hold.store(false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return show.storeIdle() && !busy->isVisible(); }, 30000))
                << "the save did not end";
        }
        ASSERT_TRUE(exporting.isVisible());
        // The save's busy window has come and gone; the window takes the keys.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &exporting; }, 5000))
            << "the keys go to "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                             : "none");
        // A key pressed before the X server has given the window its input focus goes
        // elsewhere, as a person's would: pressed again while the window stays open.
        bool closed = false;
        for (int press = 0; press < 3 && !closed; ++press) {
            drive({QStringLiteral("key"), QStringLiteral("Escape")});
            closed = QTest::qWaitFor([&] { return !exporting.isVisible(); }, 3000);
        }
        EXPECT_TRUE(closed) << "Escape left it open";
        EXPECT_FALSE(coordinator.isExporting());
        exporting.hide();
    }
}
