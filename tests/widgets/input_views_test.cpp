// The zoom slider and the template strip: their rules, what reaches the delegate, and
// where the knob is drawn; what the wheel does over the timeline.
#include "Fenmoor/Source/View/Input/TemplateButtonBackView.h"
#include "Fenmoor/Source/View/Input/TimelineWheelLogic.h"
#include "Fenmoor/Source/View/Input/ZoomBackView.h"
#include "support/widgets/widget_test_support.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

using fm::look::ZoomSliderLogic;

// Keeps the reported values in call order, so a test can check how many reports came as well as
// what they held; a repeated value is a second entry.
class ZoomSpy : public ZoomBackViewDelegate {
public:
    std::vector<float> values;
    void changeSlideZoomValue(float v) override { values.push_back(v); }
};

// Hands the widget a move with the left button held, wherever the point lies, even outside the
// widget. The button argument is NoButton because a move is caused by no button; the held one goes
// in the buttons argument. sendEvent returns after the event is handled, so the spy can be read
// straight afterwards.
void dragTo(QWidget& w, QPoint p)
{
    QMouseEvent move(
        QEvent::MouseMove, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &move);
}

TEST(ZoomSlider, ButtonsStepTwoPercentOfTheRangeAndClamp)
{
    struct Case {
        float value;
        fm::YPoint click;
        float expected;
    };
    const fm::YPoint minus {10, 5}, plus {125, 5};
    // With bounds 0.4 and 1.0 a step is 0.02 * 0.6 = 0.012: 0.5 goes to 0.512 and 0.7 down to
    // 0.688, while 0.995 would reach 1.007 and is cut to 1.0.
    const Case cases[] = {
        {0.5f, plus, 0.512f},
        {0.995f, plus, 1.0f},
        {0.4f, minus, 0.4f}, // at the bound: stays, still reported
        {0.7f, minus, 0.688f},
    };
    for (const auto& c : cases) {
        ZoomSliderLogic z;
        z.setMinValue_(0.4f);
        z.setFloatValue_(c.value);
        const auto reported = z.mouseDown(c.click);
        ASSERT_TRUE(reported.has_value());
        EXPECT_FLOAT_EQ(*reported, c.expected);
        EXPECT_FLOAT_EQ(z.floatValue_(), c.expected);
        // A button press is complete in itself: it must not leave a drag running that later mouse
        // moves would feed.
        EXPECT_FALSE(z.isDragging());
    }
}

TEST(ZoomSlider, SettersClampAndEqualBoundsKeepTheKnobLeft)
{
    ZoomSliderLogic z;
    z.setFloatValue_(0.2f);
    z.setMinValue_(0.4f); // raises the value, silently
    EXPECT_FLOAT_EQ(z.floatValue_(), 0.4f);
    z.setFloatValue_(3.0f);
    // No maximum was set here, so 1.0 is the bound the logic starts with.
    EXPECT_FLOAT_EQ(z.floatValue_(), 1.0f);

    ZoomSliderLogic flat;
    flat.setMinValue_(0.5f);
    // The range is now zero wide, so dividing by it to place the knob would give NaN. The position
    // has to be 0 instead, which puts the knob at 35 + 75 * 0 = 35, and the plus button's step is
    // 2% of nothing, so 0.5 is reported unchanged.
    flat.setMaxValue_(0.5f);
    EXPECT_FLOAT_EQ(flat.position(), 0.0f);
    EXPECT_FLOAT_EQ(flat.knobCentreX(), 35.0f);
    EXPECT_FLOAT_EQ(flat.flushPointX(100.0f), 0.5f);
    EXPECT_FLOAT_EQ(*flat.mouseDown({125, 5}), 0.5f);
    EXPECT_FALSE(std::isnan(flat.floatValue_()));
}

TEST(ZoomSlider, DragPastTheEndsPinsAndReportsEveryMove)
{
    ZoomBackView slider;
    ZoomSpy spy;
    slider.setDelegate(&spy);
    slider.setMinValue_(0.4f);
    slider.setFloatValue_(0.6f);
    slider.setFloatValue_(0.7f); // setters never report
    EXPECT_TRUE(spy.values.empty());
    const int h = slider.height();
    // Press on the track (y-up 10), then drag far right three times.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(72, h - 10));
    EXPECT_STREQ(slider.logic().knobImageName(), "ZoonProgressBtn2.png");
    ASSERT_EQ(spy.values.size(), 1u);
    // The track starts at x 35 and is 75 long, so a press at 72 lies 37/75 along it and gives
    // about 0.696. The press itself reports, before any move.
    EXPECT_FLOAT_EQ(spy.values[0], 0.4f + 0.6f * ((72.0f - 35.0f) / 75.0f));
    for (int x : {130, 300, 1000}) {
        dragTo(slider, QPoint(x, h - 10));
    }
    dragTo(slider, QPoint(-50, h - 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(-50, h - 10));
    // One entry for the press, one for each of the three moves past the right end although the
    // value stays 1.0, and one for the move past the left end. The release adds none.
    EXPECT_EQ(spy.values, (std::vector<float> {spy.values[0], 1.0f, 1.0f, 1.0f, 0.4f}));
    EXPECT_STREQ(slider.logic().knobImageName(), "ZoonProgressBtn.png");

    // A press outside the buttons and the track starts no drag.
    spy.values.clear();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(140, 1));
    // This move is over the track, so it would report a value if the press outside had started a
    // drag.
    dragTo(slider, QPoint(60, h - 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(60, h - 10));
    EXPECT_TRUE(spy.values.empty());
    EXPECT_STREQ(slider.logic().knobImageName(), "ZoonProgressBtn.png");
}

TEST(ZoomSlider, KnobIsDrawnAtThirtyFivePlusSeventyFiveT)
{
    for (const float t : {0.0f, 0.4f, 1.0f}) {
        ZoomBackView slider;
        slider.setMinValue_(0.4f);
        // Turns the fraction t into a value in 0.4..1.0: t 0.4 gives 0.64, for which the knob's
        // centre is expected at 35 + 30 - 1 = 64.
        slider.setFloatValue_(0.4f + 0.6f * t);
        const QImage img = fmtest::grabImage(slider);
        // The knob's bright body along its middle row, between the two buttons.
        int first = -1, last = -1;
        // The columns are limited to leave out the buttons on both sides, whose bright pixels
        // would otherwise count as knob.
        for (int x = 24; x < 120; ++x) {
            if (fmtest::greyAt(img, x, slider.height() / 2) > 120) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        ASSERT_GE(first, 0) << "no knob at t " << t;
        // The knob image's centre lies one point left of 35 + 75 t.
        const double centre = (first + last + 1) / 2.0;
        EXPECT_NEAR(centre, 35 + 75 * t - 1, 1.0) << "t " << t;
    }
}

class StripSpy : public TemplateButtonBackViewDelegate {
public:
    // One list for all three callbacks, tagged by a letter, so the order between different buttons
    // is checked too.
    std::vector<std::pair<char, bool>> reports;
    void slideQuartzShow(bool s) override { reports.push_back({'s', s}); }
    void transQuartzShow(bool s) override { reports.push_back({'t', s}); }
    void textQuartzShow(bool s) override { reports.push_back({'x', s}); }
};

TEST(TemplateStrip, HitTestsAndToggles)
{
    TemplateButtonBackView strip;
    strip.resize(120, 30);
    StripSpy spy;
    strip.setDelegate(&spy);
    fmtest::clickYUp(strip, {40, 10}); // the left edge belongs to transitions
    fmtest::clickYUp(strip, {40, 10}); // again: released
    fmtest::clickYUp(strip, {0, 0}); // the strip's bottom-left corner: slideshows
    fmtest::clickYUp(strip, {80, 29}); // texts; slideshows released silently
    fmtest::clickYUp(strip, {150, 5}); // outside: nothing
    using R = std::pair<char, bool>;
    // The fifth click reports nothing, and neither does the release of slideshows when texts is
    // pressed: there is no {'s', false}. Only a click on the pressed button itself reports false.
    EXPECT_EQ(spy.reports, (std::vector<R> {R {'t', true}, R {'t', false}, R {'s', true}, R {'x', true}}));
    EXPECT_TRUE(strip.isTextDown_());
    EXPECT_FALSE(strip.isSlideDown_());
    EXPECT_FALSE(strip.isTransDown_());

    // The pressed button is drawn darker (grey 0.11 against 0.2).
    const QImage img = fmtest::grabImage(strip);
    // Grey 0.11 is 28 of 255 and 0.2 is 51. Column 84 lies in the pressed texts button, column 44
    // in the released transitions button.
    EXPECT_NEAR(fmtest::greyAt(img, 84, 3), 28, 2);
    EXPECT_NEAR(fmtest::greyAt(img, 44, 3), 51, 2);
}

TEST(TemplateStrip, TopEdgeIsOutside)
{
    // The far edges are exclusive: in a strip 30 high y 30 is already outside, and so is x 120,
    // whereas x 0 and y 0 are inside.
    fm::look::TemplateStripLogic logic;
    EXPECT_FALSE(logic.click({20, 30}, 30).has_value());
    EXPECT_FALSE(logic.click({120, 10}, 30).has_value());
    EXPECT_FALSE(logic.click({20, 5}, 0).has_value()); // no height: nothing to hit
}

} // namespace

TEST(TimelineWheel, EveryTurnMovesAlongTimeAndCtrlZooms)
{
    using Wheel = fm::look::TimelineWheelLogic;
    // The angle is in Qt's units, 120 to a notch. An empty zoomTo means the turn must ask for no
    // zoom at all, which differs from asking for the present one.
    struct Case {
        const char* what;
        QPoint angle;
        QPoint pixels;
        bool ctrl;
        float zoom;
        int scrollBy;
        std::optional<float> zoomTo;
    };
    // 60 pixels a notch; the zoom range 0.4..1.0, a tenth of it a notch.
    const Case cases[] = {
        {"wheel down: later", {0, -120}, {}, false, 0.7f, 60, std::nullopt},
        {"wheel up: earlier", {0, 120}, {}, false, 0.7f, -60, std::nullopt},
        {"two notches", {0, -240}, {}, false, 0.7f, 120, std::nullopt},
        {"a horizontal wheel to the right", {-120, 0}, {}, false, 0.7f, 60, std::nullopt},
        {"a touchpad's pixels as they come", {0, -120}, {0, -17}, false, 0.7f, 17, std::nullopt},
        {"Ctrl up zooms in", {0, 120}, {}, true, 0.7f, 0, 0.76f},
        {"Ctrl down zooms out", {0, -120}, {}, true, 0.7f, 0, 0.64f},
        {"Ctrl half a notch", {0, 60}, {}, true, 0.7f, 0, 0.73f},
        {"Ctrl up stops at the top", {0, 120}, {}, true, 0.97f, 0, 1.0f},
        {"Ctrl down at the bottom: nothing", {0, -120}, {}, true, 0.4f, 0, std::nullopt},
        {"Ctrl up at the top: nothing", {0, 120}, {}, true, 1.0f, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, since parts of a notch are carried from one turn to the next
        // and would leak into the following case.
        Wheel wheel;
        // A notch zooms by a tenth of 0.6, so 0.7 becomes 0.76 and half a notch gives 0.73; 0.97
        // would reach 1.03 and stops at 1.0. Where pixels are given they win over the angle: -17
        // scrolls by 17, not 60.
        const Wheel::Action a = wheel.turn({c.angle, c.pixels, c.ctrl}, {c.zoom, 0.4f, 1.0f}, 60);
        EXPECT_EQ(a.scrollBy, c.scrollBy);
        ASSERT_EQ(a.zoom.has_value(), c.zoomTo.has_value());
        if (c.zoomTo) {
            EXPECT_NEAR(*a.zoom, *c.zoomTo, 1e-5);
        }
    }
    // A high-resolution wheel's parts of a notch add up to the notch's distance, either way.
    Wheel wheel;
    int moved = 0;
    // Eight turns of 15 make one notch of 120. Each is worth 50 / 8 = 6.25 pixels, so the fraction
    // has to be kept between turns; whole pixels alone would add up to 48.
    for (int i = 0; i < 8; ++i) {
        moved += wheel.turn({{0, -15}, {}, false}, {0.7f, 0.4f, 1.0f}, 50).scrollBy;
    }
    EXPECT_EQ(moved, 50);
    for (int i = 0; i < 8; ++i) {
        moved += wheel.turn({{0, 15}, {}, false}, {0.7f, 0.4f, 1.0f}, 50).scrollBy;
    }
    EXPECT_EQ(moved, 0);
}
