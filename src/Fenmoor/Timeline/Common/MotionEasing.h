#pragma once
// MotionEasing: the eased timing of a clip's pan-and-zoom. The motion runs over 0..E
// seconds along the cubic Bezier timing curve (0, 0), (a, 0), (E - b, D), (E, D), with
// D the clip's duration, E its motion end, a and b its ease-in and ease-out spans, so it
// starts and stops gently and holds its end framing from E on.
//
// X(s) is inverted by bisection. The bisection runs to convergence (at most
// kMaxIterations halvings) rather than stopping at the first parameter within 0.01 s:
// a stop anywhere inside a 0.01 s window wanders from frame to frame, and a pan of a few
// hundred pixels then visibly shakes. The answer s keeps the one-sided rule
// 0 <= X(s) - m < 0.01 s.
//
// Plain functions of their arguments; any thread. Never fails: inputs that are not
// numbers are taken as the nearest sensible value (listed per function).

class MotionItem;

class MotionEasing {
public:
    static constexpr int kMaxIterations = 60;

    // computeTimeFor:On: the eased time in 0..D for the time m into the motion. m >= E
    // gives D; otherwise m <= 0 or NaN gives 0. Non-finite fades and D count as 0, a
    // non-finite E as D.
    static double computeTimeFor(
        double m, double duration, double motionEndAt, double fadeIn, double fadeOut);
    static double computeTimeFor(const MotionItem& item, double m);

    // getVariableFor:On:From:To: the curve parameter s in 0..1 whose X(s) matches m, and
    // in *iterations how many halvings it took.
    static double getVariableFor(
        double m, double motionEndAt, double fadeIn, double fadeOut, int* iterations = nullptr);

    // The curve's coordinates at s.
    static double curveX(double s, double motionEndAt, double fadeIn, double fadeOut);
    static double curveY(double s, double duration);
};
