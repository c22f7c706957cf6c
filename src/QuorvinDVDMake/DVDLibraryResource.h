#pragma once
// DVDLibraryResource: the catalogue of menu templates, read from a folder
// "menu_template.plugin":
//
//     Button/<set>/preBtn.png, nextBtn.png, playBtn.png      navigation button sets
//     Frame/<frame>/frame.png, mask.png                       picture frames
//     Menu/<category>/<name>/Background.png, Thumbnail.png, Template.plist
//
// Template.plist holds up to two page layouts, "FrameRate169" (854 x 480) and
// "FrameRate43" (640 x 480): the title slots ("Frame": "FrameRect" in fractions of the page,
// "FrameName" a suffix of a frame path such as "Classic/frame.png") and the lower-left
// corners and names of the previous, next and play buttons. Entries are read in sorted
// order, hidden ones skipped, so the order (and which match is last) is the same on every
// machine. A page without title slot, or with more than dvd::kMaxTitleSlotsPerPage, is
// refused with a log line; a template's other page may still be taken.
//
// share() is the catalogue of the installed templates (fm::ResourcePaths), made once on
// first use from any thread and never released. Other catalogues can be made from any
// folder (tests, benchmarks).
//
// Threads: a catalogue does not change after it is made, and its frame and mask pictures
// are loaded while it is made, so any thread may read it and draw its pages. Its pages are
// shared: copy one (DVDMenu::copyMenu) before changing it.

#include "QuorvinDVDMake/DVDLibraryButtonResource.h"
#include "QuorvinDVDMake/DVDLibraryFrameResource.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDMenuBackgroundResource.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class DVDLibraryResource {
public:
    // Loads the catalogue in the folder (a "menu_template.plugin"); a missing folder gives
    // an empty catalogue.
    explicit DVDLibraryResource(const QString& folder);
    DVDLibraryResource(const DVDLibraryResource&) = delete;
    DVDLibraryResource& operator=(const DVDLibraryResource&) = delete;

    static const DVDLibraryResource& share();
    // The installed template folder: "menu_template.plugin" in the resource folder.
    static QString defaultFolder();

    // A picture from a path relative to a template folder; null when it cannot be read or
    // the path leads out of the folder.
    static QImage imageInFolder(const QString& folder, const QString& relativePath);

    QString resourcePath() const { return folder_; }
    const std::vector<std::shared_ptr<DVDMenu>>& menus() const { return menus_; }
    const std::vector<std::shared_ptr<DVDLibraryButtonResource>>& buttons() const { return buttons_; }
    const std::vector<std::shared_ptr<DVDLibraryFrameResource>>& frames() const { return frames_; }
    const std::vector<std::shared_ptr<DVDMenuBackgroundResource>>& backgrounds() const
    {
        return backgrounds_;
    }

    // The last page with that identifier ("category:name:aspect"), or null.
    std::shared_ptr<DVDMenu> dvdMenuForIdentifier(const QString& identifier) const;
    // The last frame (button) resource whose frame (button) path ends with the text, or null.
    std::shared_ptr<DVDLibraryFrameResource> frameResourceForPath(const QString& suffix) const;
    std::shared_ptr<DVDLibraryButtonResource> buttonResourceForPath(const QString& suffix) const;
    // A picture from a path relative to this catalogue's folder.
    QImage imageWithName(const QString& relativePath) const;
    // A page picked at random; null when the catalogue has none.
    std::shared_ptr<DVDMenu> defaultMenu() const;

private:
    void load();
    void loadTemplate(const QString& category, const QString& name);
    std::shared_ptr<DVDMenu> menu(
        const DVDMenu& prepared, const QVariantMap& layout, const QSizeF& size) const;

    QString folder_;
    std::vector<std::shared_ptr<DVDMenu>> menus_;
    std::vector<std::shared_ptr<DVDLibraryButtonResource>> buttons_;
    std::vector<std::shared_ptr<DVDLibraryFrameResource>> frames_;
    std::vector<std::shared_ptr<DVDMenuBackgroundResource>> backgrounds_;
};
