// A block loading files on the work queue while the GUI thread lays it out and maps
// times, and another thread reads it as the renderer does. Run under ThreadSanitizer
// (cmake -DFENMOOR_SANITIZE=thread) to check the threads share nothing unguarded.
#include "photo_track_support.h"

#include "support/widgets/timeline_fakes.h"

#include <QElapsedTimer>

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
    ASSERT_TRUE(fmtest::drainWorkQueue()); // the model holds the first photo

    std::atomic<bool> stop {false};
    std::atomic<int> reads {0};
    std::thread renderer([&] {
        while (!stop.load()) {
            const float length = block->fSlideDuration_();
            const bool hasModel = block->playData_() != nullptr;
            const size_t clips = block->slideLineItem()->mtAryPhotoLineItems().size();
            EXPECT_TRUE(std::isfinite(length) && hasModel && clips >= 1);
            reads.fetch_add(1);
            std::this_thread::yield();
        }
    });

    OperationThreadQueue::share().addOperationWithBlock(
        [block, files] { block->loadPhotosFromPathsOnThread(files, 0); });
    QElapsedTimer clock;
    clock.start();
    while (track.loadsEnded == 0 && clock.elapsed() < 60000) {
        block->refreshPhotoItemPoint();
        for (float t = 0; t < block->fSlideDuration_(); t += 0.7f) {
            const float x = block->getXPointForTime(t);
            EXPECT_TRUE(std::isfinite(block->getTimeForXPoint(x)));
        }
        QCoreApplication::processEvents();
    }
    stop = true;
    renderer.join();
    ASSERT_TRUE(fmtest::drainWorkQueue());
    EXPECT_EQ(track.loadsEnded, 1);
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
