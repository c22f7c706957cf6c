#pragma once
// LMMovieFrameImage: a movie's current frame, converted to a 32-bit picture, with the
// picture settings it is shown with. Each movie keeps one (its cached image) and hands
// its clients referenced copies (getReferencedMovieImage): the copy freezes the settings
// of that moment and shares the picture. The picture is never written while anyone else
// holds it: the next decode converts into a fresh buffer when the old one is shared, so
// a frame handed out never changes under its holder. While unshared, the buffer is
// reused in place.
//
// This is the movie's side of the frame effect pipeline: the finished output picture
// comes from the installed LMMovieFrameEffects hook (LMMovieFramePlacement until the
// effects layer installs its own).
//
// Threads: settings may be read and written from any thread (set whole under a lock);
// the conversions run on one thread at a time (the movie's decode queue) and readers of
// the picture on any thread get a shared, immutable copy.
// Ownership: shared (std::shared_ptr). Pictures are implicitly shared QImages.
// Failure: a source without a picture leaves the image as it was and returns false;
// with no picture, currentCIImage and currentEffectImage are null.

#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/demux/LMFFImage.h"
#include "QuorvinMedia/movie/LMMovieFrameEffects.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <memory>
#include <mutex>

class LMMovieFrameImage {
public:
    using Ptr = std::shared_ptr<LMMovieFrameImage>;

    LMMovieFrameImage();
    static Ptr create() { return std::make_shared<LMMovieFrameImage>(); }

    // The frame hook of every movie in the process; null restores the placement.
    static void setFrameEffects(std::shared_ptr<const LMMovieFrameEffects> effects);
    static std::shared_ptr<const LMMovieFrameEffects> frameEffects();

    // FFmpeg's name for the picture's pixels (32-bit BGRA in memory, the byte order of
    // QImage's premultiplied ARGB32 working format; video pixels are opaque).
    static AVPixelFormat default_cache_pixel_format();

    LMMovieFrameSettings settings() const { return settings_.get(); }
    void setSettings(LMMovieFrameSettings s) { settings_.set(std::move(s)); }
    template <class F> void updateSettings(F&& f)
    {
        settings_.update([&](LMMovieFrameSettings& s) { f(s); });
    }

    // Convenience accessors for the settings the engine itself touches.
    QSizeF outputSize() const { return settings().outputSize; }
    void setOutputSize(const QSizeF& size);
    int32_t zoomType() const { return settings().zoomType; }
    void setZoomType(int32_t type);
    float rotate() const { return settings().rotate; }
    void setRotate(float degrees);
    QRectF cropRect() const { return settings().cropRect; }
    void setCropRect(const QRectF& rect);
    void setSubtitleCurrentString(std::optional<QString> text);
    void setMediaSubtitleImage(const fm::EffectImage& image);
    // Drops the subtitles of the current frame (thumbnails carry none).
    void clearSubtitleCache();

    // The decoder's path: converts the frame into the image's own buffer, reusing it
    // when nobody else holds it. False (nothing changed) without a picture.
    bool cache_frame_image_from_ffimage(LMFFImage& image);
    // Thumbnails: converts into a new buffer that nothing else shares.
    bool cache_frame_image_to_new_rgb_data(LMFFImage& image);
    // A new image with these settings and this picture.
    Ptr getReferencedMovieImage() const;

    // The picture (null before the first frame); shared and never written again.
    QImage frameImage() const;
    // Movie time of the picture (kLMCurrentTime when unknown).
    fftime frameTime() const;
    void setFrameTime(fftime t);

    fm::EffectImage currentCIImage() const;
    fm::EffectImage currentEffectImage() const;
    fm::EffectImage applyEffectOnImage(const fm::EffectImage& picture) const;

private:
    bool convertInto(LMFFImage& image, bool reuse);

    fm::Guarded<LMMovieFrameSettings> settings_;
    mutable std::mutex frameMutex_; // guards frame_, frameTime_ and converter_
    QImage frame_;
    fftime frameTime_ = kLMCurrentTime;
    LMFFImage::Ptr converter_; // keeps its scaler from frame to frame
};
