#pragma once
// DVDMenuItem: one element of a menu page: a title slot (its title's picture in a picture
// frame), a navigation button, or a text. Its frame is in points of the page, y-up. Its
// jump is where the element leads (a page or a title); an element with a jump becomes a
// button of the disc menu. A title slot wider or higher than dvd::kMaxPageSide is not drawn.
//
// Threads: pagination sets jumps on the thread that builds the project; pictures are
// drawn on whichever thread draws the page (GUI thread for previews, the converter's
// thread during a build). Every field is an atomic or a Guarded value.
//
// Ownership: a page owns its elements; an element owns its text source and shares its
// resources with the template it came from. It does not own its jump's target.
//
// Archive keys, in order: "frameObject" (the frame as "{{x, y}, {w, h}}"), "jump", "type",
// "disabled", "frameResource", "buttonResource", "textSource".

#include "QuorvinDVDMake/DVDCoding.h"
#include "QuorvinDVDMake/DVDJump.h"
#include "QuorvinDVDMake/DVDLibraryButtonResource.h"
#include "QuorvinDVDMake/DVDLibraryFrameResource.h"
#include "QuorvinDVDMake/DVDMenuTextResource.h"
#include "QuorvinMedia/core/CodingBase.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class DVDMenuItem : public CodingBaseWith<DVDMenuItem> {
    FM_ARCHIVABLE_CLASS(DVDMenuItem)
public:
    DVDMenuItem() = default;
    DVDMenuItem(const DVDMenuItem&) = delete;
    DVDMenuItem& operator=(const DVDMenuItem&) = delete;

    static const fm::KeyValueTable<DVDMenuItem>& keyValueTable();

    QRectF frame() const { return frame_.get(); }
    void setFrame(const QRectF& frame) { frame_.set(frame); }
    DVDJump jump() const { return jump_.get(); }
    void setJump(const DVDJump& jump) { jump_.set(jump); }
    int64_t type() const { return type_.load(); }
    void setType(int64_t type) { type_.store(type); }
    bool disabled() const { return disabled_.load(); }
    void setDisabled(bool disabled) { disabled_.store(disabled); }
    std::shared_ptr<DVDMenuTextResource> textSource() const { return textSource_.get(); }
    void setTextSource(const std::shared_ptr<DVDMenuTextResource>& source) { textSource_.set(source); }
    std::shared_ptr<DVDLibraryFrameResource> frameResource() const { return frameResource_.get(); }
    void setFrameResource(const std::shared_ptr<DVDLibraryFrameResource>& r) { frameResource_.set(r); }
    std::shared_ptr<DVDLibraryButtonResource> buttonResource() const { return buttonResource_.get(); }
    void setButtonResource(const std::shared_ptr<DVDLibraryButtonResource>& r) { buttonResource_.set(r); }

    // The frame as text, for the archive.
    QString frameObject() const;
    void setFrameObject(const QString& text);

    // Shown and leading somewhere (or a text, which needs no jump).
    bool isValid() const;
    bool isAction() const { return true; }

    // The element's picture at time t, of its frame's size (in whole pixels), or null.
    // At dvd::kMenuThumbnailTime every element draws as the template shows it.
    QImage imageAtTime(int64_t t) const;
    QImage thumbnailImage() const;
    // A title slot's picture size in whole pixels; empty when it is not drawn.
    QSize titleSlotPixels() const;

    // A new element with the same values: the same jump target and resources, and a copy
    // of the text source.
    std::shared_ptr<DVDMenuItem> copyItem() const;

    void initWithCoder(fm::KeyedUnarchiver& coder) override;

private:
    QImage titleSlotImage(int64_t t) const;

    fm::Guarded<QRectF> frame_;
    fm::Guarded<DVDJump> jump_;
    std::atomic<int64_t> type_ {0};
    std::atomic<bool> disabled_ {false};
    fm::Guarded<std::shared_ptr<DVDMenuTextResource>> textSource_;
    fm::Guarded<std::shared_ptr<DVDLibraryFrameResource>> frameResource_;
    fm::Guarded<std::shared_ptr<DVDLibraryButtonResource>> buttonResource_;
};
FM_REGISTER_ARCHIVABLE(DVDMenuItem)
