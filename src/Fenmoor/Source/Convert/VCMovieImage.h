#pragma once
// VCMovieImage: one frame a movie source hands the video converter. A frame either
// draws itself into an engine bitmap (drawToBitmapImage, for finished pictures such as
// the timeline's frames) or gives its effect picture (currentEffectImage, for engine
// movie frames); a frame that could not be made carries the reason (failureReason).
// drawInto draws a frame whichever way it answers.
//
// Threads: frames are immutable once made; any thread may read and draw them.
// Ownership: shared (Ptr); a frame keeps what it draws from alive.
// Failure: a frame with nothing to draw leaves the bitmap as it is.

#include "platform/image/EffectImage.h"

#include <QString>

#include <cstddef>
#include <memory>

class LMBitmapImage;
class LMMovieImage;

class VCMovieImage {
public:
    using Ptr = std::shared_ptr<VCMovieImage>;

    virtual ~VCMovieImage() = default;

    // Draws the frame scaled over the whole bitmap; false when the frame does not draw
    // itself (the default).
    virtual bool drawToBitmapImage(LMBitmapImage& bitmap) const;
    // The frame's finished picture; null for frames that draw themselves.
    virtual fm::EffectImage currentEffectImage() const { return {}; }
    // Why the frame could not be made; empty for a good frame.
    virtual QString failureReason() const { return {}; }
    // The bytes of picture the frame keeps alive of its own, as far as it knows them.
    virtual std::size_t pictureBytes() const { return 0; }

    // drawToBitmapImage, else the effect picture over the whole bitmap.
    void drawInto(LMBitmapImage& bitmap) const;

    // A frame of an engine movie (its effect picture), a finished picture, and a failure.
    static Ptr withMovieImage(std::shared_ptr<LMMovieImage> image);
    static Ptr withImage(QImage image);
    static Ptr failure(QString reason);
};
