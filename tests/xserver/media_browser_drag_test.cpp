// The media browser page of the launched application under an X server: a press low on
// a photo's tile (on its title) and a drag with the mouse to the photo track puts the
// photo on the track; a rubber band drawn over the tiles and shrunk again leaves on the
// screen exactly what the page draws.
#include "support/widgets/show_window.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Media/MediaBrowserViewController.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"

#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Launches the application on a scratch folder holding two photos, shows that folder in the media
// browser, and waits until both thumbnails are done before a test reads tile positions. Each test
// turns widget positions into screen coordinates, packs the whole mouse gesture into one xdotool
// argument list, and runs it through drive() while the application goes on handling events. One
// test then judges the gesture by the track and the selection, the other by comparing a grab of
// the screen with a fresh rendering of the page.
class MediaBrowserDrag : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    // Made only once the earlier checks in SetUp() have passed, and released in TearDown() while
    // the scratch folder still exists.
    std::unique_ptr<fmtest::ShowWindow> show;
    QString xdotool;
    RecordBrowserModel* model = nullptr;
    RecordImageBrowserView* files = nullptr;

    void SetUp() override
    {
        FM_REQUIRE_XSERVER();
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(scratch.isValid());
        ASSERT_EQ(fmtest::makePhotos(scratch.filePath("media"), 2, QSize(1600, 1200)).size(), 2);
        show = std::make_unique<fmtest::ShowWindow>(scratch.path());
        ASSERT_TRUE(show->launch());
        window().move(0, 0);
        auto* panel = qobject_cast<UniversalMediaViewController*>(window().mediaPanel());
        ASSERT_TRUE(panel);
        panel->switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
        MediaBrowserViewController* browser = panel->mediaBrowser();
        browser->showFolder(scratch.filePath("media"));
        model = browser->model();
        files = browser->filesView();
        // Both conditions are needed: a model that has not listed the folder yet may have no
        // thumbnails pending either.
        ASSERT_TRUE(fmtest::spinUntil(
            [&] { return model->rowCount() == 2 && model->pendingThumbnails() == 0; }, 30000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        fmtest::spinFor(300);
    }
    // Runs after a skipped or failed SetUp() too, when the pointer may still be null; reset() then
    // does nothing.
    void TearDown() override { show.reset(); }
    MainWndController& window() const { return show->window(); }

    // True once xdotool has ended, whatever its exit code. QProcess::waitForFinished() would block
    // the thread that has to handle the mouse events.
    bool drive(const QStringList& args)
    {
        QProcess driver;
        driver.start(xdotool, args);
        if (!driver.waitForStarted(5000)) {
            return false;
        }
        return fmtest::spinUntil([&] { return driver.state() == QProcess::NotRunning; }, 30000);
    }
};

TEST_F(MediaBrowserDrag, APressLowOnAPhotoTileDragsThePhotoOntoThePhotoTrack)
{
    const QModelIndex photo = model->index(1);
    const QRect tile = files->visualRect(photo);
    // xdotool presses at a bare screen position, so a tile scrolled out of view would send the
    // press to something else.
    ASSERT_TRUE(files->viewport()->rect().contains(tile)) << "the tile is not in view";
    // The bottom quarter of the tile: its title.
    const QPoint grip(tile.center().x(), tile.top() + tile.height() * 7 / 8);
    const QPoint from = files->viewport()->mapToGlobal(grip);
    QWidget* track = window().tracks().photo->view();
    const QPoint to = track->mapToGlobal(QPoint(track->width() / 4, track->height() / 2));

    ASSERT_TRUE(drive(fmtest::xdotoolDragArgs(from, to, 10)));
    // The end of xdotool only means the mouse events were sent; the drop may still be in progress.
    EXPECT_TRUE(fmtest::spinUntil([&] { return show->photoBlocks() == 1; }, 30000))
        << "the photo did not reach the track";
    EXPECT_EQ(files->selectionModel()->selectedIndexes(), QModelIndexList {photo});
}

TEST_F(MediaBrowserDrag, TheRubberBandLeavesNothingBehind)
{
    QWidget* viewport = files->viewport();
    const QRect tile = files->visualRect(model->index(0));
    // From the empty corner over the first tile, then back to a small band, released.
    const QPoint corner = viewport->mapToGlobal(QPoint(viewport->width() - 8, viewport->height() - 8));
    const QPoint over = viewport->mapToGlobal(tile.center());
    const QPoint back = corner - QPoint(40, 40);
    QStringList args {"mousemove", QString::number(corner.x()), QString::number(corner.y()), "sleep", "0.2",
        "mousedown", "1"};
    // Multiplying before dividing keeps the steps even and ends exactly on the target: from x 400
    // to 80, step 1 gives 360 and step 8 gives 80.
    const auto moveTo = [&args](const QPoint& from, const QPoint& to) {
        for (int step = 1; step <= 8; ++step) {
            const QPoint q = from + (to - from) * step / 8;
            args << "mousemove" << QString::number(q.x()) << QString::number(q.y()) << "sleep"
                 << "0.05";
        }
    };
    moveTo(corner, over);
    moveTo(over, back);
    args << "sleep"
         << "0.2"
         << "mouseup"
         << "1";
    ASSERT_TRUE(drive(args));
    // Leaves time for the last repaint to reach the screen before it is grabbed.
    fmtest::spinFor(400);

    const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
    const QImage onScreen = window()
                                .screen()
                                ->grabWindow(0, origin.x(), origin.y(), viewport->width(), viewport->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    // grab() renders the widget anew, so leftovers on the screen cannot appear in it.
    const QImage drawn = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), drawn.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = onScreen.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            // Adds 1 for a pixel whose three channel differences sum to more than 24: 8 in each
            // channel passes, 9, 8 and 8 counts.
            differing += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                    + std::abs(qBlue(a) - qBlue(b))
                > 24;
        }
    }
    EXPECT_EQ(differing, 0) << "pixels left on the screen that the page no longer draws";
}

} // namespace
