// The tracked-motion measure of the motion benchmarks (bench/measure/FrameMotion), on
// frames whose motion is known exactly: a band-limited pattern evaluated at the source
// point of every output pixel, so each frame is an exact rendering of its position. The
// measure must find the steps it was given, report no jitter for a smooth move, and
// report planted jitter and single-frame steps at their size.

#include "measure/FrameMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace {

using fm_measure::FrameMotionTracker;
using fm_measure::FrameStep;
using fm_measure::LumaPlane;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kSteps = 32;

// A dense texture exact at any point: a sum of products of two random signals, one
// along each axis, each a sum of waves whose strength falls with frequency, none above
// 0.4 cycles per unit: f(X, Y) = sum_j X_j(X) Y_j(Y).
class Pattern {
public:
    static constexpr int kTerms = 16;
    static constexpr int kWaves = 64;

    Pattern()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (auto* axis : {&along_, &across_}) {
            axis->resize(kTerms);
            for (auto& signal : *axis) {
                for (int i = 0; i < kWaves; ++i) {
                    const double frequency = 0.002 + 0.4 * unit(random);
                    signal.push_back({2 * std::numbers::pi * frequency, 2 * std::numbers::pi * unit(random),
                        3.0 * std::pow(0.01 / frequency, 0.75)});
                }
            }
        }
    }

    // The frame whose centre shows source point (qx, qy) at `scale` output pixels per
    // source unit, in whole grey levels as a movie would carry them.
    LumaPlane frame(double scale, double qx, double qy) const
    {
        const std::vector<double> columns = sampled(along_, kWidth, scale, qx);
        const std::vector<double> rows = sampled(across_, kHeight, scale, qy);
        LumaPlane plane {kWidth, kHeight, std::vector<float>(std::size_t(kWidth) * kHeight, 0.0f)};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                double v = 128.0;
                for (int j = 0; j < kTerms; ++j) {
                    v += columns[std::size_t(x) * kTerms + j] * rows[std::size_t(y) * kTerms + j];
                }
                plane.pixels[std::size_t(y) * kWidth + x] = float(std::round(std::clamp(v, 0.0, 255.0)));
            }
        }
        return plane;
    }

private:
    struct Wave {
        double omega, phase, amplitude;
    };
    using Signal = std::vector<Wave>;

    // Every term's signal at the source point of each of `count` pixels along an axis.
    static std::vector<double> sampled(const std::vector<Signal>& terms, int count, double scale, double q)
    {
        // The points are evenly spaced, so each wave turns by the same angle from one to
        // the next: a phasor multiplied along instead of a cosine per point.
        std::vector<double> out(std::size_t(count) * kTerms, 0.0);
        const double first = (0.5 - count / 2.0) / scale + q;
        for (int j = 0; j < kTerms; ++j) {
            for (const Wave& w : terms[std::size_t(j)]) {
                std::complex<double> z = std::polar(w.amplitude, w.omega * first + w.phase);
                const std::complex<double> turn = std::polar(1.0, w.omega / scale);
                for (int i = 0; i < count; ++i) {
                    out[std::size_t(i) * kTerms + j] += z.real();
                    z *= turn;
                }
            }
        }
        return out;
    }

    std::vector<Signal> along_;
    std::vector<Signal> across_;
};

const Pattern& pattern()
{
    static const Pattern p;
    return p;
}

// Frames moved by the given steps (translation at the centre, zoom as the side edges'
// move), measured; `truth` receives the steps as given.
std::vector<FrameStep> measured(const std::function<FrameStep(int)>& stepAt, std::vector<FrameStep>* truth)
{
    FrameMotionTracker tracker(kWidth, kHeight);
    EXPECT_EQ(tracker.patchSize(), 128);
    double scale = 1.1;
    double qx = 200.0;
    double qy = -120.0;
    std::vector<FrameStep> steps;
    for (int i = 0; i <= kSteps; ++i) {
        if (i > 0) {
            // o' - C = (1 + k)(o - C) + t: the scale grows by k, the centre's source
            // point moves by -t / scale'.
            const FrameStep s = stepAt(i);
            scale *= 1.0 + s.zoom / (kWidth / 2.0);
            qx -= s.x / scale;
            qy -= s.y / scale;
            truth->push_back(s);
        }
        if (const auto step = tracker.add(pattern().frame(scale, qx, qy))) {
            steps.push_back(*step);
        }
    }
    return steps;
}

struct Case {
    const char* name;
    std::function<FrameStep(int)> step;
    // What the measure must report: within 0.002 px for the RMS figures, within 0.005 px
    // for the largest step (one value, so noisier).
    double translationRms;
    double zoomRms;
    double stepMax;
};

TEST(FrameMotion, FindsTheStepsOfAnExactlyRenderedMoveAndOnlyTheJitterPlantedInIt)
{
    const auto alternate = [](int i) { return i % 2 == 0 ? 1.0 : -1.0; };
    const std::vector<Case> cases {
        {"steady pan, slowly faster",
            [](int i) {
                return FrameStep {2.3 + 0.01 * i, -0.8 + 0.002 * i * i / 40.0, 0};
            },
            0, 0, 0},
        {"zoom with a drift",
            [](int i) {
                return FrameStep {0.4, 0.1, 0.6 + 0.004 * i};
            },
            0, 0, 0},
        {"pan shaking by 0.03 px",
            [&](int i) {
                return FrameStep {1.7 + 0.03 * alternate(i), 0.5, 0};
            },
            0.03, 0, 0.03},
        {"zoom shaking by 0.02 px",
            [&](int i) {
                return FrameStep {0, 0, 0.9 + 0.02 * alternate(i)};
            },
            0, 0.02, 0.02},
        // A quadratic over 32 steps takes about a twentieth of a lone step on itself.
        {"one step of 0.3 px",
            [](int i) {
                return FrameStep {1.2 + (i == 23 ? 0.3 : 0.0), 0, 0.3};
            },
            0.051, 0, 0.285},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FrameStep> truth;
        const std::vector<FrameStep> steps = measured(c.step, &truth);
        ASSERT_EQ(steps.size(), truth.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Each step as given, up to the small and smooth bias of the window.
            ASSERT_NEAR(steps[i].x, truth[i].x, 0.01 + 0.005 * std::abs(truth[i].x)) << i;
            ASSERT_NEAR(steps[i].y, truth[i].y, 0.01 + 0.005 * std::abs(truth[i].y)) << i;
            ASSERT_NEAR(steps[i].zoom, truth[i].zoom, 0.01 + 0.005 * std::abs(truth[i].zoom)) << i;
        }
        const fm_measure::Jitter jitter = fm_measure::jitterOf(steps);
        EXPECT_NEAR(jitter.translationRms, c.translationRms, 0.002);
        EXPECT_NEAR(jitter.zoomRms, c.zoomRms, 0.002);
        EXPECT_NEAR(jitter.stepMax, c.stepMax, 0.005);
    }
}

TEST(FrameMotion, AQuadraticIsTakenAwayWholeAndWhatIsLeftStays)
{
    std::vector<double> values;
    for (int i = 0; i < 30; ++i) {
        values.push_back(3.0 - 0.2 * i + 0.01 * i * i + (i == 7 ? 0.5 : 0.0));
    }
    const std::vector<double> residual = fm_measure::quadraticResidual(values);
    // The lone bump stays, less the small part of it the fit takes on itself.
    EXPECT_NEAR(residual[7], 0.5, 0.08);
    for (int i = 0; i < 30; ++i) {
        if (i != 7) {
            EXPECT_LT(std::abs(residual[i]), 0.06) << i;
        }
    }
    // Too few values for a quadratic: nothing is called jitter.
    EXPECT_EQ(fm_measure::quadraticResidual({1.0, 5.0, 2.0}), std::vector<double>(3, 0.0));
    EXPECT_EQ(fm_measure::jitterOf({{1, 0, 0}, {3, 0, 0}}).stepMax, 0.0);
}

TEST(FrameMotion, AFrameOfAnotherSizeStartsTheTrackAgain)
{
    FrameMotionTracker tracker(kWidth, kHeight);
    EXPECT_FALSE(tracker.add(pattern().frame(1.0, 0, 0)));
    EXPECT_TRUE(tracker.add(pattern().frame(1.0, 1, 0)));
    EXPECT_FALSE(tracker.add(LumaPlane {320, 180, std::vector<float>(320 * 180, 0.0f)}));
    EXPECT_FALSE(tracker.add(pattern().frame(1.0, 2, 0)));
    EXPECT_TRUE(tracker.add(pattern().frame(1.0, 3, 0)));
    // Too small for a patch of 16 pixels: no steps at all.
    FrameMotionTracker tiny(40, 20);
    EXPECT_EQ(tiny.patchSize(), 0);
    EXPECT_FALSE(tiny.add(LumaPlane {40, 20, std::vector<float>(800, 0.0f)}));
    EXPECT_FALSE(tiny.add(LumaPlane {40, 20, std::vector<float>(800, 0.0f)}));
}

} // namespace
