// Pagination, navigation commands and the dvdauthor project of a DVDLibrary.
//
// Registers: g1 holds the menu page last entered (0: none), g2 is 1 while a title returns
// to the menu, g3 is 0 on a page and 1 after a title (written only), g4 clamps the
// highlighted button (the system register `button` holds its number times 1024).
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinDVDMake/DVDText.h"

#include <QDebug>

#include <algorithm>

namespace {

// Compares addresses, not contents, and gives a position from 0, or -1 when the object is not in
// the list. The authoring commands count from 1, so callers add one.
template <class List, class T> long indexOf(const List& list, const T* object)
{
    const auto it
        = std::find_if(list.begin(), list.end(), [object](const auto& p) { return p.get() == object; });
    return it == list.end() ? -1 : static_cast<long>(it - list.begin());
}

} // namespace

// Fills pages one after another, k being the number of title slots passed so far. With 7 titles
// and 3 slots a page, the pages start at titles 0, 3 and 6; the third has two empty slots, k
// becomes 9 and the loop ends. Links between pages are set in a second pass, since a page's
// successor does not exist while the page is being filled.
void DVDLibrary::updateDVDMenu()
{
    const Titles allTitles = titles();
    const auto templatePage = currentMenu();
    if (!templatePage) {
        setMenus({});
        // With no page to take a size from, the titles get the menu size that belongs to the
        // disc's aspect.
        const QSizeF size = DVDMenu::menuSizeForAspectType(aspectType());
        for (const auto& title : allTitles) {
            title->setVideoSize(size);
        }
        return;
    }

    const Pages existing = menus();
    Pages pages;
    size_t k = 0;
    for (size_t i = 0;; ++i) {
        // The test is skipped for the first page, so a project without titles still gets one.
        if (i > 0 && k >= allTitles.size()) {
            break;
        }
        const auto page = i < existing.size() ? existing[i] : templatePage->copyMenu();
        pages.push_back(page);
        const auto slotItems = page->titleItems();
        for (size_t j = 0; j < slotItems.size(); ++j) {
            const size_t n = k + j;
            // Slots past the last title get an empty jump, because a reused page may still lead to
            // a title from an earlier layout.
            slotItems[j]->setJump(n < allTitles.size() ? DVDJump::toTitle(allTitles[n]) : DVDJump());
            if (const auto title = slotItems[j]->jump().title()) {
                title->setVideoSize(page->menuSize());
            }
        }
        if (slotItems.empty() && k < allTitles.size()) {
            // Another copy would hold no title either: stop rather than loop for ever.
            // authoringProblem refuses such a project before any tool runs.
            qWarning().noquote() << QStringLiteral(
                "DVDLibrary updateDVDMenu: the menu page %1 has no title slot")
                                        .arg(page->identifier());
            break;
        }
        // Advances by this page's own slot count, as reused pages need not have as many slots as
        // the template.
        k += slotItems.size();
    }

    const size_t n = pages.size();
    for (size_t h = 0; h < n; ++h) {
        const auto& page = pages[h];
        if (const auto next = page->buttonForButtonType(DVDButtonTypeNext)) {
            // The ends are cleared explicitly: a reused page that is now the last may still point
            // to a page that has been dropped.
            next->setJump(h + 1 < n ? DVDJump::toMenu(pages[h + 1]) : DVDJump());
        }
        if (const auto previous = page->buttonForButtonType(DVDButtonTypePrevious)) {
            previous->setJump(h >= 1 ? DVDJump::toMenu(pages[h - 1]) : DVDJump());
        }
        if (const auto play = page->buttonForButtonType(DVDButtonTypePlay)) {
            const auto slotItems = page->titleItems();
            // Play copies the jump of the page's first slot, so the slots must be filled before
            // this pass.
            play->setJump(slotItems.empty() ? DVDJump() : slotItems.front()->jump());
        }
    }
    // Existing pages beyond the new count are missing from this list, which makes setMenus detach
    // them.
    setMenus(pages);
}

// The next title follows when titles play in sequence or the disc has no menu to return to. The
// last title and one that is not in the list have no successor.
std::shared_ptr<DVDTitleSource> DVDLibrary::jumpForTitle(const std::shared_ptr<DVDTitleSource>& title) const
{
    const Titles all = titles();
    const long i = indexOf(all, title.get());
    if (i < 0 || static_cast<size_t>(i) + 1 >= all.size()) {
        return nullptr;
    }
    if (!playTitleSequence() && !isNoMenu()) {
        return nullptr;
    }
    return all[static_cast<size_t>(i) + 1];
}

QString DVDLibrary::actionForTitle(const std::shared_ptr<DVDTitleSource>& title) const
{
    const auto next = jumpForTitle(title);
    if (next) {
        return dvd::format("jump title %ld;", indexOf(titles(), next.get()) + 1);
    }
    // Nothing follows and there is no menu, so the command has no jump and playback ends here.
    if (isNoMenu() && !loopVideo()) {
        return QStringLiteral("g1=0;");
    }
    // g2=1 tells the root menu that a title is returning, so it keeps g1 and shows the page the
    // viewer left. On a looping disc without pages the root jumps to title 1 instead.
    return QStringLiteral("g2=1;g3=1; call menu entry root;");
}

// A jump that is empty, or whose target is no longer in the project's lists, gives an empty
// command.
QString DVDLibrary::actionForButton(const DVDMenuItem& item) const
{
    const DVDJump jump = item.jump();
    if (const auto page = jump.menu()) {
        const long m = indexOf(menus(), page.get());
        if (m >= 0) {
            return dvd::format("jump menu %ld;", m + 1);
        }
    } else if (const auto title = jump.title()) {
        const long m = indexOf(titles(), title.get());
        if (m >= 0) {
            return dvd::format("jump title %ld;", m + 1);
        }
    }
    return {};
}

QString DVDLibrary::authorContent() const
{
    const QSizeF disc = dvdVideoSize();
    const char* aspect = aspectType() == 1 ? "16:9" : "4:3";
    const QString streams
        = dvd::format("<video aspect=\"%s\" resolution=\"720x%.0f\" />", aspect, disc.height())
        + QStringLiteral("<audio lang=\"en\" />");

    QString titlePart = streams;
    const Titles allTitles = titles();
    for (size_t i = 0; i < allTitles.size(); ++i) {
        // File names count from 0 while jump commands count from 1: title0.dvd is the target of
        // "jump title 1".
        titlePart += QStringLiteral("<pgc>")
            + dvd::format("<vob file=\"title%ld.dvd\" />", static_cast<long>(i)) + QStringLiteral("<post>")
            + actionForTitle(allTitles[i]) + QStringLiteral("</post>") + QStringLiteral("</pgc>\n");
    }

    QString menuPart = streams;
    const Pages pages = menus();
    const long n = static_cast<long>(pages.size());
    for (long q = 0; q < n; ++q) {
        const auto& page = pages[static_cast<size_t>(q)];
        menuPart += QStringLiteral("<pgc>");
        // Button 3 is held as 3072; dividing by 1024 gives 3, which is kept if the page has that
        // many buttons. On a page with two buttons it falls back to 1, stored as 1024.
        menuPart += dvd::format("<pre>g1=%ld;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt %ld ) "
                                "g4=1;g4=g4*1024;button=g4; </pre>",
            q + 1, static_cast<long>(page->buttonCount()));
        menuPart += dvd::format("<vob file=\"menu%ld.dvd\" />", q);
        const DVDMenu::Items items = page->items();
        for (size_t e = 0; e < items.size(); ++e) {
            if (items[e]->jump().isNull()) {
                continue;
            }
            // The second number is the position among all elements, including those skipped above:
            // elements 0 and 2 of the first page become b00 and b02.
            menuPart += dvd::format("<button name=\"b%ld%ld\"> ", q, static_cast<long>(e))
                + actionForButton(*items[e]) + QStringLiteral(" </button>");
        }
        // With three pages and no menu loop the jumps go to 2, 3 and 1; with it, each page repeats
        // itself.
        if (menuLoop()) {
            menuPart += dvd::format("<post>jump menu %ld;</post>", q + 1);
        } else if (q + 1 < n) {
            menuPart += dvd::format("<post>jump menu %ld;</post>", q + 2);
        } else {
            menuPart += QStringLiteral("<post>jump menu 1;</post>");
        }
        menuPart += QStringLiteral("</pgc>\n");
    }
    // The root entry comes after the pages, so page q keeps menu number q + 1. Unless a title has
    // just set g2, g1 is cleared and the first page opens; g2 is then reset, so the return counts
    // only once.
    menuPart += QStringLiteral("<pgc entry=\"root\"><pre>if (g2 == 0) g1=0; g2=0; ");
    for (long q = 0; q < n; ++q) {
        menuPart += dvd::format("if (g1 == %ld) jump menu %ld;", q + 1, q + 1);
    }
    // Catches a g1 that matches no page. Without pages the root must still lead somewhere, so it
    // starts the first title.
    menuPart
        += n > 0 ? dvd::format("if (g1 == 0 || g1 > %ld) jump menu 1;", n) : QStringLiteral("jump title 1;");
    menuPart += QStringLiteral("</pre></pgc>\n");

    const QString titleset = QStringLiteral("<titleset><menus>\n") + menuPart
        + QStringLiteral("\n</menus><titles>\n") + titlePart + QStringLiteral("\n</titles></titleset>");
    // Registers are cleared when the disc starts, so the root menu finds no page to return to.
    const QString firstPlay = QStringLiteral("<vmgm><fpc>g1=0;g2=0;g3=0;")
        + (playFirstTitle() ? QStringLiteral("jump title 1;")
                            : QStringLiteral("jump titleset 1 menu entry root;"))
        + QStringLiteral("</fpc></vmgm>");
    return QStringLiteral("<dvdauthor allgprm=\"yes\">\n") + firstPlay + u'\n' + titleset
        + QStringLiteral("\n</dvdauthor>");
}

// Reports only the first problem found. A disc without a menu needs nothing but titles, so the
// page checks are skipped for it.
QString DVDLibrary::authoringProblem() const
{
    if (titles().empty()) {
        return QStringLiteral("The disc has no titles.");
    }
    if (isNoMenu()) {
        return {};
    }
    const Pages pages = menus();
    if (pages.empty()) {
        return QStringLiteral("The disc's menu pages have not been laid out.");
    }
    for (size_t q = 0; q < pages.size(); ++q) {
        const int buttons = pages[q]->buttonCount();
        if (pages[q]->titleItems().empty()) {
            return QStringLiteral("Menu page %1 has no place for a title.").arg(q + 1);
        }
        // Exactly the maximum is still accepted.
        if (buttons > dvd::kMaxButtonsPerPage) {
            return QStringLiteral("Menu page %1 has %2 buttons; a DVD menu can have at most %3.")
                .arg(q + 1)
                .arg(buttons)
                .arg(dvd::kMaxButtonsPerPage);
        }
    }
    return {};
}
