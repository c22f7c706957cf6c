// A real drag under an X server: a transition tile of the template library dragged with
// the mouse onto a block's transition mark gives that block the transition, and only it.
#include "photo_track/photo_track_support.h"
#include "photo_track/track_support.h"
#include "support/widgets/timeline_fakes.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Library/QuartzPreviewView.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "Fenmoor/Timeline/Quartz/QuartzItem.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/SharedState.h"

#include <QProcess>
#include <QStandardPaths>

TEST(TransitionMarkDrop, ATransitionTileDroppedOnAMarkChangesThatBlocksTransition)
{
    FM_REQUIRE_XSERVER();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";

    auto catalogue = std::make_shared<RenderController>(QStringLiteral(FENMOOR_SOURCE_DIR "/resources"));
    auto& shared = fm::SharedState::instance();
    const auto old = shared.g_renderController.get();
    // The shared state gets the same catalogue object as the library below, and gets it before the
    // scene is built.
    shared.g_renderController.set(catalogue);
    {
        // The inner scope destroys the scene and the library before the earlier controller is set
        // back.
        phototest::TrackScene scene;
        // The middle block takes the drop; the outer two show whether a neighbour was changed as
        // well.
        const auto blocks = scene.addSingles({3, 3, 3}, {true, true, true});
        // Reads the name through the block at each call, so the wait below sees a change as soon
        // as it is made.
        const auto transitionOf = [](const auto& block) {
            return block->photoLineItem()->oTransitionItem()->strTransitionName();
        };
        scene.harness.resize(900, scene.harness.height());
        scene.harness.move(40, 40);

        QuartzPreviewController library(catalogue);
        library.resize(330, 300);
        library.move(40, 300);
        library.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.harness));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&library));
        QTest::qWait(200);
        library.quartzTransitionWithAnimation(false);
        QTest::qWait(100);

        // A transition none of the blocks has yet.
        const auto items = catalogue->quartzItemsOfQuartzType(3);
        const QList<QuartzPreviewView*>& tiles = library.tilesOfType(3);
        // Tiles and items are paired by index, so the loop stops at the shorter list. If the first
        // item's name is already on a block, index 0 is passed over and index 1 is tried. A hidden
        // tile is passed over too, since the mouse could not press it. -1 means that nothing was
        // found.
        int chosen = -1;
        for (int i = 0; i < tiles.size() && i < items.size(); ++i) {
            const QString name = items[i]->dicInformation().value("QuartzName").toString();
            if (name != transitionOf(blocks[0]) && name != transitionOf(blocks[1])
                && name != transitionOf(blocks[2]) && tiles[i]->isVisible()) {
                chosen = i;
                break;
            }
        }
        ASSERT_GE(chosen, 0);
        const QString wanted = items[chosen]->dicInformation().value("QuartzName").toString();
        // Taken before the drag, to compare the outer blocks with afterwards.
        const QString before0 = transitionOf(blocks[0]);
        const QString before2 = transitionOf(blocks[2]);

        QuartzPreviewView* tile = tiles[chosen];
        TransitionMarkWidget* mark = scene.track->markWidgetOf(blocks[1].get());
        // The drop point is measured from the mark, so it has to exist and be showing first.
        ASSERT_TRUE(mark && mark->isVisible());
        const QPoint from = tile->mapToGlobal(QPoint(tile->width() / 2, 30));
        const QPoint to = mark->mapToGlobal(mark->rect().center());
        QProcess driver;
        driver.start(xdotool, fmtest::xdotoolDragArgs(from, to, 10));
        ASSERT_TRUE(driver.waitForStarted(5000));
        // The wanted name differs from the one this block started with, so the wait cannot succeed
        // before the transition has changed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return transitionOf(blocks[1]) == wanted; }, 15000))
            << "the block's transition stayed " << qPrintable(transitionOf(blocks[1]));
        // Lets xdotool finish by itself, as destroying a QProcess kills a program that is still
        // running.
        EXPECT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 5000));

        EXPECT_EQ(transitionOf(blocks[0]), before0);
        EXPECT_EQ(transitionOf(blocks[2]), before2);
        // Once the drop is over, neither the block nor its transition item may still report that
        // it is accepting.
        EXPECT_FALSE(blocks[1]->isAccept_());
        EXPECT_FALSE(blocks[1]->transitionViewItem()->isAccept_());
    }
    shared.g_renderController.set(old);
}
