// The menu-template catalogue: reading a template folder, looking resources up, refusing
// pages that cannot be authored, and the set the project ships.
#include "dvd_make/dvd_fixtures.h"

#include "QuorvinDVDMake/DVDGeometry.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "QuorvinMedia/core/lm_geometry_text.h"
#include "platform/foundation/PropertyList.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <set>

using namespace dvdtest;

namespace {

void writePng(const QString& path, const QSize& size, const QColor& colour)
{
    // QImage::save makes no folders, so the path has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}

// One page of a template. Rectangles and points are fractions of the page. The play button comes
// from the set Round whatever buttons names, so one page can mix two sets.
QVariantMap layout(const std::vector<QRectF>& slotItems, const QString& frameName, const QString& buttons)
{
    QVariantList frames;
    for (const QRectF& r : slotItems) {
        frames << QVariantMap {{"FrameRect", lm::stringFromRect(r)}, {"FrameName", frameName}};
    }
    return {{"Frame", frames}, {"PreButtonPoint", "{0.1, 0.05}"}, {"NextButtonPoint", "{0.8, 0.05}"},
        {"PlayButtonPoint", "{0.45, 0.05}"}, {"PreButtonName", buttons + "/preBtn.png"},
        {"NextButtonName", buttons + "/nextBtn.png"}, {"PlayButtonName", "Round/playBtn.png"}};
}

std::vector<QRectF> grid(int n)
{
    std::vector<QRectF> out;
    for (int i = 0; i < n; ++i) {
        // Ten to a row: whole-number division gives the row and the remainder the column, so item
        // 33 stands at 0.32, 0.74. Steps of 0.09 and 0.18 are wider than the 0.08 x 0.15 boxes, so
        // they stay apart, and up to 40 fit on the page.
        out.emplace_back(0.05 + (i % 10) * 0.09, 0.2 + (i / 10) * 0.18, 0.08, 0.15);
    }
    return out;
}

// A template folder written by the test.
struct Templates {
    Templates()
    {
        // The leading dot marks an entry the catalogue has to skip, though it is as complete as
        // the others.
        for (const char* set : {"Round", "Square", ".Hidden"}) {
            for (const char* f : {"preBtn.png", "nextBtn.png", "playBtn.png"}) {
                writePng(file(QStringLiteral("Button/%1/%2").arg(set, f)), {80, 50}, Qt::yellow);
            }
        }
        // OldGold ends with Gold, so a search by the end of the path for Gold/frame.png finds two
        // frames; Plain finds one.
        for (const char* frame : {"Gold", "OldGold", "Plain"}) {
            writePng(file(QStringLiteral("Frame/%1/frame.png").arg(frame)), {20, 10}, Qt::red);
            writePng(file(QStringLiteral("Frame/%1/mask.png").arg(frame)), {20, 10}, Qt::black);
        }
        for (const char* t : {"A/One", "A/Two", "B/Crowded", "B/NoLayout", ".Hidden/X"}) {
            writePng(file(QStringLiteral("Menu/%1/Background.png").arg(t)), {854, 480}, Qt::blue);
        }
        // Only the 4:3 layout, so this template gives one page, the one with :0 at the end.
        plist("A/One", {{"FrameRate43", layout(grid(4), "Gold/frame.png", "Square")}});
        plist("A/Two",
            {{"FrameRate169", layout({QRectF(0.1, 0.5, 0.3, 0.4)}, "Plain/frame.png", "Round")},
                {"FrameRate43", layout({}, "Plain/frame.png", "Round")}});
        // On either side of the limit: 34 slots and three buttons make 37, 33 make the 36 a DVD
        // menu can hold.
        plist("B/Crowded",
            {{"FrameRate169", layout(grid(34), "Plain/frame.png", "Round")},
                {"FrameRate43", layout(grid(33), "Plain/frame.png", "Round")}});
        plist(".Hidden/X", {{"FrameRate43", layout(grid(1), "Plain/frame.png", "Round")}});
        // Lies beside the template folder, not in it, as bait for the lookups that must not leave
        // the folder.
        writePng(dir.file("secret.png"), {4, 4}, Qt::green);
    }
    QString root() const { return dir.file("menu_template.plugin"); }
    QString file(const QString& relative) const { return root() + "/" + relative; }
    void plist(const QString& t, const QVariantMap& content) const
    {
        ASSERT_TRUE(fm::PropertyList::writeFile(
            file("Menu/" + t + "/Template.plist"), content, fm::PlistFormat::Xml));
    }
    // Members are set up before the constructor's body runs, so the folder is there when the first
    // picture is written.
    fmtest::TempDir dir;
};

// Keeps the catalogue's order, so the comparison checks the sorting as well as the set.
QStringList identifiers(const DVDLibraryResource& c)
{
    QStringList out;
    for (const auto& m : c.menus()) {
        out << m->identifier();
    }
    return out;
}

} // namespace

TEST(MenuCatalogue, ReadsTheFolderInNameOrderAndRefusesPagesThatCannotBeAuthored)
{
    const Templates t;
    const DVDLibraryResource catalogue(t.root());

    // Hidden entries are skipped; pages without a slot or with 34 are refused; a template
    // without a layout still lists its background.
    EXPECT_EQ(identifiers(catalogue), (QStringList {"A:One:0", "A:Two:1", "B:Crowded:0"}));
    ASSERT_EQ(catalogue.buttons().size(), 6u);
    EXPECT_EQ(catalogue.buttons()[0]->path(), QStringLiteral("Button/Round/preBtn.png"));
    // The types of previous, next and play, for Round and then Square. The order within a set is
    // therefore not the alphabetical one, which would put nextBtn first.
    const int64_t kinds[] = {12, 13, 11, 12, 13, 11};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(catalogue.buttons()[i]->type(), kinds[i]);
    }
    ASSERT_EQ(catalogue.frames().size(), 3u);
    // Four because B/NoLayout counts although it has no page, while .Hidden/X is left out in spite
    // of its layout.
    EXPECT_EQ(catalogue.backgrounds().size(), 4u);
    EXPECT_EQ(catalogue.backgrounds()[3]->path(), QStringLiteral("Menu/B/NoLayout/Background.png"));

    // Four slotItems, then previous, next and play, each button 80 x 50.
    const auto one = catalogue.dvdMenuForIdentifier("A:One:0");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->menuSize(), QSizeF(640, 480));
    EXPECT_DOUBLE_EQ(one->duration(), 15);
    // Only the path is checked: the test writes no thumbnail.
    EXPECT_EQ(one->thumbnailPath(), t.file("Menu/A/One/Thumbnail.png"));
    EXPECT_TRUE(one->backgroundResource()->isResource());
    EXPECT_EQ(one->backgroundImage().size(), QSize(854, 480));
    const auto items = one->items();
    ASSERT_EQ(items.size(), 7u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[size_t(i)]->type(), DVDMenuItemTypeTitleFrame);
        // "Gold/frame.png" ends both Gold's and OldGold's path: the later one wins.
        EXPECT_EQ(items[size_t(i)]->frameResource(), catalogue.frames()[1]);
    }
    const int64_t buttons[] = {DVDButtonTypePrevious, DVDButtonTypeNext, DVDButtonTypePlay};
    for (int i = 0; i < 3; ++i) {
        // The buttons follow the slots, so with four slots previous is item 4, next 5 and play 6.
        // Code that finds a button by its place depends on this order.
        const auto& b = items[size_t(4 + i)];
        EXPECT_EQ(b->type(), DVDMenuItemTypeButton);
        // The layout gives a button only a point; its size comes from the 80 x 50 picture.
        EXPECT_EQ(b->frame().size(), QSizeF(80, 50));
        ASSERT_TRUE(b->buttonResource());
        EXPECT_EQ(b->buttonResource()->type(), buttons[i]);
    }
    EXPECT_EQ(items[4]->buttonResource()->path(), QStringLiteral("Button/Square/preBtn.png"));
    EXPECT_EQ(items[6]->buttonResource()->path(), QStringLiteral("Button/Round/playBtn.png"));
    // 0.1 of 640 and 0.05 of 480.
    EXPECT_EQ(items[4]->frame().topLeft(), QPointF(64, 24));

    const auto two = catalogue.dvdMenuForIdentifier("A:Two:1");
    ASSERT_TRUE(two);
    const QRectF slot = two->items()[0]->frame();
    // 0.1 of the 854-point wide page; a width taken from the 4:3 page would give 64.
    EXPECT_NEAR(slot.x(), 85.4, 1e-9);
    EXPECT_NEAR(slot.y(), 240, 1e-9);
    EXPECT_NEAR(slot.width(), 256.2, 1e-9);
    EXPECT_NEAR(slot.height(), 192, 1e-9);
    // Its 4:3 layout exists but has no slots, so the page was refused and can't be found.
    EXPECT_EQ(catalogue.dvdMenuForIdentifier("A:Two:0"), nullptr);

    // Lookups: last match; an empty name matches nothing; pictures stay in the folder.
    EXPECT_EQ(catalogue.buttonResourceForPath("playBtn.png"), catalogue.buttons()[5]);
    // Each path ends with an empty text, so without a check of its own this would return the last
    // button.
    EXPECT_EQ(catalogue.buttonResourceForPath(""), nullptr);
    EXPECT_EQ(catalogue.frameResourceForPath("Nothing/frame.png"), nullptr);
    EXPECT_FALSE(catalogue.imageWithName("Frame/Plain/frame.png").isNull());
    // The picture does exist there, so a null image can only come from refusing the path; the same
    // holds for the absolute path below.
    EXPECT_TRUE(catalogue.imageWithName("../secret.png").isNull());
    EXPECT_TRUE(catalogue.imageWithName(t.dir.file("secret.png")).isNull());
    EXPECT_FALSE(catalogue.frames()[2]->frameImage().isNull());
    EXPECT_NE(catalogue.defaultMenu(), nullptr);

    // A folder that doesn't exist gives an empty catalogue and no default page instead of a
    // failure.
    const DVDLibraryResource missing(t.dir.file("nowhere"));
    EXPECT_TRUE(missing.menus().empty());
    EXPECT_TRUE(missing.buttons().empty());
    EXPECT_EQ(missing.defaultMenu(), nullptr);
}

namespace {

// Allows a millionth of a point, since positions made from fractions can miss the border by a
// rounding error.
bool inside(const QRectF& r, const QRectF& area)
{
    return r.left() >= area.left() - 1e-6 && r.right() <= area.right() + 1e-6 && r.top() >= area.top() - 1e-6
        && r.bottom() <= area.bottom() + 1e-6;
}

} // namespace

TEST(ShippedTemplates, EveryTemplateHasBothPagesWithinTheScreenAndItsPictures)
{
    const DVDLibraryResource& shipped = DVDLibraryResource::share();
    ASSERT_FALSE(shipped.resourcePath().isEmpty());
    ASSERT_GE(shipped.backgrounds().size(), 6u);
    EXPECT_TRUE(shipped.dvdMenuForIdentifier("Cartoon:10:1"));
    EXPECT_TRUE(shipped.dvdMenuForIdentifier("Cartoon:10:0"));

    std::set<size_t> slotCounts;
    for (const auto& background : shipped.backgrounds()) {
        const QStringList parts = background->path().split(u'/');
        // Menu, group, name and Background.png. The two in the middle form the identifier, such as
        // Cartoon:10:1, so another depth would make the lookups below meaningless.
        ASSERT_EQ(parts.size(), 4) << background->path().toStdString();
        for (const char* aspect : {":1", ":0"}) {
            EXPECT_TRUE(shipped.dvdMenuForIdentifier(parts[1] + ":" + parts[2] + aspect))
                << parts[1].toStdString() << "/" << parts[2].toStdString() << aspect;
        }
        const QImage picture = background->backgroundImage();
        EXPECT_GE(picture.width(), 854);
        EXPECT_GE(picture.height(), 480);
    }
    for (const auto& page : shipped.menus()) {
        const std::string id = page->identifier().toStdString();
        EXPECT_FALSE(QImage(page->thumbnailPath()).isNull()) << id;
        const auto slotItems = page->titleItems();
        slotCounts.insert(slotItems.size());
        EXPECT_GE(slotItems.size(), 1u) << id;
        // The same limit as in authoring: 33 slots and three buttons are 36.
        EXPECT_LE(slotItems.size(), 33u) << id;

        // Everything inside the middle 90 % of the page that every television shows, apart,
        // and large enough to be picked out on the disc.
        const QSizeF size = page->menuSize();
        // On a 640 x 480 page this runs from 32, 24 over 576 x 432 points.
        const QRectF safe(size.width() * 0.05, size.height() * 0.05, size.width() * 0.9, size.height() * 0.9);
        const auto items = page->items();
        for (size_t i = 0; i < items.size(); ++i) {
            const QRectF r = items[i]->frame();
            EXPECT_TRUE(inside(r, safe)) << id << " element " << i;
            // Starts behind i, so each pair is compared once and no element with itself.
            for (size_t j = i + 1; j < items.size(); ++j) {
                EXPECT_FALSE(r.intersects(items[j]->frame())) << id << " elements " << i << " and " << j;
            }
            // Checked again in disc pixels for both picture heights, because rounding outward can
            // make two rectangles overlap that are apart on the page.
            for (const QSizeF disc : {QSizeF(720, 480), QSizeF(720, 576)}) {
                const QRect px = page->scaleRectFitSize(r, disc);
                EXPECT_GE(std::min(px.width(), px.height()), 22) << id << " element " << i;
                for (size_t j = i + 1; j < items.size(); ++j) {
                    EXPECT_FALSE(px.intersects(page->scaleRectFitSize(items[j]->frame(), disc)))
                        << id << " disc rectangles " << i << " and " << j;
                }
            }
            if (items[i]->type() == DVDMenuItemTypeTitleFrame) {
                // ASSERT, because the next lines use the pointer.
                ASSERT_TRUE(items[i]->frameResource()) << id;
                EXPECT_FALSE(items[i]->frameResource()->frameImage().isNull()) << id;
                EXPECT_FALSE(items[i]->frameResource()->maskImage().isNull()) << id;
            } else {
                ASSERT_TRUE(items[i]->buttonResource()) << id;
                EXPECT_EQ(items[i]->buttonResource()->image().size(), QSize(80, 50)) << id;
            }
        }
    }
    // From one large window to a grid of the most a menu page can take.
    EXPECT_EQ(*slotCounts.begin(), 1u);
    EXPECT_EQ(*slotCounts.rbegin(), 33u);
}
