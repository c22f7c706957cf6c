// A clip dragged along the photo track is the chosen one as it is drawn. Under an X server
// the real main window holds four photos; xdotool drags the first between the third and
// the fourth, as a person does, and then the Edit button, the same clip clicked again with
// Edit, and Delete all act on the moved clip.
#include "e2e_x/photo_show_on_screen.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Shell/TimelinePorts.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"

#include <QProcess>

#include <algorithm>
#include <vector>

namespace {

// The photo track's block widgets that show, left to right.
std::vector<PhotoBlockWidget*> blockWidgets(QWidget* track)
{
    std::vector<PhotoBlockWidget*> out;
    for (PhotoBlockWidget* w :
        track->findChildren<PhotoBlockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isVisible()) {
            out.push_back(w);
        }
    }
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return out;
}

std::shared_ptr<PhotoLineItem> clipOf(const PhotoBlockWidget* w)
{
    return w->block()->aryPhotoItems().front()->photoLineItem();
}

} // namespace

TEST(PhotoDragEditScenario, AClipDraggedAlongTheTrackIsTheOneEditAndDeleteActOn)
{
    FM_REQUIRE_XSERVER();
    fmtest::PhotoShowOnScreen screen;
    ASSERT_FALSE(screen.xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(screen.open(4, QSize(320, 240)));
    MainWndController& window = screen.window();
    QWidget* track = window.tracks().photo->view();
    std::vector<PhotoBlockWidget*> blocks = blockWidgets(track);
    ASSERT_EQ(blocks.size(), 4u);
    const std::shared_ptr<PhotoLineItem> moved = clipOf(blocks[0]);

    // The press of the drag chooses the clip; it lands between the third and the fourth.
    const QPoint from = blocks[0]->mapToGlobal(blocks[0]->rect().center());
    const QPoint to = track->mapToGlobal(QPoint(
        (blocks[2]->geometry().center().x() + blocks[3]->geometry().center().x()) / 2, track->height() / 2));
    QProcess driver;
    driver.start(screen.xdotool, fmtest::xdotoolDragArgs(from, to, 10));
    ASSERT_TRUE(driver.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto now = blockWidgets(track);
            return now.size() == 4 && clipOf(now[2]) == moved;
        },
        15000))
        << "the clip did not move";
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 5000));
    blocks = blockWidgets(track);
    EXPECT_TRUE(blocks[2]->block()->isChoose_()) << "the moved clip is not drawn chosen";

    // Edit opens the moved clip's editors (once the choice has settled).
    EditCoordinator& edit = window.editCoordinator();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.chooseItemType_() == kTimelineItemSingleBlock; }, 5000));
    fmtest::spinFor(MainWndController::kSelectionQuietMs + 100);
    QTest::mouseClick(window.btnEdit(), Qt::LeftButton);
    ASSERT_TRUE(edit.isEditing()) << "Edit did nothing for the moved clip";
    EXPECT_EQ(edit.oCurrentPhotoLineItem(), moved);
    QTest::mouseClick(window.btnEdit(), Qt::LeftButton); // Stop Edit
    ASSERT_FALSE(edit.isEditing());

    // The same clip clicked again, then Edit: its editors again.
    QTest::mouseClick(blocks[2], Qt::LeftButton, {}, blocks[2]->rect().center());
    fmtest::spinFor(MainWndController::kSelectionQuietMs + 100);
    QTest::mouseClick(window.btnEdit(), Qt::LeftButton);
    ASSERT_TRUE(edit.isEditing());
    EXPECT_EQ(edit.oCurrentPhotoLineItem(), moved);
    QTest::mouseClick(window.btnEdit(), Qt::LeftButton);

    // Delete takes the moved clip.
    window.deleteSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return blockWidgets(track).size() == 3; }, 5000));
    for (const PhotoBlockWidget* w : blockWidgets(track)) {
        EXPECT_NE(clipOf(w), moved);
    }
}
