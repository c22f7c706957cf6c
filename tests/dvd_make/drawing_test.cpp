// Pictures of menu pages and their elements: the template look, titles in their slots,
// frames and masks, and pages drawn on two threads at once.
#include "dvd_make/dvd_fixtures.h"

#include "QuorvinDVDMake/DVDGeometry.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "support/fixtures.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace dvdtest;

namespace {

const QColor kTitleColour(200, 40, 200);

bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// A y-up rectangle of the page, in the page picture.
QRect inPicture(const QRectF& r, const QSizeF& page)
{
    return dvd::flipRect(r, page.height()).toAlignedRect();
}

// How many pixels of the rectangle differ between two pictures.
double differing(const QImage& a, const QImage& b, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            n += near(a.pixel(x, y), b.pixel(x, y), 8) ? 0 : 1;
        }
    }
    return double(n) / (r.width() * r.height());
}

} // namespace

TEST(MenuDrawing, EveryShippedPageShowsEmptyFramesAndThenItsTitles)
{
    const DVDLibraryResource& shipped = DVDLibraryResource::share();
    ASSERT_FALSE(shipped.menus().empty());
    for (const auto& page : shipped.menus()) {
        const std::string id = page->identifier().toStdString();
        const QSizeF size = page->menuSize();
        auto bare = page->copyMenu();
        bare->setItems({});
        const QImage background = bare->imageAtTime(0);
        ASSERT_EQ(background.size(), size.toSize()) << id;
        // Below the buttons nothing but the background.
        const QPoint outside(int(size.width() / 2), int(size.height() * 0.98));

        const QImage thumbnail = page->menuThumbnailImage();
        ASSERT_EQ(thumbnail.size(), size.toSize()) << id;
        EXPECT_TRUE(near(thumbnail.pixel(outside), background.pixel(outside))) << id;

        auto lib = project(page, int(page->titleItems().size()));
        for (const auto& t : lib->titles()) {
            std::static_pointer_cast<FakeTitle>(t)->colour = kTitleColour;
        }
        const QImage filled = lib->menus()[0]->imageAtTime(1000000);
        EXPECT_TRUE(near(filled.pixel(outside), background.pixel(outside))) << id;

        for (const auto& slot : page->titleItems()) {
            const QRect r = inPicture(slot->frame(), size);
            // The template look: the window is empty (the background shows), the frame
            // is drawn around it.
            EXPECT_TRUE(near(thumbnail.pixel(r.center()), background.pixel(r.center()))) << id;
            EXPECT_GT(differing(thumbnail, background, r), 0.05) << id;
            // With a title: its colour in the window, the frame over its edge.
            EXPECT_TRUE(near(filled.pixel(r.center()), kTitleColour.rgba())) << id;
            EXPECT_FALSE(near(filled.pixel(r.left() + 1, r.center().y()), kTitleColour.rgba(), 20)) << id;
        }
        // Empty slots of a project draw nothing at other times.
        auto empty = project(page, 0);
        EXPECT_EQ(empty->menus()[0]->titleItems()[0]->imageAtTime(0), QImage()) << id;
    }
}

namespace {

// A frame resource with pictures made here: a 2-pixel red border around a clear window,
// and a mask one pixel wider than the border, so that the title is cut a little inside it.
std::shared_ptr<DVDLibraryFrameResource> testFrame()
{
    static const fmtest::TempDir dir;
    QImage frame(20, 10, QImage::Format_ARGB32);
    frame.fill(Qt::red);
    QImage mask(20, 10, QImage::Format_ARGB32);
    mask.fill(Qt::black);
    for (int y = 2; y < 8; ++y) {
        for (int x = 2; x < 18; ++x) {
            frame.setPixel(x, y, 0);
            if (x >= 3 && x < 17 && y >= 3 && y < 7) {
                mask.setPixel(x, y, 0);
            }
        }
    }
    QDir().mkpath(dir.file("Frame/T"));
    EXPECT_TRUE(frame.save(dir.file("Frame/T/frame.png")));
    EXPECT_TRUE(mask.save(dir.file("Frame/T/mask.png")));
    auto resource = std::make_shared<DVDLibraryFrameResource>();
    resource->setFrame("Frame/T/frame.png");
    resource->setMask("Frame/T/mask.png");
    resource->setTemplateFolder(dir.path());
    return resource;
}

} // namespace

TEST(MenuDrawing, ATitleSlotIsClippedMaskedAndFramed)
{
    // A 100 x 60 slot: the border scales to 10 points across and 12 down, the mask to 15
    // and 18; the title is clipped 5 points inside the slot.
    DVDMenuItem slot;
    slot.setType(DVDMenuItemTypeTitleFrame);
    slot.setFrame({0, 0, 100, 60});
    slot.setFrameResource(testFrame());
    const QRgb red = qRgb(255, 0, 0);

    // Without a title: the template look at the menu-thumbnail time, nothing otherwise.
    const QImage look = slot.imageAtTime(dvd::kMenuThumbnailTime);
    ASSERT_EQ(look.size(), QSize(100, 60));
    EXPECT_TRUE(near(look.pixel(3, 30), red));
    EXPECT_EQ(qAlpha(look.pixel(50, 30)), 0);
    EXPECT_TRUE(slot.imageAtTime(0).isNull());
    EXPECT_TRUE(slot.thumbnailImage().isNull());

    auto t = title(kTitleColour);
    slot.setJump(DVDJump::toTitle(t));
    const QImage framed = slot.imageAtTime(5);
    EXPECT_EQ(t->lastTime.load(), 5);
    EXPECT_TRUE(near(framed.pixel(50, 30), kTitleColour.rgba()));
    EXPECT_TRUE(near(framed.pixel(7, 30), red));
    EXPECT_TRUE(near(framed.pixel(3, 30), red));
    // Under the mask but not the border: cut away.
    EXPECT_EQ(qAlpha(framed.pixel(12, 30)), 0);
    // At the menu-thumbnail time the title is not asked, even though it is there.
    t->lastTime = -1;
    EXPECT_EQ(qAlpha(slot.imageAtTime(dvd::kMenuThumbnailTime).pixel(50, 30)), 0);
    EXPECT_EQ(t->lastTime.load(), -1);

    // A title that does not keep the frame: its bare picture, clipped.
    t->useFrame = false;
    const QImage bare = slot.imageAtTime(5);
    EXPECT_TRUE(near(bare.pixel(50, 30), kTitleColour.rgba()));
    EXPECT_TRUE(near(bare.pixel(7, 30), kTitleColour.rgba()));
    EXPECT_TRUE(near(bare.pixel(12, 30), kTitleColour.rgba()));
    EXPECT_EQ(qAlpha(bare.pixel(3, 30)), 0);

    // On a page the slot is placed y-up: a slot at the bottom left is drawn at the bottom.
    auto page = std::make_shared<DVDMenu>();
    page->setMenuSize({640, 480});
    auto placed = slot.copyItem();
    placed->setFrame({0, 0, 100, 60});
    page->setItems({placed});
    const QImage picture = page->imageAtTime(5);
    EXPECT_TRUE(near(picture.pixel(50, 450), kTitleColour.rgba()));
    EXPECT_EQ(qAlpha(picture.pixel(50, 30)), 0);
}

TEST(MenuDrawing, PagesDrawOnAWorkerWhileTheGuiThreadDrawsTheCatalogue)
{
    const DVDLibraryResource& shipped = DVDLibraryResource::share();
    const auto templ = shipped.dvdMenuForIdentifier("Cartoon:10:1");
    ASSERT_TRUE(templ);
    auto lib = project(templ, 6);
    const auto page = lib->menus()[0];
    const QImage expected = page->imageAtTime(0);
    std::vector<QImage> thumbnails;
    for (const auto& p : shipped.menus()) {
        thumbnails.push_back(p->menuThumbnailImage());
    }

    bool workerSame = true;
    std::thread worker([&] {
        for (int i = 0; i < 12; ++i) {
            workerSame = workerSame && page->imageAtTime(0) == expected;
        }
    });
    bool guiSame = true;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < shipped.menus().size(); ++i) {
            guiSame = guiSame && shipped.menus()[i]->menuThumbnailImage() == thumbnails[i];
        }
    }
    worker.join();
    EXPECT_TRUE(workerSame);
    EXPECT_TRUE(guiSame);
}
