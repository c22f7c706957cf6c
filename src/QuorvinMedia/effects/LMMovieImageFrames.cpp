// LMMovieImage: the frame buffers (the decoder's conversions, referenced copies).
#include "QuorvinMedia/effects/LMMovieImage.h"

AVPixelFormat LMMovieImage::default_cache_pixel_format()
{
    return AV_PIX_FMT_RGBA;
}

namespace {

// A converted frame is published immutable: holders read it, nobody writes it again.
LMFFImage::Ptr immutableImage(ff::Frame frame)
{
    const AVFrame* f = frame.release();
    return LMFFImage::imageWithSharedFrame(ff::SharedFrame(f, [](const AVFrame* p) {
        AVFrame* q = const_cast<AVFrame*>(p);
        av_frame_free(&q);
    }));
}

} // namespace

void LMMovieImage::publish(std::optional<LMFFImage::Ptr> own, std::optional<LMFFImage::Ptr> referenced)
{
    LMFFImage::Ptr oldOwn, oldReferenced;
    {
        std::lock_guard lock(frameMutex_);
        if (own) {
            oldOwn = std::exchange(avframe_image_, std::move(*own));
        }
        if (referenced) {
            oldReferenced = std::exchange(referenced_image_, std::move(*referenced));
        }
    }
    // The old frames are released here, outside the lock: their buffers go back to the
    // pool unless a referenced copy still holds them.
}

bool LMMovieImage::alloc_cached_frame_image_buffer(int width, int height, AVPixelFormat format)
{
    if (const LMFFImage::Ptr own = avframe_image()) {
        const AVFrame* f = own->getFrame();
        if (f && f->format == format && f->width == width && f->height == height) {
            return true;
        }
    }
    // Published writable: the caller fills it (until then it holds what the pooled
    // buffer held last).
    ff::Frame frame = pool_.frame(width, height, format);
    publish(frame ? LMFFImage::imageWithFrame(frame.release(), true) : nullptr, std::nullopt);
    return avframe_image() != nullptr;
}

bool LMMovieImage::convertIntoNewFrame(const LMFFImage& image)
{
    const AVFrame* src = image.getFrame();
    if (!src || !src->data[0] || src->width <= 0 || src->height <= 0) {
        return false;
    }
    ff::Frame frame = pool_.frame(src->width, src->height, default_cache_pixel_format());
    if (!frame) {
        return false;
    }
    {
        std::lock_guard lock(convertMutex_);
        if (!cached_colorspace_image_->convertFrame(src, frame.get())) {
            return false;
        }
    }
    publish(immutableImage(std::move(frame)), nullptr);
    return true;
}

bool LMMovieImage::cache_frame_image_from_ffimage(const LMFFImage& image)
{
    return convertIntoNewFrame(image);
}

bool LMMovieImage::cache_frame_image_to_new_rgb_data(const LMFFImage& image)
{
    return convertIntoNewFrame(image);
}

LMMovieImage::Ptr LMMovieImage::getReferencedMovieImage() const
{
    Ptr copy = create();
    copy->loadReferencedMovieImage(*this);
    return copy;
}

void LMMovieImage::loadReferencedMovieImage(const LMMovieImage& other)
{
    if (&other == this) {
        return;
    }
    LMFFImage::Ptr held;
    if (const LMFFImage::Ptr origin = other.originFFImage()) {
        // A new reference to the frame's buffers: the copy keeps them whatever the other
        // movie image decodes next.
        if (ff::SharedFrame frame = ff::shareFrame(origin->getFrame())) {
            held = LMFFImage::imageWithSharedFrame(std::move(frame));
        }
    }
    publish(nullptr, std::move(held));
    setCi_frame_image(other.ci_frame_image());
    settings_.set(other.settings());
    // The cached subtitle goes with the text it was rendered from, so the copy shows it
    // exactly when the other would.
    const SubtitleCache cache = other.subtitleCache_.get();
    subtitleCache_.update([&](SubtitleCache& c) {
        c.string = cache.string;
        c.image = cache.image;
        ++c.generation;
    });
}

bool LMMovieImage::cache_data_image_from_referenced()
{
    LMFFImage::Ptr held = referenced_image();
    const AVFrame* src = held ? held->getFrame() : nullptr;
    if (!src || src->width <= 0 || src->height <= 0) {
        publish(std::nullopt, nullptr);
        return false;
    }
    ff::Frame frame = pool_.frame(src->width, src->height, AVPixelFormat(src->format));
    if (!frame || av_frame_copy(frame.get(), src) < 0) {
        return false;
    }
    // The colour tags go with the pixels: a YUV copy is read as its source was.
    av_frame_copy_props(frame.get(), src);
    publish(immutableImage(std::move(frame)), nullptr);
    return true;
}

LMFFImage::Ptr LMMovieImage::avframe_image() const
{
    std::lock_guard lock(frameMutex_);
    return avframe_image_;
}

LMFFImage::Ptr LMMovieImage::referenced_image() const
{
    std::lock_guard lock(frameMutex_);
    return referenced_image_;
}

LMFFImage::Ptr LMMovieImage::originFFImage() const
{
    std::lock_guard lock(frameMutex_);
    return avframe_image_ ? avframe_image_ : referenced_image_;
}

fm::EffectImage LMMovieImage::ci_frame_image() const
{
    std::lock_guard lock(frameMutex_);
    return ci_frame_image_;
}

void LMMovieImage::setCi_frame_image(const fm::EffectImage& image)
{
    std::lock_guard lock(frameMutex_);
    ci_frame_image_ = image;
}

fm::EffectImage LMMovieImage::currentCIImage() const
{
    if (const LMFFImage::Ptr origin = originFFImage()) {
        fm::EffectImage picture = fm::EffectImage::fromImage(origin->rgbaImageData());
        if (picture.isNull()) {
            picture = origin->get_yuv_ciimage();
        }
        if (!picture.isNull()) {
            return picture;
        }
    }
    return ci_frame_image();
}
