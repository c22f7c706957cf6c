#pragma once
// The views that frame the timeline's tracks:
// - TimeLineScaleView, the ruler: a dark band along its top (y-up from 221.5 up) and, for
//   every block end of the photo track whose line or label meets the dirty area, a line
//   over its full height at pixel column int(x) - 1 with the time beside it ("42s", "1:05");
// - SliderBarView with its SliderBarViewController, the play head ("PlayLine.png", 3
//   wide, never left of x 4): a press in its top band (y-up 220 and above) seeks to x - 1,
//   and the drag after it keeps seeking, unbounded, until the release;
// - TimeLeftSortBackView, the label column: one icon per track.
// All of them ask the main window (their TimelineTrackDelegate) for the time axis and
// tell it where to seek. Rules are y-up as the look states them, converted once here.
//
// Threads: GUI thread only. Delegates are not owned.

#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"

#include <QObject>
#include <QWidget>

#include <vector>

namespace ruler {

class TimeLineScaleView final : public QWidget {
    Q_OBJECT
public:
    // The band starts this high (y-up); a ruler no higher than kBandBottom + 1 draws nothing.
    static constexpr double kBandBottom = 221.5;

    explicit TimeLineScaleView(QWidget* parent = nullptr);

    void setDelegate(TimelineTrackDelegate* delegate) { delegate_ = delegate; }
    // The block end times (seconds) to draw; replaces the list and redraws.
    void flushDrawLine(const std::vector<float>& seconds);
    const std::vector<float>& aryDrawTimeLines() const { return aryDrawTimeLines_; }
    float getScalePixelForTime(float seconds) const;
    float getTimeForScalePixel(float x) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<float> aryDrawTimeLines_;
    TimelineTrackDelegate* delegate_ = nullptr;
};

class SliderBarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHotBandBottom = 220; // y-up
    static constexpr float kLeastPlayPixel = 4.0f;
    static constexpr int kPlayLineWidth = 3;

    explicit SliderBarView(QWidget* parent = nullptr);

    float playPixel_() const { return playPixel_value_; }
    void setPlayPixel_(float x);
    bool canMouseDrag_() const { return canMouseDrag_value_; }
    // The columns a move of the line at `x` repaints (the line and a pixel either side).
    QRect playLineStrip(float x) const;

signals:
    void playVideoOnPixel(float x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    float playPixel_value_ = kLeastPlayPixel;
    bool canMouseDrag_value_ = false;
};

class SliderBarViewController final : public QObject {
    Q_OBJECT
public:
    explicit SliderBarViewController(QWidget* parent = nullptr);

    SliderBarView* view() const { return sliderBarView_; }
    void setDelegate(TimelineTrackDelegate* delegate) { delegate_ = delegate; }
    float playPixel_() const { return sliderBarView_->playPixel_(); }
    void setPlayPixel_(float x) { sliderBarView_->setPlayPixel_(x); }
    void playVideoOnPixel(float x);

private:
    SliderBarView* sliderBarView_ = nullptr;
    TimelineTrackDelegate* delegate_ = nullptr;
};

class TimeLeftSortBackView final : public QWidget {
    Q_OBJECT
public:
    explicit TimeLeftSortBackView(QWidget* parent = nullptr);

    // The icon bands, y-up from the bottom: voice-over, music, text, photo/video.
    struct Band {
        double y, height;
        const char* image;
    };
    static const Band kBands[4];

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ruler
