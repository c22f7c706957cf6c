// The photo track controller: layout, the time axis and its published snapshot,
// selection kinds, deletion and retired blocks, the project image, save and restore.
#include "track_support.h"

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QTest>

#include <atomic>
#include <cmath>

using phototest::TrackScene;

TEST(PhotoTrack, LayoutStepsFromFourWithMarksAndGaps)
{
    TrackScene scene;
    const auto blocks = scene.addSingles({5, 5, 9, 5}, {false, true, false, true});
    const double markWidth = blocks[1]->transitionViewItem()->frame().width;
    ASSERT_EQ(markWidth, 28);

    double x = 4;
    EXPECT_EQ(blocks[0]->frame().x, x);
    x = std::trunc(x + blocks[0]->frame().width) + 3;
    EXPECT_EQ(blocks[1]->transitionViewItem()->frame().x, x);
    EXPECT_FALSE(blocks[1]->transitionViewItem()->isHidden());
    x = std::trunc(x + 3 + markWidth);
    EXPECT_EQ(blocks[1]->frame().x, x);
    x = std::trunc(x + blocks[1]->frame().width) + 10;
    EXPECT_EQ(blocks[2]->frame().x, x);
    EXPECT_TRUE(blocks[2]->transitionViewItem()->isHidden());
    // The marks' widgets follow: none drawn where a block has no transition.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const TransitionMarkWidget* markWidget = scene.track->markWidgetOf(blocks[i].get());
        ASSERT_TRUE(markWidget) << i;
        EXPECT_EQ(markWidget->isHidden(), blocks[i]->transitionViewItem()->isHidden()) << i;
    }
    EXPECT_EQ(scene.track->getPhotoLinePixelLength(), blocks[3]->frame().maxX());
    // Every layout tells the main window to widen, gives the ruler its lines, and reports.
    const int n = static_cast<int>(scene.main.messages.size());
    ASSERT_GE(n, 3);
    EXPECT_EQ(scene.main.messages.mid(n - 3),
        (QStringList {"flushTimeLineBackViewSize", "flushDrawLine 4", "changeTheProject"}));

    // The first block deleted: the next keeps its transition, its mark at 4.
    blocks[0]->chooseTheItem();
    ASSERT_TRUE(scene.track->deleteChosenItem());
    EXPECT_EQ(blocks[1]->transitionViewItem()->frame().x, 4);
    EXPECT_EQ(blocks[1]->frame().x, 35);
    EXPECT_TRUE(blocks[1]->isContainTransition_());

    // A block whose cells all left vanishes at the next layout; the rest close up.
    blocks[2]->releaseCells();
    scene.track->refreshTemplateItemPoint();
    ASSERT_EQ(scene.orderOf(blocks), (std::vector<int> {1, 3}));
    EXPECT_EQ(blocks[3]->transitionViewItem()->frame().x, std::trunc(blocks[1]->frame().maxX()) + 3);
}

TEST(PhotoTrack, TimeAxisBothWaysAndTheSnapshotAgrees)
{
    TrackScene scene;
    PhotoLineViewController& track = *scene.track;
    // Empty: everything is 0.
    for (const float v : {0.0f, 3.0f, 500.0f}) {
        EXPECT_EQ(track.getScalePixelForTime(v), 0.0f);
        EXPECT_EQ(track.getTimeForScalePixel(v), 0.0f);
    }
    EXPECT_EQ(track.getPhotoLineTimeLength(), 0.0f);
    EXPECT_TRUE(track.blockEndTimes().empty());

    scene.addSingles({4, 7, 5}, {false, true, true});
    const auto slideshow = scene.addSlideshow(3);
    // The slideshow's photo list reaches its model on the work queue.
    ASSERT_TRUE(fmtest::drainWorkQueue());
    const auto all = track.aryTemplateItems();
    float start = 0;
    for (const auto& block : all) {
        const float end = start + block->fSlideDuration_();
        // A time at a block's end belongs to it and maps to its right edge.
        EXPECT_FLOAT_EQ(track.getScalePixelForTime(end), static_cast<float>(block->frame().maxX()));
        EXPECT_EQ(track.getPhotoTemplateForTime(end), block);
        // Inside the block both ways agree.
        const float mid = start + block->fSlideDuration_() * 0.6f;
        EXPECT_NEAR(track.getTimeForScalePixel(track.getScalePixelForTime(mid)), mid, 0.05) << mid;
        start = end;
    }
    EXPECT_FLOAT_EQ(track.getPhotoLineTimeLength(), start);
    EXPECT_FLOAT_EQ(track.blockEndTimes().back(), start);
    // Past the end: the last right edge, the total length.
    EXPECT_FLOAT_EQ(track.getScalePixelForTime(start + 10), static_cast<float>(all.back()->frame().maxX()));
    EXPECT_FLOAT_EQ(track.getTimeForScalePixel(static_cast<float>(all.back()->frame().maxX()) + 50), start);
    EXPECT_EQ(track.getPhotoTemplateForTime(start + 1), nullptr);
    EXPECT_EQ(track.getPreTemplateItemForItem(all[0].get()), nullptr);
    EXPECT_EQ(track.getPreTemplateItemForItem(slideshow.get()), all[2]);

    // The published snapshot answers the preview clock as the track does.
    const auto published = track.photoTrackBlocks();
    for (float t = 0; t < start + 2; t += 0.37f) {
        EXPECT_EQ(published->getPhotoTemplateForTime(t).get(),
            static_cast<IPhotoTemplateView*>(track.getPhotoTemplateForTime(t).get()))
            << t;
        EXPECT_FLOAT_EQ(published->getTimeForTemplateTime(t), track.getTimeForTemplateTime(t)) << t;
    }
}

TEST(PhotoTrack, SelectionKindsAndRanges)
{
    TrackScene scene;
    const auto singles = scene.addSingles({5, 5, 5, 5});
    const auto slideshow = scene.addSlideshow(3);
    PhotoLineViewController& track = *scene.track;
    const auto click = [&](const std::shared_ptr<PhotoTemplateView>& block, Qt::KeyboardModifiers mods = {}) {
        PhotoBlockWidget* w = track.widgetOf(block.get());
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, mods, QPoint(w->width() / 2, 6));
    };
    const auto lastKind = [&] { return scene.messagesStartingWith("chooseItemType").last(); };

    click(singles[1]);
    EXPECT_EQ(lastKind(), "chooseItemType 1");
    click(slideshow);
    EXPECT_EQ(lastKind(), "chooseItemType 0");
    EXPECT_FALSE(singles[1]->isChoose_());
    slideshow->choosePhotoItem(slideshow->aryPhotoItems()[1].get());
    EXPECT_EQ(lastKind(), "chooseItemType 2");

    // Ctrl adds and removes; two blocks are no one kind.
    click(singles[0]);
    click(singles[2], Qt::ControlModifier);
    EXPECT_EQ(lastKind(), "chooseItemType -1");
    click(singles[2], Qt::ControlModifier);
    EXPECT_EQ(lastKind(), "chooseItemType 1");
    EXPECT_FALSE(singles[2]->isChoose_());

    // Shift: from the first chosen to the clicked, either way.
    click(singles[3], Qt::ShiftModifier);
    EXPECT_EQ(track.aryChooseTemplateItems().size(), 4u);
    for (const auto& block : singles) {
        EXPECT_TRUE(block->isChoose_());
    }
    click(slideshow);
    click(singles[2]);
    click(singles[0], Qt::ShiftModifier);
    EXPECT_EQ(track.aryChooseTemplateItems().size(), 3u);
    EXPECT_FALSE(singles[3]->isChoose_());
    // Shift on the first chosen changes nothing but the report.
    const int reports = static_cast<int>(scene.messagesStartingWith("chooseItemType").size());
    ASSERT_EQ(track.aryChooseTemplateItems().front(), singles[0]);
    click(singles[0], Qt::ShiftModifier);
    EXPECT_EQ(track.aryChooseTemplateItems().size(), 3u);
    EXPECT_EQ(scene.messagesStartingWith("chooseItemType").size(), reports + 1);
    EXPECT_EQ(lastKind(), "chooseItemType -1");
}

TEST(PhotoTrack, DeletingRetiresBlocksUntilTheWorkQueuePassesThem)
{
    TrackScene scene;
    const auto singles = scene.addSingles({5, 5, 5});
    PhotoLineViewController& track = *scene.track;
    // Nothing chosen: no, and no report.
    const int reports = static_cast<int>(scene.messagesStartingWith("chooseItemType").size());
    EXPECT_FALSE(track.deleteChosenItem());
    EXPECT_EQ(scene.messagesStartingWith("chooseItemType").size(), reports);

    // An operation queued before the delete still finds the block alive.
    auto release = std::make_shared<std::atomic<bool>>(false);
    OperationThreadQueue::share().addOperationWithBlock([release] {
        while (!release->load()) {
            QThread::msleep(1);
        }
    });
    std::weak_ptr<PhotoTemplateView> deleted = singles[1];
    singles[1]->chooseTheItem();
    ASSERT_TRUE(track.deleteChosenItem());
    EXPECT_EQ(scene.messagesStartingWith("chooseItemType").last(), "chooseItemType -1");
    EXPECT_EQ(track.aryTemplateItems().size(), 2u);
    const_cast<std::shared_ptr<PhotoTemplateView>&>(singles[1]).reset();
    QTest::qWait(20);
    EXPECT_FALSE(deleted.expired());
    release->store(true);
    ASSERT_TRUE(fmtest::drainWorkQueue());
    EXPECT_TRUE(deleted.expired());

    // Cells chosen inside a template block are deleted from it.
    const auto slideshow = scene.addSlideshow(3);
    slideshow->choosePhotoItem(slideshow->aryPhotoItems()[0].get());
    ASSERT_TRUE(track.deleteChosenItem());
    EXPECT_EQ(slideshow->aryPhotoItems().size(), 2u);
}

TEST(PhotoTrack, ProjectImageShowsTheFirstSixThumbnails)
{
    TrackScene scene;
    const QImage empty = scene.track->projectImage();
    ASSERT_EQ(empty.size(), QSize(360, 50));
    EXPECT_EQ(empty.pixel(180, 25), qRgb(0, 0, 0));

    // A red picture, 8 cells in all: thumbnails at 5 + 65k for k < 6 (the sixth cut at
    // the image's edge), black between them.
    QImage red(120, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    scene.picture = scene.shared.input("red.png");
    ASSERT_TRUE(red.save(scene.picture));
    scene.addSingles({5, 5});
    scene.addSlideshow(6);
    const QImage image = scene.track->projectImage().convertToFormat(QImage::Format_RGB32);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(qRed(image.pixel(5 + 65 * k + 1, 25)), 255) << k;
        EXPECT_EQ(qRed(image.pixel(5 + 65 * k + 25, 25)), 255) << k;
        EXPECT_EQ(image.pixel(5 + 65 * k - 2, 25), qRgb(0, 0, 0)) << k; // the gap before it
    }
}

TEST(PhotoTrack, SaveAndRestoreGiveTheSameLayoutAndTimes)
{
    TrackScene scene;
    scene.addSingles({4, 6, 5}, {false, true, true});
    scene.addSlideshow(4);
    QVariantMap project;
    scene.track->saveAllDateIntoDic(project);
    ASSERT_TRUE(project.contains("AllPhotoTemplateItems"));

    std::vector<double> xs;
    for (const auto& block : scene.track->aryTemplateItems()) {
        xs.push_back(block->frame().x);
    }
    std::vector<float> times;
    for (const float x : {10.0f, 200.0f, 333.0f, 600.0f}) {
        times.push_back(scene.track->getTimeForScalePixel(x));
    }
    fm::KeyedArchiver archiver;
    archiver.encodeValue("ProjectData", project);
    const QByteArray bytes = archiver.finishEncoding();
    ASSERT_FALSE(archiver.hasError());

    TrackScene other;
    const auto unarchiver = fm::KeyedUnarchiver::fromData(bytes);
    ASSERT_TRUE(unarchiver);
    other.track->readAllDateFromDic(unarchiver->decodeMap("ProjectData"));
    ASSERT_EQ(other.track->aryTemplateItems().size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_EQ(other.track->aryTemplateItems()[i]->frame().x, xs[i]) << i;
        EXPECT_NE(other.track->widgetOf(other.track->aryTemplateItems()[i].get()), nullptr);
    }
    int i = 0;
    for (const float x : {10.0f, 200.0f, 333.0f, 600.0f}) {
        EXPECT_FLOAT_EQ(other.track->getTimeForScalePixel(x), times[static_cast<size_t>(i++)]) << x;
    }
    // Nothing restored is chosen, and a missing key gives an empty track.
    for (const auto& block : other.track->aryTemplateItems()) {
        EXPECT_FALSE(block->isChoose_());
    }
    other.track->readAllDateFromDic({});
    EXPECT_TRUE(other.track->aryTemplateItems().empty());
}
