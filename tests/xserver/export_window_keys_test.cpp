// The export windows under a window manager, opened as a person opens them from the
// menu bar (Export, then the target, with the real mouse) while the project has changes,
// so that a save runs under its busy window as the window opens: Escape (the real key)
// closes each of them as Cancel does, starting nothing. The keys used to stay with the
// main window, made active again behind the export window.
#include "xserver/managed_screen.h"

#include "support/widgets/show_window.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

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
    fmtest::ShowWindow show(scratch.path());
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

    // Whether the busy window comes up depends on how long the save takes: three rounds.
    for (int round = 0; round < 3; ++round) {
        for (const char* target : {"Movie...", "YouTube...", "DVD..."}) {
            SCOPED_TRACE(
                QStringLiteral("%1, round %2").arg(QString::fromLatin1(target)).arg(round + 1).toStdString());
            window.setWindowModified(true);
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
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return fmtest::onScreen(exporting) && show.storeIdle(); }, 30000))
                << "the export window did not open";
            // The save's busy window has come and gone; the window takes the keys.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &exporting; }, 5000))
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
}
