// The authoring steps with the real spumux, dvdauthor and mkisofs, on discs made of short
// generated streams; the results read back with libdvdread.
#include "dvd_make/dvd_fixtures.h"
#include "dvd_make/work_folder.h"

#include "QuorvinDVDMake/DVDFSMake.h"
#include "QuorvinDVDMake/DVDGeometry.h"
#include "QuorvinDVDMake/DVDImageMake.h"
#include "QuorvinDVDMake/DVDMenuMake.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

using namespace dvdtest;

namespace {

// One layout of a disc and what libdvdread should report for it. An expectedFirstPageButtons of -1
// leaves the buttons unchecked.
struct DiscCase {
    const char* name;
    int slotsPerPage; // 0: no menu
    int titles;
    bool pal;
    bool wide;
    int expectedTitles;
    int expectedMenuPgcs;
    int expectedFirstPageButtons; // -1: no menu video
};

// GoogleTest finds this overload by the type of its argument and prints the case's name instead of
// its raw bytes.
void PrintTo(const DiscCase& c, std::ostream* os)
{
    *os << c.name;
}

class AuthoredDisc : public ::testing::TestWithParam<DiscCase> { };

} // namespace

TEST_P(AuthoredDisc, IsReadBackAsLaidOut)
{
    const DiscCase& c = GetParam();
    const auto templ
        = c.slotsPerPage > 0 ? templatePage(c.slotsPerPage, DVDMenu::menuSizeForAspectType(c.wide)) : nullptr;
    auto lib = project(templ, c.titles, c.pal ? 1 : 0, c.wide ? 1 : 0);
    const StreamSpec spec {c.pal, c.wide, 2};
    WorkFolder work;
    work.addTitles(c.titles, spec);
    work.addMenuVideos(*lib, spec);
    // The finished menus have to be in the work folder before the authoring, which builds the disc
    // from what lies there.
    ASSERT_TRUE(work.makeMenus(*lib));

    DVDFSMake fs;
    fs.dvd(lib, work.path());
    EXPECT_EQ(fs.progress(), 0);
    fs.start();
    ASSERT_EQ(fs.result(), DVDStep::Result::Ok) << fs.errorString().toStdString();
    // The step can succeed and still have warned, so the tool's output is checked as well.
    EXPECT_FALSE(fs.toolOutput().contains(QStringLiteral("WARN"))) << fs.toolOutput().toStdString();
    EXPECT_TRUE(QFileInfo(work.file("dvd.dvdmedia/VIDEO_TS/VIDEO_TS.IFO")).isFile());
    // The linked titles count with the size of what they link to.
    EXPECT_GT(fs.progress(), 0.9);
    // The progress may end a little above 1, so a range is checked instead of an exact value.
    EXPECT_LT(fs.progress(), 1.2);
    EXPECT_TRUE(work.leftovers().isEmpty()) << work.leftovers().join(' ').toStdString();

    const DiscInfo disc = readDisc(work.file("dvd.dvdmedia"));
    ASSERT_TRUE(disc.opened);
    EXPECT_EQ(disc.titles, c.expectedTitles);
    EXPECT_EQ(disc.menuPgcs, c.expectedMenuPgcs);
    if (c.expectedFirstPageButtons >= 0) {
        EXPECT_EQ(disc.menuButtons, c.expectedFirstPageButtons);
    }
}

// Eight titles on six slots need two pages, which together with the root menu make 3 menu PGCs.
// One title needs one page and so gives 2. The disc without a menu is expected to have 2 as well.
INSTANTIATE_TEST_SUITE_P(Discs, AuthoredDisc,
    ::testing::Values(DiscCase {"one_title_ntsc_wide", 6, 1, false, true, 1, 2, 2},
        DiscCase {"eight_titles_on_six_slots_pal", 6, 8, true, false, 8, 3, 8},
        DiscCase {"no_menu_looping", 0, 2, false, true, 2, 2, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the three steps in the order they depend on each other: the menu, then the disc folder,
// then the image. Each one reads what the step before left in the work folder.
TEST(AuthoringSteps, WorkFolderToImage)
{
    auto lib = project(templatePage(3), 1);
    const StreamSpec spec {false, true, 2};
    WorkFolder work;
    work.addTitles(1, spec);
    work.addMenuVideos(*lib, spec);

    DVDMenuMake menu;
    menu.makeMenu(lib->menus()[0], work.menu(0), work.menuTemp(0), work.path());
    // makeMenu() only sets the step up, so the progress stays at 0 until start().
    EXPECT_EQ(menu.progress(), 0);
    menu.start();
    ASSERT_EQ(menu.result(), DVDStep::Result::Ok) << menu.errorString().toStdString();
    EXPECT_TRUE(menu.toolOutput().contains(QStringLiteral("1 subtitles added")));
    EXPECT_GT(menu.progress(), 1.0);
    EXPECT_TRUE(work.leftovers().isEmpty()) << work.leftovers().join(' ').toStdString();
    // The temporary menu stream goes before the authoring, which therefore has to manage with the
    // finished menu alone.
    QFile::remove(work.menuTemp(0));

    DVDFSMake fs;
    fs.dvd(lib, work.path());
    EXPECT_EQ(fs.progress(), 0);
    fs.start();
    ASSERT_EQ(fs.result(), DVDStep::Result::Ok) << fs.errorString().toStdString();
    // The control file for dvdauthor is gone once the step has succeeded.
    EXPECT_FALSE(QFileInfo::exists(work.file("author.xml")));
    EXPECT_GT(fs.progress(), 0.9);
    EXPECT_LT(fs.progress(), 1.2);

    DVDImageMake image;
    image.volume(QStringLiteral("FENMOOR_TEST"), work.path());
    EXPECT_EQ(image.progress(), 0);
    image.start();
    ASSERT_EQ(image.result(), DVDStep::Result::Ok) << image.errorString().toStdString();
    EXPECT_GT(QFileInfo(work.file("dvd.iso")).size(), 0);
    // The image holds every file of VIDEO_TS, and a little more.
    EXPECT_GE(image.progress(), 1.0);
    const DiscInfo disc = readDisc(work.file("dvd.iso"));
    EXPECT_TRUE(disc.opened);
    EXPECT_EQ(disc.titles, 1);
    EXPECT_EQ(disc.menuPgcs, 2);
    EXPECT_EQ(isoVolumeName(work.file("dvd.iso")), QStringLiteral("FENMOOR_TEST"));
    EXPECT_TRUE(work.leftovers().isEmpty());
}

namespace {

// Keeps a copy of each overlay it writes, or draws them anti-aliased as a careless
// drawing would.
class InspectedMenuMake : public DVDMenuMake {
public:
    explicit InspectedMenuMake(bool antialiased)
        : antialiased_(antialiased)
    { }
    QList<QImage> overlays;

protected:
    bool writeOverlay(
        const DVDMenu& page, const QSize& size, const QColor& color, const QString& path) override
    {
        // Only the highlight overlay is spoilt; the others are drawn and recorded as usual.
        if (antialiased_ && path.endsWith(QLatin1String("menu_highlight.png"))) {
            // The overlay resized smoothly there and back, as a careless resize would: the
            // edges of the slots fade over a few pixels in many shades of the colour.
            if (!DVDMenuMake::writeOverlay(page, size, color, path)) {
                return false;
            }
            // Shrinking to a quarter and growing back blends neighbouring pixels into shades
            // between the two colours. The result replaces the file at the same path, so the menu
            // step carries on with the spoilt overlay.
            return QImage(path)
                .scaled(size / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .save(path, "PNG");
        }
        const bool ok = DVDMenuMake::writeOverlay(page, size, color, path);
        // Read back from the file, so the test examines what the tool will be given.
        overlays.push_back(QImage(path));
        return ok;
    }

private:
    bool antialiased_;
};

// Collects the distinct pixel values. Alpha is part of the value, so one colour at two opacities
// counts as two.
QSet<QRgb> colours(const QImage& image)
{
    QSet<QRgb> out;
    // After the conversion each pixel is one QRgb, whatever format the PNG was loaded in, so the
    // rows can be read as QRgb arrays.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            out.insert(row[x]);
        }
    }
    return out;
}

} // namespace

TEST(AuthoringSteps, OverlaysHaveTwoColoursAndARefusedOverlayFailsTheMenu)
{
    auto lib = project(templatePage(4), 3, 1, 1);
    const StreamSpec spec {true, true, 1};
    WorkFolder work;
    work.addMenuVideos(*lib, spec);

    InspectedMenuMake good(false);
    good.makeMenu(lib->menus()[0], work.menu(0), work.menuTemp(0), work.path());
    good.start();
    ASSERT_EQ(good.result(), DVDStep::Result::Ok) << good.errorString().toStdString();
    EXPECT_TRUE(good.toolOutput().contains(QStringLiteral("1 subtitles added")));
    // One page gives three overlays.
    ASSERT_EQ(good.overlays.size(), 3);
    for (const QImage& overlay : good.overlays) {
        EXPECT_EQ(overlay.size(), QSize(720, 576));
        const QSet<QRgb> used = colours(overlay);
        // One of the two values is 0, fully clear. The other is the single colour the overlay is
        // drawn in.
        EXPECT_EQ(used.size(), 2);
        EXPECT_TRUE(used.contains(0));
    }
    // Inside a slot that leads to a title the overlay is clear, on its 10-pixel band not.
    const QRect slot = dvd::flipRect(
        lib->menus()[0]->scaleRectFitSize(lib->menus()[0]->items()[0]->frame(), {720, 576}), 576);
    // The slot's frame has been scaled to 720 by 576 and flipped within the height of 576, so it
    // can be used directly as image coordinates.
    EXPECT_EQ(good.overlays[0].pixel(slot.center()), 0u);
    // Four pixels in from the left edge lies within the 10-pixel band, at half the slot's height.
    EXPECT_NEAR(qAlpha(good.overlays[0].pixel(slot.left() + 4, slot.center().y())), 179, 1);

    InspectedMenuMake careless(true);
    // Uses the same paths as the good run, which left a finished menu there. After the failure no
    // menu may be found at that path, not even the earlier one.
    careless.makeMenu(lib->menus()[0], work.menu(0), work.menuTemp(0), work.path());
    careless.start();
    EXPECT_EQ(careless.result(), DVDStep::Result::Failed);
    EXPECT_TRUE(careless.errorString().contains(QStringLiteral("refused")))
        << careless.errorString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(work.menu(0)));
    EXPECT_TRUE(work.leftovers().isEmpty()) << work.leftovers().join(' ').toStdString();
}
