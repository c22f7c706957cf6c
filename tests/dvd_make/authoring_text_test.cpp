// The dvdauthor and spumux texts of whole discs, byte for byte, and the rectangle
// arithmetic behind the button places.
#include "dvd_make/dvd_fixtures.h"

#include "QuorvinDVDMake/DVDGeometry.h"
#include "QuorvinDVDMake/DVDLibrary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dvdtest;

namespace {

// One disc of the table: make builds it and the text written for it has to equal expected in full,
// line breaks included. The raw strings start right at the opening bracket and end without a final
// line break, so an editor that adds or trims white space inside them breaks the tests.
struct TextCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // A function and not a finished project: each test builds its own disc when it runs, and
    // options set on one disc can't reach another.
    std::function<std::shared_ptr<DVDLibrary>()> make;
    const char* expected;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside TextCase; a
// failure then shows the case name instead of the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

// Six slots take titles 1 to 6 and leave 7 and 8 for a second page. A button's name is b, the page
// index and the element's place on the page: 0 to 5 are slots, 6 is previous, 7 next and 8 play.
// Places without a use are left out, so the first page has no b06, and the upper limit for g4 is
// the number of buttons written: 6 + 2 = 8 here, 2 + 2 = 4 on the second page.
const char* const kEightOnSix = R"(<dvdauthor allgprm="yes">
<vmgm><fpc>g1=0;g2=0;g3=0;jump titleset 1 menu entry root;</fpc></vmgm>
<titleset><menus>
<video aspect="16:9" resolution="720x480" /><audio lang="en" /><pgc><pre>g1=1;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 8 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu0.dvd" /><button name="b00"> jump title 1; </button><button name="b01"> jump title 2; </button><button name="b02"> jump title 3; </button><button name="b03"> jump title 4; </button><button name="b04"> jump title 5; </button><button name="b05"> jump title 6; </button><button name="b07"> jump menu 2; </button><button name="b08"> jump title 1; </button><post>jump menu 2;</post></pgc>
<pgc><pre>g1=2;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 4 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu1.dvd" /><button name="b10"> jump title 7; </button><button name="b11"> jump title 8; </button><button name="b16"> jump menu 1; </button><button name="b18"> jump title 7; </button><post>jump menu 1;</post></pgc>
<pgc entry="root"><pre>if (g2 == 0) g1=0; g2=0; if (g1 == 1) jump menu 1;if (g1 == 2) jump menu 2;if (g1 == 0 || g1 > 2) jump menu 1;</pre></pgc>

</menus><titles>
<video aspect="16:9" resolution="720x480" /><audio lang="en" /><pgc><vob file="title0.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>
<pgc><vob file="title1.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>
<pgc><vob file="title2.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>
<pgc><vob file="title3.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>
<pgc><vob file="title4.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>
<pgc><vob file="title5.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>
<pgc><vob file="title6.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>
<pgc><vob file="title7.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>

</titles></titleset>
</dvdauthor>)";

// With one title only the first slot and play are written, so the limit for g4 is 2 although the
// play button keeps the name b08 of its place. A single page is its own successor: its post
// command jumps back to menu 1.
const char* const kOneTitle = R"(<dvdauthor allgprm="yes">
<vmgm><fpc>g1=0;g2=0;g3=0;jump titleset 1 menu entry root;</fpc></vmgm>
<titleset><menus>
<video aspect="4:3" resolution="720x576" /><audio lang="en" /><pgc><pre>g1=1;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 2 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu0.dvd" /><button name="b00"> jump title 1; </button><button name="b08"> jump title 1; </button><post>jump menu 1;</post></pgc>
<pgc entry="root"><pre>if (g2 == 0) g1=0; g2=0; if (g1 == 1) jump menu 1;if (g1 == 0 || g1 > 1) jump menu 1;</pre></pgc>

</menus><titles>
<video aspect="4:3" resolution="720x576" /><audio lang="en" /><pgc><vob file="title0.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>

</titles></titleset>
</dvdauthor>)";

// Without titles one page is still written, but with no buttons, not even play, and the titles
// block has no pgc. The limit is 0, so the range test holds for whatever g4 contains and g4 ends
// as 1.
const char* const kNoTitles = R"(<dvdauthor allgprm="yes">
<vmgm><fpc>g1=0;g2=0;g3=0;jump titleset 1 menu entry root;</fpc></vmgm>
<titleset><menus>
<video aspect="16:9" resolution="720x480" /><audio lang="en" /><pgc><pre>g1=1;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 0 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu0.dvd" /><post>jump menu 1;</post></pgc>
<pgc entry="root"><pre>if (g2 == 0) g1=0; g2=0; if (g1 == 1) jump menu 1;if (g1 == 0 || g1 > 1) jump menu 1;</pre></pgc>

</menus><titles>
<video aspect="16:9" resolution="720x480" /><audio lang="en" />
</titles></titleset>
</dvdauthor>)";

// One slot a page puts previous at place 1, next at 2 and play at 3. Only the middle page has both
// arrows, which gives the limits 3, 4, 3. Play starts with the page's own title. g1 carries the
// page number: a title that ends after page 2 sets g2=1, so the root menu keeps g1 at 2, clears g2
// and jumps to menu 2; with g2 at 0 it clears g1 and shows page 1.
const char* const kThreePages = R"(<dvdauthor allgprm="yes">
<vmgm><fpc>g1=0;g2=0;g3=0;jump titleset 1 menu entry root;</fpc></vmgm>
<titleset><menus>
<video aspect="16:9" resolution="720x480" /><audio lang="en" /><pgc><pre>g1=1;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 3 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu0.dvd" /><button name="b00"> jump title 1; </button><button name="b02"> jump menu 2; </button><button name="b03"> jump title 1; </button><post>jump menu 2;</post></pgc>
<pgc><pre>g1=2;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 4 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu1.dvd" /><button name="b10"> jump title 2; </button><button name="b11"> jump menu 1; </button><button name="b12"> jump menu 3; </button><button name="b13"> jump title 2; </button><post>jump menu 3;</post></pgc>
<pgc><pre>g1=3;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 3 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu2.dvd" /><button name="b20"> jump title 3; </button><button name="b21"> jump menu 2; </button><button name="b23"> jump title 3; </button><post>jump menu 1;</post></pgc>
<pgc entry="root"><pre>if (g2 == 0) g1=0; g2=0; if (g1 == 1) jump menu 1;if (g1 == 2) jump menu 2;if (g1 == 3) jump menu 3;if (g1 == 0 || g1 > 3) jump menu 1;</pre></pgc>

</menus><titles>
<video aspect="16:9" resolution="720x480" /><audio lang="en" /><pgc><vob file="title0.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>
<pgc><vob file="title1.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>
<pgc><vob file="title2.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>

</titles></titleset>
</dvdauthor>)";

// Each page replays itself; titles play on one after another, the last back to the menu.
const char* const kThreePagesLooped = R"(<dvdauthor allgprm="yes">
<vmgm><fpc>g1=0;g2=0;g3=0;jump titleset 1 menu entry root;</fpc></vmgm>
<titleset><menus>
<video aspect="16:9" resolution="720x480" /><audio lang="en" /><pgc><pre>g1=1;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 3 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu0.dvd" /><button name="b00"> jump title 1; </button><button name="b02"> jump menu 2; </button><button name="b03"> jump title 1; </button><post>jump menu 1;</post></pgc>
<pgc><pre>g1=2;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 4 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu1.dvd" /><button name="b10"> jump title 2; </button><button name="b11"> jump menu 1; </button><button name="b12"> jump menu 3; </button><button name="b13"> jump title 2; </button><post>jump menu 2;</post></pgc>
<pgc><pre>g1=3;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt 3 ) g4=1;g4=g4*1024;button=g4; </pre><vob file="menu2.dvd" /><button name="b20"> jump title 3; </button><button name="b21"> jump menu 2; </button><button name="b23"> jump title 3; </button><post>jump menu 3;</post></pgc>
<pgc entry="root"><pre>if (g2 == 0) g1=0; g2=0; if (g1 == 1) jump menu 1;if (g1 == 2) jump menu 2;if (g1 == 3) jump menu 3;if (g1 == 0 || g1 > 3) jump menu 1;</pre></pgc>

</menus><titles>
<video aspect="16:9" resolution="720x480" /><audio lang="en" /><pgc><vob file="title0.dvd" /><post>jump title 2;</post></pgc>
<pgc><vob file="title1.dvd" /><post>jump title 3;</post></pgc>
<pgc><vob file="title2.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>

</titles></titleset>
</dvdauthor>)";

// Without pages the root menu is only a relay to title 1. The last title calls it, it jumps to
// title 1 again, and that round trip is the loop.
const char* const kNoMenuLooped = R"(<dvdauthor allgprm="yes">
<vmgm><fpc>g1=0;g2=0;g3=0;jump titleset 1 menu entry root;</fpc></vmgm>
<titleset><menus>
<video aspect="16:9" resolution="720x480" /><audio lang="en" /><pgc entry="root"><pre>if (g2 == 0) g1=0; g2=0; jump title 1;</pre></pgc>

</menus><titles>
<video aspect="16:9" resolution="720x480" /><audio lang="en" /><pgc><vob file="title0.dvd" /><post>jump title 2;</post></pgc>
<pgc><vob file="title1.dvd" /><post>g2=1;g3=1; call menu entry root;</post></pgc>

</titles></titleset>
</dvdauthor>)";

// Here the disc starts with title 1 directly, and the post command of the last title only clears
// g1. It holds no jump, so playback ends there instead of going round.
const char* const kNoMenuOnce = R"(<dvdauthor allgprm="yes">
<vmgm><fpc>g1=0;g2=0;g3=0;jump title 1;</fpc></vmgm>
<titleset><menus>
<video aspect="4:3" resolution="720x576" /><audio lang="en" /><pgc entry="root"><pre>if (g2 == 0) g1=0; g2=0; jump title 1;</pre></pgc>

</menus><titles>
<video aspect="4:3" resolution="720x576" /><audio lang="en" /><pgc><vob file="title0.dvd" /><post>jump title 2;</post></pgc>
<pgc><vob file="title1.dvd" /><post>g1=0;</post></pgc>

</titles></titleset>
</dvdauthor>)";

// Two titles and no template page. The titles follow one another in the expected texts although
// setPlayTitleSequence is not called here; loop decides what comes after the second one.
std::shared_ptr<DVDLibrary> noMenu(bool loop, int64_t format, int64_t aspect)
{
    auto lib = project(nullptr, 2, format, aspect);
    lib->setLoopVideo(loop);
    return lib;
}

// Empty on purpose: the cases share no set-up, since each one brings its own make function.
class AuthorText : public ::testing::TestWithParam<TextCase> { };

} // namespace

TEST_P(AuthorText, IsWrittenByteForByte)
{
    // The project is built once and used for both passes below, so the second pass sees what the
    // first one left behind.
    const auto lib = GetParam().make();
    EXPECT_EQ(lib->authorContent().toStdString(), std::string(GetParam().expected));
    // Laying the pages out again changes nothing: the same pages, the same text.
    const auto pages = lib->menus();
    // Called a second time on a finished project. If it added pages to the old ones or numbered
    // the buttons on from the last value, the text compared below would differ from the first.
    lib->updateDVDMenu();
    // pages is a copy taken before the call, and its elements are pointers, so equality means the
    // same page objects in the same order and not merely pages that look alike.
    EXPECT_EQ(lib->menus(), pages);
    EXPECT_EQ(lib->authorContent().toStdString(), std::string(GetParam().expected));
}

// The list varies one thing after another: titles that overflow a page, format and aspect, no
// titles, a middle page, the two playing options, and no page at all.
INSTANTIATE_TEST_SUITE_P(Discs, AuthorText,
    ::testing::Values(
        TextCase {"eight_titles_on_six_slots", [] { return project(templatePage(6), 8); }, kEightOnSix},
        TextCase {"one_title",
            [] {
                // The last two arguments are format and aspect: 1 gives 720x576 and 0 gives 4:3 in
                // the expected text. The page is 640 x 480 to match that aspect.
                return project(templatePage(6, {640, 480}), 1, 1, 0);
            },
            kOneTitle},
        TextCase {"menu_without_titles", [] { return project(templatePage(6), 0); }, kNoTitles},
        TextCase {"three_pages", [] { return project(templatePage(1), 3); }, kThreePages},
        TextCase {"three_pages_looped",
            [] {
                auto lib = project(templatePage(1), 3);
                // Changes the post command of each page from the next page to the page itself, for
                // example jump menu 2 on the second page.
                lib->setMenuLoop(true);
                // Changes the post commands of titles 1 and 2 to a jump to the next title; title 3
                // has no successor and keeps the call to the root menu.
                lib->setPlayTitleSequence(true);
                return lib;
            },
            kThreePagesLooped},
        TextCase {"no_menu_looped", [] { return noMenu(true, 0, 1); }, kNoMenuLooped},
        TextCase {"no_menu_once",
            [] {
                auto lib = noMenu(false, 1, 0);
                // Together with loop off this covers the two places where the text differs from
                // the looped disc in its commands: the first play command and the ending of the
                // last title.
                lib->setPlayFirstTitle(true);
                return lib;
            },
            kNoMenuOnce}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AuthorNavigation, TitlesAreToldThePageTheyAreShownOn)
{
    // The aspect argument is 1, yet the page measures 640 x 480. The titles have to be told the
    // page's size, so the two disagree deliberately.
    auto lib = project(templatePage(2, {640, 480}), 3, 0, 1);
    for (const auto& t : lib->titles()) {
        // The cast checks nothing at run time; it relies on project filling the disc with
        // FakeTitle objects, which record the size they were told.
        EXPECT_EQ(std::static_pointer_cast<FakeTitle>(t)->videoSize, QSizeF(640, 480));
    }
    auto plain = project(nullptr, 2, 0, 0);
    EXPECT_TRUE(plain->menus().empty());
    // With no page to measure, the size follows from the project's aspect, and 0 stands for 640 x
    // 480.
    EXPECT_EQ(std::static_pointer_cast<FakeTitle>(plain->titles()[1])->videoSize, QSizeF(640, 480));

    // A title that is not the project's is followed by nothing and gets the default ending.
    const auto stranger = title();
    EXPECT_EQ(lib->jumpForTitle(stranger), nullptr);
    EXPECT_EQ(lib->actionForTitle(stranger), QStringLiteral("g2=1;g3=1; call menu entry root;"));
}

TEST(AuthorNavigation, ATemplateWithoutSlotsMakesOnePageAndIsRefused)
{
    // Zero slots could never use up two titles, so laying out page after page must stop after the
    // first one; the problem text then tells the user.
    auto lib = project(templatePage(0), 2);
    EXPECT_EQ(lib->menus().size(), 1u);
    EXPECT_FALSE(lib->authoringProblem().isEmpty());

    EXPECT_TRUE(project(templatePage(6), 0)->authoringProblem().contains(QStringLiteral("no titles")));
    // The most slots that still fit: 33 slots with previous, next and play make 36 buttons, the
    // limit of a DVD menu. The 40 titles fill one page and put 7 on a second.
    EXPECT_TRUE(project(templatePage(33), 40)->authoringProblem().isEmpty());
    EXPECT_TRUE(project(nullptr, 1)->authoringProblem().isEmpty());

    // 34 slots and three buttons: a full middle page would have 37 buttons.
    auto crowded = project(templatePage(34), 80);
    // The number of titles matters. 80 titles on 34 slots make pages of 34, 34 and 12; the first
    // has 34 + 2 = 36 buttons and would pass, and only the middle one with both arrows reaches 37.
    EXPECT_TRUE(crowded->authoringProblem().contains(QStringLiteral("37 buttons")))
        << crowded->authoringProblem().toStdString();
}

TEST(AuthorSpumux, ButtonPlacesInDiscPixels)
{
    // The slot of 100, 40, 200, 120 points on an 854 x 480 page scales to 84.31, 40, 168.62,
    // 120 on a 720 x 480 disc, rounds outward to 84, 40, 169, 120 and is cut to even
    // numbers: 84, 40, 168, 120, that is rows 320 to 440 counted from the top. The play
    // button at 600, 30 goes to 504, 30, 68, 50.
    auto lib = project(templatePage({QRectF(100, 40, 200, 120)}), 1);
    // b03 is play at place 3, after the slot and the two arrows a single page leaves out. x1 and
    // y1 are the far edges, not sizes: 84 + 168 = 252 and 320 + 120 = 440.
    EXPECT_EQ(lib->menus()[0]->menuContent().toStdString(),
        std::string("<subpictures><stream><spu start=\"00:00:00.00\" highlight=\"menu_highlight.png\" "
                    "select=\"menu_select.png\" image=\"menu_image.png\" force=\"yes\" >\n"
                    "<button name=\"b00\" x0=\"84\" y0=\"320\" x1=\"252\" y1=\"440\" />\n"
                    "<button name=\"b03\" x0=\"504\" y0=\"400\" x1=\"572\" y1=\"450\" />\n"
                    "</spu></stream></subpictures>"));
    // A page of no project has no spumux text.
    EXPECT_TRUE(templatePage(1)->menuContent().isEmpty());
}

TEST(AuthorSpumux, RectangleArithmetic)
{
    // rect is in page points, page is the size it was laid out on, and expected is in whole pixels
    // of disc, still counted from the bottom.
    struct Case {
        QRectF rect;
        QSizeF page;
        QSizeF disc;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 40, 200, 120}, {854, 480}, {720, 480}, {84, 40, 168, 120}},
        {{0, 0, 854, 480}, {854, 480}, {720, 576}, {0, 0, 720, 576}},
        // Outside the picture, or partly: clipped.
        {{-50, -50, 100, 100}, {854, 480}, {720, 480}, {0, 0, 42, 50}},
        {{900, 10, 50, 50}, {854, 480}, {720, 480}, {}},
        // Empty, and a page of no size.
        {{10, 10, 0, 40}, {854, 480}, {720, 480}, {}},
        {{0, 0, 0.5, 0.5}, {0, 0}, {720, 480}, {0, 0, 360, 240}},
    };
    // The clipped case in numbers: -50 to 50 across becomes -42.15 to 42.15, is cut at 0, rounds
    // outward to 43 and down to the even 42. A page of no size counts as 1 x 1, so 0.5 of it is
    // 360 of 720 pixels.
    for (const Case& c : cases) {
        EXPECT_EQ(dvd::scaleRectFitSize(c.rect, c.page, c.disc), c.expected)
            << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x" << c.rect.height();
    }
    // The new top is height minus top minus the rectangle's own height: 480 - 20 - 40 = 420.
    EXPECT_EQ(dvd::flipRect(QRectF(10, 20, 30, 40), 480), QRectF(10, 420, 30, 40));
    // The whole-number version needs the height too: QRect::bottom() is one less than top plus
    // height, so using it would give 321 instead of 320.
    EXPECT_EQ(dvd::flipRect(QRect(84, 40, 168, 120), 480), QRect(84, 320, 168, 120));
    // Fitted into, and covering, a page; never scaled past 100 times.
    EXPECT_EQ(dvd::scaleRectIn({0, 0, 1920, 1080}, {0, 0, 640, 480}), QRectF(0, 60, 640, 360));
    // Covering takes the larger of the two scales, here 480 / 480 = 1, and centres the overhang:
    // (640 - 854) / 2 = -107. Fitting above takes the smaller one, 640 / 1920.
    EXPECT_EQ(dvd::scaleRectFull({0, 0, 854, 480}, {0, 0, 640, 480}), QRectF(-107, 0, 854, 480));
    // Filling the page would take a scale of 1000, so the cap decides the width; the tolerance
    // allows for how the limit is reached in floating point.
    EXPECT_NEAR(dvd::scaleRectIn({0, 0, 1, 1}, {0, 0, 1000, 1000}).width(), 100, 1e-4);
}
