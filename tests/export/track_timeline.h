#pragma once
// The main window as far as an export of real clips needs it: the preview clock's frame
// road over a photo track of the given blocks, without sound, or one clip with its own;
// and numbered clips as such blocks, each after the first coming in by a dissolve.

#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "export/export_support.h"
#include "preview/real_project.h"
#include "support/numbered_media.h"

#include <memory>
#include <string>
#include <vector>

namespace exporttest {

class TrackTimeline : public TimelineConverterDelegate, public PlayControlDelegate {
public:
    explicit TrackTimeline(const std::vector<std::shared_ptr<IPhotoTemplateView>>& views)
    {
        std::vector<PhotoTrackBlocks::Block> blocks;
        for (const std::shared_ptr<IPhotoTemplateView>& view : views) {
            blocks.push_back({view, view->fSlideDuration_()});
            length_ += view->fSlideDuration_();
        }
        auto track = std::make_shared<PhotoTrackBlocks>();
        track->publish(std::move(blocks));
        play.setPhotoLineViewController(track);
        play.setDelegate(this);
    }

    double videoDuration() override { return length_; }
    QImage getVideoImageAtTime(double seconds) override { return play.getVideoImageAtTime(seconds); }
    MusicItems getMusicItemArrays() override { return {}; }
    void flushPlayTime(float) override { }
    QImage flushPlayImage(const QImage& frame) override { return frame; }

    // Exports the show to `path` as the main window does (the converting flag set, the
    // play clock cleared first); what went wrong, empty when the movie was made.
    std::string exportMovie(const QString& path, const LMFFMovieFileOutputFormat& format)
    {
        fm::SharedState::instance().g_isConverting.store(true);
        play.clearPlay();
        auto converter = TimelineConverter::create();
        converter->setDelegate(this);
        converter->setFormat(format);
        converter->exportToFile(path);
        const bool finished = waitUntil([&] { return converter->isConvertFinished(); });
        fm::SharedState::instance().g_isConverting.store(false);
        converter->setDelegate(nullptr);
        undecodedSound = converter->undecodedSound();
        if (!finished) {
            return "the export did not finish";
        }
        return converter->isFailed() ? converter->errorString().toStdString() : std::string();
    }

    PlayControl play;
    // What the last export met of its sound files' data that did not decode.
    std::vector<UndecodedSound> undecodedSound;

private:
    double length_ = 0;
};

// A show of one video clip, its sound the clip's own, as the main window makes it.
class ClipWithSound : public TrackTimeline {
public:
    ClipWithSound(const std::shared_ptr<PhotoLineItemVideo>& clip, const QString& movie)
        : TrackTimeline({std::make_shared<previewtest::ModelBlock>(clip)})
        , sound_(std::make_shared<TimelineOutputMusicItem>())
    {
        sound_->path = movie;
        sound_->mediaDuration = clip->videoLength();
    }
    MusicItems getMusicItemArrays() override { return {sound_}; }

private:
    std::shared_ptr<TimelineOutputMusicItem> sound_;
};

// The dissolve into each clip after the first, and the part of it whose frames still
// read as the outgoing picture (the bars blended a sixth of the way).
constexpr double kDissolve = 1.0;
constexpr double kOutgoingPart = 0.15;

// A numbered clip of a show: how it is made, and where it is.
struct NumberedClip {
    fmtest::numbered::Clip clip;
    fmtest::numbered::ShowClip place;
};

// The clip made (once per build) and its pictures' times and numbers read; its times are
// not ok when it could not be.
inline NumberedClip numberedClip(const fmtest::numbered::Clip& made)
{
    return {made, fmtest::numbered::showClipOf(made)};
}

// The clips as blocks of the photo track, each after the first coming in by a dissolve;
// their places noted.
inline std::vector<std::shared_ptr<IPhotoTemplateView>> clipBlocks(
    previewtest::RealProject& project, std::vector<NumberedClip>& clips)
{
    std::vector<std::shared_ptr<IPhotoTemplateView>> views;
    double start = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        fmtest::numbered::ShowClip& c = clips[i].place;
        auto item = PhotoLineItem::itemWithVideoPath(fmtest::numbered::clip(clips[i].clip));
        item->useTransitionOrNot(false);
        if (i > 0) {
            item->updateTheInfoDic(
                project.catalogue->informationOfQuartzType(3, QStringLiteral("Dissolve.qtz"))
                    .value_or(QVariantMap()));
            item->oTransitionItem()->setDDuration(kDissolve);
        }
        auto view = std::make_shared<previewtest::ModelBlock>(item);
        c.start = start;
        c.length = view->fSlideDuration_();
        c.transition = item->transitionDuration();
        start += c.length;
        views.push_back(std::move(view));
    }
    return views;
}

// The clips' places in the show.
inline std::vector<fmtest::numbered::ShowClip> placesOf(const std::vector<NumberedClip>& clips)
{
    std::vector<fmtest::numbered::ShowClip> places;
    for (const NumberedClip& c : clips) {
        places.push_back(c.place);
    }
    return places;
}

} // namespace exporttest
