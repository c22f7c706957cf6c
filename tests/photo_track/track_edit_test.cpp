// Adding, moving and merging blocks on the photo track: imports (order, flags, progress,
// failures, queueing, deletes while waiting, cancel), drops built by the test, merges
// under a slideshow template, and the sound of video cells.
#include "track_support.h"

#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/View/InsertLineDrawView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WorkUnderWay.h"
#include "support/unindexed_media.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>

using phototest::TrackScene;

namespace {

// The real catalogue, with cheap transition thumbnails.
class Catalogue : public RenderController {
public:
    // Loads the catalogue from the resources folder of the source tree, so template lookups in
    // these tests read the program's own descriptions.
    Catalogue()
        : RenderController(QStringLiteral(FENMOOR_SOURCE_DIR "/resources"))
    { }
    // The description passed in is ignored: whatever the transition, the caller gets the same 40
    // by 30 magenta picture, without rendering anything.
    QImage thumbnailWithInformation(const QVariantMap&) const override
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        return image;
    }
};

// A track scene whose shared render controller is the test catalogue for as long as the scene
// lives. The track's random numbers come from a generator seeded with 42, so a test can run a
// second generator with the same seed and know each default the track chose. The track's random
// source captures this object, so the scene must stay where it was built.
struct ImportScene : TrackScene {
    ImportScene()
        : old(fm::SharedState::instance().g_renderController.get())
    {
        // The base scene has been built by now with the earlier controller in place; what happens
        // from here on sees the catalogue.
        fm::SharedState::instance().g_renderController.set(catalogue);
        track->setRandomSource([this] { return random.generate(); });
    }
    // Runs before the members and the base scene are destroyed, so the earlier controller is back
    // before the track goes and the next test does not find this catalogue.
    ~ImportScene() { fm::SharedState::instance().g_renderController.set(old); }

    // Writes n small pictures into the scene's input folder and returns their paths in index
    // order. The index is padded to two digits: photos("p", 20) gives p00.jpg to p19.jpg, so name
    // order and index order agree up to 100 pictures.
    QStringList photos(const QString& prefix, int n)
    {
        QStringList paths;
        for (int i = 0; i < n; ++i) {
            paths << phototest::writePicture(
                shared.input(QStringLiteral("%1%2.jpg").arg(prefix).arg(i, 2, 10, QChar('0'))),
                QSize(64, 48));
        }
        return paths;
    }
    // Runs the loop until no import is left and the reports have arrived.
    bool waitForImports()
    {
        const bool done = QTest::qWaitFor([this] { return !track->isImporting(); }, 30000);
        // The track may stop importing before its last reports are delivered, so the event loop
        // gets another 10 ms. The work queue is drained only if the import ended in time; a
        // timeout returns false at once.
        QTest::qWait(10);
        return done && fmtest::drainWorkQueue();
    }
    // The source file names of the blocks' first cells, in track order.
    QStringList names() const
    {
        QStringList out;
        for (const auto& block : track->aryTemplateItems()) {
            const auto clip
                = std::dynamic_pointer_cast<PhotoLineItemImage>(block->aryPhotoItems()[0]->photoLineItem());
            // A clip that is not an image still takes a place in the list, so position i in the
            // result is block i on the track.
            out << (clip ? clip->strSourceImageName() : QStringLiteral("?"));
        }
        return out;
    }
    // The catalogue entry the merge tests drop; the first of them asserts that it is of the
    // slideshow kind before relying on it.
    QVariantMap slideshowTemplate() const { return catalogue->informationOfQuartzType(0, 0u); }

    // Declared before the saved controller and the generator, and so built first; the constructor
    // body can then install it.
    std::shared_ptr<Catalogue> catalogue = std::make_shared<Catalogue>();
    std::shared_ptr<RenderController> old;
    QRandomGenerator random {42};
};

// A drag built by the test over the view: entered and moved to x (Qt y 60), then dropped
// or left.
void dragOver(QWidget* view, const QMimeData& data, double x, bool drop)
{
    // The events are sent straight to the widget and handled before sendEvent returns, with no
    // system drag involved. Without a drop no leave event follows: the view stays in its dragging
    // state until the caller sends one.
    const QPoint at(static_cast<int>(x), 60);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &move);
    if (drop) {
        // The drop keeps the fractional x, while the enter and move above were cut to whole
        // pixels: for x 150.5 they are at 150 and the drop at 150.5.
        QDropEvent e(QPointF(x, 60), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &e);
    }
}

QStringList baseNames(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths) {
        out << QFileInfo(p).fileName();
    }
    return out;
}

} // namespace

// Imports 21 paths, one of them unreadable as a picture, then replays the seeded generator to
// check the defaults of the 20 blocks that came in. The fake main delegate's message list gives
// the order of the progress reports.
TEST(PhotoTrackImport, PhotosJoinInPathOrderWithProgressAndSeededDefaults)
{
    ImportScene scene;
    QStringList paths = scene.photos("p", 20);
    // The name ends in .jpg but the content is text, so the extension does not give the file away.
    const QString text = scene.shared.input("notes.jpg");
    {
        // The inner scope closes the file, which writes its text to disk before the import opens
        // it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    // Placed in the middle, so that the photos on both sides show whether a failure disturbs order
    // or numbering.
    paths.insert(7, text);
    ASSERT_TRUE(scene.track->loadTemplateFromPaths(paths, -1));
    ASSERT_TRUE(scene.waitForImports());

    paths.removeAt(7);
    EXPECT_EQ(scene.names(), baseNames(paths));
    const auto& blocks = scene.track->aryTemplateItems();
    ASSERT_EQ(blocks.size(), 20u);
    // Each path drew two numbers in order: motion parity, then the transition.
    QRandomGenerator expected(42);
    for (size_t i = 0; i < 21; ++i) {
        // Both numbers are drawn before the text file is skipped, because the track draws for a
        // path that fails as well. Path 8 therefore uses the 17th and 18th numbers; skipping the
        // draws at path 7 would shift every later expectation by two.
        const quint32 motion = expected.generate();
        const quint32 transition = expected.generate();
        if (i == 7) {
            continue; // the text file
        }
        // Blocks after the failed path sit one place lower than their path: path 6 is block 6,
        // path 8 is block 7.
        const auto& block = blocks[i < 7 ? i : i - 1];
        const auto clip = block->aryPhotoItems()[0]->photoLineItem();
        // An odd first number means ZoomIn, an even one ZoomOut. The second number's last decimal
        // digit picks the transition: 4711 takes entry 1 of the names.
        EXPECT_EQ(clip->oMotionItem()->strMotionName(), motion % 2 ? "ZoomIn" : "ZoomOut") << i;
        EXPECT_EQ(clip->oTransitionItem()->strTransitionName(),
            PhotoLineViewController::aryTransNames()[static_cast<int>(transition % 10)])
            << i;
        // The flag follows the place in the import: the first block has nothing before it to
        // change from.
        EXPECT_EQ(block->isContainTransition_(), i != 0) << i;
    }
    // The start report counts the paths asked for, 21 with the text file, while the finished
    // reports below count the 20 blocks made.
    EXPECT_EQ(scene.messagesStartingWith("startLoadPhoto"), QStringList {"startLoadPhoto 21"});
    EXPECT_EQ(scene.messagesStartingWith("finishOneItemAdd").size(), 20);
    EXPECT_EQ(scene.messagesStartingWith("endLoadPhoto").size(), 1);
    // indexOf gives -1 for a message that was never sent, so a missing report of the skipped file
    // fails here too.
    EXPECT_LT(
        scene.main.messages.indexOf("endLoadPhoto"), scene.main.messages.indexOf("photoFilesSkipped 1"));
    EXPECT_GT(
        scene.main.messages.indexOf("endLoadPhoto"), scene.main.messages.lastIndexOf("finishOneItemAdd"));
    ASSERT_EQ(scene.main.skipped.size(), 1);
    // The entry is the full path, a colon and a space, then further text that is left unchecked.
    EXPECT_TRUE(scene.main.skipped[0].startsWith(text + ": ")) << scene.main.skipped[0].toStdString();
}

// Follows one track through four stages, each building on the blocks the last one left: 3 blocks,
// then 5, then 11, and at the end 2 survivors with 4 new ones.
TEST(PhotoTrackImport, AtTheFrontQueuedAfterEachOtherAndWithDeletesOnTheWay)
{
    ImportScene scene;
    const QStringList first = scene.photos("a", 3);
    scene.track->loadTemplateFromPaths(first, -1);
    ASSERT_TRUE(scene.waitForImports());
    // A copy of the list, so old[0] and old[1] still mean the first import's blocks after new ones
    // are put in front of them.
    const auto old = scene.track->aryTemplateItems();

    // At 0: the new blocks in path order, the first without transition; the old keep theirs.
    const QStringList front = scene.photos("f", 2);
    scene.track->loadTemplateFromPaths(front, 0);
    ASSERT_TRUE(scene.waitForImports());
    EXPECT_EQ(scene.names(), baseNames(front + first));
    EXPECT_FALSE(scene.track->aryTemplateItems()[0]->isContainTransition_());
    EXPECT_TRUE(scene.track->aryTemplateItems()[1]->isContainTransition_());
    // This block is now at index 2 with a neighbour before it, yet keeps the flag it got when it
    // was first on the track.
    EXPECT_FALSE(old[0]->isContainTransition_());
    EXPECT_TRUE(old[1]->isContainTransition_());

    // Two imports asked back to back land in that order.
    const QStringList x = scene.photos("x", 3), y = scene.photos("y", 3);
    // The second import is asked for without waiting for the first, so it has to wait its turn
    // inside the track.
    scene.track->loadTemplateFromPaths(x, -1);
    scene.track->loadTemplateFromPaths(y, -1);
    ASSERT_TRUE(scene.waitForImports());
    // The first five names are the two front photos and the three of the first import; the six
    // after them are x then y.
    EXPECT_EQ(scene.names().mid(5), baseNames(x + y));

    // Blocks deleted while an import waits: its index is clamped to what is left.
    const QStringList late = scene.photos("z", 4);
    // Index 9 is valid now, with 11 blocks on the track, but points past the end once nine of them
    // are deleted.
    scene.track->loadTemplateFromPaths(late, 9);
    for (size_t i = 0; i < 9; ++i) {
        // The Ctrl choice adds to the selection, so after the loop blocks 0 to 8 are chosen
        // together and a single delete removes them.
        scene.track->templateItemCommandChoose(scene.track->aryTemplateItems()[i].get());
    }
    ASSERT_TRUE(scene.track->deleteChosenItem());
    ASSERT_TRUE(scene.waitForImports());
    // Of the 11 blocks only those at 9 and 10, y[1] and y[2], are left. Index 9 is clamped to 2,
    // which puts the late photos behind them.
    EXPECT_EQ(scene.names(), baseNames(QStringList {y[1], y[2]} + late));
}

// Cancels a 40-photo import as soon as a block is seen on the track. How many blocks are in by
// then depends on timing, so the expectations are written in terms of the number kept.
TEST(PhotoTrackImport, CancelKeepsWhatIsInAndEndsTheImport)
{
    ImportScene scene;
    const QStringList paths = scene.photos("c", 40);
    scene.track->loadTemplateFromPaths(paths, -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.track->aryTemplateItems().empty(); }, 20000));
    scene.track->cancelImport();
    // Read straight after the cancel: the checks below compare with this number to show that no
    // block joins later.
    const size_t kept = scene.track->aryTemplateItems().size();
    EXPECT_FALSE(scene.track->isImporting());
    ASSERT_TRUE(scene.waitForImports());
    // Extra time in the event loop, so a result still on its way would arrive and show up as an
    // additional block.
    QTest::qWait(50);
    EXPECT_EQ(scene.track->aryTemplateItems().size(), kept);
    // What was kept is an unbroken run from the start of the paths: with 5 kept, c00 to c04.
    EXPECT_EQ(scene.names(), baseNames(paths.mid(0, static_cast<int>(kept))));
    EXPECT_EQ(scene.messagesStartingWith("endLoadPhoto").size(), 1);
    EXPECT_EQ(scene.messagesStartingWith("finishOneItemAdd").size(), static_cast<int>(kept));
}

// A long recording is read through for its verdict (a camcorder's gigabytes, on a slow
// disk a matter of minutes): the import tells how far the reading has come, and a cancel
// stops the reading there, without its block and without keeping a measurement of part of
// the file.
TEST(PhotoTrackImport, ALongRecordingTellsHowFarItsReadingHasComeAndACancelStopsIt)
{
    ImportScene scene;
    const QString recording = scene.shared.input(QStringLiteral("long.mts"));
    // The third argument works out to 67108864, which makes the file long enough to report
    // progress while it is being read.
    ASSERT_TRUE(fmtest::unindexed::writeJoinedTo(
        fmtest::unindexed::transportStream(12, 25), recording, qint64 {64} << 20));
    // The counter belongs to the whole process and may already have been raised by other tests, so
    // it is compared with its value before the import and not with zero.
    const int64_t measured = LMMeasureCache::measuredCount();
    scene.track->loadTemplateFromPaths({recording}, -1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !scene.messagesStartingWith("itemAddProgress").isEmpty(); }, 60000))
        << "the import told nothing of its reading";
    scene.track->cancelImports();
    ASSERT_TRUE(scene.waitForImports());
    // The track can be done with an import while its background work is still ending. Waiting for
    // the work count to reach 0 means the measured count below is read after the reading has
    // stopped.
    ASSERT_TRUE(QTest::qWaitFor([] { return fm::workUnderWay(fm::WorkKind::PhotoImport) == 0; }, 60000));
    EXPECT_TRUE(scene.track->aryTemplateItems().empty());
    EXPECT_EQ(scene.messagesStartingWith("endLoadPhoto").size(), 1);
    EXPECT_EQ(LMMeasureCache::measuredCount(), measured) << "the reading went on to the file's end";
    // Told as it went, and stopped long before the end (the cancel came at its first word).
    for (const QString& told : scene.messagesStartingWith("itemAddProgress")) {
        // Takes what follows the first space: "itemAddProgress 0.25" gives 0.25. Text that is not
        // a number becomes 0 and fails the first check.
        const double fraction = told.section(QLatin1Char(' '), 1).toDouble();
        EXPECT_GT(fraction, 0.0) << told.toStdString();
        EXPECT_LT(fraction, 0.9) << told.toStdString();
    }
}

// Drags a slideshow template over a run of blocks and drops it. Single blocks in the run become
// the cells of one new block; a slideshow block in the run ends the merge and takes the template
// itself.
TEST(PhotoTrackMerge, SingleBlocksUnderASlideshowTemplateBecomeOneBlock)
{
    ImportScene scene;
    const QVariantMap info = scene.slideshowTemplate();
    ASSERT_EQ(info.value("QuartzType").toString(), "QuartzType_Slideshow");
    // The same three blocks are covered from left to right and from right to left, and the outcome
    // must not depend on the direction.
    for (const auto& [from, to] : {std::pair {2, 4}, std::pair {4, 2}}) {
        scene.track->clearAllData();
        const auto singles = scene.addSingles({5, 5, 5, 5, 5, 5});
        // Visits each block the way a pointer would: 2, 3, 4 for the first pair and 4, 3, 2 for
        // the second.
        for (int i = from; from < to ? i <= to : i >= to; i += from < to ? 1 : -1) {
            scene.track->dragIntoTemplateNum(i);
        }
        // The frame starts at the left edge of the lower index, block 2 in both directions, even
        // when the drag began at block 4.
        EXPECT_EQ(scene.track->view()->dragStartPointx(),
            singles[static_cast<size_t>(std::min(from, to))]->frame().x);
        scene.track->finishTemplateDraged(info);
        const auto& blocks = scene.track->aryTemplateItems();
        // Six blocks less the three merged, plus the new one, make four; asserted because the
        // lines below index up to 3.
        ASSERT_EQ(blocks.size(), 4u);
        const auto merged = blocks[2];
        EXPECT_FALSE(merged->isSinglePhotoTemplate_());
        ASSERT_EQ(merged->aryPhotoItems().size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            // The cells carry the same clip models, not copies, and in track order also when the
            // drag ran backwards.
            EXPECT_EQ(merged->aryPhotoItems()[k]->photoLineItem(), singles[2 + k]->photoLineItem()) << k;
        }
        EXPECT_EQ(blocks[3], singles[5]);
        // Both the track's range and the view's frame are back at -1, so the next drag starts a
        // new range.
        EXPECT_EQ(scene.track->startDragInNum(), -1);
        EXPECT_EQ(scene.track->view()->dragEndPointx(), -1);
    }

    // A range that meets a slideshow block after single ones: merged, then re-templated.
    scene.track->clearAllData();
    const auto singles = scene.addSingles({5, 5});
    // The slideshow block lands at index 2 and the last single block at 3, so the range below runs
    // over single, single, slideshow, single.
    const auto slideshow = scene.addSlideshow(2);
    const auto after = scene.addSingles({5});
    for (int i = 0; i <= 3; ++i) {
        scene.track->dragIntoTemplateNum(i);
    }
    // The frame stops at the slideshow block.
    EXPECT_EQ(scene.track->view()->dragEndPointx(), singles[1]->frame().maxX());
    // Ended by the library's notice, wherever the template was dropped.
    fm::NotificationCenter::defaultCenter().postNotification(
        fm::drag::kTemplateDragEndedNotification, nullptr, {{fm::drag::kTemplateDragEndedTemplateKey, info}});
    const auto& blocks = scene.track->aryTemplateItems();
    // The two leading single blocks become one, and the other two stay: 4 - 2 + 1 = 3.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0]->aryPhotoItems().size(), 2u);
    EXPECT_FALSE(blocks[0]->isSinglePhotoTemplate_());
    EXPECT_EQ(blocks[1], slideshow);
    EXPECT_NE(slideshow->slideLineItem()->slideshowName(), "Cube.qtz"); // it took the template
    // The single block behind the slideshow block is still the same object although the range
    // reached it: nothing past the slideshow block is merged.
    EXPECT_EQ(blocks[2], after[0]);
}

// A slideshow template dropped onto photos makes a block whose length the work queue gives
// it: the ruler then reads the block ends the track shows, without a click on it (it kept
// the ends of the moment of the drop, 0 s / 6 s / 13 s under marks at 9 s / 15 s / 22 s).
TEST(PhotoTrackMerge, TheRulerReadsTheBlockEndsATemplateDropMakes)
{
    ImportScene scene;
    const QVariantMap info = scene.slideshowTemplate();
    scene.addSingles({5, 5, 5, 5});
    // The work queue is busy as the drop lays the track out, as it may be in the program:
    // the new block has no length yet.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // This operation holds up the queue until the flag is set, so work queued by the drop cannot
    // run yet. It has to be queued before the drop. It shares ownership of the flag, which
    // therefore lives as long as either side needs it.
    OperationThreadQueue::share().addOperationWithBlock([release] {
        while (!release->load()) {
            QThread::msleep(1);
        }
    });
    scene.track->dragIntoTemplateNum(0);
    scene.track->dragIntoTemplateNum(1);
    scene.track->finishTemplateDraged(info);
    ASSERT_EQ(scene.track->aryTemplateItems().size(), 3u);
    ASSERT_FALSE(scene.main.drawLines.empty());
    // Confirms the situation the test is about: the ruler was first given an end of 0 for the
    // block that has no length yet.
    ASSERT_FLOAT_EQ(scene.main.drawLines[0], 0.0f) << "the block had its length before the queue";
    release->store(true);
    // A marker queued behind the drop's work. The queue takes its operations in order, so once the
    // marker has run, the work before it has run too. The flag is atomic because the queue's
    // thread sets it while this one reads it.
    std::atomic<bool> passed {false};
    OperationThreadQueue::share().addOperationWithBlock([&passed] { passed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return passed.load(); }, 20000));
    const auto ends = [&] { return scene.track->blockEndTimes(); };
    // The block ends are computed anew at each poll, since they may still be changing while the
    // ruler's update is on its way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.main.drawLines == ends(); }, 5000));
    const std::vector<float> lines = scene.main.drawLines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_GT(lines[0], 0.0f) << "the new block has its length";
    // Each line is where its block ends on the track.
    for (size_t i = 0; i < lines.size(); ++i) {
        // Converts the ruler's time back to a track pixel and allows one pixel of rounding against
        // the block's right edge.
        EXPECT_NEAR(scene.track->getScalePixelForTime(lines[i]),
            scene.track->aryTemplateItems()[i]->frame().maxX(), 1.0)
            << i;
    }
}

TEST(PhotoTrackDrop, InsertLineMovesAndBlocksAndCellsMove)
{
    ImportScene scene;
    PhotoLineBackView* view = scene.track->view();
    InsertLineDrawView* line = view->insertLineDrawView();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(scene.picture)});
    const auto move = [&](const QMimeData& data, double x) { dragOver(view, data, x, false); };
    // Over an empty track: index 0, the line at x 1; the same index again leaves it.
    move(files, 200);
    EXPECT_EQ(view->lastInsertIndex(), 0);
    EXPECT_EQ(line->geometry(), QRect(1, 0, 2, view->height()));
    EXPECT_TRUE(line->isVisibleTo(view));
    // Moved by hand to a place the view would not choose. The next move gives index 0 again, and
    // the line still being at 50 shows that the view repositions it only when the index changes.
    line->move(50, 0);
    move(files, 300);
    EXPECT_EQ(line->x(), 50);
    // Leaving the view hides the line and resets the remembered index to -1, so a later drag to
    // index 0 counts as a change again.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_FALSE(line->isVisibleTo(view));
    EXPECT_EQ(view->lastInsertIndex(), -1);

    const auto singles = scene.addSingles({5, 5, 5, 5, 5}, {false, true, true, true, true});
    const auto dropBlocks = [&](QVariantList indexes, double x) {
        QMimeData data;
        fm::drag::setOwnPayload(
            data, fm::drag::kTemplatePhotoItemPasteboard, {{"TemplatePhotosGragInfo", indexes}});
        dragOver(view, data, x, true);
    };
    // A point halfway between the centres of two blocks: past the middle of a and short of the
    // middle of b, so a drop there goes between them. Centres at 100 and 200 give 150. The blocks
    // are read at call time because earlier drops reorder them.
    const auto between = [&](int a, int b) {
        const auto& blocks = scene.track->aryTemplateItems();
        return (blocks[static_cast<size_t>(a)]->frame().midX()
                   + blocks[static_cast<size_t>(b)]->frame().midX())
            / 2;
    };
    // The insert place is index 4 while all five blocks are there. Taking out 1 and 2 leaves 0, 3,
    // 4 and lowers it by two, so the blocks go in at 2.
    dropBlocks({1, 2}, between(3, 4));
    EXPECT_EQ(scene.orderOf(singles), (std::vector<int> {0, 3, 1, 2, 4}));
    // Moved blocks keep their flags.
    EXPECT_TRUE(singles[1]->isContainTransition_());
    EXPECT_FALSE(singles[0]->isContainTransition_());
    scene.track->clearAllData();
    // Puts the same block objects back in their first order, so the next expectation does not
    // depend on the drop before.
    scene.track->loadTemplateFromTemplateItems({singles.begin(), singles.end()}, -1);
    // The payload names 2 before 1, but the blocks land in track order, 1 then 2.
    dropBlocks({2, 1}, 1);
    EXPECT_EQ(scene.orderOf(singles), (std::vector<int> {1, 2, 0, 3, 4}));
    // A bad index list changes nothing.
    dropBlocks({1, 9}, 1);
    // Index 9 above is outside the five blocks; here an index is given twice. Either way the whole
    // drop is refused, including the valid index 1.
    dropBlocks({1, 1}, 1);
    EXPECT_EQ(scene.orderOf(singles), (std::vector<int> {1, 2, 0, 3, 4}));

    // Cells 3 and 1 of a block become blocks for 1 then 3, both chosen, at the drop.
    const auto slideshow = scene.addSlideshow(5);
    // Held before the drop, because taking cells out of the block changes the indexes of those
    // that stay.
    const auto cell1 = slideshow->aryPhotoItems()[1], cell3 = slideshow->aryPhotoItems()[3];
    QMimeData cells;
    fm::drag::setOwnPayload(cells, fm::drag::kPhotoItemPasteboard,
        {{"TemplateLocalNum", 5}, {"PhotosGragInfo", QVariantList {3, 1}}});
    dragOver(view, cells, 1, true);
    const auto& blocks = scene.track->aryTemplateItems();
    // Five single blocks, the slideshow block and the two new ones. The slideshow block itself
    // keeps 5 - 2 = 3 cells.
    ASSERT_EQ(blocks.size(), 8u);
    EXPECT_EQ(blocks[0]->aryPhotoItems()[0], cell1);
    EXPECT_EQ(blocks[1]->aryPhotoItems()[0], cell3);
    EXPECT_EQ(scene.track->aryChooseTemplateItems().size(), 2u);
    EXPECT_EQ(slideshow->aryPhotoItems().size(), 3u);
}

TEST(PhotoTrackDrop, TemplatesOverTheBackgroundAndTheMergeFrame)
{
    ImportScene scene;
    PhotoLineBackView* view = scene.track->view();
    const auto singles = scene.addSingles({5, 5, 5});
    // Plays one complete visit of a template drag, ending with a leave so that one offer does not
    // affect the next. The answer is yes only if the move was accepted and with a real drop
    // action.
    const auto offer = [&](const QString& type) {
        QMimeData data;
        fm::drag::setTemplate(data, {{"QuartzType", type}, {"QuartzName", "Any.qtz"}});
        QDragEnterEvent enter(QPoint(2, 3), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &enter);
        QDragMoveEvent move(QPoint(2, 3), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &move);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(view, &leave);
        return move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
    };
    EXPECT_FALSE(offer("QuartzType_Text"));
    EXPECT_FALSE(offer("QuartzType_Motion"));
    EXPECT_FALSE(offer("QuartzType_Transition"));
    EXPECT_TRUE(offer("QuartzType_Slideshow"));

    // The merge frame around blocks 0 and 1: red on its left edge, nothing at block 2.
    scene.track->dragIntoTemplateNum(0);
    scene.track->dragIntoTemplateNum(1);
    // The frame lies 2 pixels outside the blocks at either end, from block 0's left edge to block
    // 1's right edge.
    const fm::YRect frame = view->mergeFrameRect();
    EXPECT_EQ(frame.x, singles[0]->frame().x - 2);
    EXPECT_EQ(frame.maxX(), singles[1]->frame().maxX() + 2);
    EXPECT_EQ(frame.height, 98);
    const QImage shot = fmtest::grabImage(*view);
    const QColor edge = shot.pixelColor(static_cast<int>(frame.x), view->height() / 2);
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(edge.green(), 60);
    // 49 is half the frame's height of 98, so this pixel is in the row of the frame's top edge,
    // above block 2 where the frame must not reach.
    const QColor beyond
        = shot.pixelColor(static_cast<int>(singles[2]->frame().midX()), view->height() / 2 - 49);
    EXPECT_FALSE(beyond.red() > 200 && beyond.green() < 60);
    // The same row above block 0 is red, which shows that the row was the right one and that the
    // check at block 2 means something.
    const QColor top = shot.pixelColor(static_cast<int>(singles[0]->frame().midX()), view->height() / 2 - 49);
    EXPECT_GT(top.red(), 200);

    // Leaving through the top edge (the last move near it) ends the range.
    QMimeData slideshow;
    fm::drag::setTemplate(slideshow, scene.slideshowTemplate());
    QDragEnterEvent enter(QPoint(40, 60), Qt::CopyAction, &slideshow, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &enter);
    // A leave event carries no position, so the view has to judge from this last move, at y 2,
    // which way the pointer went.
    QDragMoveEvent move(QPoint(int(40), 2), Qt::CopyAction, &slideshow, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &move);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_EQ(scene.track->startDragInNum(), -1);
    EXPECT_EQ(view->dragEndPointx(), -1);
}

// Lays out a photo, a video block and a slideshow of video, photo, video, then checks the start
// and length of each sound against the block and cell frames.
TEST(PhotoTrackSound, VideoCellsSoundFromTheirPlaceOnTheAxis)
{
    ImportScene scene;
    const QString movie = phototest::engineMovie(scene.shared.input("m.mp4"), 1.0);
    auto single = phototest::singleBlock(phototest::videoCell(movie));
    // A photo block in front moves the video away from the start of the track, so its sound cannot
    // begin at 0 by accident.
    scene.addSingles({5});
    scene.track->loadTemplateFromTemplateItems({single}, -1);
    PhotoTemplateView::Cells cells {
        phototest::videoCell(movie), phototest::photoCell(scene.picture), phototest::videoCell(movie)};
    auto slideshow = phototest::templateBlock(cells, 3.0);
    slideshow->slideLineItem()->oSlideshowItem()->setDVideoStartRatio(0.5);
    scene.track->loadTemplateFromTemplateItems({slideshow}, -1);
    // The blocks' lengths can depend on queued work, and the messages from laying out must be in
    // before they are cleared below.
    ASSERT_TRUE(fmtest::drainWorkQueue());
    scene.main.messages.clear();
    scene.track->flushPhotoLineAudioItem();
    const QStringList sounds = scene.messagesStartingWith("addPhotoLineMusicItem");
    // One sound for the single video and one for each of the two video cells; the photos add none.
    ASSERT_EQ(sounds.size(), 3);
    PhotoLineViewController& track = *scene.track;
    // A message is its name, the path, the length, the start and the end, parted by spaces, so the
    // path must hold no space. End less start has to equal the length: 2, 5 and 7 agree.
    const auto expect = [&](const QString& message, float start) {
        const QStringList parts = message.split(' ');
        ASSERT_EQ(parts.size(), 5);
        EXPECT_EQ(parts[1], movie);
        EXPECT_NEAR(parts[3].toFloat(), start, 1e-3) << message.toStdString();
        EXPECT_NEAR(parts[4].toFloat() - parts[3].toFloat(), parts[2].toFloat(), 1e-3);
    };
    expect(sounds[0], track.getTimeForScalePixel(static_cast<float>(single->frame().x)));
    const float x = static_cast<float>(slideshow->frame().x);
    // A cell's frame is measured from its block's left edge, so the block's x is added before the
    // change to time.
    expect(sounds[1], track.getTimeForScalePixel(x + static_cast<float>(cells[0]->frame().x)));
    // The last video cell starts later than its frame says, by the block's duration times its
    // start rate: 8 seconds at a rate of 0.5 would add 4. The first cell gets no such delay.
    const float later = slideshow->getDuration() * slideshow->getVideoStartRate();
    EXPECT_GT(later, 0.0f);
    expect(sounds[2], later + track.getTimeForScalePixel(x + static_cast<float>(cells[2]->frame().x)));
}

// Every way a clip moves on the photo track leaves it chosen as it is drawn: the track
// reports its kind, hands its model to Edit, and Delete deletes it. The drags carry what
// the track and the blocks put on them for the chosen clips.
TEST(PhotoTrackDrop, AMovedClipIsTheChosenOneForEditAndDelete)
{
    // What a case hands back for the shared checks. Holding the clip keeps the model alive after
    // it is deleted, so the pointer comparison at the end cannot match a new object at the same
    // address.
    struct Moved {
        std::shared_ptr<PhotoLineItem> clip; // the moved clip's model
        std::function<bool()> drawnChosen;
        int kind = kTimelineItemNone;
    };
    const auto click = [](QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    };
    // Missing drag information becomes an empty payload. The data is returned by pointer because
    // QMimeData cannot be copied.
    const auto payload = [](const QString& type, const std::optional<QVariantMap>& info) {
        auto data = std::make_unique<QMimeData>();
        fm::drag::setOwnPayload(*data, type, info.value_or(QVariantMap()));
        return data;
    };
    struct Case {
        const char* what;
        std::function<Moved(ImportScene&)> move;
    };
    const Case cases[] = {
        {"a single block along the track",
            [&](ImportScene& scene) {
                const auto singles = scene.addSingles({3, 3, 3, 3});
                click(scene.track->widgetOf(singles[1].get()));
                // Asked for after the click, since the payload describes the blocks chosen at that
                // moment.
                const auto data = payload(
                    fm::drag::kTemplatePhotoItemPasteboard, scene.track->getDargTemplatePhotoDicInfo());
                const auto& blocks = scene.track->aryTemplateItems();
                // The drop falls between blocks 2 and 3. With block 1 taken out, that place is
                // index 2, giving 0, 2, 1, 3.
                dragOver(scene.track->view(), *data,
                    (blocks[2]->frame().midX() + blocks[3]->frame().midX()) / 2, true);
                EXPECT_EQ(scene.orderOf(singles), (std::vector<int> {0, 2, 1, 3}));
                const auto block = singles[1];
                return Moved {block->aryPhotoItems()[0]->photoLineItem(),
                    [block] { return block->isChoose_(); }, kTimelineItemSingleBlock};
            }},
        {"a cell out of a slideshow block onto the track",
            [&](ImportScene& scene) {
                scene.addSingles({3});
                const auto slideshow = scene.addSlideshow(3);
                const auto cell = slideshow->aryPhotoItems()[1];
                click(scene.track->widgetOf(slideshow.get())->widgetOfCell(cell.get()));
                const auto data = payload(fm::drag::kPhotoItemPasteboard, slideshow->getDargDicInfo());
                dragOver(scene.track->view(), *data, 1, true);
                const auto block = scene.track->aryTemplateItems()[0];
                // The new block at the front holds the very cell that left the slideshow, not a
                // copy of it.
                EXPECT_EQ(block->aryPhotoItems(), PhotoTemplateView::Cells {cell});
                return Moved {
                    cell->photoLineItem(), [block] { return block->isChoose_(); }, kTimelineItemSingleBlock};
            }},
        {"a single block into a slideshow block",
            [&](ImportScene& scene) {
                const auto single = scene.addSingles({3})[0];
                const auto slideshow = scene.addSlideshow(3);
                const auto cell = single->aryPhotoItems()[0];
                click(scene.track->widgetOf(single.get()));
                const auto data = payload(
                    fm::drag::kTemplatePhotoItemPasteboard, scene.track->getDargTemplatePhotoDicInfo());
                // Sent to the slideshow's own widget, so x is measured from the block's left edge.
                // One pixel past the centre of cell 0 means index 1.
                dragOver(scene.track->widgetOf(slideshow.get()), *data,
                    slideshow->aryPhotoItems()[0]->frame().midX() + 1, true);
                EXPECT_EQ(slideshow->aryPhotoItems()[1], cell);
                return Moved {
                    cell->photoLineItem(), [cell] { return cell->isChoose_(); }, kTimelineItemCellInBlock};
            }},
        {"a cell inside its slideshow block",
            [&](ImportScene& scene) {
                const auto slideshow = scene.addSlideshow(3);
                const auto cell = slideshow->aryPhotoItems()[0];
                click(scene.track->widgetOf(slideshow.get())->widgetOfCell(cell.get()));
                const auto data = payload(fm::drag::kPhotoItemPasteboard, slideshow->getDargDicInfo());
                // Past the centre of the last cell is index 3; taking cell 0 out first makes it 2,
                // so the cells end as 1, 2, 0.
                dragOver(scene.track->widgetOf(slideshow.get()), *data,
                    slideshow->aryPhotoItems()[2]->frame().midX() + 1, true);
                EXPECT_EQ(slideshow->aryPhotoItems()[2], cell);
                return Moved {
                    cell->photoLineItem(), [cell] { return cell->isChoose_(); }, kTimelineItemCellInBlock};
            }},
    };
    // Each case gets a new scene, and the trace names the case when one of the shared checks
    // fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportScene scene;
        const Moved moved = c.move(scene);
        ASSERT_TRUE(moved.clip);
        PhotoLineViewController& track = *scene.track;
        EXPECT_TRUE(moved.drawnChosen());
        EXPECT_EQ(track.selectionKind(), moved.kind);
        const QStringList kinds = scene.messagesStartingWith("chooseItemType");
        ASSERT_FALSE(kinds.isEmpty());
        // The click before the drag has already reported a kind, so the last message is the one
        // that counts.
        EXPECT_EQ(kinds.last(), QStringLiteral("chooseItemType %1").arg(moved.kind));
        // A cell inside a slideshow and a single block are handed to Edit by different calls; the
        // casts give both one pointer type to compare.
        const fm::ArchivablePtr edited = moved.kind == kTimelineItemCellInBlock
            ? fm::ArchivablePtr(track.getChoosePhotoItemViewData())
            : track.getChoosePhotoTemplateData();
        EXPECT_EQ(edited, fm::ArchivablePtr(moved.clip));
        EXPECT_TRUE(track.deleteChosenItem());
        // Looks through every cell of every block left, as the clip may have been a whole block or
        // one cell of a block that stays.
        for (const auto& block : track.aryTemplateItems()) {
            for (const auto& cell : block->aryPhotoItems()) {
                EXPECT_NE(cell->photoLineItem(), moved.clip) << "Delete left the moved clip";
            }
        }
    }
}
