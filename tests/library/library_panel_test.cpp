// The library panel: its pages and grid, the page switch, the drag payload of every
// shipped template, and the hover previews rendered on the work thread.
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Library/SinglePreviewController.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "library_fixtures.h"
#include "support/widgets/widget_test_support.h"

#include <QEnterEvent>
#include <QMimeData>
#include <QParallelAnimationGroup>
#include <QScrollArea>

namespace {

void enter(QWidget& w)
{
    QEnterEvent e(QPointF(10, 10), QPointF(10, 10), w.mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(&w, &e);
}

void leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
}

void finish(QParallelAnimationGroup* animation)
{
    ASSERT_TRUE(animation);
    animation->setCurrentTime(animation->totalDuration());
}

std::vector<QWidget*> visiblePages(const QuartzPreviewController& panel)
{
    std::vector<QWidget*> shown;
    for (const int32_t type : {0, 3, 4}) {
        if (!panel.pageOfType(type)->isHidden()) {
            shown.push_back(panel.pageOfType(type));
        }
    }
    return shown;
}

TEST(LibraryPanel, EveryShippedTileDragsItsCatalogueDictionaryUnchanged)
{
    auto catalogue = std::make_shared<RenderController>(fmtest::shippedResourceDir());
    QuartzPreviewController panel(catalogue);
    int tiles = 0;
    for (const int32_t type : {0, 3, 4}) {
        const auto items = catalogue->quartzItemsOfQuartzType(type);
        ASSERT_FALSE(items.isEmpty());
        ASSERT_EQ(panel.tilesOfType(type).size(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QuartzPreviewView* tile = panel.tilesOfType(type)[i];
            EXPECT_EQ(tile->strTitle(), items[i]->strQuartzName());
            const std::unique_ptr<QMimeData> data = tile->makeDragMimeData();
            ASSERT_TRUE(data) << items[i]->strQuartzName().toStdString();
            EXPECT_EQ(data->formats(), QStringList {fm::drag::kTemplateMimeType});
            const std::optional<QVariantMap> dropped = fm::drag::templateOf(*data);
            ASSERT_TRUE(dropped.has_value());
            EXPECT_EQ(*dropped, items[i]->dicInformation());
            EXPECT_FALSE(dropped->contains(QStringLiteral("RenderingWidth")));
            ++tiles;
        }
    }
    EXPECT_GE(tiles, 40);
    // Loops: a theme its own length at speed 2, a transition 3 s, a text 6 s.
    EXPECT_EQ(panel.tilesOfType(0)[0]->dTimeRatio(), 2.0);
    EXPECT_EQ(panel.tilesOfType(0)[0]->dBestDuration(),
        catalogue->quartzItemsOfQuartzType(0)[0]
            ->dicInformation()
            .value(QStringLiteral("BestDuration"))
            .toDouble());
    EXPECT_EQ(panel.tilesOfType(3)[0]->dBestDuration(), 3.0);
    EXPECT_EQ(panel.tilesOfType(4)[0]->dBestDuration(), 6.0);
}

TEST(LibraryPanel, GridFollowsThePanelsWidth)
{
    fmtest::FakeCatalogue fake(7);
    QuartzPreviewController panel(fake.controller());
    panel.resize(330, 400);
    panel.show();
    const auto& tiles = panel.tilesOfType(3);
    ASSERT_EQ(tiles.size(), 7);
    const double xs[] = {7, 114, 221};
    for (int i = 0; i < 7; ++i) {
        const fm::YRect f = tiles[i]->frameYUp();
        EXPECT_NEAR(f.x, xs[i % 3] + 3, 1e-9) << i;
        EXPECT_NEAR(f.width, 94, 1e-9);
        EXPECT_NEAR(f.height, 98.7, 1e-9);
        // Rows from the top of the 400-high document: Qt y 3.15, 108.15, 213.15.
        EXPECT_EQ(tiles[i]->geometry().top(), 3 + 105 * (i / 3)) << i;
        // The picture is 94 x 74 on top of each tile.
        const fm::YRect picture = tiles[i]->rctImageRect();
        EXPECT_NEAR(picture.y, 98.7 - 74, 1e-9);
        EXPECT_EQ(picture.width, 94);
        EXPECT_EQ(picture.height, 74);
    }
    EXPECT_EQ(panel.scrollViewOfType(3)->widget()->size(), QSize(330, 400));
    // Narrower than one slot: one column, the tiles one above the other.
    panel.resize(60, 400);
    ASSERT_EQ(panel.width(), 60);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(tiles[i]->frameYUp().x, 3, 1e-9) << i;
        EXPECT_EQ(tiles[i]->geometry().top(), 3 + 105 * i) << i;
    }
    EXPECT_EQ(panel.scrollViewOfType(3)->widget()->height(), 7 * 105);
}

TEST(LibraryPanel, PageSwitchesAtOnceOrSliding)
{
    fmtest::FakeCatalogue fake(3);
    QuartzPreviewController panel(fake.controller());
    panel.resize(330, 400);
    panel.show();
    EXPECT_EQ(panel.enumQuartzType(), 0);
    EXPECT_EQ(visiblePages(panel), std::vector<QWidget*> {panel.pageOfType(0)});
    // The shown page asked for again: nothing happens.
    panel.quartzSlideshowWithAnimation(true);
    EXPECT_EQ(panel.oViewsAnimation(), nullptr);
    // The main window's numbers: 2 transitions, 3 texts; 1 (motions) has no page.
    panel.showPageOfPreviewType(2, false);
    EXPECT_EQ(panel.enumQuartzType(), 3);
    EXPECT_EQ(visiblePages(panel), std::vector<QWidget*> {panel.pageOfType(3)});
    EXPECT_EQ(panel.pageOfType(3)->geometry(), panel.rect());
    panel.showPageOfPreviewType(1, true);
    EXPECT_EQ(panel.enumQuartzType(), 3);
    EXPECT_EQ(panel.oViewsAnimation(), nullptr);
    // Sliding to the texts: both pages move, then only the new one is left.
    panel.showPageOfPreviewType(3, true);
    EXPECT_EQ(panel.enumQuartzType(), 4);
    ASSERT_TRUE(panel.oViewsAnimation());
    EXPECT_EQ(visiblePages(panel).size(), 2u);
    QParallelAnimationGroup* slide = panel.oViewsAnimation();
    slide->setCurrentTime(150);
    EXPECT_EQ(panel.pageOfType(3)->x(), -165); // the transitions leave to the left
    EXPECT_EQ(panel.pageOfType(4)->x(), 165);
    finish(slide);
    EXPECT_EQ(panel.oViewsAnimation(), nullptr);
    EXPECT_EQ(visiblePages(panel), std::vector<QWidget*> {panel.pageOfType(4)});
    EXPECT_EQ(panel.pageOfType(4)->geometry(), panel.rect());
    // Back to the themes, which come in from the left.
    panel.quartzSlideshowWithAnimation(true);
    panel.oViewsAnimation()->setCurrentTime(150);
    EXPECT_EQ(panel.pageOfType(0)->x(), -165);
    finish(panel.oViewsAnimation());
    EXPECT_EQ(visiblePages(panel), std::vector<QWidget*> {panel.pageOfType(0)});
}

class HoverPreviews : public ::testing::Test {
protected:
    HoverPreviews()
        : panel(fake.controller(), nullptr, counting.factory())
    {
        panel.resize(330, 400);
        panel.show();
        gui = std::this_thread::get_id();
    }
    ~HoverPreviews() override
    {
        counting.release();
        fmtest::drainWorkQueue();
    }

    QuartzPreviewView* tile(int32_t type, int i) const { return panel.tilesOfType(type)[i]; }

    // One tick whose frame comes back.
    void tickAndWait(QuartzPreviewView* t)
    {
        t->updateRenderingImage();
        ASSERT_TRUE(fmtest::drainWorkQueue());
    }

    fmtest::FakeCatalogue fake {4};
    fmtest::CountingRendererFactory counting;
    QuartzPreviewController panel;
    std::thread::id gui;
};

TEST_F(HoverPreviews, AHoverMakesOneSmallRendererFedOnTheWorkThread)
{
    // A theme with "BestCount" 3.
    QuartzPreviewView* theme = tile(0, 1);
    ASSERT_EQ(theme->strTitle(), QStringLiteral("Theme0.qtz"));
    enter(*theme);
    EXPECT_TRUE(theme->isPreviewing());
    tickAndWait(theme);
    ASSERT_EQ(counting.made(), 1);
    fmtest::RendererRecord r = counting.records()[0];
    EXPECT_EQ(r.information.value(QStringLiteral("RenderingWidth")).toInt(), 100);
    EXPECT_EQ(r.information.value(QStringLiteral("RenderingHeight")).toInt(), 75);
    EXPECT_EQ(r.information.value(QStringLiteral("QuartzName")).toString(), QStringLiteral("Theme0.qtz"));
    const QVariantList images = r.inputs.value(QStringLiteral("Images")).toList();
    ASSERT_EQ(images.size(), 3);
    for (const QVariant& slot : images) {
        EXPECT_FALSE(slot.toMap().value(QStringLiteral("Image")).value<QImage>().isNull());
    }
    EXPECT_EQ(r.renders, 1);
    // The frame asked for: 2/30 s into the theme, in seconds.
    EXPECT_NEAR(r.inputs.value(QStringLiteral("Time")).toDouble(), 2 / 30.0, 1e-12);
    EXPECT_EQ(QColor(fmtest::grabImage(*theme).pixel(47, 37)), counting.frameColour);

    // A theme without "BestCount": no pictures. A transition: its two sample pictures.
    leave(*theme);
    enter(*tile(0, 0));
    ASSERT_TRUE(fmtest::drainWorkQueue());
    r = counting.records()[1];
    EXPECT_TRUE(r.inputs.contains(QStringLiteral("Images")));
    EXPECT_TRUE(r.inputs.value(QStringLiteral("Images")).toList().isEmpty());
    EXPECT_EQ(r.inputs.value(QStringLiteral("Time")).toDouble(), 0.0);
    leave(*tile(0, 0));
    panel.quartzTransitionWithAnimation(false);
    enter(*tile(3, 0));
    ASSERT_TRUE(fmtest::drainWorkQueue());
    r = counting.records()[2];
    EXPECT_EQ(
        QColor(r.inputs.value(QStringLiteral("ImageA")).value<QImage>().pixel(1, 1)), QColor(200, 40, 40));
    EXPECT_EQ(
        QColor(r.inputs.value(QStringLiteral("ImageB")).value<QImage>().pixel(1, 1)), QColor(40, 40, 200));
    leave(*tile(3, 0));
    ASSERT_TRUE(fmtest::drainWorkQueue());

    // Made, fed, rendered and destroyed on the work thread only; none left.
    EXPECT_TRUE(counting.allOffThread(gui));
    EXPECT_EQ(counting.alive(), 0);
    // Each sample picture was read once: 3 previews, 2 transition pictures.
    EXPECT_EQ(panel.samplePictures().loads(), 5);
    enter(*tile(3, 0));
    ASSERT_TRUE(fmtest::drainWorkQueue());
    EXPECT_EQ(panel.samplePictures().loads(), 5);
}

TEST_F(HoverPreviews, AFrameAfterLeavingIsDroppedAndTheThumbnailStays)
{
    QuartzPreviewView* t = tile(0, 1);
    enter(*t);
    ASSERT_TRUE(fmtest::drainWorkQueue());
    counting.hold();
    t->updateRenderingImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting.renderWaiting(); }, 5000));
    leave(*t);
    counting.release();
    ASSERT_TRUE(fmtest::drainWorkQueue());
    EXPECT_TRUE(t->imgRenderingImage().isNull());
    EXPECT_TRUE(t->bCanRender());
    EXPECT_EQ(fmtest::grabImage(*t).pixel(47, 37), fmtest::FakeCatalogue::thumbnailColour(0).rgb());
    EXPECT_EQ(counting.alive(), 0);
}

TEST_F(HoverPreviews, AChoosersTileStopsThePagesPreviewAndTakesTheRenderer)
{
    SinglePreviewController chooser;
    chooser.setOQuartzPreviewController(&panel);
    chooser.setupWithQuartzType(4);
    QuartzPreviewView* library = tile(0, 1);
    QuartzPreviewView* own = chooser.vQuartzPreviewView();
    enter(*library);
    ASSERT_TRUE(fmtest::drainWorkQueue());
    ASSERT_EQ(counting.alive(), 1);
    // A frame of the library's hover still rendering when the chooser's tile is entered.
    // The tiles' own timers tick meanwhile: the library tile may show a frame of its
    // hover from before, which it keeps (a tile no longer previewing paints its thumbnail).
    counting.hold();
    library->updateRenderingImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting.renderWaiting(); }, 20000));
    const qint64 libraryFrame = library->imgRenderingImage().cacheKey();
    enter(*own);
    EXPECT_FALSE(library->isPreviewing());
    EXPECT_TRUE(own->isPreviewing());
    // The old hover's frame finishes, and the chooser's first frame waits: once it does,
    // the old frame's hand-back is queued to this thread ahead of anything else of it.
    counting.letOneGo();
    own->updateRenderingImage();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return counting.records()[0].renders > 0 && counting.renderWaiting(); }, 20000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The old hover's frame reached neither the tile that asked for it nor the one
    // previewing now.
    EXPECT_EQ(library->imgRenderingImage().cacheKey(), libraryFrame);
    EXPECT_TRUE(own->imgRenderingImage().isNull());
    counting.release();
    ASSERT_TRUE(fmtest::drainWorkQueue());
    ASSERT_EQ(counting.made(), 2);
    EXPECT_EQ(counting.alive(), 1);
    EXPECT_TRUE(counting.records()[0].destroyed);
    EXPECT_EQ(counting.records()[1].information.value(QStringLiteral("QuartzName")).toString(),
        QStringLiteral("Fade.qtz"));
    EXPECT_GE(counting.records()[1].renders, 1);
    EXPECT_EQ(library->imgRenderingImage().cacheKey(), libraryFrame);
    EXPECT_EQ(own->imgRenderingImage().text(fmtest::kFrameRendererKey), QStringLiteral("1"));
}

TEST_F(HoverPreviews, RapidHoverSwitchesLeaveNothingBehind)
{
    SinglePreviewController chooser;
    chooser.setOQuartzPreviewController(&panel);
    chooser.setupWithQuartzType(3);
    std::vector<QuartzPreviewView*> tiles {tile(0, 0), tile(0, 1), chooser.vQuartzPreviewView()};
    for (int i = 0; i < 1000; ++i) {
        QuartzPreviewView* t = tiles[static_cast<size_t>(i) % tiles.size()];
        enter(*t);
        t->updateRenderingImage();
        if (i % 7 == 0) {
            QCoreApplication::processEvents();
        }
        t->updateRenderingImage();
        leave(*t);
    }
    ASSERT_TRUE(fmtest::drainWorkQueue(60000));
    EXPECT_EQ(counting.made(), 1000);
    EXPECT_EQ(counting.alive(), 0);
    EXPECT_TRUE(counting.allOffThread(gui));
    for (QuartzPreviewView* t : tiles) {
        EXPECT_FALSE(t->isPreviewing());
        EXPECT_TRUE(t->bCanRender());
    }
}

TEST(LibraryPanel, PreviewsCanBeSwitchedOff)
{
    fmtest::FakeCatalogue fake(3);
    fmtest::CountingRendererFactory counting;
    QuartzPreviewController panel(fake.controller(), nullptr, counting.factory());
    QuartzPreviewView* t = panel.tilesOfType(0)[0];
    enter(*t);
    ASSERT_TRUE(t->isPreviewing());
    panel.previewsEnableOrNot(false);
    EXPECT_FALSE(t->isPreviewing());
    EXPECT_FALSE(t->bCanPreview());
    EXPECT_FALSE(t->makeDragMimeData() == nullptr) << "the payload itself does not change";
    ASSERT_TRUE(fmtest::drainWorkQueue());
    EXPECT_EQ(counting.alive(), 0);
}

} // namespace
