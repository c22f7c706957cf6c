// LMFFMovie: frames, packets, thumbnails and the video's geometry.
#include "QuorvinMedia/movie/LMFFMovie.h"

#include <QDebug>
#include <cmath>

extern "C" {
#include <libavutil/display.h>
}

// The operation holds a shared pointer and its own copies of the time and action, so it stays
// valid when the caller does not wait.
void LMFFMovie::decodeImageAtTime(fftime t, const ImageAction& action, bool waitUntilDone)
{
    auto self = shared_from_this();
    decodeImage([self, t, action] { self->decodeFrame(t, action); }, waitUntilDone);
}

// On an export movie nothing is decoded and the action is not called.
void LMFFMovie::decodeCurrentImageWithAction(const ImageAction& action)
{
    if (!isExportMovie()) {
        decodeImageAtTime(kLMCurrentTime, action, true);
    }
}

void LMFFMovie::decodeFrame(fftime t, const ImageAction& action)
{
    LMMovieImage::Ptr image;
    {
        std::lock_guard lock(mediaMutex_);
        updateCurrentMedias(false);
        // The clock picks the media; an explicit time picks the frame within it.
        const MediaPtr media = currentVideoMedia();
        // Resolved after updateCurrentMedias and under the lock, so the time and the chosen media
        // belong together.
        if (t == kLMCurrentTime) {
            t = currentTime();
        }
        fm::EffectImage bitmapSubtitle;
        if (media) {
            // Movie time becomes media time: 5 s in the movie is 2 s into a media placed at 3 s.
            const fftime local = t - media->movie_position();
            const ff::SharedFrame frame = media->videoFrameAtTime(local);
            // Without a frame the cached image keeps its previous picture, and the action receives
            // that one.
            if (frame) {
                const LMFFImage::Ptr ffimage = LMFFImage::imageWithSharedFrame(frame);
                cached_movie_image_->cache_frame_image_from_ffimage(*ffimage);
            }
            bitmapSubtitle = media->subtitleAtTime(local);
        }
        // Set even when null, so a subtitle from an earlier frame does not linger on this one.
        cached_movie_image_->setMediaSubtitleImage(bitmapSubtitle);
        const MediaPtr sub = subtitle_.get();
        cached_movie_image_->setSubtitleCurrentString(
            sub ? sub->subtitleStringAtTime(t - sub->movie_position()) : std::nullopt);
        // The copy is taken while the lock is held, so its picture and subtitles come from the
        // same decode. The action then runs unlocked and does not hold up audio reads.
        image = cached_movie_image_->getReferencedMovieImage();
    }
    if (action) {
        action(image);
    }
}

void LMFFMovie::decodeImagePacketWithAction(const PacketAction& action)
{
    // A copy reads a packet per frame: handing each read to the queue's thread and back
    // cost two thread wake-ups a packet, and on a busy machine a wait for a core each.
    auto self = shared_from_this();
    // The action is captured by reference, which depends on runAndWait returning after the work is
    // finished. It is called with a null packet when there is no current video media or nothing
    // was read.
    decodeQueue.runAndWait([self, &action] {
        LMFFImage::Ptr packet;
        {
            std::lock_guard lock(self->mediaMutex_);
            self->updateCurrentMedias(false);
            if (const MediaPtr media = self->currentVideoMedia()) {
                packet = media->readNextVideoPacket();
            }
        }
        if (action) {
            action(packet);
        }
    });
}

// Fits the source inside the target with its aspect kept, centred. For 1920x1080 in 320x240 the
// ratios are 6 and 4.5; the larger wins and gives 320x180 at y 30.
QRectF LMFFMovie::scaleRect(const QRectF& source, const QRectF& target)
{
    const float sw = static_cast<float>(source.width() / target.width());
    const float sh = static_cast<float>(source.height() / target.height());
    float s = std::max(sw, sh);
    // Written as a negated comparison so that NaN (an empty source over an empty target) is caught
    // as well. The floor limits enlargement to 100 times.
    if (!(s >= 0.01f)) {
        s = 0.01f;
    }
    const QSizeF size = source.size() / s;
    return QRectF(target.x() + (target.width() - size.width()) * 0.5,
        target.y() + (target.height() - size.height()) * 0.5, size.width(), size.height());
}

// Decoding runs through decodeImage under mediaMutex_, while the effect rendering happens
// afterwards on the calling thread with the lock released. An empty image is the answer for no
// media, no frame, a failed conversion or an empty size.
QImage LMFFMovie::thumbnailAtTime(fftime t, const QSizeF& size)
{
    const MediaPtr media = videoMediaAtTime(t);
    if (!media) {
        return {};
    }
    LMMovieImage::Ptr thumb;
    auto self = shared_from_this();
    // The lambda writes to the local thumb by reference, so this call must wait; the final
    // argument true is essential.
    decodeImage(
        [self, media, t, &thumb] {
            std::lock_guard lock(self->mediaMutex_);
            const fftime clock = self->currentTime();
            const fftime pos = media->movie_position();
            media->thumbnailAtTime(t - pos, clock - pos, [&](const ff::SharedFrame& frame) {
                if (!frame) {
                    return;
                }
                // Settings of the movie, but a picture of its own: the movie's frame
                // stays as it was.
                auto image = LMMovieImage::create();
                image->setSettings(self->cached_movie_image_->settings());
                const LMFFImage::Ptr ffimage = LMFFImage::imageWithSharedFrame(frame);
                if (image->cache_frame_image_to_new_rgb_data(*ffimage)) {
                    thumb = image;
                }
            });
        },
        true);
    if (!thumb) {
        return {};
    }
    // No subtitles on thumbnails: neither the bitmap one nor the text (which the cleared
    // cache would otherwise render again).
    thumb->setMediaSubtitleImage(fm::EffectImage());
    thumb->setSubtitleCurrentString(std::nullopt);
    thumb->clearSubtitleCache();
    const fm::EffectImage picture = thumb->currentEffectImage();
    if (picture.isNull()) {
        return {};
    }
    const QRectF extent = picture.extent();
    const QRectF fitted = scaleRect(extent, QRectF(QPointF(0, 0), size));
    // The aligned rectangle rounds outwards: a fitted height of 179.6 becomes 180 pixels.
    const QRect rect = QRectF(QPointF(0, 0), fitted.size()).toAlignedRect();
    if (rect.isEmpty()) {
        return {};
    }
    return picture.render(extent, rect.size());
}

QSizeF LMFFMovie::videoSize() const
{
    const MediaPtr m = videoMedia_.get();
    if (!m) {
        return {0, 0};
    }
    const LMFFVideoFormat f = m->videoFormat();
    return {static_cast<double>(f.width), static_cast<double>(f.height)};
}

// The width is rounded to the nearest multiple of 4, with ties going up: 717 gives 716 and 718
// gives 720. The height is untouched. With an aspect ratio of 0 the width is 0.
QSizeF LMFFMovie::videoDisplaySize() const
{
    const QSizeF size = videoSize();
    const int width = static_cast<int>(size.width() * sample_aspect_ratio() + 2.0) / 4 * 4;
    return {static_cast<double>(width), size.height()};
}

// Applies the pixel shape by lengthening one side, so neither side shrinks: within the stretch
// limit, 1440x1080 at 4:3 becomes 1920x1080, and a ratio below 1 raises the height instead. A
// ratio of 0, NaN or beyond the limit leaves the coded size.
QSizeF LMFFMovie::videoShapedSize() const
{
    const QSizeF coded = videoSize();
    const double sar = sample_aspect_ratio();
    if (coded.isEmpty() || !(sar >= 1.0 / kMostPixelStretch && sar <= kMostPixelStretch)) {
        return coded;
    }
    if (sar >= 1.0) {
        return {std::round(coded.width() * sar), coded.height()};
    }
    return {coded.width(), std::round(coded.height() / sar)};
}

QSizeF LMFFMovie::videoShownSize() const
{
    const QSizeF shaped = videoShapedSize();
    // The rotation can be negative and C++ keeps the sign in the remainder: -90 gives -1, so the
    // test is for non-zero rather than 1. A half turn, -180, gives 0 and keeps the sides.
    return (default_movie_rotate() / 90) % 2 != 0 ? shaped.transposed() : shaped;
}

double LMFFMovie::sample_aspect_ratio() const
{
    const MediaPtr m = videoMedia_.get();
    return m ? m->sample_aspect_ratio() : 0.0;
}

float LMFFMovie::framerate() const
{
    const MediaPtr m = videoMedia_.get();
    return m ? m->framerate() : 0.0f;
}

int LMFFMovie::default_movie_rotate() const
{
    const MediaList v = videos();
    const LMFFMediaStream* stream = v.empty() ? nullptr : v.front()->videoStream();
    if (!stream) {
        return 0;
    }
    // A "rotate" tag takes precedence; the display matrix is consulted when the tag is absent.
    if (!stream->getMetadataValueForKey(QStringLiteral("rotate")).isNull()) {
        return -stream->getMetadataRotate();
    }
    // FFmpeg 5 no longer writes the "rotate" tag: it keeps only the display matrix. The
    // tag was the matrix's rotation negated, in [0, 360).
    size_t size = 0;
    const uint8_t* matrix = stream->stream()
        ? av_stream_get_side_data(stream->stream(), AV_PKT_DATA_DISPLAYMATRIX, &size)
        : nullptr;
    // The display matrix is nine 32-bit integers; shorter side data must not be read as one.
    if (!matrix || size < 9 * sizeof(int32_t)) {
        return 0;
    }
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // FFmpeg reports NaN for a matrix it cannot invert, and lround has no defined result for that.
    if (std::isnan(angle)) {
        return 0;
    }
    // An angle of -90 gives tag 90 and returns -90; an angle of 90 gives -90, wraps to 270 and
    // returns -270.
    int tag = -static_cast<int>(std::lround(angle));
    if (tag < 0) {
        tag += 360;
    }
    return -tag;
}
