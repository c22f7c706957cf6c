// Pan-and-zoom level drawing and resizing: the frames must come out the same whether the
// rows are drawn on one core or spread over several, so they are checked bit for bit
// against plain one-pixel-at-a-time references and against frames drawn in pieces.

#include "Fenmoor/Timeline/Common/LevelResampler.h"
#include "Fenmoor/Timeline/Common/LevelSampler.h"
#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_picture_buffer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Placement = LevelSampler::Placement;

// A premultiplied picture with detail everywhere: ramps in two channels, noise in the
// others, and (unless opaque) an alpha that varies, so a row or channel taken from the
// wrong place shows.
QImage detailedLevel(int width, int height, uint32_t seed, bool opaque)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 24);
            const int a = opaque ? 255 : std::clamp(96 + (x * 7 + y * 3) % 160, 0, 255);
            const int r = (x * 255 / std::max(1, width - 1)) * a / 255;
            const int g = (y * 255 / std::max(1, height - 1)) * a / 255;
            const int b = noise * a / 255;
            line[x] = qRgba(r, g, b, a);
        }
    }
    return image;
}

// (a * (256 - w) + b * w + 128) / 256 on each channel.
QRgb mix(QRgb a, QRgb b, int w)
{
    quint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xff);
        const int cb = static_cast<int>((b >> shift) & 0xff);
        out |= static_cast<quint32>((ca * (256 - w) + cb * w + 128) >> 8) << shift;
    }
    return out;
}

struct Tap1 {
    long first; // the lower of the two neighbours
    int weight; // of the upper one, in 1/256
};

// Frame pixel centre i + 0.5 lands at level position (i + 0.5 - offset) / scale; level
// pixel centres lie at + 0.5; the fraction kept to 1/256.
Tap1 tapOf(int i, double scale, double offset)
{
    const double p = (i + 0.5 - offset) / scale - 0.5;
    const double base = std::floor(p);
    Tap1 t {static_cast<long>(base), static_cast<int>(std::lround((p - base) * 256.0))};
    if (t.weight == 256) {
        t.weight = 0;
        ++t.first;
    }
    return t;
}

// Level pixel (x, yUp), y up; transparent outside.
QRgb levelPixel(const QImage& level, long x, long yUp)
{
    if (x < 0 || yUp < 0 || x >= level.width() || yUp >= level.height()) {
        return 0;
    }
    return level.pixel(static_cast<int>(x), level.height() - 1 - static_cast<int>(yUp));
}

// One frame pixel (column x, row from the top), without laying it over black.
QRgb sampled(const QImage& level, const Placement& at, int x, int rowFromTop, int frameHeight)
{
    const Tap1 across = tapOf(x, at.scaleX, at.dx);
    const Tap1 up = tapOf(frameHeight - 1 - rowFromTop, at.scaleY, at.dy);
    const auto rowAt = [&](long yUp) {
        return mix(
            levelPixel(level, across.first, yUp), levelPixel(level, across.first + 1, yUp), across.weight);
    };
    return mix(rowAt(up.first), rowAt(up.first + 1), up.weight);
}

QImage referenceDraw(const QImage& level, const Placement& at, QSize size)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    for (int j = 0; j < size.height(); ++j) {
        for (int x = 0; x < size.width(); ++x) {
            frame.setPixel(x, j, sampled(level, at, x, j, size.height()) | (at.overBlack ? 0xff000000u : 0u));
        }
    }
    return frame;
}

QImage referenceBlend(const QImage& first, const Placement& firstAt, const QImage& second,
    const Placement& secondAt, int weight, QSize size)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    for (int j = 0; j < size.height(); ++j) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = sampled(first, firstAt, x, j, size.height());
            const QRgb b = sampled(second, secondAt, x, j, size.height());
            frame.setPixel(x, j, mix(a, b, weight) | (firstAt.overBlack ? 0xff000000u : 0u));
        }
    }
    return frame;
}

// A frame filled with something the drawing must overwrite everywhere.
QImage stainedFrame(QSize size)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(0x80402010u);
    return frame;
}

std::string hex(QRgb p)
{
    return QString::number(p, 16).rightJustified(8, u'0').toStdString();
}

// The first differing pixel, for a readable failure.
::testing::AssertionResult sameImages(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size() || actual.format() != expected.format()) {
        return ::testing::AssertionFailure() << "size or format differs";
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << ") is " << hex(actual.pixel(x, y)) << ", expected "
                    << hex(expected.pixel(x, y));
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Big enough to be spread over several bands; odd sizes so no band cut is even.
const QSize kFrame(423, 307);

struct PlacementCase {
    const char* name;
    Placement at;
};

// Reductions and enlargements, offsets at odd fractions (positive and negative, partly
// off the frame), unequal axes, laid over black or not.
const std::vector<PlacementCase>& placementCases()
{
    static const std::vector<PlacementCase> cases {
        {"reduced, inside", {0.8731, 0.8731, 3.37, 5.91, false}},
        {"enlarged, moved past the corner", {1.1379, 1.0913, -31.62, -17.205, false}},
        {"unequal axes over black", {0.9032, 0.8541, 12.5, -9.875, true}},
        {"small in the middle over black", {0.2413, 0.3307, 101.13, 77.77, true}},
        {"deep zoom", {3.713, 3.713, -211.4, -130.06, false}},
    };
    return cases;
}

TEST(LevelSampler, DrawMatchesThePixelByPixelFormulaOverTheWholeFrame)
{
    const QImage level = detailedLevel(389, 271, 11, false);
    for (const PlacementCase& c : placementCases()) {
        SCOPED_TRACE(c.name);
        QImage frame = stainedFrame(kFrame);
        LevelSampler::draw(level, c.at, frame);
        EXPECT_TRUE(sameImages(frame, referenceDraw(level, c.at, kFrame)));
    }
}

TEST(LevelSampler, BlendMatchesThePixelByPixelFormulaOverTheWholeFrame)
{
    const QImage upper = detailedLevel(389, 271, 11, false);
    const QImage lower = detailedLevel(370, 257, 29, true);
    struct Case {
        int weight;
        bool overBlack;
    };
    // Both ends, and either side of the middle, where a weight is worked from the other end.
    for (const Case& c : {Case {0, true}, Case {1, false}, Case {97, true}, Case {128, false},
             Case {129, true}, Case {255, false}, Case {256, false}}) {
        SCOPED_TRACE(c.weight);
        // The same picture scale drawn from both levels, as a pan-and-zoom blends them.
        const Placement a {0.9117, 0.9093, -7.33, 4.61, c.overBlack};
        const Placement b {0.9117 * 389 / 370, 0.9093 * 271 / 257, -7.33, 4.61, false};
        QImage frame = stainedFrame(kFrame);
        LevelSampler::drawBlend(upper, a, lower, b, c.weight, frame);
        EXPECT_TRUE(sameImages(frame, referenceBlend(upper, a, lower, b, c.weight, kFrame)));
    }
}

// Frame widths on either side of the drawing's steps (eight, four and two pixels), scales
// at which a column's taps lie close together or far apart, mirrored placements, levels
// narrower than a step, and levels whose right edge meets the frame's (a row read to its
// last pixel) or lies inside it (a run of whole taps starting and ending mid-row).
TEST(LevelSampler, EveryWidthScaleAndEdgeMatchesThePixelByPixelFormula)
{
    struct Case {
        const char* name;
        QSize frame;
        QSize level;
        Placement at;
    };
    const Case cases[] = {
        {"one column", {1, 9}, {5, 7}, {0.93, 0.93, -0.61, -0.2, false}},
        {"seven columns, level narrower than a step", {7, 6}, {6, 5}, {1.21, 1.21, 0.13, 0.4, false}},
        {"eight columns", {8, 5}, {11, 6}, {0.87, 0.87, -0.37, -0.3, true}},
        {"nine columns", {9, 5}, {12, 6}, {0.87, 0.87, -0.37, -0.3, false}},
        {"fifteen columns", {15, 4}, {19, 5}, {0.83, 0.83, -0.45, -0.1, false}},
        // The right edges meet: -2.0449 + 23 * 0.8281 = 17.0014.
        {"seventeen columns up to the level's last pixel", {17, 5}, {23, 7},
            {0.8281, 0.8281, -2.0449, -0.6, true}},
        {"level's right edge at the frame's", {61, 7}, {73, 9},
            {0.8617, 0.8617, 61 - 73 * 0.8617, -0.5, false}},
        {"forty columns up to the level's last pixel", {40, 5}, {47, 6},
            {0.8617, 0.8617, 40 - 47 * 0.8617, -0.5, true}},
        {"reduced to half", {67, 6}, {140, 14}, {0.5, 0.5, -0.25, -0.75, false}},
        {"reduced just past half", {67, 6}, {150, 14}, {0.4613, 0.4613, -0.31, -0.2, false}},
        {"reduced to a third", {45, 5}, {140, 17}, {0.3331, 0.3331, -0.07, -0.4, true}},
        {"enlarged three times", {53, 5}, {20, 4}, {2.917, 2.917, -1.3, -0.9, false}},
        {"mirrored across", {41, 6}, {50, 8}, {-0.8713, 0.8713, 41.21, -0.33, false}},
        {"mirrored, up to the level's last pixel", {33, 5}, {40, 7}, {-0.8411, 0.8411, 33.0, -0.2, true}},
        {"a run starting and ending mid-row", {61, 7}, {40, 9}, {1.0213, 1.0213, 9.31, -0.7, false}},
        {"a run starting mid-row, its end off the frame", {45, 6}, {60, 9},
            {0.9061, 0.9061, 11.53, -0.4, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage level = detailedLevel(c.level.width(), c.level.height(), 41, false);
        QImage frame = stainedFrame(c.frame);
        LevelSampler::draw(level, c.at, frame);
        EXPECT_TRUE(sameImages(frame, referenceDraw(level, c.at, c.frame)));

        // A second level of another size drawn to the same place, blended from either end.
        const QImage other = detailedLevel(c.level.width() + 3, c.level.height() + 2, 43, true);
        Placement b = c.at;
        b.scaleX = c.at.scaleX * c.level.width() / other.width();
        b.scaleY = c.at.scaleY * c.level.height() / other.height();
        b.overBlack = false;
        for (const int weight : {37, 200}) {
            SCOPED_TRACE(weight);
            QImage blended = stainedFrame(c.frame);
            LevelSampler::drawBlend(level, c.at, other, b, weight, blended);
            EXPECT_TRUE(sameImages(blended, referenceBlend(level, c.at, other, b, weight, c.frame)));
        }
    }
}

// A horizontal piece of the frame, drawn on its own: rows [top, top + height) of the
// whole frame. Offsets here are exact binary fractions, so moving them by whole rows
// moves every sample position exactly.
QImage drawnInPieces(const QImage& first, const Placement& firstAt, const QImage* second,
    const Placement& secondAt, int weight, const std::vector<int>& cuts)
{
    QImage whole(kFrame, QImage::Format_ARGB32_Premultiplied);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const int top = cuts[k];
        const int height = cuts[k + 1] - top;
        // The piece's bottom row is whole-frame y-up row kFrame.height() - top - height.
        const double shift = kFrame.height() - top - height;
        Placement a = firstAt;
        Placement b = secondAt;
        a.dy -= shift;
        b.dy -= shift;
        QImage piece = stainedFrame(QSize(kFrame.width(), height));
        if (second) {
            LevelSampler::drawBlend(first, a, *second, b, weight, piece);
        } else {
            LevelSampler::draw(first, a, piece);
        }
        for (int j = 0; j < height; ++j) {
            std::copy_n(piece.constScanLine(j), piece.bytesPerLine(), whole.scanLine(top + j));
        }
    }
    return whole;
}

TEST(LevelSampler, FrameDrawnWholeEqualsTheFrameDrawnInUnevenPieces)
{
    const QImage upper = detailedLevel(401, 289, 5, false);
    const QImage lower = detailedLevel(381, 275, 17, false);
    const Placement a {0.8837, 0.8861, -13.375, 6.6875, true};
    const Placement b {0.8837 * 401 / 381, 0.8861 * 289 / 275, -13.375, 6.6875, false};
    // Cuts one row apart, mid-pair and at the edges, where a row cache would go stale.
    const std::vector<int> cuts {0, 1, 2, 37, 38, 101, 150, 151, 233, 306, kFrame.height()};

    QImage whole = stainedFrame(kFrame);
    LevelSampler::draw(upper, a, whole);
    EXPECT_TRUE(sameImages(whole, drawnInPieces(upper, a, nullptr, b, 0, cuts)));

    QImage blended = stainedFrame(kFrame);
    LevelSampler::drawBlend(upper, a, lower, b, 141, blended);
    EXPECT_TRUE(sameImages(blended, drawnInPieces(upper, a, &lower, b, 141, cuts)));
}

TEST(LevelSampler, UndrawablePlacementsLeaveTheFrameAlone)
{
    const QImage level = detailedLevel(64, 48, 3, true);
    const QImage untouched = stainedFrame(QSize(80, 70));
    for (const Placement& at :
        {Placement {0.0, 1.0, 0, 0}, Placement {1.0, NAN, 0, 0}, Placement {1.0, 1.0, INFINITY, 0}}) {
        QImage frame = untouched.copy();
        LevelSampler::draw(level, at, frame);
        LevelSampler::drawBlend(level, at, level, Placement {1, 1, 0, 0}, 128, frame);
        EXPECT_TRUE(sameImages(frame, untouched));
    }
}

// Each channel as a grey plane through one Lanczos scaler at a time, then clamped to alpha
// where the picture has any transparency: what the resizer does, one step after another.
QImage referenceResized(const QImage& picture, QSize size)
{
    const int w = picture.width();
    const int h = picture.height();
    bool opaque = true;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            opaque = opaque && qAlpha(picture.pixel(x, y)) == 255;
        }
    }
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(0xff000000u);
    for (int channel = 0; channel < (opaque ? 3 : 4); ++channel) {
        ff::Sws scaler(sws_getContext(w, h, AV_PIX_FMT_GRAY8, size.width(), size.height(), AV_PIX_FMT_GRAY8,
            SWS_LANCZOS | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr));
        // With the slack the scaler's vector code reads and writes past the last row.
        std::vector<uint8_t> in(static_cast<std::size_t>(w) * h + lm::kPicturePadding);
        std::vector<uint8_t> out(
            static_cast<std::size_t>(size.width()) * size.height() + lm::kPicturePadding);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                in[static_cast<std::size_t>(y) * w + x] = picture.constScanLine(y)[x * 4 + channel];
            }
        }
        const uint8_t* const src[4] = {in.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {w, 0, 0, 0};
        uint8_t* const dst[4] = {out.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {size.width(), 0, 0, 0};
        sws_scale(scaler.get(), src, srcStride, 0, h, dst, dstStride);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                result.scanLine(y)[x * 4 + channel] = out[static_cast<std::size_t>(y) * size.width() + x];
            }
        }
    }
    if (!opaque) {
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int a = qAlpha(line[x]);
                line[x] = qRgba(
                    std::min(qRed(line[x]), a), std::min(qGreen(line[x]), a), std::min(qBlue(line[x]), a), a);
            }
        }
    }
    return result;
}

TEST(LevelResampler, ChannelsResizedTogetherEqualThemResizedOneAfterAnother)
{
    struct Case {
        const char* name;
        QSize from;
        QSize to;
        bool opaque;
        bool oneClearPixel; // an opaque picture but for one pixel in its last rows
    };
    const std::array<Case, 4> cases {{
        {"opaque photo reduced", {611, 457}, {533, 401}, true, false},
        {"opaque but one pixel", {611, 457}, {533, 401}, true, true},
        {"translucent picture reduced", {517, 389}, {451, 341}, false, false},
        {"translucent picture enlarged", {203, 151}, {347, 263}, false, false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = detailedLevel(c.from.width(), c.from.height(), 23, c.opaque);
        if (c.oneClearPixel) {
            picture.setPixel(c.from.width() - 9, c.from.height() - 3, 0u);
        }
        const QImage resized = LevelResampler::resized(picture, c.to);
        EXPECT_TRUE(sameImages(resized, referenceResized(picture, c.to)));
    }
}

// Reductions far past what a filter of the scaler spans (a damaged project's zoom of a
// hundredth, a picture many times the output): a picture of the size asked for, its
// colour the picture's average, never a crash in the scaler.
TEST(LevelResampler, ExtremeReductionsGiveThePicturesAverage)
{
    const std::pair<QSize, QSize> cases[] = {
        {{3200, 2400}, {100, 75}},
        {{640, 480}, {20, 15}},
        {{640, 480}, {7, 5}},
        {{640, 480}, {1, 1}},
        {{4000, 3000}, {3, 2}},
        {{8000, 10}, {2, 1}},
        {{3, 2000}, {1, 4}},
    };
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(std::to_string(from.width()) + "x" + std::to_string(from.height()) + " to "
            + std::to_string(to.width()) + "x" + std::to_string(to.height()));
        QImage picture(from, QImage::Format_ARGB32_Premultiplied);
        picture.fill(qRgb(200, 40, 90));
        const QImage resized = LevelResampler::resized(picture, to);
        ASSERT_EQ(resized.size(), to);
        const QRgb centre = resized.pixel(to.width() / 2, to.height() / 2);
        EXPECT_NEAR(qRed(centre), 200, 2);
        EXPECT_NEAR(qGreen(centre), 40, 2);
        EXPECT_NEAR(qBlue(centre), 90, 2);
    }
}

} // namespace
