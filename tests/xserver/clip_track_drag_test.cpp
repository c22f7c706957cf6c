// A real reorder drag under an X server: two chosen text clips pushed past their left
// neighbour turn into a drag, which the mouse carries to the end of the text track, where
// they land in their track order. The mouse is driven by xdotool while the drag's own
// event loop runs.
#include "Fenmoor/Source/View/InsertLineDrawView.h"
#include "clip_tracks/clip_tracks_support.h"
#include "support/widgets/widget_test_support.h"

#include <QProcess>
#include <QStandardPaths>

TEST(ClipTrackDrag, TwoChosenTextClipsDraggedToTheEndLandThereInTrackOrder)
{
    FM_REQUIRE_XSERVER();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";

    fmtest::FakeTimelineTrackDelegate main;
    TextLineViewController track; // outlives its view, which the harness owns
    fmtest::TimelineHarness harness;
    auto* view = new TextLineBackView(track);
    view->resize(700, 50);
    harness.addTrack(view);
    track.setDelegate(&main);
    cliptest::placeText(track,
        {cliptest::textClip(4, 50), cliptest::textClip(60, 50), cliptest::textClip(120, 50),
            cliptest::textClip(180, 50)});
    const ClipLineController::Items before = track.items();
    harness.resize(700, 50);
    harness.move(40, 40);
    harness.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness));
    QTest::qWait(200);

    // Clip 3, then clip 1, chosen with Ctrl.
    for (size_t i : {3u, 1u}) {
        ClipItemWidget* w = view->clipTrackView()->widgetOf(before[i].get());
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, QPoint(25, 16));
    }
    ASSERT_EQ(track.chosenItems(), (ClipLineController::Items {before[3], before[1]}));

    // Grab clip 1 25 px in, push the group 30 px left past clip 0 (a reorder drag
    // starts), then carry it to x 600 and let go.
    ClipItemWidget* grabbed = view->clipTrackView()->widgetOf(before[1].get());
    const QPoint start = grabbed->mapToGlobal(QPoint(25, 16));
    const QPoint left = start - QPoint(30, 0);
    const QPoint end = view->mapToGlobal(QPoint(600, 25));
    QStringList args {"mousemove", QString::number(start.x()), QString::number(start.y()), "sleep", "0.2",
        "mousedown", "1", "sleep", "0.2"};
    auto moveTo = [&](QPoint from, QPoint to, int steps) {
        for (int step = 1; step <= steps; ++step) {
            const QPoint p = from + (to - from) * step / steps;
            args << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep"
                 << "0.1";
        }
    };
    moveTo(start, left, 3);
    moveTo(left, end, 10);
    args << "sleep"
         << "0.3"
         << "mouseup"
         << "1";
    QProcess driver;
    driver.start(xdotool, args);
    ASSERT_TRUE(driver.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return track.items().back() != before[3] || track.items()[1] != before[1]; }, 15000))
        << "nothing was dropped";
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 5000));

    EXPECT_EQ(track.items(), (ClipLineController::Items {before[0], before[2], before[1], before[3]}));
    // The grab point stays under the mouse: clip 1's left edge lands 25 px left of it.
    EXPECT_DOUBLE_EQ(before[1]->frame().x, 575);
    EXPECT_DOUBLE_EQ(before[3]->frame().x, 625);
    EXPECT_FALSE(view->insertLineDrawView()->isVisible());
}
