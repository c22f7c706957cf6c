// A real drag of a template tile under an X server: the drop target receives the
// template's catalogue dictionary, and the tile announces the drag's end.
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/widgets/widget_test_support.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

namespace {

// A track-like target: takes a template drop when its payload reads strictly.
class TemplateTarget : public QWidget {
public:
    // Empty until a drop comes, and empty again after a drop whose payload templateOf cannot read,
    // so a failed delivery differs from an empty dictionary.
    std::optional<QVariantMap> dropped;
    TemplateTarget() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // Qt sends move and drop events only to a widget that accepted the enter, so the payload
        // is checked here and the move handler can accept without looking again.
        if (fm::drag::hasTemplate(*e->mimeData())) {
            e->acceptProposedAction();
        }
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override
    {
        dropped = fm::drag::templateOf(*e->mimeData());
        if (dropped) {
            e->acceptProposedAction();
        }
    }
};

TEST(TemplateDrag, ATileDraggedOntoATargetDeliversItsDictionary)
{
    FM_REQUIRE_XSERVER();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
    auto catalogue = std::make_shared<RenderController>(QStringLiteral(FENMOOR_SOURCE_DIR "/resources"));
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* panel = new QuartzPreviewController(catalogue);
    panel->setMinimumSize(330, 300);
    auto* target = new TemplateTarget;
    target->setMinimumSize(200, 300);
    layout->addWidget(panel);
    layout->addWidget(target);
    window.move(40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    panel->quartzTransitionWithAnimation(false);
    // The same type and index pick the expected catalogue item below, so the comparison relies on
    // tiles and items being in the same order.
    QuartzPreviewView* tile = panel->tilesOfType(3)[2];
    bool ended = false;
    QVariantMap endedWith;
    // Declared after the two variables its callback captures by reference, so the token is
    // destroyed before them.
    fm::ObserverToken token = fm::NotificationCenter::defaultCenter().addObserver(
        fm::drag::kTemplateDragEndedNotification, nullptr, [&](const fm::Notification& n) {
            ended = true;
            endedWith = n.userInfo.value(fm::drag::kTemplateDragEndedTemplateKey).toMap();
        });

    // Half the width and 30 pixels down: a tile 100 wide is pressed at (50, 30) of its own area,
    // turned into the screen coordinates that xdotool needs.
    const QPoint from = tile->mapToGlobal(QPoint(tile->width() / 2, 30));
    const QPoint to = target->mapToGlobal(target->rect().center());
    const QStringList args = fmtest::xdotoolDragArgs(from, to);
    QProcess driver;
    driver.start(xdotool, args);
    ASSERT_TRUE(driver.waitForStarted(5000));
    // The wait runs the event loop, in which this process handles the mouse input that xdotool
    // sends. A failure here does not return, so the driver is still waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 15000)) << "the drag never ended";
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 5000));

    const QVariantMap expected = catalogue->quartzItemsOfQuartzType(3)[2]->dicInformation();
    // Stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(target->dropped.has_value());
    EXPECT_EQ(*target->dropped, expected);
    EXPECT_EQ(endedWith, expected);
}

} // namespace
