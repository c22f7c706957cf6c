// Picture buffers FFmpeg writes into: what the scalers write stays inside the layout
// (a guard after the buffer is left as it was), at the widths where libswscale's vector
// code writes past a row (1080 and 1000: 8 more than a multiple of 16) and the others,
// and every writer of the engine takes its buffers from that layout.
#include "QuorvinMedia/core/lm_picture_buffer.h"
#include "QuorvinMedia/demux/LMFFImage.h"
#include "QuorvinMedia/effects/LMFFEffectVideoStream.h"
#include "QuorvinMedia/effects/LMFramePool.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/image/LMFFImageColorspaceConverter.h"
#include "QuorvinMedia/image/LMImageSupport.h"
#include "effects/effects_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

constexpr int kGuard = 4096;
constexpr uint8_t kGuardByte = 0xA5;

std::string nameOf(AVPixelFormat format)
{
    const char* name = av_get_pix_fmt_name(format);
    return name ? name : "?";
}

// A decoded-like source: FFmpeg's own frame, every plane a different level.
ff::Frame sourceFrame(AVPixelFormat format, int width, int height)
{
    ff::Frame frame = ff::allocFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }
    for (int i = 0; i < 4 && frame->buf[i]; ++i) {
        std::memset(frame->buf[i]->data, 0x50 + 0x20 * i, frame->buf[i]->size);
    }
    return frame;
}

// A frame laid out by lm::pictureLayout in a buffer with kGuard more bytes after it, set
// to kGuardByte.
ff::Frame guardedFrame(AVPixelFormat format, int width, int height)
{
    const lm::PictureLayout layout = lm::pictureLayout(format, width, height);
    if (!layout.isValid()) {
        return nullptr;
    }
    ff::BufferRef buffer(av_buffer_alloc(layout.size + kGuard));
    if (!buffer) {
        return nullptr;
    }
    std::memset(buffer->data + layout.size, kGuardByte, kGuard);
    ff::Frame frame = ff::allocFrame();
    if (!lm::attachPicture(*frame, layout, std::move(buffer))) {
        return nullptr;
    }
    return frame;
}

// How many bytes past the layout's end were written: 0 when the guard is whole.
int overrun(const AVFrame& frame)
{
    const lm::PictureLayout layout
        = lm::pictureLayout(AVPixelFormat(frame.format), frame.width, frame.height);
    const uint8_t* guard = frame.buf[0]->data + layout.size;
    for (int i = kGuard; i > 0; --i) {
        if (guard[i - 1] != kGuardByte) {
            return i;
        }
    }
    return 0;
}

// The engine's scalers, each as it is set up for its frames.
enum class Writer {
    Frames, // decoded frames to pictures and back (LMFFImage::convertFrame): bilinear
    Encoder, // pictures to the encoder's frames (LMFFImageColorspaceConverter): exact rounding
    Levels, // the pan-and-zoom levels' grey planes (LevelResampler): Lanczos, bit-exact
};

const char* nameOf(Writer writer)
{
    switch (writer) {
    case Writer::Frames:
        return "frames";
    case Writer::Encoder:
        return "encoder";
    case Writer::Levels:
        return "levels";
    }
    return "?";
}

// Scales src into dst the writer's way; false when it did not convert.
bool scale(Writer writer, const AVFrame& src, ff::Frame& dst)
{
    switch (writer) {
    case Writer::Frames:
        return LMFFImage::imageWithEmptyFrame()->convertFrame(&src, dst.get());
    case Writer::Encoder: {
        LMFFImageColorspaceConverter converter;
        LMFFVideoFormat format;
        format.width = dst->width;
        format.height = dst->height;
        format.pix_fmt = dst->format;
        converter.setOutputFormat(format);
        // The converter writes into the frame it holds while nobody else holds it.
        av_frame_move_ref(converter.outputFrame(), dst.get());
        const bool converted = converter.convertFrame(&src);
        av_frame_move_ref(dst.get(), converter.outputFrame());
        return converted;
    }
    case Writer::Levels: {
        const ff::Sws scaler(sws_getContext(src.width, src.height, AVPixelFormat(src.format), dst->width,
            dst->height, AVPixelFormat(dst->format), SWS_LANCZOS | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr,
            nullptr, nullptr));
        return scaler
            && sws_scale(scaler.get(), src.data, src.linesize, 0, src.height, dst->data, dst->linesize) > 0;
    }
    }
    return false;
}

} // namespace

TEST(PictureBuffer, ScalersWriteNothingPastTheLayout)
{
    const AVPixelFormat sources[]
        = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_NV12, AV_PIX_FMT_YUVJ422P};
    // 1000 and 1080 are 8 more than a multiple of 16; the rest odd, even, wide and tiny.
    const int widths[] = {1000, 1080, 1082, 1366, 1920, 1, 7, 999, 1081};
    const int heights[] = {34, 17};
    struct Target {
        Writer writer;
        AVPixelFormat format;
    };
    const Target targets[] = {
        {Writer::Frames, AV_PIX_FMT_RGBA},
        {Writer::Frames, AV_PIX_FMT_BGRA},
        {Writer::Frames, AV_PIX_FMT_RGB0},
        {Writer::Frames, AV_PIX_FMT_YUV420P},
        {Writer::Encoder, AV_PIX_FMT_YUV420P},
        {Writer::Encoder, AV_PIX_FMT_RGBA},
        {Writer::Encoder, AV_PIX_FMT_BGRA},
        {Writer::Encoder, AV_PIX_FMT_RGB0},
        {Writer::Levels, AV_PIX_FMT_GRAY8},
    };
    for (const AVPixelFormat source : sources) {
        for (const int width : widths) {
            for (const int height : heights) {
                const ff::Frame src = sourceFrame(source, width, height);
                ASSERT_TRUE(src) << nameOf(source);
                for (const Target& target : targets) {
                    // At the source's size, and reduced as a picture is for the movie's size.
                    const int sizes[][2] = {{width, height}, {(width * 3 + 3) / 4, (height + 1) / 2}};
                    for (const auto& size : sizes) {
                        ff::Frame dst = guardedFrame(target.format, size[0], size[1]);
                        ASSERT_TRUE(dst);
                        SCOPED_TRACE(nameOf(target.writer) + (" " + nameOf(source)) + " "
                            + std::to_string(width) + "x" + std::to_string(height) + " to "
                            + nameOf(target.format) + " " + std::to_string(size[0]) + "x"
                            + std::to_string(size[1]));
                        ASSERT_TRUE(scale(target.writer, *src, dst));
                        ASSERT_EQ(dst->width, size[0]);
                        EXPECT_EQ(overrun(*dst), 0) << "bytes written past the buffer";
                    }
                }
            }
        }
    }
}

// Each writer's buffer is at least as the layout has it: the rows' strides and the slack.
void expectLaidOut(const AVFrame* frame, const char* writer)
{
    SCOPED_TRACE(writer);
    ASSERT_TRUE(frame && frame->buf[0]);
    const lm::PictureLayout layout
        = lm::pictureLayout(AVPixelFormat(frame->format), frame->width, frame->height);
    ASSERT_TRUE(layout.isValid());
    EXPECT_GE(frame->buf[0]->size, layout.size);
    for (std::size_t i = 0; i < 4 && frame->data[i]; ++i) {
        EXPECT_EQ(frame->linesize[i], layout.linesize[i]) << "plane " << i;
        EXPECT_EQ(frame->data[i], frame->buf[0]->data + layout.offset[i]) << "plane " << i;
    }
}

TEST(PictureBuffer, EveryWriterTakesItsBuffersFromTheLayout)
{
    // A portrait phone video's width: the scaler writes 32 bytes past rows of 32-byte strides.
    const int w = 1080;
    const int h = 34;
    const ff::Frame yuv = sourceFrame(AV_PIX_FMT_YUV420P, w, h);
    ASSERT_TRUE(yuv);

    LMFramePool pool;
    expectLaidOut(pool.frame(w, h, AV_PIX_FMT_RGBA).get(), "frame pool, RGBA");
    expectLaidOut(pool.frame(w, h, AV_PIX_FMT_YUV420P).get(), "frame pool, YUV 4:2:0");

    const LMFFImage::Ptr empty = LMFFImage::imageWithEmptyFrame();
    AVFrame* own = empty->mutableFrame();
    own->width = w;
    own->height = h;
    own->format = AV_PIX_FMT_RGBA;
    ASSERT_TRUE(empty->alloc_frame_image_buffer());
    expectLaidOut(own, "an image's own buffer");

    LMFFImageColorspaceConverter converter;
    LMFFVideoFormat format;
    format.width = w;
    format.height = h;
    format.pix_fmt = AV_PIX_FMT_RGBA;
    converter.setOutputFormat(format);
    ASSERT_TRUE(converter.convertFrame(yuv.get()));
    expectLaidOut(converter.outputFrame(), "encoder's converter");
    // A consumer holds that picture: the next is written into a buffer of the same layout.
    ff::Frame held = ff::allocFrame();
    ASSERT_GE(av_frame_ref(held.get(), converter.outputFrame()), 0);
    ASSERT_TRUE(converter.convertFrame(yuv.get()));
    EXPECT_NE(converter.outputFrame()->buf[0]->data, held->buf[0]->data);
    expectLaidOut(converter.outputFrame(), "encoder's converter, picture held");

    // Pictures over Qt's arrays and images: strides of the layout, the slack allocated.
    LMFFEffectVideoStream stream;
    stream.writeFrame(yuv.get());
    const std::shared_ptr<LMDataImage> streamed = stream.data_image();
    EXPECT_EQ(streamed->bytes_per_row(), lm::pictureStride(4 * w));
    EXPECT_GE(std::size_t(streamed->data().size()), lm::planeBytes(streamed->bytes_per_row(), h));

    LMDataImage bgra;
    bgra.setWidth(w);
    bgra.setHeight(h);
    bgra.setBytes_per_row(4 * w);
    bgra.setFormat(AV_PIX_FMT_BGRA);
    bgra.setData(QByteArray(4 * w * h, char(0x40)));
    ASSERT_TRUE(LMFFImage::imageWithEmptyFrame()->convertColorSpaceToBitmapContext(bgra));
    EXPECT_EQ(bgra.data().size(), 4 * w * h);
    EXPECT_GE(std::size_t(bgra.data().capacity()), lm::planeBytes(4 * w, h));

    const QImage drawn = efftest::solid(w, h, Qt::green);
    const std::shared_ptr<LMDataImage> copied = LMBitmapImage::getDataImageFromCGImage(drawn);
    ASSERT_TRUE(copied);
    EXPECT_GE(copied->data().capacity(), drawn.sizeInBytes() + lm::kPicturePadding);

    const QImage padded = lm::paddedImage(QSize(w, h), QImage::Format_RGB32);
    ASSERT_FALSE(padded.isNull());
    EXPECT_EQ(padded.bytesPerLine(), lm::pictureStride(4 * w));
    EXPECT_EQ(converter.createCGContext().bytesPerLine(), lm::pictureStride(4 * w));
}
