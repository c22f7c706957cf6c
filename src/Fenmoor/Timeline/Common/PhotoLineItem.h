#pragma once
// PhotoLineItem: one clip of the photo/video track, the base of the three kinds: a photo
// (PhotoLineItemImage, kind 0), a video (PhotoLineItemVideo, 1) and a text card
// (PhotoLineItemText, 2). It owns the clip's seven settings objects (transition, motion
// status, motion, crop, mask, border, back), the folder its media files live in, two
// 80 x 70 thumbnails and the keep-ratio flag of the slideshow-block image path.
//
// It answers what the timeline, the editors and the renderers ask of any clip: its
// length (transition, when used, plus motion), whether a dropped template fits it and
// applying it, the motion and transition as render-information dictionaries, the
// pictures (the kinds answer them; the base gives null pictures) and thumbnails.
//
// Notifications, observed from construction (or reading from an archive) until
// destruction: "Notification_Apply_Motion_To_All" (another clip's motion, whatever its
// kind), "Notification_Apply_Motion_Duration_To_All" and
// "Notification_Apply_Motion_Max_To_All" (only from a clip of the same kind),
// "Notification_Flush_Transition_Thumbnails" (the transition thumbnail) and
// "SavingProjectNotification" (rebase the media paths on "NewProjectPath", reading
// nothing on the GUI thread that posts it: see rebaseAfterSave). The three
// motion notifications carry the sending clip, so a receiver checks that it is a clip
// and not itself.
//
// Archive: "BPI_PhotoLineType", "BPI_TransitionItem", "BPI_MotionStatusItem",
// "BPI_MotionItem", "IPI_ImageCropItem", "BPI_MaskItem", "BPI_BorderItem",
// "BPI_BackItem", then the kind's own keys. A settings object missing from an archive
// (or of another class) is made fresh with its defaults, so no clip ever holds a null
// settings object. Photos and videos put their media files into strProjectPath while
// they are archived (see ClipSaveContext); a file that can be neither linked nor copied
// is recorded as an error on the archiver, and the save then reports failure. A file
// that is not there at all is skipped: the clip keeps its reference (its numbered name)
// so the project still names what is missing, and links the file again once it is back.
// "BPI_OriginalName" keeps the name of the file the person brought in (written only
// when known), so a missing file can be named as the person knows it.
//
// Threads: clips are made on the work thread (imports), edited and notified on the GUI
// thread, archived on the global queue and read by the work thread while it renders.
// Scalars are atomics; strings, images and settings objects are Guarded values replaced
// whole, and settings are changed in place through their own thread-safe accessors.
// Ownership: held by std::shared_ptr (the item* factories and the archive make them so);
// the clip owns its settings objects and thumbnails.
// Failure: missing media give null pictures and thumbnails, never a crash.

#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/MaskItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBackItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBorderItem.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "platform/foundation/Archivable.h"
#include "platform/foundation/ArchiveCoder.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class ClipSaveContext;
class MediaFileOperations;
class PhotoLineItemImage;
class PhotoLineItemText;
class PhotoLineItemVideo;

inline const QString kNotificationApplyMotionToAll = QStringLiteral("Notification_Apply_Motion_To_All");
inline const QString kNotificationApplyMotionDurationToAll
    = QStringLiteral("Notification_Apply_Motion_Duration_To_All");
inline const QString kNotificationApplyMotionMaxToAll
    = QStringLiteral("Notification_Apply_Motion_Max_To_All");
// Posted on the GUI thread when a clip's thumbnail was read on a worker after the clip was
// shown (a save's reopen of a file that was missing): the track draws its clips again.
inline const QString kNotificationClipThumbnailRead = QStringLiteral("Notification_Clip_Thumbnail_Read");

class PhotoLineItem : public fm::Archivable, public std::enable_shared_from_this<PhotoLineItem> {
public:
    enum PhotoLineType : int32_t { kPhotoLinePhoto = 0, kPhotoLineVideo = 1, kPhotoLineText = 2 };

    ~PhotoLineItem() override;
    PhotoLineItem(const PhotoLineItem&) = delete;
    PhotoLineItem& operator=(const PhotoLineItem&) = delete;

    // --- making clips ---
    static std::shared_ptr<PhotoLineItemImage> itemWithSourceImagePath(
        const QString& sourcePath, const QString& smallPath);
    static std::shared_ptr<PhotoLineItemVideo> itemWithVideoPath(const QString& path);
    static std::shared_ptr<PhotoLineItemText> itemWithText(const QString& text);

    // Starts a save on the archiver: the clips archived into it number their files from
    // 1, and put them with `files` (link, then copy; null for the real file system).
    static void prepareToSave(fm::ArchiveCoder& coder, std::shared_ptr<MediaFileOperations> files = nullptr);

    // The motion presets {"QuartzType": "QuartzType_Motion", "Name": "ZoomIn" / "ZoomOut",
    // "FromInfo": {"X", "Y", "Zoom"}, "ToInfo": {...}}: zoom 1.0 to 0.93 and back.
    static QVariantMap zoomInMotionRenderInfoDic();
    static QVariantMap zoomOutMotionRenderInfoDic();

    // --- templates ---
    // Motion and transition templates fit every clip; a subtitle only a text card
    // (exactly PhotoLineItemText).
    bool canAcceptInfoDic(const QVariantMap& info) const;
    void updateTheInfoDic(const QVariantMap& info);
    // The motion name from "Name" (cleared when missing); the two states only when both
    // "FromInfo" and "ToInfo" are there.
    void updateMotionInfoDic(const QVariantMap& info);
    // "QuartzName", "BestDuration" (0 when missing), and the transition switched on.
    void updateTransitionInfoDic(const QVariantMap& info);
    QVariantMap motionRenderInfoDic() const;
    QVariantMap transitionRenderInfoDic() const;

    // --- durations ---
    double renderDuration() const { return transitionDuration() + motionDuration(); }
    double motionDuration() const;
    double transitionDuration() const;
    virtual double videoLength() const { return 0.0; }
    virtual void fixDuration() { }
    bool isTransitionUsed() const;
    void useTransitionOrNot(bool used);
    // A hand-edited motion: "Custom" (as the motion editor names it and as archives read
    // back) or "Custom.qtz".
    bool isCustomMotion() const;
    bool isEqualMotionWith(const QString& name) const;
    bool isEqualTransitionWith(const QString& name) const;
    bool isMasked() const;
    bool isCropFree() const;
    void setCropFreeOrNot(bool free);

    // --- apply to all ---
    void applyMotionToAll();
    void applyMotionDurationToAll();
    void applyMotionMaxToAll();

    // --- thumbnails ---
    void updateTransitionThumbnail(const QImage& image);
    // The 80 x 70 thumbnail of the picture: photos and videos fill the box, text cards
    // fit into it. Null for a null picture.
    QImage thumbnailsOfImage(const QImage& image) const;
    // The picture drawn whole on black in an 80 x 70 box (times the thumbnail scale),
    // centred, filling the box (cut off) or fitting into it.
    static QImage thumbnailOfImage(const QImage& image, bool fill);
    // The device pixel ratio thumbnails are drawn at (1 until the GUI sets its screen's).
    static void setThumbnailScale(double scale);
    static double thumbnailScale();
    // An effect picture drawn into an image of its extent; null when a side is 1 or less.
    static QImage NSImageFromCIImage(const fm::EffectImage& image);
    // The reduction step of the image pipeline with this clip's crop.
    fm::EffectImage precessImage(const fm::EffectImage& image, const QSizeF& size) const;

    // --- media files ---
    // Points the media paths at the folder and reads the media from there (the kinds do;
    // the base and text cards have none): the opening calls it on the thread that reads
    // the project, never the GUI thread.
    virtual void updateProjectPathAfterIniting(const QString& folder);
    // "SavingProjectNotification" (GUI thread): the save put the media into the folder, so
    // the paths are pointed there and nothing is read on this thread (rebaseAfterSave).
    void updateProjectPathAfterSaving(const fm::Notification& notification);

    // The clip's media files (none for the base and text cards).
    virtual QStringList mediaPaths() const { return {}; }
    // A photo or video clip whose data could not be read from its archive: it has no
    // file of its own, and is named as missing until the person removes it.
    virtual bool isUnreadClip() const { return false; }
    // A video clip fitted, as it was read, to its movie, found shorter on disk than when
    // the project was saved; nothing found otherwise. The opening names it.
    virtual fm::bounds::ShorterFile shorterFileOnRead() const { return {}; }
    // The clip's values brought back within range as it was read ("KEY: was → now"),
    // kept by its cell as it reads it for the opening to name with the clip's place.
    QStringList valuesBroughtBackOnRead() const { return valuesOnRead_.get(); }
    void setValuesBroughtBackOnRead(const QStringList& notes) { valuesOnRead_.set(notes); }
    // The files of clip data that could not be read, kept in the project folder with such
    // a clip (full paths) so no save deletes them. A save puts them into its folder under
    // "Unread-<name>" (names the save's numbering never gives), and "BPI_KeptFiles"
    // stores the names.
    QStringList keptFiles() const { return keptFiles_.get(); }
    void setKeptFiles(const QStringList& paths) { keptFiles_.set(paths); }
    // The name of the file the person brought in; the stored file's name when unknown.
    QString originalFileName() const;
    void setOriginalFileName(const QString& name) { strOriginalName_.set(name); }
    // Set on the GUI thread when the opening's check found a file missing or unreadable:
    // the track marks the clip, the renderers draw nothing of it (the background shows).
    bool isMediaMissing() const { return mediaMissing_.load(); }
    void setMediaMissing(bool missing) { mediaMissing_.store(missing); }

    // --- pictures (null here; the kinds answer them) ---
    virtual QImage sourceImageAtTime(double seconds) const;
    virtual QImage smallImageAtTime(double seconds) const;
    virtual fm::EffectImage smallFilterCIImageWith(int32_t quarterTurns, const QSizeF& size) const;
    virtual fm::EffectImage sourceMotionCIImageAtTime(double seconds, const QSizeF& size) const;
    // Starts reading ahead the picture sourceMotionCIImageAtTime(0, size) decodes, for a
    // block an export reaches next (nothing here).
    virtual void prepareSourceMotionPicture(const QSizeF& size) const;
    virtual fm::EffectImage smallMotionCIImageAtTime(double seconds, const QSizeF& size) const;
    virtual fm::EffectImage sourceSlideshowCIImageAtTime(double seconds, const QSizeF& size) const;
    virtual fm::EffectImage smallSlideshowCIImageAtTime(double seconds, const QSizeF& size) const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    // --- fields ---
    QString strProjectPath() const { return strProjectPath_.get(); }
    void setStrProjectPath(const QString& v) { strProjectPath_.set(v); }
    int32_t enumPhotoLineType() const { return enumPhotoLineType_.load(); }
    QImage imgPhotoLineThumb() const { return imgPhotoLineThumb_.get(); }
    void setImgPhotoLineThumb(const QImage& v) { imgPhotoLineThumb_.set(v); }
    QImage imgTransitionThumb() const { return imgTransitionThumb_.get(); }
    void setImgTransitionThumb(const QImage& v) { imgTransitionThumb_.set(v); }
    bool bKeepStandardRatio() const { return bKeepStandardRatio_.load(); }
    void setBKeepStandardRatio(bool v) { bKeepStandardRatio_.store(v); }
    std::shared_ptr<TransitionItem> oTransitionItem() const { return oTransitionItem_.get(); }
    void setOTransitionItem(std::shared_ptr<TransitionItem> v);
    std::shared_ptr<MotionStatusItem> oMotionStatusItem() const { return oMotionStatusItem_.get(); }
    void setOMotionStatusItem(std::shared_ptr<MotionStatusItem> v);
    std::shared_ptr<MotionItem> oMotionItem() const { return oMotionItem_.get(); }
    void setOMotionItem(std::shared_ptr<MotionItem> v);
    std::shared_ptr<ImageCropItem> oImageCropItem() const { return oImageCropItem_.get(); }
    void setOImageCropItem(std::shared_ptr<ImageCropItem> v);
    std::shared_ptr<MaskItem> oMaskItem() const { return oMaskItem_.get(); }
    void setOMaskItem(std::shared_ptr<MaskItem> v);
    std::shared_ptr<PhotoBorderItem> oBorderItem() const { return oBorderItem_.get(); }
    void setOBorderItem(std::shared_ptr<PhotoBorderItem> v);
    std::shared_ptr<PhotoBackItem> oBackItem() const { return oBackItem_.get(); }
    void setOBackItem(std::shared_ptr<PhotoBackItem> v);

protected:
    // Every settings object fresh; the kind's constructor sets the kind.
    explicit PhotoLineItem(int32_t kind);
    // For reading from an archive: kind 0 and fresh settings until initWithCoder.
    PhotoLineItem(int32_t kind, fm::ArchiveDecoding);

    // The five observers. The kinds call startObserving() last in their constructors and
    // stopObserving() first in their destructors, so no handler (which may call the
    // kind's overrides) runs on a clip that is half made or half destroyed.
    void startObserving();
    void stopObserving();

    // The save of the coder being written (null, with the error recorded, when the
    // coder's context is taken by something else).
    static std::shared_ptr<ClipSaveContext> saveContextOf(fm::ArchiveCoder& coder);
    // Puts the file into strProjectPath as `name`; on failure logs "\nError In: ...\nItem
    // Copy <what>\n<error>" and records it on the coder.
    bool saveMediaFile(fm::ArchiveCoder& coder, ClipSaveContext& save, const QString& source,
        const QString& name, const char* what) const;

    // The picture chains of photos and videos (see ClipImagePipeline.h), after the
    // reduction step (precessImage, or a photo decoded straight at the reduced size),
    // finished into a raster: turn by q, filter; turn by the motion's rotation, filter;
    // turn by the crop's rotation, crop, filter, fit into the slot for `size`.
    fm::EffectImage filteredPicture(
        const fm::EffectImage& reduced, int32_t quarterTurns, const FilterItem& filter) const;
    fm::EffectImage motionPicture(const fm::EffectImage& reduced, const FilterItem& filter) const;
    fm::EffectImage slideshowPicture(
        const fm::EffectImage& reduced, const QSizeF& size, const FilterItem& filter) const;
    // The size the reduction step gives a picture of the given size for a target of
    // `size`, so a photo can be decoded straight at it; none when it is not reduced.
    std::optional<QSize> reducedPictureSize(const QSize& picture, const QSizeF& size) const;

    // After a save (GUI thread): the media paths on the folder the save put the files in,
    // without a look at them; what must be read again is read on the global queue, the
    // clip held weakly (the base and text cards have nothing to move).
    virtual void rebaseAfterSave(const QString& folder);
    // Sets a thumbnail read on a worker and tells the GUI thread's tracks
    // (kNotificationClipThumbnailRead); any thread.
    void takeThumbnailRead(const QImage& thumbnail);

    void setEnumPhotoLineType(int32_t v) { enumPhotoLineType_.store(v); }
    // The kept files' paths on another folder (the kinds' rebase calls it).
    void rebaseKeptFiles(const QString& folder);

private:
    void didApplyMotionToAll(const fm::Notification& n);
    void didApplyMotionDurationToAll(const fm::Notification& n);
    void didApplyMotionMaxToAll(const fm::Notification& n);
    void didFlushTransitionThumbnails(const fm::Notification& n);
    void postWithSender(const QString& name, QVariantMap userInfo);
    static std::shared_ptr<PhotoLineItem> senderOf(const fm::Notification& n);

    fm::Guarded<QString> strProjectPath_;
    std::atomic<int32_t> enumPhotoLineType_ {kPhotoLinePhoto};
    fm::Guarded<QImage> imgPhotoLineThumb_;
    fm::Guarded<QImage> imgTransitionThumb_;
    std::atomic<bool> bKeepStandardRatio_ {false};
    fm::Guarded<QString> strOriginalName_;
    std::atomic<bool> mediaMissing_ {false};
    mutable fm::Guarded<QStringList> keptFiles_;
    fm::Guarded<QStringList> valuesOnRead_;
    fm::Guarded<std::shared_ptr<TransitionItem>> oTransitionItem_;
    fm::Guarded<std::shared_ptr<MotionStatusItem>> oMotionStatusItem_;
    fm::Guarded<std::shared_ptr<MotionItem>> oMotionItem_;
    fm::Guarded<std::shared_ptr<ImageCropItem>> oImageCropItem_;
    fm::Guarded<std::shared_ptr<MaskItem>> oMaskItem_;
    fm::Guarded<std::shared_ptr<PhotoBorderItem>> oBorderItem_;
    fm::Guarded<std::shared_ptr<PhotoBackItem>> oBackItem_;
    // Last, so they unregister before the fields above go.
    fm::ObserverToken motionObserver_;
    fm::ObserverToken durationObserver_;
    fm::ObserverToken maxObserver_;
    fm::ObserverToken thumbnailObserver_;
    fm::ObserverToken savingObserver_;
};
