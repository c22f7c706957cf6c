// The views around the tracks: the play-head slider's seeking band, the ruler's lines and
// band, the time display's digits and picture advance, the scroller's direction and the
// bar background.
#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Source/View/Ruler/RulerViews.h"
#include "Fenmoor/Source/View/Ruler/TimeShowView.h"
#include "support/widgets/timeline_fakes.h"
#include "support/widgets/widget_test_support.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

TEST(RulerSlider, OnlyAPressInTheTopBandSeeksAndItsDragGoesOnBeyondTheView)
{
    fmtest::FakeTimelineTrackDelegate main;
    QWidget window;
    window.resize(400, 240);
    ruler::SliderBarViewController slider(&window);
    slider.setDelegate(&main);
    ruler::SliderBarView* view = slider.view();
    view->setGeometry(0, 0, 400, 240);
    window.show();
    const auto qtY = [&](double yUp) { return static_cast<int>(view->height() - yUp); };

    // Below the band (y-up 219): neither the press nor the drag after it seeks.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, qtY(219)));
    QTest::mouseMove(view, QPoint(150, qtY(230)));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(150, qtY(230)));
    EXPECT_TRUE(main.messages.isEmpty()) << main.messages.join(',').toStdString();

    // In it (y-up 220 included): x - 1, then the drag unbounded, even left of the view.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, qtY(220)));
    QMouseEvent move(QEvent::MouseMove, QPointF(-30, 300), view->mapToGlobal(QPointF(-30, 300)), Qt::NoButton,
        Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(-30, 300));
    EXPECT_EQ(main.messages, (QStringList {"playVideoOnPixel 99", "playVideoOnPixel -31"}));
    EXPECT_FALSE(view->canMouseDrag_());

    for (const auto& [set, got] : {std::pair {-5.0f, 4.0f}, {0.0f, 4.0f}, {4.5f, 4.5f}, {120.0f, 120.0f}}) {
        slider.setPlayPixel_(set);
        EXPECT_EQ(slider.playPixel_(), got) << set;
    }
}

TEST(RulerScale, LinesAtTheirColumnsWithinTheDirtyAreaAndNothingWhenLow)
{
    fmtest::FakeTimelineTrackDelegate main; // 10 px a second
    ruler::TimeLineScaleView scale;
    scale.setDelegate(&main);
    scale.resize(1280, 250);
    scale.flushDrawLine({4.27f, 42.7f, 65.0f, 43.0f});
    const auto render = [&](const QRect& dirty) {
        QImage image(scale.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        scale.render(&image, QPoint(), QRegion(dirty), QWidget::DrawChildren);
        return image;
    };
    const QImage all = render(scale.rect());
    const int low = scale.height() - 2; // under the band
    for (const int column : {41, 426, 649, 429}) {
        EXPECT_EQ(fmtest::greyAt(all, column, low), 64) << column;
        EXPECT_EQ(qAlpha(all.pixel(column + 1, low)), 0) << column;
    }
    // The band: grey 0.17 at the top, 0.14 at its bottom (y-up 221.5), nothing under it.
    EXPECT_NEAR(fmtest::greyAt(all, 300, 0), 43, 1);
    EXPECT_NEAR(fmtest::greyAt(all, 300, scale.height() - 223), 36, 1);
    EXPECT_EQ(qAlpha(all.pixel(300, scale.height() - 100)), 0);
    // A line exactly at the dirty area's right edge (43 s = x 430) is drawn.
    const QImage part = render(QRect(0, 0, 430, scale.height()));
    EXPECT_EQ(fmtest::greyAt(part, 429, low), 64);
    EXPECT_EQ(qAlpha(part.pixel(649, low)), 0);

    scale.resize(1280, 222);
    const QImage flat = render(scale.rect());
    for (int x = 0; x < flat.width(); x += 7) {
        ASSERT_EQ(qAlpha(flat.pixel(x, 5)), 0) << x;
        ASSERT_EQ(qAlpha(flat.pixel(x, 200)), 0) << x;
    }
    EXPECT_EQ(ToolControl::getTimeStringForLineScale(42.7f), "42s");
    EXPECT_EQ(ToolControl::getTimeStringForLineScale(65.0f), "1:05");
}

TEST(RulerScale, APlayHeadPassingOverALabelLeavesItWhole)
{
    fmtest::FakeTimelineTrackDelegate main; // 10 px a second
    ruler::TimeLineScaleView scale;
    scale.setDelegate(&main);
    scale.resize(800, 250);
    scale.flushDrawLine({5.0f, 60.0f});
    ruler::SliderBarView head;
    head.resize(scale.size());
    QImage whole(scale.size(), QImage::Format_ARGB32);
    whole.fill(Qt::transparent);
    scale.render(&whole, QPoint(), QRegion(scale.rect()), QWidget::DrawChildren);
    // The labels "5s" from x 51 and "1:00" from x 601: the head's strips over their
    // middles, right of their lines, repaint only there.
    for (const float at : {56.0f, 60.0f, 606.0f, 612.0f}) {
        const QRect strip = head.playLineStrip(at);
        QImage after = whole.copy();
        QPainter(&after).fillRect(strip, Qt::magenta);
        scale.render(&after, strip.topLeft(), QRegion(strip), QWidget::DrawChildren);
        int differing = 0;
        int lit = 0; // label pixels in the strip: the strip does cross a label
        for (int y = 0; y < 24; ++y) {
            for (int x = strip.left(); x <= strip.right(); ++x) {
                differing += after.pixel(x, y) != whole.pixel(x, y);
                lit += fmtest::greyAt(whole, x, y) > 60;
            }
        }
        EXPECT_GT(lit, 0) << at;
        EXPECT_EQ(differing, 0) << at;
    }
}

TEST(RulerTimeShow, DigitsInSinglePrecisionAndThePicturesAdvance)
{
    const std::pair<float, const char*> cases[]
        = {{-1.0f, "00:00:00.00"}, {0.0f, "00:00:00.00"}, {3725.37f, "01:02:05.37"}, {5.29f, "00:00:05.28"},
            {360000.5f, "00:00:00.50"}, {59.999f, "00:00:59.99"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(ruler::TimeShowView::textForTime(seconds), text) << seconds;
    }
    EXPECT_EQ(ruler::TimeShowView::digitForTime(3725.37f, 8), 0);

    // Pictures of known widths: digits 10 wide in their own red, the colon 4 (blue), the
    // dot 3 (green). 01:02:05.37 from x 24.
    ruler::TimeShowView view;
    view.resize(160, 34);
    std::array<QImage, 10> digits;
    for (int d = 0; d < 10; ++d) {
        digits[static_cast<size_t>(d)] = QImage(10, 16, QImage::Format_ARGB32);
        digits[static_cast<size_t>(d)].fill(QColor(20 * d + 10, 0, 0));
    }
    QImage sep(4, 16, QImage::Format_ARGB32), dot(3, 16, QImage::Format_ARGB32);
    sep.fill(Qt::blue);
    dot.fill(Qt::green);
    view.setPictures(digits, sep, dot);
    view.setBackImage({});
    view.setShowTime(3725.37f);
    const QImage shot = fmtest::grabImage(view);
    const int y = 34 - 9 - 8;
    const auto digitAt = [&](int x) { return (qRed(shot.pixel(x, y)) - 10) / 20; };
    EXPECT_EQ(digitAt(24 + 5), 0);
    EXPECT_EQ(digitAt(34 + 5), 1);
    EXPECT_EQ(shot.pixel(44 + 1, y), qRgb(0, 0, 255));
    EXPECT_EQ(digitAt(48 + 5), 0);
    EXPECT_EQ(digitAt(58 + 5), 2);
    EXPECT_EQ(shot.pixel(68 + 2, y), qRgb(0, 0, 255));
    EXPECT_EQ(digitAt(72 + 5), 0);
    EXPECT_EQ(digitAt(82 + 5), 5);
    EXPECT_EQ(shot.pixel(92 + 1, y), qRgb(0, 255, 0));
    EXPECT_EQ(digitAt(95 + 5), 3);
    EXPECT_EQ(digitAt(105 + 5), 7);
}

TEST(RulerSmallViews, ScrollerDirectionAndBarBackground)
{
    EXPECT_FALSE(ruler::CustomScroller::isVerticalFor(QSize(20, 20)));
    EXPECT_TRUE(ruler::CustomScroller::isVerticalFor(QSize(12, 200)));
    EXPECT_FALSE(ruler::CustomScroller::isVerticalFor(QSize(300, 12)));

    // No arrows: the knob runs the whole bar, and a press at either end, beside the knob,
    // pages (an arrow there would step by one).
    ruler::CustomScroller scroller(Qt::Horizontal);
    EXPECT_EQ(scroller.sizeHint().height(), ruler::CustomScroller::kThickness);
    scroller.resize(300, ruler::CustomScroller::kThickness);
    scroller.setRange(0, 700);
    scroller.setPageStep(300);
    scroller.setValue(700);
    QTest::mouseClick(&scroller, Qt::LeftButton, {}, QPoint(2, 7));
    EXPECT_EQ(scroller.value(), 400);
    scroller.setValue(0);
    QTest::mouseClick(&scroller, Qt::LeftButton, {}, QPoint(297, 7));
    EXPECT_EQ(scroller.value(), 300);
    // The knob (light) at the far end when scrolled to the end; the slot (dark) before it.
    scroller.setValue(700);
    const QImage bar700 = fmtest::grabImage(scroller);
    EXPECT_GT(fmtest::greyAt(bar700, 296, 7), fmtest::greyAt(bar700, 150, 7) + 40);

    ruler::VideoRecordControlBackView bar;
    bar.resize(200, 40);
    const QImage shot = fmtest::grabImage(bar);
    EXPECT_EQ(fmtest::greyAt(shot, 100, 0), 51); // grey 0.2 along the top
    EXPECT_EQ(fmtest::greyAt(shot, 100, 1), 0); // then black
    EXPECT_NEAR(fmtest::greyAt(shot, 100, 39), 31, 2); // dark at the bottom
    EXPECT_GT(fmtest::greyAt(shot, 100, 3), fmtest::greyAt(shot, 100, 36));
}

namespace {

// A track under the play head: where it was asked to paint again.
class PaintedArea : public QWidget {
public:
    using QWidget::QWidget;
    QRegion area;

protected:
    void paintEvent(QPaintEvent* event) override { area += event->region(); }
};

} // namespace

TEST(RulerSlider, AMoveRepaintsOnlyTheStripsTheHeadLeavesAndEnters)
{
    QWidget timeline;
    timeline.resize(1000, 240);
    PaintedArea track(&timeline);
    track.setGeometry(0, 0, 1000, 240);
    ruler::SliderBarViewController slider(&timeline);
    ruler::SliderBarView* view = slider.view();
    view->setGeometry(0, 0, 1000, 240);
    view->raise();
    timeline.show();
    slider.setPlayPixel_(100.4f);
    QTest::qWait(50);

    for (const float to : {300.7f, 301.2f, 12.0f}) {
        const float from = view->playPixel_();
        track.area = QRegion();
        slider.setPlayPixel_(to);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !track.area.isEmpty(); }, 2000)) << to;
        // The columns of the line (3 wide) where it was and where it is, top to bottom.
        for (const float x : {from, to}) {
            for (int column = static_cast<int>(x); column <= static_cast<int>(x) + 3; ++column) {
                EXPECT_TRUE(track.area.contains(QRect(column, 0, 1, 240))) << from << " -> " << to;
            }
        }
        // Nothing far from either.
        for (const int column : {200, 600, 990}) {
            EXPECT_FALSE(track.area.intersects(QRect(column, 0, 1, 240))) << from << " -> " << to;
        }
    }
    // The line is where it was put, and nowhere else.
    QImage shown(view->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    view->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GT(qAlpha(shown.pixel(13, 120)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(101, 120)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(301, 120)), 0);
}
