#pragma once
// The main window as far as an export of real clips needs it: the preview clock's frame
// road over a photo track of the given blocks, without sound.

#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "export/export_support.h"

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
        if (!finished) {
            return "the export did not finish";
        }
        return converter->isFailed() ? converter->errorString().toStdString() : std::string();
    }

    PlayControl play;

private:
    double length_ = 0;
};

} // namespace exporttest
