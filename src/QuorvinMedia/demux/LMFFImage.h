#pragma once
// LMFFImage: one decoded video frame or one copied packet, with the time information
// that places it on a movie time line, and conversions of the frame to other pixel
// formats (RGBA data without copying, a tight YUV 4:2:0 copy, an RGB image, any format
// through libswscale, RGBA and YUV data images, effect-layer images).
//
// Threads: one thread at a time (the cached scaler is not shared); a frame held by
// reference may be read by other threads through their own references.
// Ownership: an image made with imageWithSharedFrame or owned=true keeps its frame
// alive; a borrowed frame (owned=false) stays the caller's and must outlive the image.
// A packet image holds its own reference to the packet data, valid after the demuxer's
// packet is freed. Images returned by the conversions own their pixels or keep the frame
// buffers they point at alive.
// Failure: conversions of a missing or unsuitable frame return null (or an empty image)
// and change nothing.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/image/LMDataImage.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QSizeF>
#include <array>
#include <memory>

class LMFFImage {
public:
    using Ptr = std::shared_ptr<LMFFImage>;

    // A frame that the image does not own: the caller keeps it alive and unchanged.
    static Ptr imageWithFrame(AVFrame* frame);
    static Ptr imageWithFrame(AVFrame* frame, bool owned);
    // A frame held by reference: its buffers live as long as any holder.
    static Ptr imageWithSharedFrame(ff::SharedFrame frame);
    // An owned, newly allocated frame with no picture yet.
    static Ptr imageWithEmptyFrame();
    // A packet copy (a new reference to the packet's data), or an empty packet image.
    static Ptr imageWithPacket(const AVPacket* packet);

    LMFFImage();
    ~LMFFImage();
    LMFFImage(const LMFFImage&) = delete;
    LMFFImage& operator=(const LMFFImage&) = delete;

    // Allocates the picture buffers (32-byte aligned) of an owned or borrowed frame whose
    // width, height and format the caller has set; false without a writable frame.
    bool alloc_frame_image_buffer();

    const AVFrame* getFrame() const;
    // The frame for writing: null for a frame held by reference, which is immutable.
    AVFrame* mutableFrame();
    const AVPacket* getPacket() const;
    bool isPacket() const { return is_packet; }
    bool isKeyPacket() const;
    bool isOwned() const { return isOwned_; }

    QSizeF image_size() const;

    // The shift from the media's own time to movie time.
    fftime get_pkt_offset_time() const;
    // The packet's pts on the movie time line (the shift alone without a packet pts).
    fftime get_image_display_in_movie_time() const;
    void set_movie_real_start_time(fftime t);

    AVRational time_base() const { return time_base_; }
    void setTime_base(AVRational tb) { time_base_ = tb; }
    fftime pkt_time_offset() const { return pkt_time_offset_; }
    void setPkt_time_offset(fftime t) { pkt_time_offset_ = t; }
    fftime pkt_display_time() const { return pkt_display_time_; }
    void setPkt_display_time(fftime t) { pkt_display_time_ = t; }

    // The frame's pixels as a QImage without copying, for an RGBA frame; the image keeps
    // a reference to the frame's buffer, so it and its copies stay valid after the frame
    // is released. Null for any other frame.
    QImage rgbaImageData() const;
    // The same as a data image (format RGBA, bytes per row = the frame's line size). Its
    // data points into the frame's buffer, which the returned pointer keeps alive; take
    // lasting copies of the pixels with cacheFromDataImage (which copies the bytes), not
    // with LMDataImage's copy constructor (which shares them without that link).
    std::shared_ptr<LMDataImage> get_rgba_image() const;

    // A YUV 4:2:0 frame copied tightly (format YUV420P, bytes per row = width): luma w×h,
    // then Cb and Cr of ⌈w/2⌉×⌈h/2⌉ each. Null for any other frame.
    std::shared_ptr<LMDataImage> get_cached_yuv_image() const;
    // Plane widths, heights and pointers into such a copy (valid while the image keeps
    // its data); false, with null pointers, when the data is too short for its size.
    static bool fillYUVData(const LMDataImage& image, std::array<int, 3>& widths, std::array<int, 3>& heights,
        std::array<const uint8_t*, 3>& planes);
    // A tight YUV copy (which carries no colour tags) converted to RGBA with full-range
    // BT.601 coefficients; a null image when the copy does not hold its planes.
    static QImage yuvToRgba(const LMDataImage& image);
    // This frame converted to RGBA by its colour tags, as an effect-layer image; null
    // unless YUV 4:2:0.
    fm::EffectImage get_yuv_ciimage() const;

    // Converts a valid 32-bit data image, same geometry, to RGBA in a fresh buffer.
    bool convertColorSpaceToBitmapContext(LMDataImage& image);

    // Scales the image's own frame into dst (which has its buffers, format and size).
    bool convertFrameTo(AVFrame* dst);
    // Scales the whole of src into dst with bilinear filtering, reusing this image's
    // scaler; a YUV src is read by its colour tags (untagged: by its size, see
    // LMVideoColour). False (dst unchanged) when either lacks pixels or a format is
    // unsupported.
    bool convertFrame(const AVFrame* src, AVFrame* dst);

private:
    ff::Sws swscontext_cached;
    bool isOwned_ = false;
    bool is_packet = false;
    ff::Frame ownedFrame_;
    AVFrame* borrowedFrame_ = nullptr;
    ff::SharedFrame sharedFrame_;
    AVRational time_base_ {1, 1};
    fftime pkt_time_offset_ = 0;
    fftime pkt_display_time_ = 0;
    ff::Packet packet_;
};
