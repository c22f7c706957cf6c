#pragma once
// LMFFImageColorspaceConverter: scales frames, raw bytes and drawn images into one
// output frame of a fixed pixel format and size, for the movie writer's encoder.
//
// The output frame is refcounted: a consumer may keep a reference (av_frame_ref) and
// the next conversion then writes into a fresh buffer instead of the one it holds.
// Changing the output format or size drops the output planes, the scaler and the
// drawing surface; the next conversion allocates them at the new size.
//
// Colour: a YUV source is read by its own matrix and range tags (untagged: by its size),
// and a YUV output is written with the output colour, which the output frame is tagged
// with: the one set with setOutputColour, else the one LMVideoColour gives for the
// output's format and height.
//
// Threads: one thread at a time (a converter belongs to one movie writer).
// Failure: every convert* call returns false and leaves the output as it was when the
// output size is 0, the input is unsupported or its buffer is smaller than the picture
// it claims to hold.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/image/LMVideoColour.h"

class QPainter;

class LMFFImageColorspaceConverter {
public:
    // RGBA, size 0 x 0, no planes.
    LMFFImageColorspaceConverter();

    LMFFVideoFormat outputFormat() const { return outputFormat_; }
    void setOutputFormat(const LMFFVideoFormat& format);

    LMVideoColour outputColour() const;
    void setOutputColour(const LMVideoColour& colour) { outputColour_ = colour; }

    AVFrame* outputFrame() { return outputFrame_.get(); }
    const AVFrame* outputFrame() const { return outputFrame_.get(); }
    // No plane allocated yet (or dropped by a format change).
    bool isOutputEmpty() const;

    // Scales the whole source picture into the output frame (bilinear).
    bool convertFrame(const AVFrame* source);
    // Bytes holding a picture of the output size in the given format, rows packed
    // without padding; size is the number of bytes readable at bytes.
    bool convertBytes(const uint8_t* bytes, size_t size, AVPixelFormat format);
    // The top-left output-sized part of a 32-bit image (RGBA or BGRA byte order). Refused
    // when the image is smaller than the output or of another depth.
    bool convertContext(const QImage& context);
    // What a converter of that output format and colour makes of the image with
    // convertContext (what a movie writer's encoder gets of it), in a frame of its own:
    // `into` when it is a writable frame of the output's size and format (a pooled one),
    // else a new one; null when it cannot be made. Any thread.
    static ff::Frame convertedContext(const QImage& context, const LMFFVideoFormat& format,
        const LMVideoColour& colour, ff::Frame into = nullptr);

    // Draws the image over the whole drawing surface (earlier contents stay under
    // transparent parts), then converts the surface.
    template <class Image> bool convertImage(const Image& image)
    {
        QImage& context = createContext();
        if (context.isNull()) {
            return false;
        }
        drawImage(image, context);
        return convertContext(context);
    }
    bool convertBitmapImage(const QImage& image) { return convertImage(image); }

    // A new opaque RGBX surface of the output size (null at size 0).
    QImage createCGContext() const;
    // The converter's own surface, made once per output size.
    QImage& createContext();
    // Draws the image over the whole of the given surface.
    template <class Image> static void drawImage(const Image& image, QImage& context)
    {
        lm::runDrawBlock(context,
            [&](QPainter& painter) { LMBitmapImage::drawImage(painter, image, QRectF(context.rect())); });
    }

    // Plane 0 of the output as an image (RGBA, BGRA or RGB0 output only), sharing the
    // frame's buffer; null while no plane is allocated.
    QImage outputImage() const;

private:
    LMFFVideoFormat outputFormat_;
    std::optional<LMVideoColour> outputColour_;
    ff::Frame outputFrame_;
    QImage cgcontext_;
    ff::Sws swscontext_;

    bool prepareOutput();
    void dropOutput();
};
