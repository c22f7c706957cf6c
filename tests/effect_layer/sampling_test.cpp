// Sampling quality, the reduction cache, and the render entry points.
#include "effect_layer/cards.h"
#include "platform/image/AreaDownscale.h"
#include "platform/image/EffectImage.h"
#include "platform/image/RasterSource.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using fm::EffectImage;

namespace {

// Black, then white from column `edge` on; 40 x 4, opaque.
QImage edgeCard(int edge = 20)
{
    QImage img = fmtest::solidImage(40, 4, qRgb(0, 0, 0));
    QPainter(&img).fillRect(QRect(edge, 0, 40 - edge, 4), Qt::white);
    return img;
}

// 1-pixel black and white checkerboard.
QImage checkerboard(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    return img;
}

} // namespace

TEST(Sampling, HalfPixelShiftInterpolates)
{
    const EffectImage card = EffectImage::fromImage(edgeCard());
    const QRectF r(0, 0, 40, 4);
    // Moved right by half a pixel, the pixel straddling the edge is the mean.
    const QImage half = card.translated(0.5, 0).render(r);
    EXPECT_NEAR(qRed(half.pixel(20, 1)), 128, 1);
    EXPECT_EQ(qRed(half.pixel(19, 1)), 0);
    EXPECT_EQ(qRed(half.pixel(21, 1)), 255);
    // A quarter: three quarters of the white pixel.
    EXPECT_NEAR(qRed(card.translated(0.25, 0).render(r).pixel(20, 1)), 191, 1);
    // Vertically as well (y-up: moving up by half a pixel).
    QImage rows = fmtest::solidImage(4, 10, qRgb(0, 0, 0));
    QPainter(&rows).fillRect(QRect(0, 0, 4, 5), Qt::white); // top half white
    const QImage up = EffectImage::fromImage(rows).translated(0, 0.5).render(QRectF(0, 0, 4, 11));
    EXPECT_NEAR(qRed(up.pixel(1, 5)), 128, 1);
    // The leading edge blends with transparency.
    EXPECT_NEAR(qAlpha(half.pixel(0, 1)), 128, 1);
}

TEST(Sampling, SlowPansGlideInsteadOfStepping)
{
    // Ten steps of a tenth of a pixel: the black-to-white edge moves every time and never
    // jumps a whole pixel. Unscaled, each step moves it by exactly that tenth; under a
    // zoom the bilinear ramp is narrower than a pixel, so steps vary a little around it.
    const EffectImage card = EffectImage::fromImage(edgeCard());
    const QRectF r(0, 0, 40, 4);
    for (const qreal zoom : {1.0, 0.8}) {
        SCOPED_TRACE(zoom);
        double previous = NAN;
        for (int i = 0; i <= 10; ++i) {
            const QImage out = card.scaled(zoom, zoom).translated(i * 0.1, 0).render(r);
            // White pixels add up to how far the edge is from the window's end (the
            // window holds only the middle edge).
            double white = 0;
            for (int x = 8; x < 30; ++x) {
                white += qRed(out.pixel(x, 2)) / 255.0;
            }
            const double edge = 30 - white;
            if (zoom == 1.0) {
                EXPECT_NEAR(edge, 20 + i * 0.1, 0.01) << "step " << i;
            } else if (i > 0) {
                EXPECT_GE(edge - previous, -0.001) << "step " << i;
                EXPECT_LE(edge - previous, 0.2) << "step " << i;
            }
            previous = edge;
        }
        EXPECT_NEAR(previous, 20 * zoom + 1, 0.02);
    }
}

TEST(Sampling, LargeDownscalesAverageInsteadOfAliasing)
{
    // A one-pixel checkerboard reduced to a fifth is an even grey; point sampling would
    // keep black and white pixels.
    const EffectImage board = EffectImage::fromImage(checkerboard(400, 400));
    for (const qreal scale : {0.2, 0.13, 0.3}) {
        const QImage out = board.scaled(scale, scale).render(QRectF(0, 0, 400 * scale - 2, 400 * scale - 2));
        int lo = 255, hi = 0;
        for (int y = 1; y < out.height() - 1; ++y) {
            for (int x = 1; x < out.width() - 1; ++x) {
                lo = std::min(lo, qRed(out.pixel(x, y)));
                hi = std::max(hi, qRed(out.pixel(x, y)));
            }
        }
        EXPECT_GE(lo, 110) << scale;
        EXPECT_LE(hi, 145) << scale;
    }
}

TEST(Sampling, AreaReductionIsTheBlockMeanAndIsMadeOnce)
{
    QImage img(4, 2, QImage::Format_ARGB32_Premultiplied);
    const QRgb values[] = {qRgb(0, 0, 0), qRgb(100, 0, 0), qRgb(200, 0, 0), qRgb(40, 0, 0), qRgb(60, 0, 0),
        qRgb(20, 0, 0), qRgb(0, 80, 0), qRgb(255, 255, 255)};
    for (int i = 0; i < 8; ++i) {
        img.setPixel(i % 4, i / 4, values[i]);
    }
    const QImage quarter = fm::detail::areaDownscale(img, 1, 1);
    ASSERT_EQ(quarter.size(), QSize(2, 1));
    EXPECT_EQ(qRed(quarter.pixel(0, 0)), 45); // (0 + 100 + 60 + 20) / 4
    EXPECT_EQ(qRed(quarter.pixel(1, 0)), 124); // (200 + 40 + 0 + 255) / 4 rounded
    EXPECT_EQ(fm::detail::areaDownscale(img, 2, 0).size(), QSize(1, 2));

    const fm::detail::RasterSource source(checkerboard(64, 64), true);
    const QImage a = source.reduced(2, 2);
    const QImage b = source.reduced(2, 2);
    EXPECT_EQ(a.cacheKey(), b.cacheKey()) << "the second request reuses the first reduction";
    EXPECT_EQ(source.cachedReductions(), 1);
    for (int k = 0; k < 8; ++k) {
        source.reduced(k % 3 + 1, k / 3 + 1);
    }
    EXPECT_LE(source.cachedReductions(), 4) << "the cache stays small";
}

TEST(Render, RejectsRectanglesItCannotRasterise)
{
    const EffectImage card = EffectImage::fromImage(fmtest::markedCard());
    EXPECT_TRUE(card.render(QRectF()).isNull());
    EXPECT_TRUE(card.render(QRectF(0, 0, -5, 5)).isNull());
    EXPECT_TRUE(card.render(QRectF(0, 0, 100000, 10)).isNull());
    // Sides or places that are not finite, or have no int, are refused before anything
    // rounds them (the sanitizer build stops at such a conversion), by the render and by
    // the judgement of whole pixels.
    const EffectImage red = EffectImage::constantColor(Qt::red);
    const struct {
        const char* what;
        QRectF rect;
    } noInts[] = {
        {"NaN wide", QRectF(0, 0, qQNaN(), 5)},
        {"NaN high", QRectF(0, 0, 5, qQNaN())},
        {"at NaN", QRectF(qQNaN(), 0, 5, 5)},
        {"an infinite extent", red.extent()},
        {"1e12 wide", QRectF(0, 0, 1e12, 10)},
        {"1e300 high", QRectF(0, 0, 10, 1e300)},
        {"at 1e12", QRectF(1e12, 0, 10, 10)},
        {"at -1e12", QRectF(0, -1e12, 10, 10)},
    };
    for (const auto& c : noInts) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(card.render(c.rect).isNull());
        EXPECT_FALSE(red.isOpaqueOver(c.rect));
    }
    // A null picture renders as transparent.
    const QImage empty = EffectImage().render(QRectF(0, 0, 3, 3));
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(empty.pixel(1, 1), 0u);
}

TEST(Render, ScalesToTheRequestedSizeAndReusesTheBuffer)
{
    const EffectImage card = EffectImage::fromImage(fmtest::markedCard());
    // The 40 x 30 card into a 20 x 15 image: the marker lands at half its coordinates.
    const QImage small = card.render(QRectF(0, 0, 40, 30), QSize(20, 15));
    ASSERT_EQ(small.size(), QSize(20, 15));
    const QPointF marker = fmtest::redCentroid(small, QRectF(0, 0, 40, 30));
    EXPECT_NEAR(marker.x(), 6, 1);
    EXPECT_NEAR(marker.y(), 24, 1);
    EXPECT_EQ(small.format(), QImage::Format_ARGB32_Premultiplied);

    QImage out;
    ASSERT_TRUE(card.renderInto(out, QRectF(0, 0, 40, 30)));
    const uchar* first = out.constBits();
    ASSERT_TRUE(card.translated(3, 0).renderInto(out, QRectF(0, 0, 40, 30)));
    EXPECT_EQ(out.constBits(), first) << "same buffer for the next frame";
    const QImage kept = out; // shared now: must not be overwritten
    ASSERT_TRUE(card.renderInto(out, QRectF(0, 0, 40, 30)));
    EXPECT_NE(out.constBits(), kept.constBits());
    EXPECT_FALSE(card.renderInto(out, QRectF()));
}

TEST(Render, SameImageOnManyThreads)
{
    // One picture with a pending reduction, rendered at once from four threads: the
    // results agree with a render on this thread.
    const EffectImage board = EffectImage::fromImage(checkerboard(512, 512))
                                  .scaled(0.2, 0.2)
                                  .applyingFilter("CISharpenLuminance")
                                  .compositedOver(EffectImage::constantColor(Qt::black));
    const QRectF r(0, 0, 100, 100);
    std::vector<QImage> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = board.render(r); });
    }
    for (auto& t : threads) {
        t.join();
    }
    const QImage expected = board.render(r);
    for (const QImage& img : results) {
        EXPECT_EQ(img, expected);
    }
}
