#pragma once
// MotionTimingLogic: the timing controls of the photo and text motion panels, without
// widgets: the duration (slider and field), the fade-in and fade-out fields and the
// time the pan-and-zoom ends (slider and field), as the panel shows them. Every time
// shows one decimal and the unit "S".
//
// The controls change only these values; they reach the motion in writeInto (the end of
// editing, a motion preview, the duration's apply-to-all), which then derives the
// motion's working values (checkMotionInfo). A duration change, by slider or by field,
// moves the motion end to its new maximum: the duration, capped for a video clip.
//
// Threads: GUI thread only.

#include <QString>

#include <limits>

class MotionItem;

enum class MotionTimeField { Duration, FadeIn, FadeOut, MotionEnd };

struct MotionTiming {
    double durationMin = 0;
    double durationMax = 0;
    double duration = 0;
    QString durationText;
    QString fadeInText;
    QString fadeOutText;
    double endMax = 0;
    double end = 0;
    QString endText;
};

class MotionTimingLogic {
public:
    static constexpr double kNoCap = std::numeric_limits<double>::infinity();
    // The shortest duration the slider offers (less when the clip allows less).
    static constexpr double kShortestDuration = 0.5;

    // Shows the motion's user values; the motion end is at most `endCap`.
    void load(const MotionItem& motion, double endCap = kNoCap);
    // The duration slider moved to `seconds`.
    void durationChange(double seconds);
    // The motion-end slider moved to `seconds`.
    void motionEndAtChange(double seconds);
    // A field's editing ended with `text`; `saved` is what it held when editing began.
    // False when the text was refused (the field shows `saved` again, nothing else moves).
    bool textDidEndEditing(MotionTimeField field, const QString& text, const QString& saved);
    // The panel's values into the motion's user values, then checkMotionInfo.
    void writeInto(MotionItem& motion) const;

    const MotionTiming& values() const { return v_; }
    QString text(MotionTimeField field) const;

    static QString timeText(double seconds);

private:
    void showEnd(double seconds);

    MotionTiming v_;
    double endCap_ = kNoCap;
};
