#pragma once
// TimelineFrameRoad: the one road from a timeline time to a frame, for the preview and
// the export alike: the photo track's block at the time, set up afresh when it is not
// the current block, then its frame, rasterised. Preview and export ask the same road,
// so they get the same frame for the same time.
//
// Threads: frameAtTime() on the serial work thread (calls are serialised on the road's
// own lock, so an exporter on another thread cannot interleave a set-up); setPhotoTrack()
// and clearPlay() from any thread, without waiting for a frame in progress.
// Ownership: shares the photo track's lookups and the block player.
// A clip whose media is missing (marked by the opening's check) is the background, black,
// over its whole slot, never a picture of another clip's or one kept from before; so is a
// block the preview cannot render. An export's failed render stays null, so the export
// stops and says so.
// Failure: no track, no block at the time or a failed export render give a null image.

#include "Fenmoor/Source/Play/BlockFramePlayer.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QSizeF>
#include <atomic>
#include <memory>
#include <mutex>

class TimelineFrameRoad {
public:
    explicit TimelineFrameRoad(std::shared_ptr<BlockFramePlayer> player);

    void setPhotoTrack(std::shared_ptr<const PhotoTrackBlocks> track) { photoTrack_.set(std::move(track)); }
    std::shared_ptr<const PhotoTrackBlocks> photoTrack() const { return photoTrack_.get(); }
    const std::shared_ptr<BlockFramePlayer>& player() const { return videoPlayControl_; }

    // getImageForTime: the frame of the photo track at t (timeline seconds).
    fm::EffectImage getImageForTime(double seconds);
    // The same, rasterised over its extent (the output frame when it has none).
    QImage frameAtTime(double seconds);
    // Forget the current block: the next frame sets its block up again.
    void clearPlay() { forgetBlock_.store(true); }

    // The background over the output frame: what a clip without its media shows.
    static fm::EffectImage background(const QSizeF& outputSize);

    // The picture as a raster: its extent, or the output size for an endless picture.
    static QImage rasterise(const fm::EffectImage& image, const QSizeF& outputSize);

private:
    fm::Guarded<std::shared_ptr<const PhotoTrackBlocks>> photoTrack_;
    const std::shared_ptr<BlockFramePlayer> videoPlayControl_;
    std::mutex roadMutex_; // guards photoTemplateView_ and the player's block set-up
    // The block now set up; not kept alive, so a deleted block never matches a new one.
    std::weak_ptr<IPhotoTemplateView> photoTemplateView_;
    QSizeF setUpSize_; // the frame size photoTemplateView_ was set up at
    std::atomic<bool> forgetBlock_ {false};
};
