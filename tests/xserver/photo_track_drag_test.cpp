// Real drags under an X server: a chosen cell dragged with the mouse from one slideshow
// block into another lands at the insert line there, chosen; a chosen block dragged along
// the photo track moves to where it is dropped. The mouse is driven by xdotool while the
// drag's own event loop runs.
#include "Fenmoor/Source/View/InsertLineDrawView.h"
#include "photo_track/photo_track_support.h"
#include "photo_track/track_support.h"
#include "support/widgets/timeline_fakes.h"
#include "support/widgets/widget_test_support.h"

#include <QProcess>
#include <QStandardPaths>

TEST(PhotoTrackDrag, ACellDraggedIntoAnotherBlockLandsAtTheInsertLine)
{
    FM_REQUIRE_XSERVER();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";

    phototest::SharedScope shared;
    const QString picture = phototest::writePicture(shared.input("p.jpg"), QSize(160, 120));
    const PhotoTemplateView::Cells from {
        phototest::photoCell(picture), phototest::photoCell(picture), phototest::photoCell(picture)};
    const PhotoTemplateView::Cells to {phototest::photoCell(picture), phototest::photoCell(picture)};
    auto source = phototest::templateBlock(from);
    auto target = phototest::templateBlock(to);

    fmtest::TimelineHarness harness;
    auto* track = harness.addTrack(new fmtest::FakePhotoTrack);
    PhotoBlockWidget* sourceWidget = track->addBlock(source);
    PhotoBlockWidget* targetWidget = track->addBlock(target);
    harness.resize(700, 150);
    harness.move(40, 40);
    harness.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness));
    QTest::qWait(200);

    // Choose the middle cell, then drag it between the two cells of the other block.
    PhotoCellWidget* cell = sourceWidget->widgetOfCell(from[1].get());
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(35, 35));
    ASSERT_EQ(source->aryChoosePhotoItems(), PhotoTemplateView::Cells {from[1]});
    const QPoint start = cell->mapToGlobal(QPoint(35, 35));
    const QPoint end = targetWidget->mapToGlobal(
        fm::toQt(fm::YPoint {to[0]->frame().maxX() + 1, 40}, targetWidget->height()).toPoint());
    const QStringList args = fmtest::xdotoolDragArgs(start, end, 10);
    QProcess driver;
    driver.start(xdotool, args);
    ASSERT_TRUE(driver.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return target->aryPhotoItems().size() == 3; }, 15000))
        << "nothing was dropped";
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 5000));

    EXPECT_EQ(target->aryPhotoItems(), (PhotoTemplateView::Cells {to[0], from[1], to[1]}));
    EXPECT_EQ(source->aryPhotoItems(), (PhotoTemplateView::Cells {from[0], from[2]}));
    EXPECT_TRUE(from[1]->isChoose_());
    EXPECT_EQ(target->aryChoosePhotoItems(), PhotoTemplateView::Cells {from[1]});
    EXPECT_EQ(target->insertLineNum_(), -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return targetWidget->widgetOfCell(from[1].get()) != nullptr; }, 2000));
}

TEST(PhotoTrackDrag, AChosenBlockDraggedAlongTheTrackMovesThere)
{
    FM_REQUIRE_XSERVER();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";

    phototest::TrackScene scene;
    const auto blocks = scene.addSingles({3, 3, 3, 3, 3}, {false, true, true, true, true});
    scene.harness.resize(1000, scene.harness.height());
    scene.harness.move(40, 40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.harness));
    QTest::qWait(200);

    // Choose block 1, then drag it between the middles of blocks 3 and 4: it goes to 4.
    PhotoBlockWidget* widget = scene.track->widgetOf(blocks[1].get());
    ASSERT_TRUE(widget);
    const QPoint grip(widget->width() / 2, widget->height() / 2);
    QTest::mouseClick(widget, Qt::LeftButton, {}, grip);
    ASSERT_EQ(scene.track->aryChooseTemplateItems(), PhotoLineViewController::Blocks {blocks[1]});
    PhotoLineBackView* view = scene.track->view();
    const double dropX = (blocks[3]->frame().midX() + blocks[4]->frame().midX()) / 2;
    const QPoint start = widget->mapToGlobal(grip);
    const QPoint end = view->mapToGlobal(QPoint(static_cast<int>(dropX), view->height() / 2));
    QProcess driver;
    driver.start(xdotool, fmtest::xdotoolDragArgs(start, end, 10));
    ASSERT_TRUE(driver.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.track->aryTemplateItems()[3] == blocks[1]; }, 15000))
        << "the block did not move";
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 5000));

    EXPECT_EQ(scene.orderOf(blocks), (std::vector<int> {0, 2, 3, 1, 4}));
    // It kept its transition, is laid out at its new place, and the insert line is gone.
    EXPECT_TRUE(blocks[1]->isContainTransition_());
    EXPECT_GT(blocks[1]->frame().x, blocks[3]->frame().maxX());
    EXPECT_LT(blocks[1]->frame().maxX(), blocks[4]->frame().x);
    EXPECT_EQ(view->lastInsertIndex(), -1);
    EXPECT_FALSE(view->insertLineDrawView()->isVisibleTo(view));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.track->widgetOf(blocks[1].get()) != nullptr; }, 2000));
}
