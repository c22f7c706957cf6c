// A real drag under an X server: a chosen cell dragged with the mouse from one slideshow
// block into another lands at the insert line there, chosen. The mouse is driven by
// xdotool while the drag's own event loop runs.
#include "photo_track/photo_track_support.h"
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
