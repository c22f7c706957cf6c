#pragma once
// What the slideshow model, the preview clock and the audio players need from the
// timeline editor's tracks. The timeline implements the view interfaces; the block and
// text-clip lookups are implemented here once, over snapshots the tracks publish.
//
// Why snapshots: the preview clock looks up the block under the play head on the
// serial work thread for every frame, while the GUI thread edits the track. A track
// publishes an immutable list after every change (publish()), and lookups read whichever
// list was last published, so the work thread never walks an array being changed.
//
// Archive keys of the track views: a photo item view writes its clip under
// "PhotoLineItemData" beside "ShowImageCount", "VideoLength", "IsSinglePhoto" and
// "IsVideoItem"; a block view writes "SlideLineData", "TransitionItem" and
// "AllPhotosData". Before archiving they set the clip's or background's project path to
// fm::SharedState's g_ProjectPath, and after unarchiving they call
// updateProjectPathAfterIniting with it (then the block's syncBorderAndBack).

#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

inline const QString kPhotoLineItemDataKey = QStringLiteral("PhotoLineItemData");
inline const QString kShowImageCountKey = QStringLiteral("ShowImageCount");
inline const QString kVideoLengthKey = QStringLiteral("VideoLength");
inline const QString kIsSinglePhotoKey = QStringLiteral("IsSinglePhoto");
inline const QString kIsVideoItemKey = QStringLiteral("IsVideoItem");
inline const QString kSlideLineDataKey = QStringLiteral("SlideLineData");
inline const QString kTransitionItemKey = QStringLiteral("TransitionItem");
inline const QString kAllPhotosDataKey = QStringLiteral("AllPhotosData");

// What the model reads of a block view of the photo track (PhotoTemplateView: one clip,
// or a slideshow-template block).
class IPhotoTemplateView {
public:
    virtual ~IPhotoTemplateView() = default;
    // True for a single photo or video clip, false for a slideshow-template block.
    virtual bool isSinglePhotoTemplate_() const = 0;
    // The block's model (its clip when single, else its block model); null without photos.
    virtual fm::ArchivablePtr playData_() const = 0;
    // The block's length on the track, seconds.
    virtual float fSlideDuration_() const = 0;
};

// The photo track's blocks in track order, as last published, and the lookups the
// preview clock makes. publish() from the thread that changes the track; the lookups
// from any thread.
class PhotoTrackBlocks {
public:
    struct Block {
        std::shared_ptr<IPhotoTemplateView> view;
        float fSlideDuration_ = 0.0f; // copied when published
    };
    using Snapshot = std::shared_ptr<const std::vector<Block>>;

    void publish(std::vector<Block> blocks);
    Snapshot snapshot() const;

    // The block whose span holds t: the blocks' durations are taken off t in track order
    // until what is left is at most the current block's duration (a time exactly at a
    // block's end belongs to it). Null beyond the last block or for a NaN time; a
    // negative time counts as 0. The durations are added up in double precision, so
    // that a time into a block late in a long show keeps the microseconds of a picture.
    std::shared_ptr<IPhotoTemplateView> getPhotoTemplateForTime(double seconds) const;
    // The seconds into that block; 0 when there is none.
    double getTimeForTemplateTime(double seconds) const;
    // The block before `item` on the track; null for the first block or a view that is
    // not on the track.
    std::shared_ptr<IPhotoTemplateView> getPreTemplateItemForItem(const IPhotoTemplateView* item) const;
    // The block after `item`; null for the last block or a view that is not on the track.
    std::shared_ptr<IPhotoTemplateView> getNextTemplateItemForItem(const IPhotoTemplateView* item) const;

private:
    struct Hit {
        std::shared_ptr<IPhotoTemplateView> view;
        double timeInBlock = 0.0;
    };
    Hit find(double seconds) const;

    fm::Guarded<Snapshot> blocks_ {std::make_shared<const std::vector<Block>>()};
};

// What the model reads of a clip view of the text track (TextItemView).
class ITextItemView {
public:
    virtual ~ITextItemView() = default;
    // The clip's TextLineItem.
    virtual fm::ArchivablePtr textLineItem() const = 0;
    virtual float startTime_() const = 0;
    virtual float endTime_() const = 0;
};

// The text track's clips in track order, as last published.
class TextTrackItems {
public:
    struct Item {
        std::shared_ptr<ITextItemView> view;
        float start = 0.0f; // copied when published
        float end = 0.0f;
    };

    void publish(std::vector<Item> items);
    // The clips as last published.
    std::shared_ptr<const std::vector<Item>> snapshot() const { return items_.get(); }
    // The first clip in track order with start <= t <= end; the search stops at the
    // first clip that starts after t. Null when none.
    std::shared_ptr<ITextItemView> getTextItemForAtTime(float seconds) const;

private:
    fm::Guarded<std::shared_ptr<const std::vector<Item>>> items_ {
        std::make_shared<const std::vector<Item>>()};
};

// What the audio preview players read of a clip of a music-type track (MusicItemView:
// music, voice-over, or the hidden track carrying the sound of video clips), on the GUI
// thread.
class IMusicItemView {
public:
    virtual ~IMusicItemView() = default;
    virtual QString audioPath() const = 0;
    // Where the clip begins and ends on the timeline, seconds.
    virtual float itemStartTime_() const = 0;
    virtual float itemEndTime_() const = 0;
    // The clip's segment inside the file, seconds.
    virtual float trimStart_() const = 0;
    virtual float trimEnd_() const = 0;
    // One pass of the segment; a longer clip repeats it.
    virtual float audioLength_() const = 0;
    virtual float fadeInTime_() const = 0;
    virtual float fadeOutTime_() const = 0;
    // 1.0 leaves the sound unchanged.
    virtual float volumeValue() const = 0;
    // Set on the GUI thread when the opening's check found the file missing or without
    // sound: the track marks the clip.
    virtual bool isMediaMissing() const { return false; }
    virtual void setMediaMissing(bool) { }
    // A clip whose trims were held, as it was read, inside its file, found shorter on disk
    // than the part of it the clip played; nothing found otherwise. The opening names it.
    virtual fm::bounds::ShorterFile shorterFileOnRead() const { return {}; }
    // The values of the clip brought back within range as it was read ("KEY: was → now"),
    // kept for the opening to name them with the clip's place and file.
    virtual QStringList valuesBroughtBackOnRead() const { return {}; }
};

// The clips of a music-type track (MusicLineViewController and its kin).
class IMusicLineViewController {
public:
    virtual ~IMusicLineViewController() = default;
    // The track's clips in timeline order; GUI thread.
    virtual std::vector<std::shared_ptr<IMusicItemView>> aryMusicItems() const = 0;
};
