// The producer / encoder hand-over: first in first out, nothing lost or repeated,
// including under two threads hammering both lists.
#include <gtest/gtest.h>

#include <QPainter>

#include <set>
#include <thread>
#include <vector>

#include "QuorvinMedia/image/LMCImagePool.h"

namespace {

LMCImagePool::Entry surface()
{
    return LMBitmapImage::imageWithSize({4, 1});
}

} // namespace

TEST(LMCImagePool, ListsAreFirstInFirstOutAndNeverWait)
{
    LMCImagePool pool;
    EXPECT_EQ(pool.getFreeImageContext(), nullptr);
    EXPECT_EQ(pool.getBufferedImageContext(), nullptr);

    auto a = surface(), b = surface(), c = surface();
    pool.appendFreeImageContext(a);
    pool.appendFreeImageContext(nullptr);
    pool.appendFreeImageContext(b);
    pool.appendBufferedImageContext(c);
    EXPECT_EQ(pool.getFreeImageContext(), a);
    EXPECT_EQ(pool.getFreeImageContext(), b);
    EXPECT_EQ(pool.getFreeImageContext(), nullptr);
    EXPECT_EQ(pool.getBufferedImageContext(), c); // the lists are separate
    EXPECT_EQ(pool.getBufferedImageContext(), nullptr);
}

TEST(LMCImagePool, TakingRemovesEveryOccurrence)
{
    LMCImagePool pool;
    auto a = surface(), b = surface();
    pool.appendBufferedImageContext(a);
    pool.appendBufferedImageContext(b);
    pool.appendBufferedImageContext(a);
    EXPECT_EQ(pool.getBufferedImageContext(), a);
    EXPECT_EQ(pool.getBufferedImageContext(), b);
    EXPECT_EQ(pool.getBufferedImageContext(), nullptr);
}

TEST(LMCImagePool, ClearPoolReleasesEverySurface)
{
    LMCImagePool pool;
    auto a = surface();
    std::weak_ptr<LMBitmapImage> watch = a;
    pool.appendFreeImageContext(a);
    pool.appendBufferedImageContext(surface());
    a.reset();
    EXPECT_FALSE(watch.expired());
    pool.clearPool();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(pool.getFreeImageContext(), nullptr);
    EXPECT_EQ(pool.getBufferedImageContext(), nullptr);
}

// The export's pattern: five surfaces recycled between a producer that stamps each
// frame's number into the pixels and an encoder that reads it back.
TEST(LMCImagePool, TenThousandFramesCrossTwoThreadsInOrder)
{
    constexpr int kFrames = 10000;
    constexpr int kSurfaces = 5;
    LMCImagePool pool;
    std::set<LMBitmapImage*> surfaces;
    for (int i = 0; i < kSurfaces; ++i) {
        auto s = surface();
        surfaces.insert(s.get());
        pool.appendFreeImageContext(s);
    }

    std::thread producer([&] {
        for (int i = 0; i < kFrames;) {
            auto s = pool.getFreeImageContext();
            if (!s) {
                std::this_thread::yield();
                continue;
            }
            s->drawInImage(
                [i](QPainter& p) { p.fillRect(QRect(0, 0, 4, 1), QColor(i & 0xff, (i >> 8) & 0xff, 7)); });
            pool.appendBufferedImageContext(std::move(s));
            ++i;
        }
    });

    std::vector<int> received;
    received.reserve(kFrames);
    while (int(received.size()) < kFrames) {
        auto s = pool.getBufferedImageContext();
        if (!s) {
            std::this_thread::yield();
            continue;
        }
        {
            // The snapshot is let go before the surface goes back: a snapshot kept longer
            // would only make the producer's next drawing copy the surface.
            const QImage snap = s->getCGImageRef();
            const uchar* px = snap.constBits();
            received.push_back(px[2] == 7 ? px[0] | (px[1] << 8) : -1);
        }
        pool.appendFreeImageContext(std::move(s));
    }
    producer.join();

    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(received[i], i) << "frame " << i;
    }
    EXPECT_EQ(pool.getBufferedImageContext(), nullptr);
    std::set<LMBitmapImage*> back;
    while (auto s = pool.getFreeImageContext()) {
        back.insert(s.get());
    }
    EXPECT_EQ(back, surfaces);
}
