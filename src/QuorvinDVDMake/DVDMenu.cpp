/*
 * Keeps the values of one menu page and works out from them its shape, its identifier, its
 * elements by kind and the button text for the disc. The methods read through the getters, and
 * items() hands out its own copy of the list, so a loop is not disturbed when another thread
 * replaces the elements. setItems() drops nulls, which lets the other methods use elements without
 * testing them. The button text also needs the link to the project, because buttons are numbered
 * by the page's place there.
 */
#include "QuorvinDVDMake/DVDMenu.h"

#include "QuorvinDVDMake/DVDGeometry.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinDVDMake/DVDText.h"
#include "QuorvinMedia/core/lm_geometry_text.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <iterator>

const fm::KeyValueTable<DVDMenu>& DVDMenu::keyValueTable()
{
    using M = DVDMenu;
    // Entries name the ordinary setters, so values that come in through the table also meet the
    // null filter of setItems() and the size limit of setMenuSizeObject().
    static const fm::KeyValueTable<M> table {
        dvd::coding::key("menuSizeObject", &M::menuSizeObject, &M::setMenuSizeObject),
        dvd::coding::key("duration", &M::duration, &M::setDuration),
        dvd::coding::key("items", &M::items, &M::setItems),
        dvd::coding::key("music", &M::music, &M::setMusic),
        dvd::coding::key("backgroundResource", &M::backgroundResource, &M::setBackgroundResource),
        dvd::coding::key("thumbnailPath", &M::thumbnailPath, &M::setThumbnailPath),
        dvd::coding::key("category", &M::category, &M::setCategory),
        dvd::coding::key("name", &M::name, &M::setName),
    };
    return table;
}

bool DVDMenu::ownsAnyObjectForKey(const QString& key) const
{
    return key == QLatin1String("music");
}

QSizeF DVDMenu::menuSizeForAspectType(int64_t aspectType)
{
    return {aspectType == 0 ? dvd::kNarrowPageWidth : dvd::kWidePageWidth, dvd::kPageHeight};
}

void DVDMenu::clearDvd(DVDLibrary* project)
{
    // The exchange writes null only while the link still equals project, so a page already taken
    // over by another project keeps its new link. A local is needed because a failed exchange
    // overwrites it.
    DVDLibrary* expected = project;
    dvd_.compare_exchange_strong(expected, nullptr);
}

void DVDMenu::setItems(const Items& items)
{
    Items kept;
    std::copy_if(
        items.begin(), items.end(), std::back_inserter(kept), [](const auto& i) { return i != nullptr; });
    items_.set(std::move(kept));
}

QString DVDMenu::menuSizeObject() const
{
    return lm::stringFromSize(menuSize());
}

void DVDMenu::setMenuSizeObject(const QString& text)
{
    // The page picture and its titles' menu clips are made at this size: a larger one from
    // a damaged project is brought down to fit, its shape kept.
    QSizeF size = lm::sizeFromString(text);
    // The longer side sets the factor for both: at twice the limit, over is 2 and each side is
    // halved. Sizes within the limit pass unchanged.
    const double over = std::max(size.width(), size.height()) / dvd::kMaxPageSide;
    if (over > 1) {
        size /= over;
    }
    setMenuSize(size);
}

int64_t DVDMenu::aspectType() const
{
    const QSizeF size = menuSize();
    // The floor of 1 keeps a zero height from dividing by zero. 720 x 576 gives 1.25, within 0.1
    // of 1.333, so type 0; 720 x 480 gives 1.5, so type 1.
    const double ratio = size.width() / std::max(size.height(), 1.0);
    return std::fabs(ratio - 4.0 / 3.0) < 0.1 ? 0 : 1;
}

QString DVDMenu::identifier() const
{
    // The aspect digit tells apart the two pages of one template, which share category and name.
    return category() + u':' + name() + u':' + QString::number(aspectType());
}

DVDMenu::Items DVDMenu::itemsForType(int64_t type) const
{
    Items out;
    for (const auto& item : items()) {
        if (item->type() == type) {
            out.push_back(item);
        }
    }
    return out;
}

DVDMenu::Items DVDMenu::titleItems() const
{
    // Two passes put the slots first wherever they stand on the page, so an index into this result
    // is not an index into items().
    Items out = itemsForType(DVDMenuItemTypeTitleFrame);
    const Items texts = itemsForType(DVDMenuItemTypeTitleText);
    out.insert(out.end(), texts.begin(), texts.end());
    return out;
}

std::shared_ptr<DVDMenuItem> DVDMenu::buttonForButtonType(int64_t buttonType) const
{
    std::shared_ptr<DVDMenuItem> found;
    for (const auto& item : itemsForType(DVDMenuItemTypeButton)) {
        const auto button = item->buttonResource();
        if (button && button->type() == buttonType) {
            found = item;
        }
    }
    return found;
}

int DVDMenu::buttonCount() const
{
    const Items all = items();
    // Uses the same test as menuContent(), so the count equals the number of button lines written
    // there.
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [](const auto& i) { return !i->jump().isNull(); }));
}

QImage DVDMenu::backgroundImage() const
{
    QImage cached = backgroundCache_.get();
    // A null picture counts as not loaded, so a failed read is tried again on the next call.
    if (cached.isNull()) {
        if (const auto resource = backgroundResource()) {
            cached = resource->backgroundImage();
            backgroundCache_.set(cached);
        }
    }
    return cached;
}

void DVDMenu::updateBackgroundImage()
{
    // setBackgroundResource() leaves the cached picture alone, so this must be called after it for
    // a new background to show.
    backgroundCache_.set(QImage());
}

QRect DVDMenu::scaleRectFitSize(const QRectF& rect, const QSizeF& size) const
{
    return dvd::scaleRectFitSize(rect, menuSize(), size);
}

QString DVDMenu::menuContent() const
{
    DVDLibrary* project = dvd();
    if (!project) {
        qWarning().noquote()
            << QStringLiteral("DVDMenu menuContent: the page %1 belongs to no project").arg(identifier());
        return {};
    }
    const auto pages = project->menus();
    // The page is found by address, so a copy with equal values does not count as a member.
    const auto self
        = std::find_if(pages.begin(), pages.end(), [this](const auto& p) { return p.get() == this; });
    if (self == pages.end()) {
        qWarning().noquote() << QStringLiteral(
            "DVDMenu menuContent: the page %1 is not in its project's menus")
                                    .arg(identifier());
        return {};
    }
    const long q = static_cast<long>(self - pages.begin());
    const QSizeF disc = project->dvdVideoSize();
    const double h = disc.height();

    QString text = QStringLiteral("<subpictures>") + QStringLiteral("<stream>")
        + QStringLiteral(
            "<spu start=\"00:00:00.00\" highlight=\"menu_highlight.png\" select=\"menu_select.png\" "
            "image=\"menu_image.png\" force=\"yes\" >\n");
    const Items all = items();
    for (size_t e = 0; e < all.size(); ++e) {
        if (all[e]->jump().isNull()) {
            continue;
        }
        const QRect r = scaleRectFitSize(all[e]->frame(), disc);
        // The page's y runs upwards and the text's downwards, so the edges are flipped: with h
        // 480, y 40 and height 60 give y0 380 and y1 440. The far edge is x plus width because
        // QRect::right() is one less. In the name, e counts every element, also those without a
        // jump: links at 0 and 2 on page 0 become b00 and b02.
        text += dvd::format("<button name=\"b%ld%ld\" x0=\"%.0f\" y0=\"%.0f\" x1=\"%.0f\" y1=\"%.0f\" />\n",
            q, static_cast<long>(e), double(r.x()), h - (r.y() + r.height()), double(r.x() + r.width()),
            h - r.y());
    }
    text += QStringLiteral("</spu>") + QStringLiteral("</stream>") + QStringLiteral("</subpictures>");
    return text;
}

std::shared_ptr<DVDMenu> DVDMenu::copyMenu() const
{
    auto copy = std::make_shared<DVDMenu>();
    copy->setMenuSize(menuSize());
    copy->setDuration(duration());
    copy->setMusic(music());
    copy->setBackgroundResource(backgroundResource());
    copy->setThumbnailPath(thumbnailPath());
    copy->setCategory(category());
    copy->setName(name());
    Items elements;
    for (const auto& item : items()) {
        // Sharing the elements instead would let a change to the copy reach the catalogue's page.
        elements.push_back(item->copyItem());
    }
    copy->setItems(elements);
    return copy;
}
