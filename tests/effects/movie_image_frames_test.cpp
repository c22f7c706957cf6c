// The movie image's frames: conversion of decoded frames, referenced copies that keep
// their frame while the movie decodes on, private copies and the buffer pool.
#include "QuorvinMedia/effects/LMMovieImage.h"
#include "effects/effects_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using fm::EffectImage;

namespace {

// Wraps a raw frame in the type that the movie image's cache methods take.
LMFFImage::Ptr decoded(const ff::Frame& frame)
{
    return LMFFImage::imageWithFrame(frame.get());
}

// Renders the whole current picture and samples its middle, away from edges; the y direction
// doesn't matter there for solid pictures.
QRgb centreOf(const LMMovieImage& m)
{
    const EffectImage picture = m.currentCIImage();
    const QRectF e = picture.extent();
    return picture.render(e).pixel(int(e.width() / 2), int(e.height() / 2));
}

} // namespace

// Whatever format comes in, the movie image keeps its own RGBA frame of the same size, and
// originFFImage() hands out that same object. The tolerance of 6 covers the YUV rounding.
TEST(MovieImageFrames, DecodedFramesBecomeRgbaPictures)
{
    auto m = LMMovieImage::create();
    const ff::Frame yuv = efftest::yuvFrame(efftest::solid(64, 48, QColor(200, 40, 40)));
    ASSERT_TRUE(m->cache_frame_image_from_ffimage(*decoded(yuv)));
    const LMFFImage::Ptr own = m->avframe_image();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getFrame()->format, AV_PIX_FMT_RGBA);
    EXPECT_EQ(own->getFrame()->width, 64);
    EXPECT_EQ(own->getFrame()->height, 48);
    EXPECT_LE(efftest::channelDistance(centreOf(*m), qRgb(200, 40, 40)), 6);
    EXPECT_EQ(m->originFFImage(), own);

    // A frame without pixels changes nothing.
    ff::Frame empty = ff::allocFrame();
    // A refused frame must leave the earlier picture object in place, not just an equal one.
    EXPECT_FALSE(m->cache_frame_image_from_ffimage(*decoded(empty)));
    EXPECT_EQ(m->avframe_image(), own);
}

// A referenced copy shares the movie's frame and takes the settings as they are at that moment.
// cache_data_image_from_referenced() then swaps the shared frame for an own one with the same
// pixels, and works just once since nothing is held afterwards.
TEST(MovieImageFrames, ReferencedCopyKeepsItsFrameAndSettings)
{
    auto movie = LMMovieImage::create();
    const ff::Frame red = efftest::rgbaFrame(efftest::solid(32, 32, Qt::red));
    const ff::Frame blue = efftest::rgbaFrame(efftest::solid(32, 32, Qt::blue));
    movie->setOutputSize(QSizeF(32, 32));
    movie->setCropRect(QRectF(0, 0, 32, 32));
    movie->setHue(0.7f);
    ASSERT_TRUE(movie->cache_frame_image_from_ffimage(*decoded(red)));
    const LMMovieImage::Ptr copy = movie->getReferencedMovieImage();

    // The movie decodes on and changes its settings; the copy still shows red, as set.
    for (int i = 0; i < 5; ++i) {
        // Several frames are decoded, as a single one might land in another buffer and hide the
        // reuse of the one the copy holds.
        ASSERT_TRUE(movie->cache_frame_image_from_ffimage(*decoded(blue)));
    }
    movie->setHue(0.5f);
    EXPECT_EQ(centreOf(*copy), qRgb(255, 0, 0));
    EXPECT_EQ(centreOf(*movie), qRgb(0, 0, 255));
    EXPECT_FLOAT_EQ(copy->hue(), 0.7f);
    EXPECT_FALSE(copy->avframe_image()) << "the copy holds, it does not own";
    EXPECT_TRUE(copy->referenced_image());

    // A private copy has its own buffer with the same pixels.
    const uint8_t* held = copy->referenced_image()->getFrame()->data[0];
    ASSERT_TRUE(copy->cache_data_image_from_referenced());
    EXPECT_FALSE(copy->referenced_image());
    ASSERT_TRUE(copy->avframe_image());
    EXPECT_NE(copy->avframe_image()->getFrame()->data[0], held);
    EXPECT_EQ(centreOf(*copy), qRgb(255, 0, 0));
    EXPECT_FALSE(copy->cache_data_image_from_referenced()) << "nothing held any more";
}

TEST(MovieImageFrames, CopiesReadWhileTheDecoderWrites)
{
    // A reader keeps copies on another thread while frames of alternating colour are
    // decoded: every copy must stay one solid colour for as long as it is kept.
    auto movie = LMMovieImage::create();
    const ff::Frame frames[2] = {efftest::rgbaFrame(efftest::solid(64, 64, Qt::red)),
        efftest::rgbaFrame(efftest::solid(64, 64, Qt::green))};
    // The reader uses referenced_image() without a check, so a frame has to be there before the
    // thread starts.
    ASSERT_TRUE(movie->cache_frame_image_from_ffimage(*decoded(frames[0])));
    std::atomic<bool> done {false};
    // Torn pictures are counted in the thread and asserted after the join, on the test's own
    // thread.
    std::atomic<int> torn {0};
    std::thread reader([&] {
        while (!done) {
            const LMMovieImage::Ptr copy = movie->getReferencedMovieImage();
            // The same held frame is read twice with a yield between, giving the decoder time to
            // write. Opposite corners are compared with the first colour, so both a full and a
            // half-finished overwrite are noticed.
            const QImage first = copy->referenced_image()->rgbaImageData();
            const QRgb a = first.pixel(0, 0);
            std::this_thread::yield();
            const QImage again = copy->referenced_image()->rgbaImageData();
            if (again.pixel(63, 63) != a || again.pixel(0, 0) != a) {
                ++torn;
            }
        }
    });
    // No ASSERT in this loop: it would leave the test before the join, and destroying a thread
    // that is still joinable ends the program.
    for (int i = 0; i < 400; ++i) {
        movie->cache_frame_image_from_ffimage(*decoded(frames[i % 2]));
    }
    // Must come before the join, or the reader would loop for ever.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// Buffers are told apart by the address of their first plane. Twenty frames that nobody holds may
// use two at most, while a buffer held by a copy has to stay out of circulation.
TEST(MovieImageFrames, UnsharedBuffersAreReused)
{
    auto movie = LMMovieImage::create();
    const ff::Frame frame = efftest::yuvFrame(efftest::solid(320, 240, Qt::white));
    std::set<const uint8_t*> buffers;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(movie->cache_frame_image_from_ffimage(*decoded(frame)));
        buffers.insert(movie->avframe_image()->getFrame()->data[0]);
    }
    EXPECT_LE(buffers.size(), 2u) << "the pool offers the same buffers again while nobody holds them";

    // A held frame's buffer is not handed out again.
    const LMMovieImage::Ptr copy = movie->getReferencedMovieImage();
    const uint8_t* held = copy->referenced_image()->getFrame()->data[0];
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(movie->cache_frame_image_from_ffimage(*decoded(frame)));
        EXPECT_NE(movie->avframe_image()->getFrame()->data[0], held);
    }

    // A new size gets new buffers.
    const ff::Frame larger = efftest::yuvFrame(efftest::solid(640, 480, Qt::white));
    ASSERT_TRUE(movie->cache_frame_image_to_new_rgb_data(*decoded(larger)));
    EXPECT_EQ(movie->avframe_image()->getFrame()->width, 640);
}

// A zero width is refused and leaves no frame behind. Asking for the size that is already there
// keeps the object, while 8 x 8 after 16 x 8 replaces it.
TEST(MovieImageFrames, AllocatedBufferAndReadyPicture)
{
    auto m = LMMovieImage::create();
    EXPECT_FALSE(m->alloc_cached_frame_image_buffer(0, 10, AV_PIX_FMT_RGBA));
    EXPECT_FALSE(m->avframe_image());
    ASSERT_TRUE(m->alloc_cached_frame_image_buffer(16, 8, AV_PIX_FMT_RGBA));
    // Holding the first image keeps its address from being reused, so the comparison after the
    // change of size can be relied on.
    const LMFFImage::Ptr first = m->avframe_image();
    ASSERT_TRUE(first->mutableFrame());
    EXPECT_TRUE(m->alloc_cached_frame_image_buffer(16, 8, AV_PIX_FMT_RGBA));
    EXPECT_EQ(m->avframe_image(), first) << "kept when it already fits";
    EXPECT_TRUE(m->alloc_cached_frame_image_buffer(8, 8, AV_PIX_FMT_RGBA));
    EXPECT_NE(m->avframe_image(), first);

    // Without a frame the ready picture stands in.
    auto ready = LMMovieImage::create();
    // No frame was ever cached in this movie image, so currentCIImage() has to fall back on this
    // picture.
    ready->setCi_frame_image(EffectImage::fromImage(efftest::solid(4, 4, Qt::yellow)));
    EXPECT_EQ(centreOf(*ready), qRgb(255, 255, 0));
}

// Loading a reference into a movie image that already has settings and a frame takes over those of
// the source, including the drawn subtitle picture.
TEST(MovieImageFrames, LoadingAReferenceTakesSettingsFrameAndSubtitleCache)
{
    auto movie = LMMovieImage::create();
    movie->setZoomType(3);
    movie->setEffectName("Bloom");
    movie->setSubtitleImage(EffectImage::fromImage(efftest::solid(4, 4, Qt::white)));
    // The source frame is a temporary that is gone after this statement, so the pixels must have
    // been taken over by then.
    ASSERT_TRUE(
        movie->cache_frame_image_from_ffimage(*decoded(efftest::rgbaFrame(efftest::solid(8, 8, Qt::cyan)))));

    auto other = LMMovieImage::create();
    // Gives the target a magenta frame of its own, so that the cyan read at the end proves that
    // the borrowed frame takes precedence.
    ASSERT_TRUE(other->cache_frame_image_from_ffimage(
        *decoded(efftest::rgbaFrame(efftest::solid(8, 8, Qt::magenta)))));
    other->loadReferencedMovieImage(*movie);
    EXPECT_EQ(other->zoomType(), 3);
    EXPECT_EQ(other->effectName(), "Bloom");
    EXPECT_FALSE(other->subtitleImage().isNull());
    EXPECT_EQ(centreOf(*other), qRgb(0, 255, 255)) << "the borrowed frame, not its old own one";
}
