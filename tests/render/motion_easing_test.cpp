// The eased timing of a clip's pan-and-zoom and the ratio the clip controller hands the
// motion renderer.

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Timeline/Common/MotionEasing.h"
#include "Fenmoor/Timeline/Common/UnionRenderController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(MotionEasing, WithoutFadesAndEndAtDurationTheTimeIsNotEased)
{
    for (double m = 0.0; m < 6.0; m += 0.137) {
        EXPECT_NEAR(MotionEasing::computeTimeFor(m, 6.0, 6.0, 0.0, 0.0), m, 0.01) << m;
    }
}

TEST(MotionEasing, HoldsTheEndFromTheMotionEndOn)
{
    for (double m : {3.0, 3.5, 5.0, 100.0, kInf}) {
        EXPECT_DOUBLE_EQ(MotionEasing::computeTimeFor(m, 5.0, 3.0, 1.0, 1.0), 5.0) << m;
    }
    // An end at 0 is a motion that is over before it starts.
    EXPECT_DOUBLE_EQ(MotionEasing::computeTimeFor(0.0, 5.0, 0.0, 0.0, 0.0), 5.0);
}

TEST(MotionEasing, StartsAndStopsGentlyAndIsSymmetric)
{
    // Default timing: 5 s, fades of 1 s.
    EXPECT_LT(MotionEasing::computeTimeFor(0.5, 5.0, 5.0, 1.0, 1.0), 0.5);
    EXPECT_GT(MotionEasing::computeTimeFor(4.5, 5.0, 5.0, 1.0, 1.0), 4.5);
    EXPECT_NEAR(MotionEasing::computeTimeFor(2.5, 5.0, 5.0, 1.0, 1.0), 2.5, 1e-9);
    double previous = 0.0;
    for (double m = 0.0; m <= 5.0; m += 0.01) {
        const double eased = MotionEasing::computeTimeFor(m, 5.0, 5.0, 1.0, 1.0);
        EXPECT_GE(eased, previous) << m;
        previous = eased;
    }
}

TEST(MotionEasing, TheCurveParameterMatchesTheTimeFromAboveAndConverges)
{
    // The one-sided rule (0 <= X(s) - m < 0.01) holds, and far tighter: a parameter
    // anywhere inside 0.01 s would make each frame wander by up to that much.
    for (double m : {0.01, 0.3, 1.0, 2.2, 3.9, 4.99}) {
        int iterations = 0;
        const double s = MotionEasing::getVariableFor(m, 5.0, 1.0, 1.0, &iterations);
        const double x = MotionEasing::curveX(s, 5.0, 1.0, 1.0);
        EXPECT_GE(x - m, 0.0) << m;
        EXPECT_LT(x - m, 1e-9) << m;
        EXPECT_LE(iterations, MotionEasing::kMaxIterations);
    }
}

TEST(MotionEasing, InputsThatAreNotNumbersEndTheSearchAndGiveSensibleTimes)
{
    for (double bad : {kNaN, kInf, -kInf}) {
        int iterations = 0;
        const double s = MotionEasing::getVariableFor(1.0, bad, bad, bad, &iterations);
        EXPECT_LE(iterations, MotionEasing::kMaxIterations);
        EXPECT_GE(s, 0.0);
        EXPECT_LE(s, 1.0);
        const double eased = MotionEasing::computeTimeFor(1.0, 5.0, 5.0, bad, bad);
        EXPECT_TRUE(std::isfinite(eased));
        EXPECT_GE(eased, 0.0);
        EXPECT_LE(eased, 5.0);
    }
    EXPECT_EQ(MotionEasing::computeTimeFor(kNaN, 5.0, 5.0, 1.0, 1.0), 0.0);
    EXPECT_EQ(MotionEasing::computeTimeFor(-1.0, 5.0, 5.0, 1.0, 1.0), 0.0);
    // A motion end that is not a number falls back to the duration.
    EXPECT_NEAR(MotionEasing::computeTimeFor(2.5, 5.0, kNaN, 1.0, 1.0), 2.5, 1e-9);
}

TEST(MotionEasing, TheRatioOfAMotionWithoutDurationIsTheEnd)
{
    MotionItem motion;
    motion.setDFadeInDuration(0);
    motion.setDFadeOutDuration(0);
    for (double duration : {0.0, -1.0, kNaN, kInf}) {
        motion.setDDuration(duration);
        motion.setDMotionEndAt(duration);
        EXPECT_EQ(UnionRenderController::motionRatioAt(motion, 0.0), 1.0) << duration;
        EXPECT_EQ(UnionRenderController::motionRatioAt(motion, 2.0), 1.0) << duration;
    }
    motion.setDDuration(4.0);
    motion.setDMotionEndAt(4.0);
    EXPECT_NEAR(UnionRenderController::motionRatioAt(motion, 1.0), 0.25, 1e-9);
    EXPECT_EQ(UnionRenderController::motionRatioAt(motion, 9.0), 1.0);
}

} // namespace
