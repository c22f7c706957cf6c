#pragma once
// SlideLineItem: a slideshow-template block on the photo/video track: several photo and
// video clips shown one after another by one slideshow composition, with a transition
// before the block and one background. It owns the block's settings (SlideshowItem,
// TransitionItem, SlideshowBGItem), the list of its clips (held with their item views)
// and the stored thumbnail of its transition.
//
// Length: each clip's slot lasts the slot duration d, the first f x d and the last (when
// there are two or more) l x d, plus the length of every video in the block; the
// transition, when used, comes on top (renderDuration).
//
// syncBorderAndBack gives every clip one border (from the slideshow item's border
// settings) and one back (from the background's back settings), walking a snapshot of
// the list taken at the start.
//
// Archive: "SLI_TransitionThumb" (PNG), "SLI_SlideshowItem", "SLI_TransitionItem",
// "SLI_SlideshowBGItem". The clip list is not archived: the template view refills it
// after reading. A settings object missing from an archive is made fresh.
//
// Notifications: from construction to destruction it observes
// "Notification_Flush_Transition_Thumbnails" and takes the broadcast thumbnail.
//
// Threads: the GUI thread changes the list and the settings; the work thread reads them
// while it renders. The list is a Guarded vector replaced whole, so a reader walks a
// list nobody changes. Ownership: held by its template view (std::shared_ptr); shares
// the clips with their item views. Failure: none beyond the archive rules above.

#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/NotificationCenter.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class SlideLineItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(SlideLineItem)
public:
    using ClipList = std::vector<std::shared_ptr<PhotoLineItem>>;

    SlideLineItem();
    explicit SlideLineItem(fm::ArchiveDecoding);
    ~SlideLineItem() override;
    SlideLineItem(const SlideLineItem&) = delete;
    SlideLineItem& operator=(const SlideLineItem&) = delete;

    // Forwards to the background, which owns the block's only media file.
    void updateProjectPathAfterIniting(const QString& folder);

    // Slideshow and transition templates fit.
    bool canAcceptInfoDic(const QVariantMap& info) const;
    void updateTheInfoDic(const QVariantMap& info);
    // Any clip but a text card (exactly PhotoLineItemText).
    bool canAcceptPhotoLineItem(const PhotoLineItem& item) const;

    QString slideshowName() const;
    bool isTransitionUsed() const;
    void useTransitionOrNot(bool used);
    QVariantMap transitionRenderInfoDic() const;
    double transitionDuration() const;
    double slideshowDuration() const;
    double renderDuration() const { return transitionDuration() + slideshowDuration(); }
    double slideshowMetaDuration() const;
    // The slot duration over the template's own (1 when the template gives none, so a
    // block of a theme without "NormalDuration" plays at the template's pace, not NaN).
    double slideshowMetaRatio() const;
    double slideshowFirstRatio() const;
    double slideshowLastRatio() const;
    double slideshowVideoStartRatio() const;

    void syncBorderAndBack();

    void updateTransitionThumbnail(const QImage& image);
    // The 80 x 70 thumbnail of the picture, filling the box (as a photo clip's).
    QImage thumbnailsOfImage(const QImage& image) const;
    void didUpdateTransitionThumbnail(const fm::Notification& notification);

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;
    // The block's values brought back within range as it was read ("KEY: was → now"),
    // for the opening to name with the block's place.
    QStringList valuesBroughtBackOnRead() const { return valuesOnRead_.get(); }

    QImage imgTransitionThumb() const { return imgTransitionThumb_.get(); }
    void setImgTransitionThumb(const QImage& v) { imgTransitionThumb_.set(v); }
    std::shared_ptr<SlideshowItem> oSlideshowItem() const { return oSlideshowItem_.get(); }
    void setOSlideshowItem(std::shared_ptr<SlideshowItem> v);
    std::shared_ptr<TransitionItem> oTransitionItem() const { return oTransitionItem_.get(); }
    void setOTransitionItem(std::shared_ptr<TransitionItem> v);
    std::shared_ptr<SlideshowBGItem> oSlideshowBGItem() const { return oSlideshowBGItem_.get(); }
    void setOSlideshowBGItem(std::shared_ptr<SlideshowBGItem> v);
    // The clips in showing order (a snapshot).
    ClipList mtAryPhotoLineItems() const { return mtAryPhotoLineItems_.get(); }
    void setMtAryPhotoLineItems(ClipList clips) { mtAryPhotoLineItems_.set(std::move(clips)); }
    void addPhotoLineItem(std::shared_ptr<PhotoLineItem> clip);

private:
    fm::Guarded<QImage> imgTransitionThumb_;
    fm::Guarded<std::shared_ptr<SlideshowItem>> oSlideshowItem_;
    fm::Guarded<std::shared_ptr<TransitionItem>> oTransitionItem_;
    fm::Guarded<std::shared_ptr<SlideshowBGItem>> oSlideshowBGItem_;
    fm::Guarded<ClipList> mtAryPhotoLineItems_;
    fm::Guarded<QStringList> valuesOnRead_;
    fm::ObserverToken thumbnailObserver_; // last: unregisters first
};
FM_REGISTER_ARCHIVABLE(SlideLineItem)
