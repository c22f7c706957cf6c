#pragma once
// PhotoBlockFrames: the frames of a one-photo show through the export's own road, for
// the motion benchmarks: a photo clip with a pan-and-zoom (a shipped standard motion by
// name, or a start and an end rectangle), no transition, on a photo track of its own,
// rendered by the preview clock's frame road with the converting flag set (the full
// source picture at 1.2 times the output size) at the times the video converter asks
// for, and converted as the movie writer converts a frame of its own size (YUV 4:2:0).
//
// BenchBlock, the photo-track block of one clip, is shared with export_bench.
//
// Threads: the caller's (it stands in for the work thread); one show at a time, as it
// sets the process-wide export size and converting flag while it lives.
// Failure: make() answers null with the reason; frame() answers null when the road gives
// no picture.

#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "QuorvinMedia/image/LMFFImageColorspaceConverter.h"
#include "measure/FrameMotion.h"

#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

// One clip on the photo track.
class BenchBlock : public IPhotoTemplateView {
public:
    explicit BenchBlock(std::shared_ptr<PhotoLineItem> item)
        : item_(std::move(item))
    { }
    bool isSinglePhotoTemplate_() const override { return true; }
    fm::ArchivablePtr playData_() const override { return item_; }
    float fSlideDuration_() const override { return float(item_->renderDuration()); }

private:
    std::shared_ptr<PhotoLineItem> item_;
};

class PhotoBlockFrames {
public:
    static constexpr int kFps = 30;

    struct Options {
        QString photo;
        QString motion; // a standard motion's name, or empty for from/to
        std::optional<QRectF> from; // fractions of the photo, y down from its top-left
        std::optional<QRectF> to;
        double seconds = 5.0; // the clip's length; the motion eases in and out over 1 s each
        QSize size {1280, 720};
    };

    static std::unique_ptr<PhotoBlockFrames> make(const Options& options, QString* error);
    ~PhotoBlockFrames();

    // The shipped standard motions (their motion dictionaries), and their names, in the
    // list's order.
    static QVariantList standardMotions();
    static QStringList standardMotionNames();
    static QVariantMap standardMotion(const QString& name);

    int frameCount() const { return frames_; }
    // The time the video converter asks for frame i: whole microseconds, truncated.
    static double timeOfFrame(int index);
    // The motion's end, seconds from the clip's start (its easing runs from 0 to there).
    double motionEnd() const;
    const std::shared_ptr<PhotoLineItem>& clip() const { return clip_; }
    // Frame i as the movie writer hands it to the encoder (YUV420P, the frame's size).
    const AVFrame* frame(int index);
    // Frame i's luma, for the tracked-motion measure.
    std::optional<fm_measure::LumaPlane> luma(int index);

private:
    PhotoBlockFrames() = default;

    std::shared_ptr<PhotoLineItem> clip_;
    std::shared_ptr<PhotoTrackBlocks> track_ = std::make_shared<PhotoTrackBlocks>();
    std::unique_ptr<PlayControl> play_;
    LMFFImageColorspaceConverter converter_;
    int frames_ = 0;
};
