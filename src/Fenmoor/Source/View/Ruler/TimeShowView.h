#pragma once
// Three small drawn views of the main window:
// - TimeShowView, the play-time display: HH:MM:SS.hh from digit pictures ("Time_0.png"
//   ... "Time_9.png", "Time_Sep.png" after the hours and minutes, "Time_Dot.png" before
//   the hundredths) on "TimeBack.png", from (24, 9). The digits are worked out in single
//   precision, as the display always has (5.29 s shows .28); a negative time shows 0 and
//   100 hours or more the last two digits of the hours.
// - CustomScroller, the timeline's scroll bar in the look: no arrows (the knob runs the
//   whole length, a press beside it pages), the slot and knob as three-part pictures over
//   translucent white; kThickness across; vertical when narrower than high.
// - VideoRecordControlBackView, the dark gradient of a control bar with two top lines.
//
// Threads: GUI thread only.

#include <QImage>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <array>

namespace ruler {

class TimeShowView final : public QWidget {
    Q_OBJECT
public:
    explicit TimeShowView(QWidget* parent = nullptr);

    float showTime_() const { return showTime_value_; }
    void setShowTime(float seconds);
    // The digit (0-9) at position 0-7 of HH MM SS hh for the time; 0 outside 0-7.
    static int digitForTime(float seconds, int position);
    // The time as the display shows it, "HH:MM:SS.hh".
    static QString textForTime(float seconds);
    QImage getImageForPointNum(int position) const;
    void setBackImage(const QImage& image);
    // Other pictures (tests: pictures of known widths).
    void setPictures(const std::array<QImage, 10>& digits, const QImage& separator, const QImage& dot);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage backImage_;
    float showTime_value_ = 0.0f;
    std::array<QImage, 10> aryDigitalImage_;
    QImage timeDotImage_;
    QImage timeSepImage_;
    QPointF pointStart_ {24, 9};
    QSizeF digitalSize_;
};

class CustomScroller final : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int kThickness = 15;
    static constexpr int kLeastKnobLength = 20;

    explicit CustomScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The pictures' direction: vertical when width / height < 1 (a square is horizontal).
    static bool isVerticalFor(const QSize& size);
    bool isVertical() const { return isVerticalFor(size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class VideoRecordControlBackView final : public QWidget {
    Q_OBJECT
public:
    explicit VideoRecordControlBackView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ruler
