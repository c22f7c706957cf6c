#pragma once
// LevelMeterView: the voice-over window's level meter, a row of segments lit from the
// left up to its value (a fraction of its full scale, clamped only when drawn): green,
// then yellow from 70 %, red from 90 %.
//
// Threads: GUI thread only.

#include <QWidget>

class LevelMeterView : public QWidget {
public:
    static constexpr int kSegments = 24;

    explicit LevelMeterView(QWidget* parent = nullptr);

    double value() const { return value_; }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double maximum) { maxValue_ = maximum; }
    // Stored as given (the meter's value may pass its maximum); redraws when it changes.
    void setValue(double value);
    // Segments lit for the value: 0 .. kSegments.
    int litSegments() const;

    QSize sizeHint() const override { return {220, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0.0;
    double maxValue_ = 1.0;
};
