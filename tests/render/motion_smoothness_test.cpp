// Smoothness of the pan-and-zoom at 1280 x 720, 25 frames a second: a tracked point of a
// finely detailed photo moves without backward steps or shake, and the fine detail of a
// slow zoom keeps its energy from frame to frame (no shimmer), also while the renderer
// blends between its prepared levels.

#include "Fenmoor/Timeline/Common/UnionRenderController.h"
#include "render/render_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using fmtest::FakeClip;

const QSizeF kOutput(1280, 720);
constexpr double kFps = 25.0;
constexpr double kSeconds = 6.0;
constexpr double kSigma = 10.0; // marker radius in picture pixels

struct Marker {
    double fx, fy; // fractions of the picture, y up
};

// Grey 100 with independent per-pixel detail of +-30 everywhere except a smooth disk
// around each marker, which is a bright Gaussian spot.
QImage detailedPicture(const QSize& size, const std::vector<Marker>& markers)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    uint32_t state = 12345;
    for (int row = 0; row < size.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        const double yUp = size.height() - row - 0.5;
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            double v = 100.0 + (static_cast<int>(state >> 24) - 128) * 30.0 / 128.0;
            for (const Marker& m : markers) {
                const double dx = x + 0.5 - m.fx * size.width();
                const double dy = yUp - m.fy * size.height();
                const double r2 = dx * dx + dy * dy;
                if (r2 < 25 * kSigma * kSigma) {
                    v = 100.0 + 155.0 * std::exp(-r2 / (2 * kSigma * kSigma));
                }
            }
            const int g = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
            line[x] = qRgb(g, g, g);
        }
    }
    return image;
}

struct Motion {
    _MotionStatus_ start, end;
    double fadeIn, fadeOut;
};

// Every frame of the clip's motion through the clip controller.
template <class Visit> void renderMotion(const QImage& picture, const Motion& motion, Visit visit)
{
    auto clip = FakeClip::photo(picture);
    clip->setMotion(motion.start, motion.end, true);
    clip->setTiming(kSeconds, kSeconds, motion.fadeIn, motion.fadeOut);
    clip->setTransition(false, 0);
    UnionRenderController controller;
    controller.setupWith(clip, kOutput, 0);
    const int frames = static_cast<int>(kSeconds * kFps);
    for (int i = 0; i <= frames; ++i) {
        const double t = i / kFps;
        const QImage frame = fmtest::renderFrame(controller.snapshotImageAtTime(t), kOutput);
        ASSERT_EQ(frame.size(), kOutput.toSize()) << t;
        visit(i, t, frame, UnionRenderController::motionRatioAt(*clip->oMotionItem(), t));
    }
}

// Where a picture point lands, from the motion's definition (cover scale, zoom relative
// to it, the centre point in half-sizes of the picture).
QPointF expectedPosition(const QSizeF& picture, const Motion& motion, Marker marker, double r)
{
    const double cover = std::max(kOutput.width() / picture.width(), kOutput.height() / picture.height());
    const double zoom
        = 1.0 / motion.start.dZoomRatio + (1.0 / motion.end.dZoomRatio - 1.0 / motion.start.dZoomRatio) * r;
    const double s = zoom * cover;
    const double cx = motion.start.dXRatio + (motion.end.dXRatio - motion.start.dXRatio) * r;
    const double cy = motion.start.dYRatio + (motion.end.dYRatio - motion.start.dYRatio) * r;
    return QPointF(kOutput.width() / 2 + s * picture.width() * (marker.fx - (cx + 1) / 2),
        kOutput.height() / 2 + s * picture.height() * (marker.fy - (cy + 1) / 2));
}

struct Track {
    std::vector<QPointF> measured;
    std::vector<QPointF> expected;
};

Track trackMarker(const QImage& picture, const Motion& motion, Marker marker)
{
    Track track;
    renderMotion(picture, motion, [&](int, double, const QImage& frame, double r) {
        const QPointF want = expectedPosition(QSizeF(picture.size()), motion, marker, r);
        track.expected.push_back(want);
        track.measured.push_back(fmtest::spotCentroid(frame, want, 3 * kSigma, 100.0));
    });
    return track;
}

// The largest second difference of x and y over consecutive frames.
double largestSecondDifference(const std::vector<QPointF>& p)
{
    double worst = 0;
    for (std::size_t i = 2; i < p.size(); ++i) {
        const QPointF d = p[i] - 2 * p[i - 1] + p[i - 2];
        worst = std::max({worst, std::abs(d.x()), std::abs(d.y())});
    }
    return worst;
}

std::vector<QPointF> difference(const std::vector<QPointF>& a, const std::vector<QPointF>& b)
{
    std::vector<QPointF> d;
    for (std::size_t i = 0; i < a.size(); ++i) {
        d.push_back(a[i] - b[i]);
    }
    return d;
}

// Backward steps of a coordinate that should only decrease.
int backSteps(const std::vector<QPointF>& p, bool alongX)
{
    int steps = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
        const double step = alongX ? p[i].x() - p[i - 1].x() : p[i].y() - p[i - 1].y();
        steps += step > 0 ? 1 : 0;
    }
    return steps;
}

TEST(MotionSmoothness, APanAndZoomMovesATrackedPointSmoothlyAndNeverBack)
{
    const Marker marker {0.3, 0.35};
    const QImage picture = detailedPicture(QSize(1800, 1350), {marker});
    // Linear timing: the ideal path bends by under 0.004 px per frame^2.
    const Motion linear {{-0.1, -0.1, 1.0}, {0.1, 0.1, 0.75}, 0.0, 0.0};
    const Track track = trackMarker(picture, linear, marker);
    ASSERT_EQ(track.measured.size(), 151u);
    for (std::size_t i = 0; i < track.measured.size(); ++i) {
        ASSERT_LT(std::abs(track.measured[i].x() - track.expected[i].x()), 0.25) << i;
        ASSERT_LT(std::abs(track.measured[i].y() - track.expected[i].y()), 0.25) << i;
    }
    EXPECT_EQ(backSteps(track.measured, true), 0);
    EXPECT_EQ(backSteps(track.measured, false), 0);
    EXPECT_LT(largestSecondDifference(track.measured), 0.05);
}

TEST(MotionSmoothness, AZoomIntoAPictureTheSizeOfTheFrameMovesSmoothly)
{
    // The preview's case: a small picture made at the output's size, magnified by a
    // zoom to 0.8, so frames sample enlarged levels.
    const Marker marker {0.3, 0.35};
    const QImage picture = detailedPicture(QSize(1280, 960), {marker});
    const Track track = trackMarker(picture, {{-0.1, -0.1, 1.0}, {0.1, 0.1, 0.8}, 0.0, 0.0}, marker);
    EXPECT_EQ(backSteps(track.measured, true), 0);
    EXPECT_EQ(backSteps(track.measured, false), 0);
    EXPECT_LT(largestSecondDifference(track.measured), 0.05);
}

TEST(MotionSmoothness, EasedMotionFollowsItsCurveWithoutShake)
{
    const Marker marker {0.3, 0.35};
    const QImage picture = detailedPicture(QSize(1800, 1350), {marker});
    const Motion eased {{-0.1, -0.1, 1.0}, {0.1, 0.1, 0.75}, 1.0, 1.0};
    const Track track = trackMarker(picture, eased, marker);
    EXPECT_EQ(backSteps(track.measured, true), 0);
    EXPECT_EQ(backSteps(track.measured, false), 0);
    // The curve itself bends; what is left after taking it away is shake.
    EXPECT_LT(largestSecondDifference(difference(track.measured, track.expected)), 0.05);
}

// Energy of the luma's Laplacian over the middle of the frame: fine detail.
double detailEnergy(const QImage& frame)
{
    const int x0 = frame.width() / 4, x1 = frame.width() * 3 / 4;
    const int y0 = frame.height() / 4, y1 = frame.height() * 3 / 4;
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        const auto* up = reinterpret_cast<const QRgb*>(frame.constScanLine(y - 1));
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        const auto* down = reinterpret_cast<const QRgb*>(frame.constScanLine(y + 1));
        for (int x = x0; x < x1; ++x) {
            const double l = 4 * fmtest::luma(row[x]) - fmtest::luma(row[x - 1]) - fmtest::luma(row[x + 1])
                - fmtest::luma(up[x]) - fmtest::luma(down[x]);
            sum += l * l;
        }
    }
    return sum;
}

double largestEnergyChange(const QImage& picture, const Motion& motion)
{
    double previous = 0, worst = 0;
    renderMotion(picture, motion, [&](int i, double, const QImage& frame, double) {
        const double energy = detailEnergy(frame);
        if (i > 0) {
            worst = std::max(worst, std::abs(energy / previous - 1.0));
        }
        previous = energy;
    });
    return worst;
}

TEST(MotionSmoothness, ASlowZoomDoesNotShimmer)
{
    const QImage picture = detailedPicture(QSize(1800, 1350), {});
    EXPECT_LT(largestEnergyChange(picture, {{0, 0, 1.0}, {0, 0, 0.9}, 0.0, 0.0}), 0.05);
}

TEST(MotionSmoothness, AWideZoomAcrossPreparedLevelsDoesNotShimmer)
{
    // From 0.71 down to 0.30 of a large photo: the renderer hands over between four
    // prepared levels on the way.
    const QImage picture = detailedPicture(QSize(3600, 2700), {});
    EXPECT_LT(largestEnergyChange(picture, {{0, 0, 0.5}, {0, 0, 1.2}, 1.0, 1.0}), 0.05);
}

} // namespace
