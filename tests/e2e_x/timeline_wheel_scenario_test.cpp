// A long show moves with the wheel. Under an X server the real main window holds a show
// longer than its timeline; xdotool turns the wheel over the photo track as a person
// does: the wheel and Shift with it move the show along its time, and Ctrl with it zooms
// as the zoom slider does (the slider follows, the project is marked edited), the time
// under the pointer staying under it.
#include "e2e_x/photo_show_on_screen.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Shell/TimelinePorts.h"
#include "Fenmoor/Source/View/Input/ZoomBackView.h"
#include "platform/foundation/SharedState.h"

#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class Wheel {
public:
    explicit Wheel(QString xdotool)
        : xdotool_(std::move(xdotool))
    { }
    // The pointer to `at`, then one notch (button 4 up, 5 down) with the keys held.
    bool turn(QPoint at, bool down, const QString& keys = QString())
    {
        QStringList args {"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.15"};
        if (!keys.isEmpty()) {
            args << "keydown" << keys;
        }
        args << "click" << (down ? "5" : "4");
        if (!keys.isEmpty()) {
            args << "keyup" << keys;
        }
        QProcess run;
        run.start(xdotool_, args);
        if (!run.waitForStarted(5000)) {
            return false;
        }
        const bool ended = QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 10000);
        fmtest::spinFor(150); // the events it made
        return ended && run.exitCode() == 0;
    }

private:
    QString xdotool_;
};

} // namespace

TEST(TimelineWheelScenario, TheWheelMovesALongShowAlongItsTimeAndCtrlZooms)
{
    FM_REQUIRE_XSERVER();
    fmtest::PhotoShowOnScreen screen;
    ASSERT_FALSE(screen.xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(screen.open(40, QSize(160, 120)));
    MainWndController& window = screen.window();
    ASSERT_TRUE(screen.show->save()); // unedited from here on
    ASSERT_FALSE(window.isWindowModified());

    QScrollBar* bar = window.scrollTimeLineView()->horizontalScrollBar();
    ZoomBackView* slider = window.zoomSlidView();
    const int notch = QApplication::wheelScrollLines() * bar->singleStep();
    ASSERT_GT(bar->maximum(), 8 * notch) << "the show fits the timeline";
    QWidget* photoTrack = window.tracks().photo->view();
    const QPoint pointer(window.scrollTimeLineView()->viewport()->width() / 3, photoTrack->height() / 2);
    const auto over
        = [&] { return photoTrack->mapToGlobal(QPoint(bar->value() + pointer.x(), pointer.y())); };
    Wheel wheel(screen.xdotool);

    // Down later, up earlier; Shift the same.
    ASSERT_TRUE(wheel.turn(over(), true));
    EXPECT_EQ(bar->value(), notch);
    ASSERT_TRUE(wheel.turn(over(), true, "shift"));
    EXPECT_EQ(bar->value(), 2 * notch);
    ASSERT_TRUE(wheel.turn(over(), true));
    ASSERT_TRUE(wheel.turn(over(), false, "shift"));
    EXPECT_EQ(bar->value(), 2 * notch);
    EXPECT_FLOAT_EQ(slider->floatValue_(), 1.0f);
    EXPECT_FALSE(window.isWindowModified());

    // Ctrl: out a notch, as the slider's zoom: the shared zoom and the slider follow, the
    // project is marked, and the time under the pointer stays under it.
    PhotoTrackPort& axis = *window.tracks().photo;
    const float before = axis.getTimeForScalePixel(static_cast<float>(bar->value() + pointer.x()));
    ASSERT_TRUE(wheel.turn(over(), true, "ctrl"));
    const float zoomed = slider->floatValue_();
    EXPECT_NEAR(zoomed, 0.94f, 1e-4);
    EXPECT_FLOAT_EQ(fm::SharedState::instance().g_TimeLineRate.load(), zoomed);
    EXPECT_NEAR(axis.getTimeForScalePixel(static_cast<float>(bar->value() + pointer.x())), before, 0.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isWindowModified(); }, 5000));
    // Within the slider's range: in to its top and no further.
    ASSERT_TRUE(wheel.turn(over(), false, "ctrl"));
    ASSERT_TRUE(wheel.turn(over(), false, "ctrl"));
    EXPECT_FLOAT_EQ(slider->floatValue_(), 1.0f);
}
