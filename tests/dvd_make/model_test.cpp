// The DVD project model: archiving by key lists, copying, ownership and the small rules.
#include "dvd_make/dvd_fixtures.h"

#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

using namespace dvdtest;

namespace {

// Checks with EXPECT, because ASSERT can't be used in a function that returns a value. A failed
// archive or decode therefore comes back as a null pointer, and a caller must assert the result
// before it dereferences it.
std::shared_ptr<DVDLibrary> roundTrip(const std::shared_ptr<DVDLibrary>& lib)
{
    QString error;
    const QByteArray data = fm::KeyedArchiver::archivedDataWithRootObject(lib, &error);
    EXPECT_FALSE(data.isEmpty()) << error.toStdString();
    auto back = std::dynamic_pointer_cast<DVDLibrary>(fm::KeyedUnarchiver::unarchiveRootObject(data, &error));
    EXPECT_TRUE(back) << error.toStdString();
    return back;
}

// Writes keys of its choosing under another class's name, as a damaged or foreign
// archive would.
class Impostor : public fm::Archivable {
public:
    Impostor(QString className, std::function<void(fm::KeyedArchiver&)> write)
        : className_(std::move(className))
        , write_(std::move(write))
    { }
    // The archive records this name instead of Impostor, so the unarchiver builds the real class
    // and hands it the keys that write_ chose.
    QString archiveClassName() const override { return className_; }
    void encodeWithCoder(fm::KeyedArchiver& coder) const override { write_(coder); }
    // Nothing is read back here, since decoding makes an object of the named class and not an
    // Impostor.
    void initWithCoder(fm::KeyedUnarchiver&) override { }

private:
    QString className_;
    std::function<void(fm::KeyedArchiver&)> write_;
};

// T must be the class that className names, otherwise the cast yields null. No error text is
// collected either, so callers assert the pointer first.
template <class T>
std::shared_ptr<T> decodeImpostor(const QString& className, std::function<void(fm::KeyedArchiver&)> write)
{
    const QByteArray data = fm::KeyedArchiver::archivedDataWithRootObject(
        std::make_shared<Impostor>(className, std::move(write)));
    return std::dynamic_pointer_cast<T>(fm::KeyedUnarchiver::unarchiveRootObject(data));
}

} // namespace

TEST(DVDModelArchive, TwoPagesComeBackAsOneGraphAndAreReleasedWithTheProject)
{
    // Six slots a page and eight titles make two pages: titles 0 to 5 on the first, 6 and 7 on the
    // second, whose other slots stay without a jump. The last two arguments are the format and the
    // aspect type checked below.
    auto lib = project(templatePage(6), 8, 1, 0);
    lib->setMenuLoop(true);
    lib->setPlayTitleSequence(true);
    // The title is stored inside a list, so that its identity has to survive nesting in the custom
    // data as well as the direct route through the titles. It is cast to the base pointer first
    // because a QVariant gives back just the type it was given.
    lib->setObject(
        QVariantList {QVariant::fromValue(std::dynamic_pointer_cast<fm::Archivable>(lib->titles()[7]))},
        QStringLiteral("originTitleData"));
    ASSERT_EQ(lib->menus().size(), 2u);

    // Declared outside the block and weak, so they can tell afterwards whether the decoded graph
    // was released without keeping it alive themselves.
    std::weak_ptr<DVDMenu> firstPage;
    std::weak_ptr<DVDTitleSource> lastTitle;
    {
        auto back = roundTrip(lib);
        ASSERT_TRUE(back);
        const auto pages = back->menus();
        const auto titles = back->titles();
        ASSERT_EQ(pages.size(), 2u);
        ASSERT_EQ(titles.size(), 8u);
        EXPECT_EQ(back->format(), 1);
        EXPECT_EQ(back->aspectType(), 0);
        EXPECT_EQ(back->dvdBitrate(), 8000);
        EXPECT_TRUE(back->menuLoop());
        EXPECT_TRUE(back->playTitleSequence());
        EXPECT_TRUE(back->loopVideo());
        EXPECT_FALSE(back->playFirstTitle());

        // Jumps lead to the decoded pages and titles themselves, not to copies.
        EXPECT_EQ(pages[0]->buttonForButtonType(DVDButtonTypeNext)->jump().menu(), pages[1]);
        EXPECT_EQ(pages[1]->buttonForButtonType(DVDButtonTypePrevious)->jump().menu(), pages[0]);
        const auto slots0 = pages[0]->titleItems();
        const auto slots1 = pages[1]->titleItems();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(slots0[size_t(i)]->jump().title(), titles[size_t(i)]) << i;
        }
        // Slot 1 of the second page is title 6 + 1 = 7, the last one. Slot 2 would be title 8,
        // which does not exist, so its jump must be null.
        EXPECT_EQ(slots1[1]->jump().title(), titles[7]);
        EXPECT_TRUE(slots1[2]->jump().isNull());
        const auto kept = back->objectForKey(QStringLiteral("originTitleData")).toList();
        ASSERT_EQ(kept.size(), 1);
        // Equal pointers mean that the list entry was decoded to the title itself and not to a
        // second object with the same contents.
        EXPECT_EQ(kept[0].value<fm::ArchivablePtr>(), std::dynamic_pointer_cast<fm::Archivable>(titles[7]));

        // Pages know their project; the template page does not.
        EXPECT_EQ(pages[0]->dvd(), back.get());
        EXPECT_EQ(pages[1]->dvd(), back.get());
        ASSERT_TRUE(back->currentMenu());
        EXPECT_EQ(back->currentMenu()->dvd(), nullptr);
        EXPECT_EQ(pages[1]->items()[0]->frame(), lib->menus()[1]->items()[0]->frame());
        EXPECT_EQ(pages[0]->menuSize(), QSizeF(854, 480));
        EXPECT_DOUBLE_EQ(pages[0]->duration(), 15);
        // The static cast is not checked at run time: it relies on the fixture's titles being
        // FakeTitle and on the archive giving the same class back.
        EXPECT_EQ(std::static_pointer_cast<FakeTitle>(titles[3])->colour.rgba(),
            std::static_pointer_cast<FakeTitle>(lib->titles()[3])->colour.rgba());

        // The whole disc reads the same.
        EXPECT_EQ(back->authorContent(), lib->authorContent());
        EXPECT_EQ(pages[1]->menuContent(), lib->menus()[1]->menuContent());

        // Taken while the strong pointers still live. Those, with the project and the copied
        // custom data list, go at the closing brace, leaving nothing but links inside the graph to
        // keep it alive.
        firstPage = pages[0];
        lastTitle = titles[7];
    }
    // Page 1 leads to page 2 and back: were either link owning, they would outlive it.
    EXPECT_TRUE(firstPage.expired());
    // This title was also held by the custom data, so its release shows that the stored list went
    // with the project.
    EXPECT_TRUE(lastTitle.expired());
}

// A page's music and the project's custom data own any object they are given. A damaged
// archive can give them the page or project that holds them: kept, the graph would own
// itself and never be released.
TEST(DVDModelArchive, ObjectsThatWouldOwnTheirOwnHolderAreLeftOut)
{
    // Says where the archive starts. The same forbidden link is met in a different order when
    // decoding begins at the page than when it begins at the project.
    enum class Root { Project, Page };
    const struct {
        const char* what;
        Root root;
        std::function<void(const std::shared_ptr<DVDLibrary>&, const std::shared_ptr<DVDMenu>&)> link;
        // Whether the decoded page must have no music. In the custom data case no music was ever
        // set, so that check passes by itself and the missing "self" key is what counts.
        bool refused;
    } cases[] = {
        {"the page's music is the page", Root::Page,
            [](const auto&, const std::shared_ptr<DVDMenu>& page) { page->setMusic(page); }, true},
        {"the page's music is its project, read from the project", Root::Project,
            [](const std::shared_ptr<DVDLibrary>& lib, const std::shared_ptr<DVDMenu>& page) {
                page->setMusic(lib);
            },
            true},
        {"the page's music is its project, read from the page", Root::Page,
            [](const std::shared_ptr<DVDLibrary>& lib, const std::shared_ptr<DVDMenu>& page) {
                // The same link as in the case before, but here the project is reached through the
                // page's music, and the page turns up again among that project's menus.
                page->setMusic(lib);
            },
            true},
        {"the project's custom data holds the project", Root::Project,
            [](const std::shared_ptr<DVDLibrary>& lib, const auto&) {
                lib->setObject(QVariant::fromValue(fm::ArchivablePtr(lib)), QStringLiteral("self"));
            },
            true},
        {"the page's music is an object of its own", Root::Project,
            [](const auto&, const std::shared_ptr<DVDMenu>& page) {
                // The counter-case: this object holds neither the page nor the project, so it must
                // survive. Without it, a decoder that dropped all music would pass.
                page->setMusic(std::make_shared<DVDLibraryButtonResource>());
            },
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto lib = project(templatePage(6), 8);
        const auto page = lib->menus().at(0);
        // Links the live objects before archiving, which makes a real ownership cycle in the
        // originals for most of the cases.
        c.link(lib, page);
        const fm::ArchivablePtr root
            = c.root == Root::Page ? fm::ArchivablePtr(page) : fm::ArchivablePtr(lib);
        QString error;
        const QByteArray data = fm::KeyedArchiver::archivedDataWithRootObject(root, &error);
        ASSERT_FALSE(data.isEmpty()) << error.toStdString();
        // The cycles made above, undone so that the originals go too.
        page->setMusic(nullptr);
        // A null QVariant removes the key, and does no harm in the cases that never set it.
        lib->setObject(QVariant(), QStringLiteral("self"));

        std::weak_ptr<fm::Archivable> decoded;
        {
            const fm::ArchivablePtr back = fm::KeyedUnarchiver::unarchiveRootObject(data, &error);
            ASSERT_TRUE(back) << error.toStdString();
            // Null when the root is a project. The page is then taken from the project's first
            // menu, so the checks after the branch serve both kinds of root.
            auto backPage = std::dynamic_pointer_cast<DVDMenu>(back);
            if (auto backLib = std::dynamic_pointer_cast<DVDLibrary>(back)) {
                ASSERT_EQ(backLib->menus().size(), 2u);
                EXPECT_EQ(backLib->titles().size(), 8u);
                EXPECT_FALSE(backLib->customDataStorage().contains(QStringLiteral("self")));
                backPage = backLib->menus()[0];
            }
            ASSERT_TRUE(backPage);
            // Refusing the music must not cost the page its elements.
            EXPECT_EQ(backPage->items().size(), page->items().size());
            EXPECT_EQ(backPage->music() == nullptr, c.refused);
            // Both back and backPage end with the block, so whatever still owned the root after
            // that would have to be inside the decoded graph.
            decoded = back;
        }
        EXPECT_TRUE(decoded.expired());
    }
}

TEST(DVDModelArchive, ValuesOfTheWrongKindAndMissingKeysKeepTheDefaults)
{
    // Mixes usable and unusable values in one archive: format and dvdBitrate are numbers and are
    // read, while a bad neighbour is skipped without failing the whole project. The bitrate is
    // written as a double and still read as the whole number 8000.
    const auto lib = decodeImpostor<DVDLibrary>(QStringLiteral("DVDLibrary"), [](fm::KeyedArchiver& c) {
        c.encodeString(QStringLiteral("aspectType"), QStringLiteral("1"));
        c.encodeInt(QStringLiteral("format"), 1);
        c.encodeString(QStringLiteral("playFirstTitle"), QStringLiteral("YES"));
        c.encodeString(QStringLiteral("menus"), QStringLiteral("page"));
        // Here the array itself is well formed but its element is a page, not a title. The element
        // is dropped, which leaves the list empty instead of holding a null entry.
        c.encodeObjects(
            QStringLiteral("titles"), std::vector<fm::ArchivablePtr> {std::make_shared<DVDMenu>()});
        c.encodeObject(QStringLiteral("currentMenu"), std::make_shared<DVDMenuItem>());
        c.encodeInt(QStringLiteral("customDataStorage"), 3);
        c.encodeDouble(QStringLiteral("dvdBitrate"), 8000.0);
    });
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->aspectType(), 0);
    EXPECT_EQ(lib->format(), 1);
    EXPECT_EQ(lib->dvdBitrate(), 8000);
    EXPECT_FALSE(lib->playFirstTitle());
    // No menuLoop key was written, so this covers the missing key as opposed to the mistyped one.
    EXPECT_FALSE(lib->menuLoop());
    EXPECT_TRUE(lib->menus().empty());
    EXPECT_TRUE(lib->titles().empty());
    EXPECT_EQ(lib->currentMenu(), nullptr);
    EXPECT_TRUE(lib->customDataStorage().isEmpty());

    const auto page = decodeImpostor<DVDMenu>(QStringLiteral("DVDMenu"), [](fm::KeyedArchiver& c) {
        c.encodeInt(QStringLiteral("menuSizeObject"), 854);
        c.encodeString(QStringLiteral("duration"), QStringLiteral("15"));
        c.encodeObject(QStringLiteral("backgroundResource"), std::make_shared<DVDLibraryFrameResource>());
        c.encodeInt(QStringLiteral("name"), 10);
        c.encodeString(QStringLiteral("category"), QStringLiteral("Cartoon"));
    });
    ASSERT_TRUE(page);
    // A default QSizeF is the invalid size of -1 by -1, not 0 by 0, so an integer read as a size
    // of zero would fail here.
    EXPECT_EQ(page->menuSize(), QSizeF());
    EXPECT_EQ(page->duration(), 0);
    EXPECT_EQ(page->backgroundResource(), nullptr);
    // Stricter than isEmpty(): the number 10 must become neither "10" nor an empty string that is
    // not null.
    EXPECT_TRUE(page->name().isNull());
    EXPECT_EQ(page->category(), QStringLiteral("Cartoon"));

    const auto item = decodeImpostor<DVDMenuItem>(QStringLiteral("DVDMenuItem"), [](fm::KeyedArchiver& c) {
        c.encodeObject(QStringLiteral("jump"), std::make_shared<DVDLibraryButtonResource>());
        c.encodeString(QStringLiteral("frameObject"), QStringLiteral("{{1, 2}, {3, 4}}"));
        c.encodeObject(QStringLiteral("buttonResource"), std::make_shared<DVDLibraryFrameResource>());
        c.encodeString(QStringLiteral("type"), QStringLiteral("3"));
    });
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->jump().isNull());
    // The string is read as origin then size: x 1, y 2, width 3, height 4. It shows that a good
    // key is still taken between two bad ones.
    EXPECT_EQ(item->frame(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(item->buttonResource(), nullptr);
    // The string "3" is not converted to a number, so the type keeps its default.
    EXPECT_EQ(item->type(), 0);
}

// Sizes from a damaged project: a page is drawn, and its titles' menu clips made, at its
// size, and a title slot at its frame's. A page is brought within 4096 points a side, its
// shape kept; a larger slot is not drawn.
TEST(DVDModelArchive, PageAndSlotSizesStayWithinAPage)
{
    // 100000 by 50000 is scaled by 4096 / 100000 = 0.04096 to 4096 by 2048. In the last row the
    // height sets the scale and the width shrinks to about 2e-294, which leaves no whole pixel to
    // draw, hence the empty image.
    const struct {
        const char* size;
        QSizeF expected;
        QSize drawn;
    } pages[] = {
        {"{854, 480}", {854, 480}, {854, 480}},
        {"{100000, 50000}", {4096, 2048}, {4096, 2048}},
        {"{480, 1e300}", {480 * 4096 / 1e300, 4096}, {0, 0}},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.size);
        const auto page = decodeImpostor<DVDMenu>(QStringLiteral("DVDMenu"), [&](fm::KeyedArchiver& a) {
            a.encodeString(QStringLiteral("menuSizeObject"), QString::fromLatin1(c.size));
        });
        ASSERT_TRUE(page);
        // Compared within a few units in the last place, because scaling rounds. A fixed tolerance
        // would accept any tiny width in the last row.
        EXPECT_DOUBLE_EQ(page->menuSize().width(), c.expected.width());
        EXPECT_DOUBLE_EQ(page->menuSize().height(), c.expected.height());
        EXPECT_EQ(page->imageAtTime(dvd::kMenuThumbnailTime).size(), c.drawn);
    }

    // 4096 itself is still allowed. Unlike a page, a slot beyond it is not scaled down: it gives
    // an empty image of 0 by 0.
    const struct {
        const char* frame;
        QSize drawn;
    } slotFrames[] = {
        {"{{10, 20}, {100, 60}}", {100, 60}},
        {"{{0, 0}, {4096, 30}}", {4096, 30}},
        {"{{0, 0}, {100000, 60}}", {0, 0}},
        {"{{0, 0}, {60, 1e300}}", {0, 0}},
    };
    for (const auto& c : slotFrames) {
        SCOPED_TRACE(c.frame);
        const auto slot
            = decodeImpostor<DVDMenuItem>(QStringLiteral("DVDMenuItem"), [&](fm::KeyedArchiver& a) {
                  a.encodeString(QStringLiteral("frameObject"), QString::fromLatin1(c.frame));
                  // Without a type the item would not be a title slot. No jump is written, so the
                  // slot is drawn without a title.
                  a.encodeInt(QStringLiteral("type"), DVDMenuItemTypeTitleFrame);
              });
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->imageAtTime(dvd::kMenuThumbnailTime).size(), c.drawn);
    }
}

TEST(DVDModel, PageAspectIdentifierAndButtons)
{
    struct Case {
        QSizeF size;
        int64_t aspect;
    };
    // 854 / 480 is about 1.78 and counts as wide (1), while 640 / 480 = 1.33 and 720 / 576 = 1.25
    // do not. A page of no size has no ratio and is taken as wide.
    for (const Case& c :
        {Case {{854, 480}, 1}, Case {{640, 480}, 0}, Case {{0, 0}, 1}, Case {{720, 576}, 0}}) {
        DVDMenu page;
        page.setMenuSize(c.size);
        EXPECT_EQ(page.aspectType(), c.aspect) << c.size.width() << "x" << c.size.height();
    }
    EXPECT_EQ(DVDMenu::menuSizeForAspectType(0), QSizeF(640, 480));
    EXPECT_EQ(DVDMenu::menuSizeForAspectType(1), QSizeF(854, 480));
    // An aspect type that is neither 0 nor 1 gets the wide size.
    EXPECT_EQ(DVDMenu::menuSizeForAspectType(7), QSizeF(854, 480));

    auto page = templatePage(2, {640, 480});
    EXPECT_EQ(page->identifier(), QStringLiteral("Test:Page:0"));
    // A second next button: the later one is the page's next button.
    auto items = page->items();
    auto second = button(DVDButtonTypeNext, {300, 40, 80, 50});
    items.push_back(second);
    page->setItems(items);
    EXPECT_EQ(page->buttonForButtonType(DVDButtonTypeNext), second);
    // Must come before the text is inserted at the front below, which would move the play button
    // from index 4 to 5.
    EXPECT_EQ(page->buttonForButtonType(DVDButtonTypePlay), items[4]);
    // The template's three buttons and the second next button.
    EXPECT_EQ(page->itemsForType(DVDMenuItemTypeButton).size(), 4u);

    // Title slots come before title texts, whatever their order on the page.
    auto text = std::make_shared<DVDMenuItem>();
    text->setType(DVDMenuItemTypeTitleText);
    // Put first on purpose, so that page order and the expected order disagree.
    items.insert(items.begin(), text);
    page->setItems(items);
    const auto titleItems = page->titleItems();
    ASSERT_EQ(titleItems.size(), 3u);
    EXPECT_EQ(titleItems.back(), text);
}

TEST(DVDModel, ValidElements)
{
    DVDMenuItem text;
    text.setType(DVDMenuItemTypeText);
    EXPECT_TRUE(text.isValid());
    text.setDisabled(true);
    EXPECT_FALSE(text.isValid());

    auto t = title();
    DVDMenuItem slot;
    slot.setType(DVDMenuItemTypeTitleFrame);
    EXPECT_FALSE(slot.isValid());
    slot.setJump(DVDJump::toTitle(t));
    EXPECT_TRUE(slot.isValid());
    slot.setDisabled(true);
    EXPECT_FALSE(slot.isValid());
    // Enabled again first, so that the last check can fail validity for one reason alone, the lost
    // title.
    slot.setDisabled(false);
    // A jump does not keep its title alive.
    t.reset();
    EXPECT_FALSE(slot.isValid());
}

TEST(DVDModel, CustomDataIsReplacedAsAWhole)
{
    DVDLibrary lib;
    lib.setObject(42, QStringLiteral("a"));
    lib.setObject(QStringLiteral("x"), QStringLiteral("b"));
    // A snapshot taken before the removal. It must still hold "a" afterwards, so a reader that
    // took the map earlier is not affected by later changes.
    const QVariantMap before = lib.customDataStorage();
    lib.setObject(QVariant(), QStringLiteral("a"));
    EXPECT_FALSE(lib.customDataStorage().contains(QStringLiteral("a")));
    EXPECT_EQ(lib.objectForKey(QStringLiteral("b")), QVariant(QStringLiteral("x")));
    EXPECT_EQ(before.value(QStringLiteral("a")), QVariant(42));
    // This variant is itself valid but carries a null pointer, and it removes the key just as a
    // null QVariant does.
    lib.setObject(QVariant::fromValue(fm::ArchivablePtr()), QStringLiteral("b"));
    EXPECT_TRUE(lib.customDataStorage().isEmpty());
}

TEST(DVDModel, CopiedPageHasNewElementsThatLeadToTheSameTargets)
{
    auto lib = project(templatePage(3), 2);
    const auto page = lib->menus()[0];
    // Gives the page some music, so that the comparison below is not one null pointer against
    // another. The copy shares the music object but gets new elements.
    page->setMusic(std::make_shared<DVDLibraryButtonResource>());
    ASSERT_FALSE(page->items().empty());
    const auto copy = page->copyMenu();
    EXPECT_EQ(copy->dvd(), nullptr);
    EXPECT_EQ(copy->menuSize(), page->menuSize());
    EXPECT_EQ(copy->identifier(), page->identifier());
    EXPECT_EQ(copy->music(), page->music());
    const auto a = page->items();
    const auto b = copy->items();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NE(a[i], b[i]);
        EXPECT_EQ(a[i]->jump(), b[i]->jump()) << i;
        EXPECT_EQ(a[i]->frame(), b[i]->frame());
        EXPECT_EQ(a[i]->buttonResource(), b[i]->buttonResource());
    }
    // Changing the copy leaves the page alone.
    b[0]->setJump({});
    EXPECT_FALSE(a[0]->jump().isNull());
}

TEST(DVDModel, PagesForgetTheirProjectWhenTheyLeaveIt)
{
    auto lib = project(templatePage(1), 3);
    // Keeps the pages alive after the project drops them, so that they can still be asked for
    // their project.
    const auto pages = lib->menus();
    ASSERT_EQ(pages.size(), 3u);
    lib->setTitles(titles(1));
    // With one slot a page, going from three titles to one cuts the pages from three to one. The
    // first page object is kept, the other two must lose their pointer.
    lib->updateDVDMenu();
    ASSERT_EQ(lib->menus().size(), 1u);
    EXPECT_EQ(pages[0]->dvd(), lib.get());
    EXPECT_EQ(pages[1]->dvd(), nullptr);
    EXPECT_EQ(pages[2]->dvd(), nullptr);
    // The page outlives its project here, and its pointer must be cleared or it would dangle.
    lib.reset();
    EXPECT_EQ(pages[0]->dvd(), nullptr);
}
