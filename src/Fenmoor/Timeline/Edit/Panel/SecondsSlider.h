#pragma once
// SecondsSlider: a horizontal slider over a time in seconds (a double), in steps of a
// thousandth of a second. `secondsChanged` is emitted for every change the person makes
// (drag, click, keys) and for setValue called from outside; setRangeSeconds and
// setSeconds, which the panel uses to show its model, emit nothing.
//
// Threads: GUI thread only.

#include <QSlider>

class SecondsSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr double kStepsPerSecond = 1000.0;

    explicit SecondsSlider(QWidget* parent = nullptr);

    double seconds() const { return value() / kStepsPerSecond; }
    double minimumSeconds() const { return minimum() / kStepsPerSecond; }
    double maximumSeconds() const { return maximum() / kStepsPerSecond; }
    // Quietly; a value outside the range is clamped to it.
    void setRangeSeconds(double minimum, double maximum);
    void setSeconds(double seconds);

    static int stepsOf(double seconds);

signals:
    void secondsChanged(double seconds);
};
