// A block loading files on the work queue, and the track importing files on its pool,
// while the GUI thread lays them out and maps times and another thread reads them as the
// renderer and the preview clock do. Run under ThreadSanitizer
// (cmake -DFENMOOR_SANITIZE=thread) to check the threads share nothing unguarded.
#include "photo_track_support.h"
#include "track_support.h"

#include "support/widgets/timeline_fakes.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using phototest::SharedScope;

TEST(PhotoBlockThreads, LoadingWhileTheTrackLaysOutAndMapsTimes)
{
    SharedScope shared;
    QStringList files;
    for (int i = 0; i < 50; ++i) {
        files << phototest::writePicture(
            shared.input(QStringLiteral("f%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), QSize(96, 72));
    }
    fmtest::FakePhotoTrack track;
    auto block = phototest::templateBlock({phototest::photoCell(files[0])});
    track.addBlock(block);
    track.show();
    // The model's list is filled through the work queue, so it has to run before the reader
    // starts; otherwise the reader's check for at least one clip could fail at once.
    ASSERT_TRUE(fmtest::drainWorkQueue()); // the model holds the first photo

    std::atomic<bool> stop {false};
    std::atomic<int> reads {0};
    std::thread renderer([&] {
        while (!stop.load()) {
            const float length = block->fSlideDuration_();
            const bool hasModel = block->playData_() != nullptr;
            const size_t clips = block->slideLineItem()->mtAryPhotoLineItems().size();
            // Each pass must find a finite length, a model and at least one clip, however far the
            // loading has got.
            EXPECT_TRUE(std::isfinite(length) && hasModel && clips >= 1);
            reads.fetch_add(1);
            std::this_thread::yield();
        }
    });

    OperationThreadQueue::share().addOperationWithBlock(
        [block, files] { block->loadPhotosFromPathsOnThread(files, 0); });
    QElapsedTimer clock;
    clock.start();
    // The time limit turns a load that never ends into a failed check below instead of a test that
    // hangs.
    while (track.loadsEnded == 0 && clock.elapsed() < 60000) {
        block->refreshPhotoItemPoint();
        // The length is read again at each step, because it grows as files come in.
        for (float t = 0; t < block->fSlideDuration_(); t += 0.7f) {
            const float x = block->getXPointForTime(t);
            EXPECT_TRUE(std::isfinite(block->getTimeForXPoint(x)));
        }
        // Runs whatever has been posted to this thread, so the load can make progress here between
        // two rounds of laying out.
        QCoreApplication::processEvents();
    }
    // The flag must be set before the join, or the reader would loop for ever. The join comes
    // before the final checks, which then have no second reader beside them.
    stop = true;
    renderer.join();
    ASSERT_TRUE(fmtest::drainWorkQueue());
    EXPECT_EQ(track.loadsEnded, 1);
    // The 50 loaded files and the cell that was there. That cell shows f00.jpg too and ends up at
    // index 50, which is why the last loaded file is looked for at 49.
    EXPECT_EQ(block->aryPhotoItems().size(), 51u);
    EXPECT_EQ(block->slideLineItem()->mtAryPhotoLineItems().size(), 51u);
    EXPECT_GT(reads.load(), 0);
    // The files kept their order, ahead of the cell that was there.
    const auto* first
        = dynamic_cast<const PhotoLineItemImage*>(block->aryPhotoItems()[0]->photoLineItem().get());
    const auto* last
        = dynamic_cast<const PhotoLineItemImage*>(block->aryPhotoItems()[49]->photoLineItem().get());
    ASSERT_TRUE(first && last);
    EXPECT_EQ(QFileInfo(first->strSourceImagePath()).fileName().toStdString(), "f00.jpg");
    EXPECT_EQ(QFileInfo(last->strSourceImagePath()).fileName().toStdString(), "f49.jpg");
}

TEST(PhotoTrackThreads, FiftyFilesImportWhileTheTrackLaysOutAndMapsTimes)
{
    phototest::TrackScene scene;
    QStringList files;
    for (int i = 0; i < 50; ++i) {
        files << phototest::writePicture(
            scene.shared.input(QStringLiteral("i%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), QSize(96, 72));
    }
    // Fetched once, before the clock starts, so that thread works on this object and never calls
    // the track widget itself.
    const std::shared_ptr<const PhotoTrackBlocks> published = scene.track->photoTrackBlocks();

    // The preview clock: whole snapshots, the blocks' models and lengths, the lookups.
    std::atomic<bool> stop {false};
    std::atomic<int> reads {0};
    std::atomic<size_t> mostSeen {0};
    std::thread clock([&] {
        while (!stop.load()) {
            // One snapshot is kept for the whole pass, so the number of blocks and the total are
            // from the same moment.
            const PhotoTrackBlocks::Snapshot blocks = published->snapshot();
            float total = 0.0f;
            for (const PhotoTrackBlocks::Block& block : *blocks) {
                EXPECT_TRUE(block.view->playData_() != nullptr);
                EXPECT_GE(block.view->fSlideDuration_(), 0.0f);
                total += block.fSlideDuration_;
            }
            // The list is empty until the first file is in. The lookups below read the current
            // list, not this snapshot, but the import only adds blocks, so half of an older total
            // still falls on a block.
            if (!blocks->empty()) {
                const auto middle = published->getPhotoTemplateForTime(total / 2);
                EXPECT_TRUE(middle != nullptr);
                EXPECT_LE(published->getTimeForTemplateTime(total / 2), total);
                published->getPreTemplateItemForItem(middle.get());
            }
            // A separate load and store are enough for the maximum, because only this thread
            // writes it.
            mostSeen.store(std::max(mostSeen.load(), blocks->size()));
            reads.fetch_add(1);
            std::this_thread::yield();
        }
    });

    ASSERT_TRUE(scene.track->loadTemplateFromPaths(files, -1));
    QElapsedTimer waited;
    waited.start();
    int rounds = 0;
    // The second condition gives at least one round even if the import is over before the loop
    // begins.
    while ((scene.track->isImporting() || rounds == 0) && waited.elapsed() < 60000) {
        scene.track->refreshTemplateItemPoint();
        const float length = scene.track->getPhotoLineTimeLength();
        float lastX = 0.0f;
        for (float t = 0.0f; t <= length; t += 0.5f) {
            const float x = scene.track->getScalePixelForTime(t);
            // As t rises, x may stay where it is but must not go back, even if blocks are added
            // between two rounds.
            EXPECT_GE(x, lastX) << t;
            lastX = x;
            EXPECT_LE(scene.track->getTimeForScalePixel(x), length) << x;
        }
        scene.track->blockEndTimes();
        ++rounds;
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(scene.track->isImporting()) << "the import did not end";
    ASSERT_TRUE(fmtest::drainWorkQueue());
    // The clock may not have read the list since the last block was added, so it is given time to
    // see all 50 before it is stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mostSeen.load() == 50; }, 10000));
    stop = true;
    clock.join();

    const auto& blocks = scene.track->aryTemplateItems();
    ASSERT_EQ(blocks.size(), 50u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto clip
            = std::dynamic_pointer_cast<PhotoLineItemImage>(blocks[i]->aryPhotoItems()[0]->photoLineItem());
        ASSERT_TRUE(clip) << i;
        // Files imported on a pool can finish in any order, but the blocks must stand in the order
        // of the list.
        EXPECT_EQ(clip->strSourceImageName(), QFileInfo(files[static_cast<int>(i)]).fileName()) << i;
    }
    EXPECT_EQ(scene.messagesStartingWith("finishOneItemAdd").size(), 50);
    // More than one round shows that laying out and mapping did overlap with the import.
    EXPECT_GT(rounds, 1);
    EXPECT_GT(reads.load(), 0);
    // What the clock reads agrees with the track once it is still.
    const PhotoTrackBlocks::Snapshot last = published->snapshot();
    ASSERT_EQ(last->size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Compares the pointers, so the snapshot must name the track's own blocks in the same
        // order.
        EXPECT_EQ((*last)[i].view, blocks[i]) << i;
        EXPECT_EQ((*last)[i].fSlideDuration_, blocks[i]->fSlideDuration_()) << i;
    }
}
