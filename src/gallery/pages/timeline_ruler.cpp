// The views around the timeline's tracks: the ruler with its block ends, the play head
// over the ground, the track labels column, the play-time display, the scroller in both
// directions and the control bar's background.
#include "gallery/Gallery.h"

#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/Ruler/RulerViews.h"
#include "Fenmoor/Source/View/Ruler/TimeShowView.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"

namespace {

// The time axis of the shots: 12 px a second.
class Axis : public TimelineTrackDelegate {
public:
    float getScalePixelForTime(float seconds) override { return seconds * 12; }
    float getTimeForScalePixel(float x) override { return x / 12; }
    float allSlideshowLength() override { return 70; }
};

// The block ends of a short show: a minute and more, so both label forms show.
const std::vector<float> kBlockEnds {5.0f, 10.0f, 18.5f, 26.0f, 31.0f, 42.7f, 50.0f, 65.0f};

void rulerViews(fm::gallery::Shots& shots)
{
    Axis axis;
    {
        // The ruler behind the tracks: the band along the top, a line and time at each end.
        TimeLineBackView ground;
        ground.resize(860, 250);
        auto* scale = new ruler::TimeLineScaleView(&ground);
        scale->setDelegate(&axis);
        scale->setGeometry(ground.rect());
        scale->flushDrawLine(kBlockEnds);
        shots.shot(QStringLiteral("ruler-scale"), &ground);
        // Too low for the band (222 high): nothing but the ground.
        ground.resize(860, 222);
        scale->setGeometry(ground.rect());
        shots.shot(QStringLiteral("ruler-scale-low"), &ground);
    }
    {
        // The play head over the ruler, at 20 s and at its least x.
        TimeLineBackView ground;
        ground.resize(400, 250);
        auto* scale = new ruler::TimeLineScaleView(&ground);
        scale->setDelegate(&axis);
        scale->setGeometry(ground.rect());
        scale->flushDrawLine(kBlockEnds);
        ruler::SliderBarViewController slider(&ground);
        slider.view()->setGeometry(ground.rect());
        slider.setPlayPixel_(axis.getScalePixelForTime(20));
        shots.shot(QStringLiteral("ruler-slider"), &ground);
        slider.setPlayPixel_(0);
        shots.shot(QStringLiteral("ruler-slider-start"), &ground);
    }
    {
        TimeLineBackView ground;
        ground.resize(52, 250);
        auto* labels = new ruler::TimeLeftSortBackView(&ground);
        labels->setGeometry(ground.rect());
        shots.shot(QStringLiteral("ruler-labels"), &ground);
    }
}

void timeDisplay(fm::gallery::Shots& shots)
{
    // The display on the control bar, as the window has it: at the start, and at 1:02:05.37.
    ruler::VideoRecordControlBackView bar;
    bar.resize(190, 44);
    auto* time = new ruler::TimeShowView(&bar);
    time->setGeometry(20, 5, 150, 34);
    time->setShowTime(0);
    shots.shot(QStringLiteral("time-display-start"), &bar);
    time->setShowTime(3725.37f);
    shots.shot(QStringLiteral("time-display"), &bar);
}

void scrollers(fm::gallery::Shots& shots)
{
    // Over the timeline's ground, as the track area's scroll bars: a knob a quarter along a
    // long show, and a vertical one; a scroller with nothing to scroll shows no knob.
    TimeLineBackView ground;
    ground.resize(600, 180);
    auto* across = new ruler::CustomScroller(Qt::Horizontal, &ground);
    across->setGeometry(0, 165, 585, 15);
    across->setRange(0, 3000);
    across->setPageStep(900);
    across->setValue(700);
    auto* down = new ruler::CustomScroller(Qt::Vertical, &ground);
    down->setGeometry(585, 0, 15, 165);
    down->setRange(0, 100);
    down->setPageStep(160);
    down->setValue(100);
    auto* idle = new ruler::CustomScroller(Qt::Horizontal, &ground);
    idle->setGeometry(0, 20, 300, 15);
    idle->setRange(0, 0);
    shots.shot(QStringLiteral("scroller"), &ground);
}

void barBackground(fm::gallery::Shots& shots)
{
    ruler::VideoRecordControlBackView bar;
    bar.resize(500, 40);
    shots.shot(QStringLiteral("bar-background"), &bar);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("ruler"), rulerViews);
FM_GALLERY_PAGE(QStringLiteral("ruler-time-display"), timeDisplay);
FM_GALLERY_PAGE(QStringLiteral("ruler-scroller"), scrollers);
FM_GALLERY_PAGE(QStringLiteral("ruler-bar-background"), barBackground);
