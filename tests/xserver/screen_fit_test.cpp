// The windows on small screens, under a window manager: the main window and the export
// windows open inside the screen's available area (frame and title bar included), and
// the controls a person needs first (Add Photos, the menus, Share) are on the screen and
// act when clicked there with the real mouse (xdotool).
//
// Each screen is a virtual X server of its own size, started by tests/xserver/own_screen.sh
// (ctest screen_fit_*), which sets FM_OWN_SCREEN; without it these tests skip. FM_DOCK
// adds a dock window along the bottom that reserves that many pixels (_NET_WM_STRUT),
// as a desktop panel does; QT_SCALE_FACTOR scales the program as a person's setting does.
#include "xserver/managed_screen.h"

#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Source/ExportController/ExportTargets.h"

#include <QApplication>
#include <QMargins>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace {

using fmtest::text;

// A dock window of its own X client along the bottom of the screen, reserving `height`
// pixels there, as a desktop panel does.
class Dock {
public:
    explicit Dock(int height)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const int width = screen->width_in_pixels;
        const int top = screen->height_in_pixels - height;
        window_ = xcb_generate_id(connection_);
        const uint32_t values[] = {screen->black_pixel};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, int16_t(top),
            uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL, values);
        const xcb_atom_t cardinal = atom("CARDINAL");
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_WINDOW_TYPE"),
            atom("ATOM"), 32, 1, &dock);
        // left, right, top, bottom; then the partial's start and end of each edge.
        const uint32_t strut[12] = {0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(width - 1)};
        xcb_change_property(
            connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STRUT"), cardinal, 32, 4, strut);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STRUT_PARTIAL"),
            cardinal, 32, 12, strut);
        // Its place and size are its own (USPosition, USSize): the manager places it nowhere else.
        const uint32_t hints[18] = {1 | 2, 0, uint32_t(top), uint32_t(width), uint32_t(height)};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        xcb_map_window(connection_, window_);
        xcb_flush(connection_);
    }
    ~Dock() { xcb_disconnect(connection_); }
    Dock(const Dock&) = delete;
    Dock& operator=(const Dock&) = delete;

    bool made() const { return !xcb_connection_has_error(connection_) && window_ != 0; }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

class ScreenFit : public fmtest::ManagedScreen {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("FM_OWN_SCREEN")) {
            GTEST_SKIP()
                << "runs on a screen of its own size (ctest screen_fit_*, tests/xserver/own_screen.sh)";
        }
        ManagedScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool_.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(managerTakesWindows()) << "the window manager did not take a window";
        screen_ = QGuiApplication::primaryScreen();
        const int dock = qEnvironmentVariableIntValue("FM_DOCK");
        if (dock > 0) {
            dock_ = std::make_unique<Dock>(dock);
            ASSERT_TRUE(dock_->made()) << "no dock window";
            const int logical = qRound(dock / screen_->devicePixelRatio());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return screen_->availableGeometry().bottom()
                        <= screen_->geometry().bottom() - logical + 1;
                },
                10000))
                << "the dock reserved nothing: available " << text(screen_->availableGeometry());
        }
        available_ = screen_->availableGeometry();
        std::printf("screen %s, available %s, scale %.2f\n", text(screen_->geometry()).c_str(),
            text(available_).c_str(), screen_->devicePixelRatio());
    }

    // Clicks at `at` (global, in the program's points) with the real mouse; `at` must lie
    // inside the available area.
    void clickAt(const QPoint& at, const QString& what)
    {
        ASSERT_TRUE(available_.contains(at)) << what.toStdString() << " at (" << at.x() << ", " << at.y()
                                             << ") is out of the available area " << text(available_);
        const double ratio = screen_->devicePixelRatio();
        QProcess driver;
        driver.start(xdotool_,
            {QStringLiteral("mousemove"), QString::number(qRound(at.x() * ratio)),
                QString::number(qRound(at.y() * ratio)), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(driver.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 10000));
    }

    // The same at the middle of `widget`, where the screen shows it.
    void clickOnScreen(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        clickAt(widget->mapToGlobal(widget->rect().center()), widget->accessibleName());
    }

    // The window and its frame inside the available area, once the manager has framed it.
    // The frame is the manager's, as the X server holds it: where it stands, title bar
    // included, once the manager has told its widths on the window (_NET_FRAME_EXTENTS,
    // which it sets as it decorates it). Qt's own frame is not asked: Qt keeps a frame it
    // read before the manager had decorated a window shown again. The wait ends once the
    // decorated frame is inside, or after a bound, when what was read last is told.
    void expectInside(QWidget& window)
    {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return fmtest::framed(window) && fmtest::onScreen(window); }, 10000))
            << window.windowTitle().toStdString() << " never came on the screen";
        const double ratio = screen_->devicePixelRatio();
        QRect frame;
        bool decorated = false;
        const bool settled = QTest::qWaitFor(
            [&] {
                const std::optional<QMargins> extents = fmtest::frameExtents(window);
                const std::optional<QRect> outer = fmtest::managerFrame(window);
                decorated = extents && extents->top() > 0 && outer;
                // In the program's points, as the available area is.
                frame = outer ? QRect(QPoint(qRound(outer->x() / ratio), qRound(outer->y() / ratio)),
                            QSize(qRound(outer->width() / ratio), qRound(outer->height() / ratio)))
                              : QRect();
                return decorated && available_.contains(frame);
            },
            10000);
        std::printf("%s: frame %s%s\n", qPrintable(window.windowTitle()), text(frame).c_str(),
            settled ? "" : " (not settled)");
        EXPECT_TRUE(decorated) << window.windowTitle().toStdString()
                               << ": the window manager set no frame with a title bar";
        EXPECT_TRUE(available_.contains(frame))
            << window.windowTitle().toStdString() << ": its frame " << text(frame)
            << " stands out of the available area " << text(available_);
    }

    QString xdotool_;
    QScreen* screen_ = nullptr;
    QRect available_;
    std::unique_ptr<Dock> dock_;
};

QPushButton* buttonNamed(QWidget& window, const QString& name)
{
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if ((button->accessibleName() == name || button->text() == name) && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

QAction* menuNamed(QMenuBar* bar, const QString& title)
{
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(ScreenFit, TheMainWindowFitsAndItsFirstControlsAct)
{
    QTemporaryDir scratch;
    fmtest::ShowWindow show(scratch.path());
    ASSERT_TRUE(show.launch());
    MainWndController& window = show.window();
    expectInside(window);

    // Add Photos asks for the files.
    const size_t asked = show.chooser.requests.size();
    clickOnScreen(buttonNamed(window, QStringLiteral("Add Photos")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return show.chooser.requests.size() > asked; }, 5000))
        << "Add Photos did nothing";

    // The media panel's tabs change its page, and New Project (scrolled to where the panel
    // is taller than its room, as a person scrolls) makes a project.
    auto* panel = qobject_cast<UniversalMediaViewController*>(window.mediaPanel());
    ASSERT_NE(panel, nullptr);
    clickOnScreen(panel->tabButton(UniversalMediaViewController::MediaBrowser));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel->enumMediaBrowserType() == UniversalMediaViewController::MediaBrowser; }, 5000))
        << "the Media tab did nothing";
    clickOnScreen(panel->tabButton(UniversalMediaViewController::Projects));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panel->enumMediaBrowserType() == UniversalMediaViewController::Projects; }, 5000));
    QPushButton* newProject = buttonNamed(window, QStringLiteral("New Project"));
    ASSERT_NE(newProject, nullptr);
    if (auto* scroll = window.vMediaBrowserBackView()->findChild<QScrollArea*>()) {
        scroll->ensureWidgetVisible(newProject);
    }
    const ProjectInfoItem* opened = window.projectStore().oCurrentProjectInfoItem().get();
    clickOnScreen(newProject);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return show.storeIdle() && window.projectStore().oCurrentProjectInfoItem().get() != opened; },
        10000))
        << "New Project did nothing";

    // The File menu opens, and its Add Photos item asks for the files.
    QAction* file = menuNamed(window.menuBar(), QObject::tr("&File"));
    ASSERT_NE(file, nullptr);
    const QRect title = window.menuBar()->actionGeometry(file);
    clickAt(window.menuBar()->mapToGlobal(title.center()), QStringLiteral("the File menu"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->menu()->isVisible(); }, 5000))
        << "the File menu did not open";
    QMenu* menu = file->menu();
    QAction* add = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(QObject::tr("Add Photos"))) {
            add = action;
        }
    }
    ASSERT_NE(add, nullptr);
    const size_t before = show.chooser.requests.size();
    clickAt(menu->mapToGlobal(menu->actionGeometry(add).center()), QStringLiteral("the menu's Add Photos"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return show.chooser.requests.size() > before; }, 5000))
        << "the menu's Add Photos did nothing";
}

TEST_F(ScreenFit, TheExportWindowsFitAndShareActs)
{
    QTemporaryDir scratch;
    fmtest::ShowWindow show(scratch.path());
    // Every folder is refused, so that Share says so instead of starting an export.
    show.exportServices.prepareFolder
        = [](const QString&) { return fm::exporting::FolderState::NotWritable; };
    ASSERT_TRUE(show.launch());
    const QStringList photos
        = fmtest::makePhotos(scratch.filePath(QStringLiteral("media")), 2, QSize(320, 240));
    ASSERT_TRUE(show.importPhotos(photos));
    MainWndController& window = show.window();
    expectInside(window);
    ExportCoordinator& coordinator = window.findChild<MainWndExport*>()->coordinator();

    using Open = void (ExportCoordinator::*)();
    const std::pair<int, Open> targets[] = {{kExportShareMovie, &ExportCoordinator::ExportMovie},
        {kExportShareYouTube, &ExportCoordinator::ExportYouTube},
        {kExportShareDVD, &ExportCoordinator::ExportBurnDVD}};
    for (const auto& [target, open] : targets) {
        SCOPED_TRACE(target);
        (coordinator.*open)();
        ExportWndController& exporting = coordinator.exportWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return exporting.isVisible(); }, 5000));
        if (target == kExportShareDVD) {
            // A folder: Share is enabled without a burner.
            exporting.burnTypeChanged(1);
        }
        expectInside(exporting);
        const size_t asked = show.asker.asked.size();
        clickOnScreen(exporting.btnShare());
        EXPECT_TRUE(QTest::qWaitFor([&] { return show.asker.asked.size() > asked; }, 5000))
            << "Share did nothing";
        exporting.cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !exporting.isVisible(); }, 5000));
    }
}
