#pragma once
// DVDMenu: one menu page of a disc, or a template page of the catalogue: its size in
// points (854 x 480 for 16:9, 640 x 480 for 4:3), its elements in drawing and numbering
// order, its background, its menu video's length and music, and the template it came
// from (category and name).
//
// A page of a project knows its project (dvd) without owning it; the project sets and
// clears that link as the page enters and leaves its menus. Template pages have none.
//
// Threads: a template page of the shared catalogue is read by every thread (tiles drawn
// on the GUI thread, copies made for a build): treat it as read-only and copy it to
// change it. Pages are drawn on whichever thread needs the picture. Every field is an
// atomic or a Guarded value, so a reader never sees half of a write.
//
// Ownership: a page owns its elements and shares its music, background resource and
// strings with the page it was copied from.
//
// Archive keys, in order: "menuSizeObject" (the size as "{w, h}"; one above
// dvd::kMaxPageSide a side is read scaled down to fit), "duration", "items", "music",
// "backgroundResource", "thumbnailPath", "category", "name".

#include "QuorvinDVDMake/DVDCoding.h"
#include "QuorvinDVDMake/DVDMenuBackgroundResource.h"
#include "QuorvinDVDMake/DVDMenuItem.h"
#include "QuorvinMedia/core/CodingBase.h"
#include "platform/foundation/Guarded.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class DVDLibrary;
class QPainter;

class DVDMenu : public CodingBaseWith<DVDMenu> {
    FM_ARCHIVABLE_CLASS(DVDMenu)
public:
    using Items = std::vector<std::shared_ptr<DVDMenuItem>>;

    DVDMenu() = default;
    DVDMenu(const DVDMenu&) = delete;
    DVDMenu& operator=(const DVDMenu&) = delete;

    static const fm::KeyValueTable<DVDMenu>& keyValueTable();

    // 640 x 480 for aspect 0 (4:3), 854 x 480 for any other.
    static QSizeF menuSizeForAspectType(int64_t aspectType);

    DVDLibrary* dvd() const { return dvd_.load(); }
    // Set by the project (DVDLibrary::setMenus); clearDvd forgets it only if it is still
    // that project.
    void setDvd(DVDLibrary* project) { dvd_.store(project); }
    void clearDvd(DVDLibrary* project);

    double duration() const { return duration_.load(); }
    void setDuration(double seconds) { duration_.store(seconds); }
    QSizeF menuSize() const { return menuSize_.get(); }
    void setMenuSize(const QSizeF& size) { menuSize_.set(size); }
    QString menuSizeObject() const;
    void setMenuSizeObject(const QString& text);
    Items items() const { return items_.get(); }
    // Null elements are left out.
    void setItems(const Items& items);
    // The page's background music: an object of the application's that the library
    // only keeps, shares with copies and archives.
    fm::ArchivablePtr music() const { return music_.get(); }
    void setMusic(const fm::ArchivablePtr& music) { music_.set(music); }
    std::shared_ptr<DVDMenuBackgroundResource> backgroundResource() const
    {
        return backgroundResource_.get();
    }
    void setBackgroundResource(const std::shared_ptr<DVDMenuBackgroundResource>& r)
    {
        backgroundResource_.set(r);
    }
    QString thumbnailPath() const { return thumbnailPath_.get(); }
    void setThumbnailPath(const QString& path) { thumbnailPath_.set(path); }
    QString category() const { return category_.get(); }
    void setCategory(const QString& category) { category_.set(category); }
    QString name() const { return name_.get(); }
    void setName(const QString& name) { name_.set(name); }

    // 0 (4:3) when width / height is within 0.1 of 4/3, else 1 (16:9).
    int64_t aspectType() const;
    // "category:name:aspect".
    QString identifier() const;

    Items itemsForType(int64_t type) const;
    // The title slots (type 1), then the title texts (type 4).
    Items titleItems() const;
    // The last navigation button of that kind, or null.
    std::shared_ptr<DVDMenuItem> buttonForButtonType(int64_t buttonType) const;
    // The number of elements that lead somewhere: the page's buttons on the disc.
    int buttonCount() const;

    // The background picture, loaded once and kept until updateBackgroundImage.
    QImage backgroundImage() const;
    void updateBackgroundImage();

    // The page picture at time t (microseconds of its menu video), of menuSize in whole
    // pixels: the background covering the page, then every element fitted into its frame.
    QImage imageAtTime(int64_t t) const;
    QImage thumbnailImage() const;
    // As the template shows it: empty frames, every button.
    QImage menuThumbnailImage() const;

    // The source's size fitted into (In) or covering (Full) the target, centred.
    static QRectF scaleRectIn(const QRectF& source, const QRectF& target);
    static QRectF scaleRectFull(const QRectF& source, const QRectF& target);
    // Whole image into a y-up target rectangle of a picture of pageHeight points.
    static void drawImageIn(QPainter& painter, const QImage& image, const QRectF& target, double pageHeight);
    static void drawImageFull(
        QPainter& painter, const QImage& image, const QRectF& target, double pageHeight);

    // A rectangle of this page in whole, even pixels of a picture of size (y-up).
    QRect scaleRectFitSize(const QRectF& rect, const QSizeF& size) const;

    // The inner parts of the page's title slots that lead somewhere, in disc pixels of
    // the project (y-up): where the button overlays are transparent. Empty without a
    // project.
    std::vector<QRect> menuHightlightMask() const;
    // Writes one button overlay: a picture of size in the colour, transparent inside the
    // mask, drawn on whole pixels (exactly two colours), as PNG, atomically. False, with
    // a log line, when it cannot be written.
    bool generatorImage(const QSize& size, const QColor& color, const QString& path) const;

    // The spumux text of the page; empty (and logged) when the page has no project.
    QString menuContent() const;

    // A new page with the same values and a copy of every element (jumps and resources
    // shared), without project and without cached background.
    std::shared_ptr<DVDMenu> copyMenu() const;

protected:
    // "music", any object the application gives.
    bool ownsAnyObjectForKey(const QString& key) const override;

private:
    std::atomic<DVDLibrary*> dvd_ {nullptr};
    std::atomic<double> duration_ {0.0};
    fm::Guarded<QSizeF> menuSize_;
    fm::Guarded<Items> items_;
    fm::Guarded<fm::ArchivablePtr> music_;
    fm::Guarded<std::shared_ptr<DVDMenuBackgroundResource>> backgroundResource_;
    fm::Guarded<QString> thumbnailPath_;
    fm::Guarded<QString> category_;
    fm::Guarded<QString> name_;
    mutable fm::Guarded<QImage> backgroundCache_;
};
FM_REGISTER_ARCHIVABLE(DVDMenu)
