// Choosing blocks and cells with the mouse (plain, Ctrl, Shift), the one selection across
// tracks, presses on marks and on single blocks, the item menu, and the drags a press
// starts.
#include "photo_track_support.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineChoice.h"
#include "support/widgets/timeline_fakes.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

using phototest::SharedScope;

namespace {

using Cells = PhotoTemplateView::Cells;

// A track in the harness holding a template block of `photos` cells and a single block.
struct Scene {
    explicit Scene(int photos)
    {
        const QString picture = phototest::writePicture(shared.input("p.jpg"), QSize(160, 120));
        Cells cells;
        for (int i = 0; i < photos; ++i) {
            cells.push_back(phototest::photoCell(picture));
        }
        slideshow = phototest::templateBlock(cells, 3.0, 1.0, 1.0, QStringLiteral("Carousel.qtz"));
        single = phototest::singleBlock(phototest::photoCell(picture));
        track = harness.addTrack(new fmtest::FakePhotoTrack);
        slideshowWidget = track->addBlock(slideshow);
        singleWidget = track->addBlock(single);
        harness.resize(1200, 150);
        harness.show();
    }
    PhotoCellWidget* cellWidget(int i) const
    {
        return slideshowWidget->widgetOfCell(slideshow->aryPhotoItems()[static_cast<size_t>(i)].get());
    }
    void click(int cell, Qt::KeyboardModifiers mods = {}) const
    {
        QTest::mouseClick(cellWidget(cell), Qt::LeftButton, mods, QPoint(20, 30));
    }
    std::vector<int> chosen() const
    {
        std::vector<int> out;
        for (const auto& c : slideshow->aryChoosePhotoItems()) {
            out.push_back(slideshow->indexOfCell(c.get()));
            EXPECT_TRUE(c->isChoose_());
        }
        return out;
    }

    SharedScope shared;
    fmtest::TimelineHarness harness;
    fmtest::FakePhotoTrack* track = nullptr;
    std::shared_ptr<PhotoTemplateView> slideshow, single;
    PhotoBlockWidget* slideshowWidget = nullptr;
    PhotoBlockWidget* singleWidget = nullptr;
};

} // namespace

TEST(PhotoSelection, PlainCtrlAndShiftChoicesOfCells)
{
    Scene scene(7);
    scene.click(2);
    EXPECT_EQ(scene.chosen(), std::vector<int> {2});
    EXPECT_EQ(scene.track->messages.last(), "chooseTemplate 0 cell");

    scene.click(5, Qt::ShiftModifier);
    EXPECT_EQ(scene.chosen(), (std::vector<int> {2, 3, 4, 5}));
    scene.click(2, Qt::ShiftModifier); // the first chosen: nothing changes
    EXPECT_EQ(scene.chosen(), (std::vector<int> {2, 3, 4, 5}));
    scene.click(0, Qt::ShiftModifier); // from the first chosen to the left
    EXPECT_EQ(scene.chosen(), (std::vector<int> {0, 1, 2}));

    scene.click(6, Qt::ControlModifier);
    EXPECT_EQ(scene.chosen(), (std::vector<int> {0, 1, 2, 6}));
    scene.click(1, Qt::ControlModifier);
    EXPECT_EQ(scene.chosen(), (std::vector<int> {0, 2, 6}));
    EXPECT_FALSE(scene.slideshow->aryPhotoItems()[1]->isChoose_());

    // Ctrl on the only chosen cell: none left, and the track is told.
    scene.click(4);
    EXPECT_EQ(scene.chosen(), std::vector<int> {4});
    EXPECT_EQ(scene.slideshow->choosePhotoItem(), scene.slideshow->aryPhotoItems()[4].get());
    scene.click(4, Qt::ControlModifier);
    EXPECT_TRUE(scene.chosen().empty());
    EXPECT_EQ(scene.track->messages.last(), "chooseTemplate -1 cell");
    for (const auto& cell : scene.slideshow->aryPhotoItems()) {
        EXPECT_FALSE(cell->isChoose_());
    }
}

TEST(PhotoSelection, OneSelectionAcrossTracks)
{
    Scene scene(3);
    // A chosen clip of another track.
    TimelineChoice otherClip;
    bool otherDeselected = false;
    TimelineChoice::postChange();
    otherClip.observe([&] { otherDeselected = true; });

    scene.click(1);
    EXPECT_TRUE(otherDeselected);
    EXPECT_FALSE(otherClip.isObserving());

    // Choosing the block (a press on its caption strip) deselects the cell, and the other
    // way round.
    QTest::mouseClick(scene.slideshowWidget, Qt::LeftButton, {}, QPoint(100, 8));
    EXPECT_TRUE(scene.slideshow->isChoose_());
    EXPECT_TRUE(scene.slideshow->transitionViewItem()->isChoose_());
    EXPECT_TRUE(scene.chosen().empty());
    EXPECT_FALSE(scene.slideshow->aryPhotoItems()[1]->isChoose_());
    scene.click(0);
    EXPECT_FALSE(scene.slideshow->isChoose_());

    // A single block takes the presses on its cell.
    QTest::mouseClick(scene.singleWidget->widgetOfCell(scene.single->aryPhotoItems()[0].get()),
        Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(scene.single->isChoose_());
    EXPECT_FALSE(scene.single->aryPhotoItems()[0]->isChoose_());
    EXPECT_TRUE(scene.chosen().empty());
    EXPECT_EQ(scene.track->messages.last(), "chooseTemplate 1 block");
    // Ctrl and Shift on blocks are the track's to decide.
    QTest::mouseClick(scene.slideshowWidget, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 8));
    EXPECT_EQ(scene.track->messages.last(), "templateItemCommandChoose 0");
    QTest::mouseClick(scene.slideshowWidget, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 8));
    EXPECT_EQ(scene.track->messages.last(), "templateItemShiftChoose 0");
}

TEST(PhotoSelection, APressOnAMarkChoosesItsBlock)
{
    Scene scene(2);
    scene.single->photoLineItem()->oTransitionItem()->setDDuration(1.0);
    scene.single->setIsContainTransition_(true);
    scene.track->layOut();
    const auto& mark = scene.single->transitionViewItem();
    ASSERT_FALSE(mark->isHidden());
    auto* markWidget = scene.track->findChild<TransitionMarkWidget*>();
    for (auto* w : scene.track->findChildren<TransitionMarkWidget*>()) {
        if (w->mark() == mark) {
            markWidget = w;
        }
    }
    ASSERT_TRUE(markWidget && markWidget->isVisible());
    EXPECT_EQ(markWidget->geometry().size(), QSize(28, 28));
    QTest::mouseClick(markWidget, Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_TRUE(scene.single->isChoose_());
    EXPECT_TRUE(mark->isChoose_());

    // A mark without its block draws its grey alone and ignores presses.
    auto loose = std::make_shared<TransitionViewItem>();
    EXPECT_FALSE(loose->mouseDown({}));
    EXPECT_TRUE(loose->showThumbnailImage_().isNull());
}

TEST(PhotoSelection, ItemMenuAndRightPress)
{
    Scene scene(3);
    PhotoCellWidget* cell = scene.cellWidget(1);
    std::unique_ptr<QMenu> menu(cell->makeContextMenu());
    EXPECT_EQ(menu->title(), "Photo Photo Item Menu");
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Edit");
    EXPECT_EQ(menu->actions()[1]->text(), "Delete Selection Item");
    EXPECT_TRUE(menu->actions()[0]->shortcut().isEmpty());
    menu->actions()[1]->trigger();
    EXPECT_EQ(scene.track->messages.last(), "deleteSelectItem");

    scene.track->editing = true;
    std::unique_ptr<QMenu> editing(scene.singleWidget->makeContextMenu());
    EXPECT_EQ(editing->actions()[0]->text(), "Finish Edit");
    editing->actions()[0]->trigger();
    EXPECT_EQ(scene.track->messages.last(), "editISelectItem");

    // A right press chooses (Ctrl toggling it in) and shows the menu at once.
    scene.click(0);
    QTest::mousePress(cell, Qt::RightButton, Qt::ControlModifier, QPoint(20, 30));
    EXPECT_EQ(scene.chosen(), (std::vector<int> {0, 1}));
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), "Photo Photo Item Menu");
    shown->close();
}

TEST(PhotoSelection, APressThatMovesStartsADrag)
{
    Scene scene(4);
    fmtest::DragStartRecorder drags;
    scene.click(1);
    scene.click(2, Qt::ControlModifier);

    // Cells: the chosen ones, from the block at index 0, at 70 % opacity.
    PhotoCellWidget* cell = scene.cellWidget(2);
    QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(10, 30));
    QTest::mouseMove(cell, QPoint(11, 31)); // under the drag distance
    EXPECT_TRUE(drags.started.empty());
    QTest::mouseMove(cell, QPoint(10 + QApplication::startDragDistance() + 2, 30));
    QTest::mouseRelease(cell, Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_EQ(drags.started.size(), 1u);
    const DragStart& d = drags.started[0].drag;
    EXPECT_EQ(drags.started[0].source, cell);
    EXPECT_EQ(d.type, fm::drag::kPhotoItemPasteboard);
    EXPECT_EQ(d.payload.value("TemplateLocalNum").toInt(), 0);
    EXPECT_EQ(d.payload.value("PhotosGragInfo").toList(), (QVariantList {1, 2}));
    const auto& cells = scene.slideshow->aryPhotoItems();
    const double width = cells[2]->frame().maxX() - cells[1]->frame().x;
    EXPECT_NEAR(d.image.width() / d.image.devicePixelRatio(), width, 1);
    EXPECT_EQ(d.image.height() / d.image.devicePixelRatio(), 94);
    int alpha = 0;
    const QImage image = d.image.convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x) {
        alpha = std::max(alpha, qAlpha(image.pixel(x, image.height() / 2)));
    }
    EXPECT_NEAR(alpha, 0.7 * 255, 3);
    // The image's left edge is cell 1's: the grab point keeps its place under the pointer.
    EXPECT_EQ(d.hotSpot, QPoint(10 + 72, 30 + 24));

    // Blocks: the track's payload and image (the block's own caption, 70 % opaque).
    QTest::mouseClick(scene.slideshowWidget, Qt::LeftButton, {}, QPoint(100, 8));
    QTest::mousePress(scene.slideshowWidget, Qt::LeftButton, {}, QPoint(100, 8));
    QTest::mouseMove(scene.slideshowWidget, QPoint(130, 8));
    QTest::mouseRelease(scene.slideshowWidget, Qt::LeftButton, {}, QPoint(130, 8));
    ASSERT_EQ(drags.started.size(), 2u);
    const DragStart& b = drags.started[1].drag;
    EXPECT_EQ(b.type, fm::drag::kTemplatePhotoItemPasteboard);
    EXPECT_EQ(b.payload.value("TemplatePhotosGragInfo").toList(), QVariantList {0});
    EXPECT_EQ(b.hotSpot, QPoint(100, 8));
    const QImage blockImage = b.image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_NEAR(qAlpha(blockImage.pixel(40, 50)), 0.7 * 255, 3);
    EXPECT_EQ(scene.slideshow->caption(), "Carousel / 4 Photos");
    // The caption strip holds the caption's light text over the orange gradient.
    int light = 0;
    for (int y = 2; y < 15; ++y) {
        for (int x = 6; x < 120; ++x) {
            light += qBlue(blockImage.pixel(x, y)) > 100 ? 1 : 0;
        }
    }
    EXPECT_GT(light, 30);

    // No drag without the track (blocks) or the block (cells).
    scene.slideshow->setDelegate(nullptr);
    EXPECT_FALSE(scene.slideshow->dragStart(QPointF(100, 8)));
    scene.slideshow->setDelegate(scene.track);
    const auto& chosenCell = scene.slideshow->aryPhotoItems()[1];
    scene.click(1);
    ASSERT_TRUE(chosenCell->dragStart(QPointF(10, 10)));
    chosenCell->setDelegate(nullptr);
    EXPECT_FALSE(chosenCell->dragStart(QPointF(10, 10)));
    chosenCell->setDelegate(scene.slideshow.get());
}
