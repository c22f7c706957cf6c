/*
 * Builds the catalogue of templates in its constructor and answers lookups from it afterwards.
 * load() walks the folder in three passes whose order matters: buttons and frames must be in their
 * lists before loadTemplate() runs, because menu() turns the names in a page layout into those
 * resources by path suffix. Each template adds one background, shared by the pages made from its
 * layouts. The lists are filled only during construction, which is why the lookups read them
 * without a lock.
 */
#include "QuorvinDVDMake/DVDLibraryResource.h"

#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinMedia/core/lm_geometry_text.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ResourcePaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

QStringList sortedFolders(const QString& path)
{
    // Hidden entries are left out by not asking for them; the order is by name.
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A non-empty suffix of the path (an empty name matches nothing).
bool endsWith(const QString& path, const QString& suffix)
{
    // Every string ends with the empty one, so without the first test a layout that lacks a name
    // would be given the last resource in the list.
    return !suffix.isEmpty() && path.endsWith(suffix);
}

void logRefusal(const QString& what, const QString& why)
{
    qWarning().noquote() << QStringLiteral("\nError In: DVD menu templates\n%1\n%2").arg(what, why);
}

} // namespace

// An empty folder has to stay empty, since QDir would take it for the current directory. Any other
// is made absolute, so that a later change of working directory does not move the catalogue.
DVDLibraryResource::DVDLibraryResource(const QString& folder)
    : folder_(folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath()))
{
    load();
}

const DVDLibraryResource& DVDLibraryResource::share()
{
    // Nothing the constructor runs may call share() again, as re-entering the initialisation of a
    // static is undefined. A resource without a template folder does call it for its path, so
    // load() gives each one folder_.
    static const DVDLibraryResource shared(defaultFolder());
    return shared;
}

QString DVDLibraryResource::defaultFolder()
{
    const QString resources = fm::ResourcePaths::resourceDirectory();
    return resources.isEmpty() ? QString() : QDir(resources).filePath(QStringLiteral("menu_template.plugin"));
}

QImage DVDLibraryResource::imageInFolder(const QString& folder, const QString& relativePath)
{
    if (folder.isEmpty() || relativePath.isEmpty()) {
        return {};
    }
    const QString root = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(QDir(root).filePath(relativePath));
    // cleanPath has already folded any ".." steps, so a prefix test is enough to see where the
    // path leads. The added slash matters: with root "/t/a", the path "../ab/p.png" becomes
    // "/t/ab/p.png", which starts with "/t/a" but not with "/t/a/".
    if (!path.startsWith(root + u'/')) {
        return {};
    }
    QImage image(path);
    if (image.isNull()) {
        return {};
    }
    // The format every page is drawn in, so drawing never converts.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage DVDLibraryResource::imageWithName(const QString& relativePath) const
{
    return imageInFolder(folder_, relativePath);
}

void DVDLibraryResource::load()
{
    if (folder_.isEmpty()) {
        return;
    }
    // A missing Button, Frame or Menu folder lists no entries, so its pass simply adds nothing.
    const QDir root(folder_);
    for (const QString& set : sortedFolders(root.filePath(QStringLiteral("Button")))) {
        const std::pair<int64_t, const char*> kinds[] = {{DVDButtonTypePrevious, "preBtn.png"},
            {DVDButtonTypeNext, "nextBtn.png"}, {DVDButtonTypePlay, "playBtn.png"}};
        for (const auto& [type, file] : kinds) {
            auto button = std::make_shared<DVDLibraryButtonResource>();
            button->setType(type);
            // Whether the file exists is not checked here: each set folder yields three buttons.
            button->setPath(QStringLiteral("Button/%1/%2").arg(set, QLatin1String(file)));
            button->setTemplateFolder(folder_);
            buttons_.push_back(std::move(button));
        }
    }
    for (const QString& name : sortedFolders(root.filePath(QStringLiteral("Frame")))) {
        auto frame = std::make_shared<DVDLibraryFrameResource>();
        frame->setFrame(QStringLiteral("Frame/%1/frame.png").arg(name));
        frame->setMask(QStringLiteral("Frame/%1/mask.png").arg(name));
        frame->setTemplateFolder(folder_);
        frame->loadImages(folder_);
        frames_.push_back(std::move(frame));
    }
    const QString menuFolder = root.filePath(QStringLiteral("Menu"));
    for (const QString& category : sortedFolders(menuFolder)) {
        for (const QString& name : sortedFolders(QDir(menuFolder).filePath(category))) {
            loadTemplate(category, name);
        }
    }
}

void DVDLibraryResource::loadTemplate(const QString& category, const QString& name)
{
    const QString relative = QStringLiteral("Menu/%1/%2").arg(category, name);
    const QString templateFolder = QDir(folder_).filePath(relative);

    auto background = std::make_shared<DVDMenuBackgroundResource>();
    background->setIsResource(true);
    background->setPath(relative + QStringLiteral("/Background.png"));
    background->setTemplateFolder(folder_);

    // Holds what the template's pages have in common. menu() copies it for each layout and adds
    // the size and the elements.
    DVDMenu prepared;
    prepared.setBackgroundResource(background);
    prepared.setThumbnailPath(QDir(templateFolder).filePath(QStringLiteral("Thumbnail.png")));
    prepared.setCategory(category);
    prepared.setName(name);
    prepared.setDuration(dvd::kTemplateMenuDuration);

    QString error;
    const QVariantMap layouts
        = fm::PropertyList::readFile(QDir(templateFolder).filePath(QStringLiteral("Template.plist")), &error)
              .toMap();
    // An error is only logged; the layouts that did come back are still tried below.
    if (!error.isEmpty()) {
        logRefusal(relative, error);
    }
    const std::pair<const char*, double> aspects[]
        = {{"FrameRate169", dvd::kWidePageWidth}, {"FrameRate43", dvd::kNarrowPageWidth}};
    for (const auto& [key, width] : aspects) {
        const QVariant layout = layouts.value(QString::fromLatin1(key));
        // A template may offer just one of the two shapes, so an absent key is passed over without
        // a log line. A key that is present but empty goes on to menu() and is refused there.
        if (!layout.isValid()) {
            continue;
        }
        if (auto page = menu(prepared, layout.toMap(), QSizeF(width, dvd::kPageHeight))) {
            menus_.push_back(std::move(page));
        } else {
            logRefusal(relative + u'/' + QLatin1String(key), QStringLiteral("the page is left out"));
        }
    }
    // The background is listed even when neither layout gave a page.
    backgrounds_.push_back(std::move(background));
}

std::shared_ptr<DVDMenu> DVDLibraryResource::menu(
    const DVDMenu& prepared, const QVariantMap& layout, const QSizeF& size) const
{
    if (layout.isEmpty()) {
        return nullptr;
    }
    const QVariantList slotItems = layout.value(QStringLiteral("Frame")).toList();
    if (slotItems.isEmpty() || slotItems.size() > dvd::kMaxTitleSlotsPerPage) {
        logRefusal(prepared.category() + u'/' + prepared.name(),
            QStringLiteral("a page has %1 title slotItems; a template page needs 1 to %2")
                .arg(slotItems.size())
                .arg(dvd::kMaxTitleSlotsPerPage));
        return nullptr;
    }
    const double w = size.width();
    const double h = size.height();
    auto page = prepared.copyMenu();
    page->setMenuSize(size);
    DVDMenu::Items items;
    for (const QVariant& slot : slotItems) {
        const QVariantMap entry = slot.toMap();
        const QRectF f = lm::rectFromString(entry.value(QStringLiteral("FrameRect")).toString());
        auto item = std::make_shared<DVDMenuItem>();
        item->setType(DVDMenuItemTypeTitleFrame);
        // Layout rectangles are fractions of the page, so one layout value suits any page size. An
        // x of 0.25 and a width of 0.5 become 160 and 320 on a page 640 wide, and 213.5 and 427 on
        // one 854 wide.
        item->setFrame(QRectF(f.x() * w, f.y() * h, f.width() * w, f.height() * h));
        // A name that matches no frame leaves the slot in place with a null resource.
        item->setFrameResource(frameResourceForPath(entry.value(QStringLiteral("FrameName")).toString()));
        items.push_back(std::move(item));
    }
    const char* buttons[][2] = {{"PreButtonPoint", "PreButtonName"}, {"NextButtonPoint", "NextButtonName"},
        {"PlayButtonPoint", "PlayButtonName"}};
    // Only the corner scales with the page; the button's size is fixed in points. All three
    // elements are added after the title slots, even when a name finds no resource, and
    // DVDMenu::buttonForButtonType() passes over those with none.
    for (const auto& [pointKey, nameKey] : buttons) {
        const QPointF p = lm::pointFromString(layout.value(QString::fromLatin1(pointKey)).toString());
        auto item = std::make_shared<DVDMenuItem>();
        item->setType(DVDMenuItemTypeButton);
        item->setFrame(QRectF(p.x() * w, p.y() * h, dvd::kButtonWidth, dvd::kButtonHeight));
        item->setButtonResource(buttonResourceForPath(layout.value(QString::fromLatin1(nameKey)).toString()));
        items.push_back(std::move(item));
    }
    page->setItems(items);
    return page;
}

std::shared_ptr<DVDMenu> DVDLibraryResource::dvdMenuForIdentifier(const QString& identifier) const
{
    std::shared_ptr<DVDMenu> found;
    for (const auto& page : menus_) {
        if (page->identifier() == identifier) {
            found = page;
        }
    }
    return found;
}

std::shared_ptr<DVDLibraryFrameResource> DVDLibraryResource::frameResourceForPath(const QString& suffix) const
{
    // The scan has no early exit, so a later match replaces an earlier one. "Classic/frame.png"
    // finds "Frame/Classic/frame.png".
    std::shared_ptr<DVDLibraryFrameResource> found;
    for (const auto& frame : frames_) {
        if (endsWith(frame->frame(), suffix)) {
            found = frame;
        }
    }
    return found;
}

std::shared_ptr<DVDLibraryButtonResource> DVDLibraryResource::buttonResourceForPath(
    const QString& suffix) const
{
    std::shared_ptr<DVDLibraryButtonResource> found;
    for (const auto& button : buttons_) {
        if (endsWith(button->path(), suffix)) {
            found = button;
        }
    }
    return found;
}

std::shared_ptr<DVDMenu> DVDLibraryResource::defaultMenu() const
{
    if (menus_.empty()) {
        return nullptr;
    }
    // bounded(n) gives 0 to n - 1, so the list must not be empty here. The result is the
    // catalogue's own page, not a copy.
    return menus_[QRandomGenerator::global()->bounded(static_cast<quint32>(menus_.size()))];
}
