// The effect layer's fast paths give what the plain arithmetic gives: vector loops
// against one pixel at a time, joined pointwise filters against one filter per render,
// pooled layers against fresh ones.
#include "effect_layer/cards.h"
#include "platform/image/ColorMatrixKernel.h"
#include "platform/image/EffectImage.h"
#include "platform/image/GaussianBlurKernel.h"
#include "platform/image/LayerPool.h"
#include "platform/image/SharpenLuminanceKernel.h"

#include <QColor>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using fm::EffectImage;

namespace {

// One box pass the slow way over a w x h plane of 4-byte pixels, down the columns or
// along the rows, each byte on its own: the mean of 2r + 1 neighbours, zero outside, rounded as the
// kernel documents ((sum * (2^24 / width) + 2^23) >> 24).
void referenceBox(std::vector<int>& plane, int w, int h, int r, bool alongColumns)
{
    const quint32 inv = (quint32(1) << 24) / quint32(2 * r + 1);
    const std::vector<int> in = plane;
    auto at = [&](int x, int y, int c) { return in[(std::size_t(y) * w + x) * 4 + c]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                quint32 sum = 0;
                for (int k = -r; k <= r; ++k) {
                    const int xx = alongColumns ? x : x + k, yy = alongColumns ? y + k : y;
                    if (xx >= 0 && xx < w && yy >= 0 && yy < h) {
                        sum += quint32(at(xx, yy, c));
                    }
                }
                plane[(std::size_t(y) * w + x) * 4 + c] = int((sum * inv + (quint32(1) << 23)) >> 24);
            }
        }
    }
}

} // namespace

TEST(FastPaths, ColorMatrixVectorLoopMatchesTheFormulaAndItsScalarTail)
{
    // Saturation, brightness (pushing channels past alpha) and a hue turn in one matrix.
    fm::ColorMatrix m;
    m.m[0] = {1.3, -0.4, 0.2, 0.25};
    m.m[1] = {-0.1, 0.9, 0.35, -0.1};
    m.m[2] = {0.45, 0.1, 0.6, 0.05};
    const fm::ColorMatrixKernel kernel(m);
    const QImage input = fmtest::noisePicture(37, 9, 7);
    QImage layer = input.copy();
    kernel.apply(layer, {QRect(), layer.rect()});
    int worst = 0;
    for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
            const QRgb p = input.pixel(x, y), got = layer.pixel(x, y);
            // The same pixel alone: a one-pixel image only ever takes the scalar path.
            QImage single(1, 1, QImage::Format_ARGB32_Premultiplied);
            single.setPixel(0, 0, p);
            kernel.apply(single, {QRect(), single.rect()});
            ASSERT_EQ(single.pixel(0, 0), got) << "at " << x << "," << y;
            const int a = qAlpha(p);
            ASSERT_EQ(qAlpha(got), a);
            if (a == 0) {
                ASSERT_EQ(got, p);
                continue;
            }
            // Premultiplied: c' = M c + o a, clamped to 0..a.
            const double in[4] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p)), double(a)};
            const int out[3] = {qRed(got), qGreen(got), qBlue(got)};
            for (std::size_t i = 0; i < 3; ++i) {
                const auto& k = m.m[i];
                const double v
                    = std::clamp(k[0] * in[0] + k[1] * in[1] + k[2] * in[2] + k[3] * in[3], 0.0, in[3]);
                worst = std::max(worst, int(std::ceil(std::abs(v - out[i]) - 0.5)));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(FastPaths, ExtremeColourMatricesSaturateInsteadOfOverflowing)
{
    // Huge gains of one sign on all three channels: the sums would leave 32 bits unless the
    // coefficients are bounded. Every non-black channel saturates.
    fm::ColorMatrix m;
    for (auto& row : m.m) {
        row = {900, 900, 900, 0};
    }
    const fm::ColorMatrixKernel kernel(m);
    QImage layer(16, 1, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 16; ++x) {
        layer.setPixel(x, 0, x == 0 ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255));
    }
    kernel.apply(layer, {QRect(), layer.rect()});
    EXPECT_EQ(layer.pixel(0, 0), qRgba(0, 0, 0, 255));
    for (int x = 1; x < 16; ++x) {
        EXPECT_EQ(layer.pixel(x, 0), qRgba(255, 255, 255, 255)) << "at " << x;
    }
}

TEST(FastPaths, JoinedPointwiseFiltersMatchOneRenderPerFilter)
{
    // Brightness pushes channels out of range before the hue turn: each filter clamps
    // its own result, joined or not. Monochrome is a tone table, not a matrix.
    const QImage picture = fmtest::noisePicture(45, 33, 11);
    const QRectF frame(0, 0, 45, 33);
    struct Step {
        QString name;
        QVariantMap params;
    };
    const Step steps[] = {
        {"CIColorControls", {{"inputSaturation", 1.6}, {"inputBrightness", 0.3}, {"inputContrast", 1.4}}},
        {"CIHueAdjust", {{"inputAngle", 0.9}}},
        {"CIColorMonochrome", {{"inputColor", QColor(200, 120, 40)}, {"inputIntensity", 0.5}}},
        {"CIExposureAdjust", {{"inputEV", -0.7}}},
    };
    EffectImage joined = EffectImage::fromImage(picture);
    QImage oneByOne = picture;
    for (const Step& s : steps) {
        joined = joined.applyingFilter(s.name, s.params);
        oneByOne = EffectImage::fromImage(oneByOne).applyingFilter(s.name, s.params).render(frame);
        ASSERT_FALSE(oneByOne.isNull()) << s.name.toStdString();
    }
    EXPECT_EQ(joined.render(frame), oneByOne);
    // The same joined chain placed in a larger frame, away from the origin.
    const QImage placed = joined.translated(10, 5).render(QRectF(0, 0, 70, 50));
    EXPECT_EQ(placed.copy(10, 50 - 5 - 33, 45, 33), oneByOne);
}

TEST(FastPaths, PointwiseKernelsGiveTheSameWhereverTheyAreDrawn)
{
    // A pointwise filter drawn first onto a clear picture works in place; drawn over
    // something, or inside a spatial kernel's layer, it keeps a layer of its own. Each
    // must give what rendering the filtered picture and compositing it by hand gives.
    const QImage picture = fmtest::noisePicture(60, 40, 17);
    const QRectF own(0, 0, 60, 40);
    const EffectImage filtered = EffectImage::fromImage(picture)
                                     .applyingFilter("CIColorControls", {{"inputBrightness", 0.25}})
                                     .applyingFilter("CIHueAdjust", {{"inputAngle", 2.0}});
    const QImage alone = filtered.render(own);

    // Over an endless colour: the filtered picture composited onto it.
    QImage overGrey(60, 40, QImage::Format_ARGB32_Premultiplied);
    overGrey.fill(QColor(90, 90, 90));
    QPainter(&overGrey).drawImage(0, 0, alone);
    EXPECT_EQ(filtered.compositedOver(EffectImage::constantColor(QColor(90, 90, 90))).render(own), overGrey);

    // Under sharpening: the sharpened filtered picture equals sharpening the render.
    const QVariantMap sharp {{"inputSharpness", 0.7}};
    EXPECT_EQ(filtered.applyingFilter("CISharpenLuminance", sharp).render(own),
        EffectImage::fromImage(alone).applyingFilter("CISharpenLuminance", sharp).render(own));

    // Moved into a larger frame: the same pixels at their place, nothing around them.
    const QImage placed = filtered.translated(7, 3).render(QRectF(0, 0, 80, 50));
    QImage expected(80, 50, QImage::Format_ARGB32_Premultiplied);
    expected.fill(0);
    QPainter(&expected).drawImage(7, 50 - 3 - 40, alone);
    EXPECT_EQ(placed, expected);
}

TEST(FastPaths, BlurMatchesBoxPassesDoneByHand)
{
    // Widths with a remainder after the 32-byte vector steps, and a height below the
    // boxes' reach for one case.
    for (const QSize size : {QSize(83, 61), QSize(9, 2)}) {
        SCOPED_TRACE(size.width());
        const fm::GaussianBlurKernel kernel(3.5);
        const QImage input = fmtest::noisePicture(size.width(), size.height(), 3);
        QImage layer = input.copy();
        kernel.apply(layer, {layer.rect(), layer.rect()});

        const int w = input.width(), h = input.height();
        std::vector<int> plane(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            std::copy_n(input.constScanLine(y), w * 4, plane.begin() + std::ptrdiff_t(y) * w * 4);
        }
        for (bool alongColumns : {true, false}) {
            for (int r : kernel.boxRadii()) {
                referenceBox(plane, w, h, r, alongColumns);
            }
        }
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int i = 0; i < w * 4; ++i) {
                mismatches += layer.constScanLine(y)[i] != plane[(std::size_t(y) * w * 4) + std::size_t(i)];
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

namespace {

// Y = luma (54/183/19 of 256), B = Y under [1 2 1; 2 4 2; 1 2 1] / 16 with the edge
// pixels of `inside` repeated, every colour channel + s (Y - B) rounded half away from
// zero and clamped to 0..alpha; transparent pixels and a zero change leave the pixel
// alone, and so does everything outside `inside`.
QImage sharpenedByHand(const QImage& input, const QRect& inside, double s)
{
    const int s256 = int(std::lround(s * 256));
    auto luma = [&](int x, int y) {
        const QRgb p = input.pixel(
            std::clamp(x, inside.left(), inside.right()), std::clamp(y, inside.top(), inside.bottom()));
        return (54 * qRed(p) + 183 * qGreen(p) + 19 * qBlue(p) + 128) >> 8;
    };
    QImage out = input.copy();
    for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
            const QRgb p = input.pixel(x, y);
            if (!inside.contains(x, y) || qAlpha(p) == 0) {
                continue;
            }
            int smooth16 = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    smooth16 += (2 - std::abs(dx)) * (2 - std::abs(dy)) * luma(x + dx, y + dy);
                }
            }
            const int delta = int(std::lround(s256 * double(16 * luma(x, y) - smooth16) / 4096.0));
            if (delta != 0) {
                const int a = qAlpha(p);
                auto c = [&](int v) { return std::clamp(v + delta, 0, a); };
                out.setPixel(x, y, qRgba(c(qRed(p)), c(qGreen(p)), c(qBlue(p)), a));
            }
        }
    }
    return out;
}

// The first pixel that differs, for a readable failure; none when the images are equal.
std::optional<QPoint> firstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

} // namespace

TEST(FastPaths, SharpeningMatchesTheFormulaDoneByHand)
{
    for (const double s : {0.8, -0.45, 3.0}) {
        SCOPED_TRACE(s);
        const fm::SharpenLuminanceKernel kernel(s);
        const QImage input = fmtest::noisePicture(29, 7, 13);
        QImage layer = input.copy();
        // The kernel works only inside the input pixels: the outer ring stays.
        const QRect inside = layer.rect().adjusted(1, 1, -1, -1);
        kernel.apply(layer, {layer.rect(), inside});
        const QImage expected = sharpenedByHand(input, inside, s);
        const std::optional<QPoint> at = firstDifference(layer, expected);
        EXPECT_FALSE(at) << "at " << at->x() << "," << at->y();
    }
}

TEST(FastPaths, SharpeningRowLoopsMatchTheFormulaAtEveryWidthAndStrength)
{
    // The row loops go eight or sixteen pixels a step and finish one at a time: widths
    // around the steps; strengths whose change passes 255 either way (where the byte
    // arithmetic saturates), small ones, one whose changes often end in exactly a half, and
    // both sides of 16, where 8 times the strength in 1/256 steps stops fitting 16 bits and
    // the 32-bit loops take over; pixels whose colour exceeds their alpha and transparent ones
    // with colour, which the loops must leave or clamp exactly as the formula does.
    const int widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 64, 131};
    const double strengths[] = {0.4, -0.45, 3.0, 1000, -1000, 0.01, 0.5, 15.998, -15.998, 16, -16};
    unsigned seed = 40;
    for (const int w : widths) {
        for (const double s : strengths) {
            SCOPED_TRACE(testing::Message() << w << " wide, sharpness " << s);
            QImage input = fmtest::noisePicture(w, 5, seed++);
            std::mt19937 rng(seed);
            for (int i = 0; i < w; ++i) {
                const int x = int(rng() % unsigned(w)), y = int(rng() % 5u);
                input.setPixel(x, y, i % 2 ? qRgba(250, 3, 200, 90) : qRgba(30, 255, 0, 0));
            }
            QImage layer = input.copy();
            fm::SharpenLuminanceKernel(s).apply(layer, {layer.rect(), layer.rect()});
            const std::optional<QPoint> at = firstDifference(layer, sharpenedByHand(input, input.rect(), s));
            EXPECT_FALSE(at) << "at " << at->x() << "," << at->y();
        }
    }
}

TEST(FastPaths, PooledLayersComeBackClearAndOnlyWhenNobodyHoldsThem)
{
    auto& pool = fm::detail::LayerPool::shared();
    const QSize size(700, 500); // large enough to be pooled
    {
        QImage dirty = pool.clearLayer(size);
        ASSERT_FALSE(dirty.isNull());
        dirty.fill(qRgba(255, 0, 0, 255));
    }
    const std::size_t keptAfterReturn = pool.keptBuffers();
    EXPECT_GE(keptAfterReturn, 1u);

    QImage reused = pool.clearLayer(size);
    EXPECT_EQ(pool.keptBuffers(), keptAfterReturn - 1) << "the returned buffer serves the next layer";
    QImage clear(size, QImage::Format_ARGB32_Premultiplied);
    clear.fill(0);
    EXPECT_EQ(reused, clear);

    // A copy outlives the layer: the buffer stays with it, and another layer painted
    // meanwhile does not show through.
    reused.fill(qRgba(0, 0, 255, 255));
    QImage kept = reused;
    reused = QImage();
    QImage other = pool.clearLayer(size);
    other.fill(qRgba(0, 255, 0, 255));
    EXPECT_EQ(kept.pixel(350, 250), qRgba(0, 0, 255, 255));
    EXPECT_EQ(other.pixel(350, 250), qRgba(0, 255, 0, 255));
}

TEST(FastPaths, ThePoolKeepsFewBuffers)
{
    auto& pool = fm::detail::LayerPool::shared();
    {
        std::vector<QImage> many;
        for (int i = 0; i < 12; ++i) {
            many.push_back(pool.clearLayer(QSize(1920, 1080)));
            ASSERT_FALSE(many.back().isNull());
        }
    }
    EXPECT_LE(pool.keptBuffers(), 6u);
    EXPECT_LE(pool.keptBytes(), std::size_t(96) << 20);
    EXPECT_GE(pool.keptBuffers(), 1u);

    // Released between blocks: nothing is kept, and a layer still in use when the pool
    // lets go comes back afterwards, its pixels untouched meanwhile.
    QImage inUse = pool.clearLayer(QSize(1920, 1080));
    inUse.fill(qRgba(0, 0, 255, 255));
    pool.releaseKept();
    EXPECT_EQ(pool.keptBuffers(), 0u);
    EXPECT_EQ(pool.keptBytes(), 0u);
    EXPECT_EQ(inUse.pixel(960, 540), qRgba(0, 0, 255, 255));
    inUse = QImage();
    EXPECT_EQ(pool.keptBuffers(), 1u);
}

TEST(FastPaths, RendersInARowReuseTheirLayersAndStayCorrect)
{
    // A kernel's layer from one render serves the next; a leftover from the previous
    // picture must not show in the next one.
    const QRectF frame(0, 0, 800, 400);
    const QVariantMap controls {{"inputBrightness", 0.2}};
    const QImage first = EffectImage::fromImage(fmtest::noisePicture(800, 400, 5))
                             .applyingFilter("CIColorControls", controls)
                             .render(frame);
    ASSERT_FALSE(first.isNull());
    // The second picture covers only part of the frame: the rest stays transparent.
    const QImage small = fmtest::noisePicture(100, 100, 6);
    const QImage second = EffectImage::fromImage(small)
                              .applyingFilter("CIColorControls", controls)
                              .translated(50, 50)
                              .render(frame);
    const QImage alone = EffectImage::fromImage(small)
                             .applyingFilter("CIColorControls", controls)
                             .render(QRectF(0, 0, 100, 100));
    EXPECT_EQ(second.copy(50, 400 - 50 - 100, 100, 100), alone);
    QImage rest = second;
    {
        QPainter p(&rest);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(50, 400 - 50 - 100, 100, 100), Qt::transparent);
    }
    QImage empty(rest.size(), QImage::Format_ARGB32_Premultiplied);
    empty.fill(0);
    EXPECT_EQ(rest, empty);
}

TEST(FastPaths, ThreadsRenderingAtOnceShareThePoolSafely)
{
    // Pooled outputs, kernel layers and blur buffers taken and given back from four
    // threads at once: every render equals the one made alone.
    const EffectImage picture = EffectImage::fromImage(fmtest::noisePicture(600, 400, 21))
                                    .applyingFilter("CIColorControls", {{"inputSaturation", 1.5}})
                                    .applyingFilter("CIGaussianBlur", {{"inputRadius", 2.0}})
                                    .compositedOver(EffectImage::constantColor(Qt::black));
    const QRectF frame(0, 0, 600, 400);
    const QImage expected = picture.render(frame);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < mismatches.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 6; ++n) {
                mismatches[i] += picture.render(frame) != expected;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// A picture that is nothing but its pixels hands them out without a copy, exactly what a
// render of its extent gives; anything drawn from it (moved, cropped, filtered) does not.
TEST(FastPaths, APlainRasterIsItsOwnRenderWithoutACopy)
{
    QImage pixels(37, 23, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(5);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int a = int(random() % 256);
            line[x] = qRgba(int(random() % unsigned(a + 1)), int(random() % unsigned(a + 1)),
                int(random() % unsigned(a + 1)), a);
        }
    }
    const EffectImage picture = EffectImage::fromImage(pixels);
    const QImage plain = picture.plainRaster();
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.constBits(), pixels.constBits());
    EXPECT_EQ(plain, picture.render(picture.extent()));

    const std::vector<EffectImage> drawn {picture.translated(0.5, 0), picture.cropped(QRectF(0, 0, 10, 10)),
        picture.applyingFilter("CIColorInvert"),
        picture.compositedOver(EffectImage::constantColor(Qt::black))};
    for (const EffectImage& image : drawn) {
        EXPECT_TRUE(image.plainRaster().isNull());
    }
    EXPECT_TRUE(EffectImage().plainRaster().isNull());
}

// Sharpening (what every preview and export frame ends with) written straight into the
// frame, from the picture where it lies or from its input layer, and a picture that is
// the whole frame copied into it without clearing it first, give the frame the layers
// drawn onto a cleared frame gave. The reference is the same picture laid over an empty
// colour: drawn onto a frame something was laid on first, it takes the layers every time.
TEST(FastPaths, FramesWrittenStraightEqualTheirLayersDrawnOntoAClearedFrame)
{
    const QImage noise = fmtest::noisePicture(320, 240, 31);
    const EffectImage raster = EffectImage::fromImage(noise);
    // As a video frame reaches its sharpening: scaled, over black, cut to the frame.
    const EffectImage placed = raster.scaled(1.5, 1.25)
                                   .translated(-20, 7)
                                   .compositedOver(EffectImage::constantColor(Qt::black))
                                   .cropped(QRectF(0, 0, 400, 300));
    struct Case {
        const char* name;
        EffectImage picture;
        std::optional<double> sharpness; // none: the picture as it is
        QRectF rect;
        QSize size;
    };
    const std::vector<Case> cases {
        {"the raster is the frame", raster, 0.4, QRectF(0, 0, 320, 240), {}},
        {"softening", raster, -0.45, QRectF(0, 0, 320, 240), {}},
        {"no sharpness", raster, 0.0, QRectF(0, 0, 320, 240), {}},
        {"unsharpened", raster, std::nullopt, QRectF(0, 0, 320, 240), {}},
        {"inside a larger frame", raster, 0.4, QRectF(-13, -21, 400, 300), {}},
        {"unsharpened, inside a larger frame", raster, std::nullopt, QRectF(-13, -21, 400, 300), {}},
        {"sticking out of the frame", raster, 0.4, QRectF(40, 30, 320, 240), {}},
        {"half a pixel off", raster, 0.4, QRectF(-13.5, -21, 400, 300), {}},
        {"drawn smaller", raster, 0.4, QRectF(0, 0, 320, 240), QSize(200, 150)},
        {"placed, over black", placed, 0.4, QRectF(0, 0, 400, 300), {}},
        {"placed, in a larger frame", placed, 0.4, QRectF(-8, -4, 420, 310), {}},
        {"placed, cut by the frame", placed, 0.4, QRectF(30, 20, 300, 200), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EffectImage picture = c.sharpness
            ? c.picture.applyingFilter("CISharpenLuminance", {{"inputSharpness", *c.sharpness}})
            : c.picture;
        const QImage layered
            = picture.compositedOver(EffectImage::constantColor(Qt::transparent)).render(c.rect, c.size);
        ASSERT_FALSE(layered.isNull());
        EXPECT_EQ(picture.render(c.rect, c.size), layered);
        // Into a frame of the last render's leftovers: nothing of them shows.
        QImage reused = fmtest::noisePicture(layered.width(), layered.height(), 77);
        ASSERT_TRUE(picture.renderInto(reused, c.rect, c.size));
        EXPECT_EQ(reused, layered);
    }
    // Sharpening did change the picture, so the comparisons above compared something.
    EXPECT_NE(
        raster.applyingFilter("CISharpenLuminance", {{"inputSharpness", 0.4}}).render(QRectF(0, 0, 320, 240)),
        raster.render(QRectF(0, 0, 320, 240)));
}

// A title laid over a frame (the preview's and the export's last step): blended straight
// from its pixels where it is a raster at whole pixels, it gives what rendering it and
// drawing that over the frame with a painter gave.
TEST(FastPaths, APictureDrawnOverAFrameEqualsItsRenderDrawnThereByAPainter)
{
    const QImage title = fmtest::noisePicture(210, 70, 41);
    const EffectImage raster = EffectImage::fromImage(title);
    const QImage frame = fmtest::noisePicture(320, 240, 43);
    struct Case {
        const char* name;
        EffectImage overlay;
    };
    const std::vector<Case> cases {
        {"at the frame's corner", raster},
        {"moved inside", raster.translated(37, 101)},
        {"sticking out at the top right", raster.translated(250, 200)},
        {"sticking out at the bottom left", raster.translated(-30, -20)},
        {"half a pixel off", raster.translated(37.5, 101)},
        {"filtered", raster.applyingFilter("CIColorInvert").translated(12, 9)},
        {"an endless colour", EffectImage::constantColor(QColor(10, 200, 30, 90))},
        {"wholly outside", raster.translated(400, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage expected = frame.copy();
        const QRectF whole(0, 0, 320, 240);
        const QRect area
            = (c.overlay.isInfinite() ? whole : c.overlay.extent().intersected(whole)).toAlignedRect();
        if (!area.isEmpty()) {
            QPainter painter(&expected);
            painter.drawImage(QPoint(area.x(), 240 - area.y() - area.height()),
                c.overlay.render(QRectF(area), area.size()));
        }
        QImage drawn = frame.copy();
        ASSERT_TRUE(c.overlay.drawOver(drawn));
        EXPECT_EQ(drawn, expected);
    }
    QImage untouched = frame.copy();
    EXPECT_FALSE(EffectImage().drawOver(untouched));
    EXPECT_EQ(untouched, frame);
}
