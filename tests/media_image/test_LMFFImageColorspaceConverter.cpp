// Colour conversion into the encoder's frame: accuracy against a reference computed
// here (matrix and range by the frame's tags, or by its size), odd sizes, size and
// format switches, and refusal of inputs too small to read.
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/image/LMFFImageColorspaceConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// Sets only the pixel format and the size; the remaining fields keep their defaults.
LMFFVideoFormat videoFormat(AVPixelFormat fmt, int w, int h)
{
    LMFFVideoFormat f;
    f.pix_fmt = fmt;
    f.width = w;
    f.height = h;
    return f;
}

// Format and size must be set before av_frame_get_buffer, which works out the planes from them. An
// alignment of 0 lets FFmpeg choose, so rows may be longer than the picture is wide and pixels
// have to be found through linesize.
ff::Frame newFrame(AVPixelFormat fmt, int w, int h)
{
    ff::Frame f = ff::allocFrame();
    f->format = fmt;
    f->width = w;
    f->height = h;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

ff::Frame solidRgba(int w, int h, QColor c)
{
    ff::Frame f = newFrame(AV_PIX_FMT_RGBA, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f->data[0] + y * f->linesize[0] + 4 * x;
            p[0] = uint8_t(c.red()), p[1] = uint8_t(c.green()), p[2] = uint8_t(c.blue()),
            p[3] = uint8_t(c.alpha());
        }
    }
    return f;
}

// Reads four bytes as RGBA without looking at the frame's format or bounds, so the caller must
// pass an RGBA frame and a point inside it.
QColor rgbaAt(const AVFrame* f, int x, int y)
{
    const uint8_t* p = f->data[0] + y * f->linesize[0] + 4 * x;
    return QColor(p[0], p[1], p[2], p[3]);
}

// Rounds and limits before the cast, which would otherwise wrap: 256 would become 0. The limits
// are long to match the result of lround.
uint8_t clamp8(double v)
{
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// The RGB of a Y'CbCr sample by the textbook equations of a matrix (its red and blue
// luma weights) in video or full range.
struct Matrix {
    // Green's weight is not stored, since the three add up to 1: 1 - 0.299 - 0.114 = 0.587 for the
    // first matrix below.
    double kr, kb;
};
constexpr Matrix kBt601 {0.299, 0.114};
constexpr Matrix kBt709 {0.2126, 0.0722};

// In video range luma 16 to 235 is stretched to 0 to 255 and chroma by 255 / 224 around 128. With
// BT.601, Y 81, U 90, V 240 gives y = 75.7, cb = -43.3 and cr = 127.5, so red is 75.7 + 1.402 x
// 127.5 = 254.4 and the result is {254, 0, 0}.
std::array<uint8_t, 3> reference(int Y, int U, int V, Matrix m, bool fullRange = false)
{
    const double y = fullRange ? Y : (Y - 16) * 255.0 / 219.0;
    const double scale = fullRange ? 1.0 : 255.0 / 224.0;
    const double cb = (U - 128) * scale, cr = (V - 128) * scale;
    const double kg = 1 - m.kr - m.kb;
    const double r = y + 2 * (1 - m.kr) * cr;
    const double b = y + 2 * (1 - m.kb) * cb;
    // Green is solved from the luma equation, using red and blue before they are rounded and
    // limited; limiting them earlier would shift green.
    const double g = (y - m.kr * r - m.kb * b) / kg;
    return {clamp8(r), clamp8(g), clamp8(b)};
}

// Largest per-channel difference between a converted RGBA frame and the reference of
// a YUV 4:2:0 picture given by its three planes.
int maxErrorAgainstReference(const AVFrame* rgba, const uint8_t* const planes[3], const int strides[3],
    Matrix m = kBt601, bool fullRange = false)
{
    int worst = 0;
    for (int y = 0; y < rgba->height; ++y) {
        for (int x = 0; x < rgba->width; ++x) {
            const int Y = planes[0][y * strides[0] + x];
            // One chroma sample serves a block of 2 x 2 pixels, taken without blending. In a row
            // of 5 pixels the columns use samples 0, 0, 1, 1, 2, which is why odd sizes need a
            // chroma plane rounded up.
            const int U = planes[1][(y / 2) * strides[1] + x / 2];
            const int V = planes[2][(y / 2) * strides[2] + x / 2];
            const auto ref = reference(Y, U, V, m, fullRange);
            const uint8_t* got = rgba->data[0] + y * rgba->linesize[0] + 4 * x;
            // Only the three colours are compared; alpha has no counterpart in the YUV planes.
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(int(got[c]) - int(ref[c])));
            }
        }
    }
    return worst;
}

} // namespace

TEST(LMFFImageColorspaceConverter, StartsEmptyAsRgbaOfSizeZero)
{
    LMFFImageColorspaceConverter converter;
    EXPECT_EQ(converter.outputFormat().pix_fmt, AV_PIX_FMT_RGBA);
    EXPECT_EQ(converter.outputFormat().width, 0);
    EXPECT_TRUE(converter.isOutputEmpty());
    EXPECT_TRUE(converter.outputImage().isNull());
    // The source is a proper picture, so the refusal comes from the output size of 0 x 0.
    auto source = solidRgba(4, 4, Qt::red);
    EXPECT_FALSE(converter.convertFrame(source.get()));
    EXPECT_TRUE(converter.isOutputEmpty());
}

TEST(LMFFImageColorspaceConverter, Yuv420GradientsAreReadByTheirTagsOrTheirSize)
{
    struct Case {
        const char* what;
        AVPixelFormat format;
        int w, h;
        AVColorSpace matrix;
        AVColorRange range;
        Matrix expected;
        bool fullRange;
    };
    // A tag wins over the size in both directions: HD tagged BT.601 is read with that matrix, SD
    // tagged BT.709 with the other. Without a tag the size decides, as 1920 x 1080 and 720 x 576
    // show. The last case has no range tag, yet its pixel format already stands for full range.
    const Case cases[] = {
        {"untagged HD", AV_PIX_FMT_YUV420P, 1920, 1080, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
            kBt709, false},
        {"HD tagged BT.601", AV_PIX_FMT_YUV420P, 1920, 1080, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, kBt601,
            false},
        {"untagged SD", AV_PIX_FMT_YUV420P, 720, 576, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, kBt601,
            false},
        {"SD tagged BT.709", AV_PIX_FMT_YUV420P, 720, 480, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kBt709, false},
        {"full range tagged", AV_PIX_FMT_YUV420P, 1280, 720, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, kBt709, true},
        {"full-range format", AV_PIX_FMT_YUVJ420P, 640, 480, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
            kBt601, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = newFrame(c.format, c.w, c.h);
        source->colorspace = c.matrix;
        source->color_range = c.range;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                // x + y runs from 0 to w + h - 2, so luma rises from 16 in the top left corner to
                // 16 + 219 = 235 in the bottom right one.
                source->data[0][y * source->linesize[0] + x] = uint8_t(16 + (x + y) * 219 / (c.w + c.h - 2));
            }
        }
        for (int y = 0; y < c.h / 2; ++y) {
            for (int x = 0; x < c.w / 2; ++x) {
                // U rises from left to right and V from top to bottom, both from 64 to 192. With
                // different directions, swapped chroma planes would show as large errors.
                source->data[1][y * source->linesize[1] + x] = uint8_t(64 + x * 128 / (c.w / 2 - 1));
                source->data[2][y * source->linesize[2] + x] = uint8_t(64 + y * 128 / (c.h / 2 - 1));
            }
        }
        LMFFImageColorspaceConverter converter;
        converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, c.w, c.h));
        ASSERT_TRUE(converter.convertFrame(source.get()));
        const uint8_t* planes[3] = {source->data[0], source->data[1], source->data[2]};
        const int strides[3] = {source->linesize[0], source->linesize[1], source->linesize[2]};
        // The ramps are so flat that neighbouring chroma samples differ by at most 1 (128 steps
        // over at least 239 samples), so blending between samples stays within the tolerance,
        // while a wrong matrix or range does not.
        EXPECT_LE(
            maxErrorAgainstReference(converter.outputFrame(), planes, strides, c.expected, c.fullRange), 2);
    }
}

TEST(LMFFImageColorspaceConverter, OddSizeFromTightBytes)
{
    // 5 x 3 luma with 3 x 2 chroma planes, packed with no padding: 15 + 6 + 6 bytes, in
    // a buffer of exactly that size so that any read past it is caught. The two chroma
    // planes hold different values, so a plane looked for at the wrong offset (chroma
    // of 2 x 1) shows as wrong colours.
    constexpr int W = 5, H = 3;
    std::vector<uint8_t> bytes(27);
    for (int i = 0; i < 15; ++i) {
        // Luma goes up by 13 a sample, from 30 to 30 + 13 x 14 = 212, so a row read from the wrong
        // offset changes the result.
        bytes[i] = uint8_t(30 + 13 * i);
    }
    // Bytes 15 to 20 are the U plane and 21 to 26 the V plane.
    std::fill(bytes.begin() + 15, bytes.begin() + 21, 100);
    std::fill(bytes.begin() + 21, bytes.end(), 160);

    LMFFImageColorspaceConverter converter;
    // convertBytes is given no size, so the bytes are read as a picture of the output's size with
    // rows packed tightly.
    converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, W, H));
    // One byte short of 27 must be refused before anything is read.
    EXPECT_FALSE(converter.convertBytes(bytes.data(), bytes.size() - 1, AV_PIX_FMT_YUV420P));
    ASSERT_TRUE(converter.convertBytes(bytes.data(), bytes.size(), AV_PIX_FMT_YUV420P));
    EXPECT_EQ(converter.outputFrame()->width, W);
    EXPECT_EQ(converter.outputFrame()->height, H);
    const uint8_t* planes[3] = {bytes.data(), bytes.data() + 15, bytes.data() + 21};
    const int strides[3] = {5, 3, 3};
    EXPECT_LE(maxErrorAgainstReference(converter.outputFrame(), planes, strides), 2);

    // And from a frame of odd size into a smaller odd size.
    auto frame = newFrame(AV_PIX_FMT_YUV420P, W, H);
    // Copied row by row with both strides, because the frame's rows may be padded while the packed
    // bytes have 5 or 3 to a row.
    av_image_copy_plane(frame->data[0], frame->linesize[0], planes[0], 5, 5, 3);
    av_image_copy_plane(frame->data[1], frame->linesize[1], planes[1], 3, 3, 2);
    av_image_copy_plane(frame->data[2], frame->linesize[2], planes[2], 3, 3, 2);
    // A frame carries its own size, so unlike packed bytes it can be scaled to an output of
    // another size: here 5 x 3 to 3 x 1.
    converter.setOutputFormat(videoFormat(AV_PIX_FMT_BGRA, 3, 1));
    ASSERT_TRUE(converter.convertFrame(frame.get()));
    EXPECT_EQ(converter.outputFrame()->format, AV_PIX_FMT_BGRA);
}

TEST(LMFFImageColorspaceConverter, SizeOrFormatChangeReallocatesTheOutput)
{
    LMFFImageColorspaceConverter converter;
    converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, 640, 480));
    auto small = solidRgba(640, 480, Qt::red);
    ASSERT_TRUE(converter.convertFrame(small.get()));
    ASSERT_FALSE(converter.isOutputEmpty());

    converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, 1920, 1080));
    // The change of size drops the old picture at once, before the next conversion, so no caller
    // can take the 640 x 480 result for the new format.
    EXPECT_TRUE(converter.isOutputEmpty());
    auto large = solidRgba(1920, 1080, Qt::blue);
    ASSERT_TRUE(converter.convertFrame(large.get()));
    const AVFrame* out = converter.outputFrame();
    EXPECT_EQ(out->width, 1920);
    EXPECT_EQ(out->height, 1080);
    EXPECT_GE(out->linesize[0], 1920 * 4);
    ASSERT_TRUE(out->buf[0]);
    // The buffer must hold every row at the new stride; planes kept from the smaller size would be
    // too short.
    EXPECT_GE(out->buf[0]->size, size_t(out->linesize[0]) * 1080);
    // The bottom right pixel, which is written only if the conversion covers the whole new size.
    EXPECT_EQ(rgbaAt(out, 1919, 1079), QColor(Qt::blue));

    // Same size, another format: planes for that format.
    converter.setOutputFormat(videoFormat(AV_PIX_FMT_YUV420P, 1920, 1080));
    // The RGBA source stays the same; only the output changes, from one packed plane to three.
    ASSERT_TRUE(converter.convertFrame(large.get()));
    EXPECT_EQ(converter.outputFrame()->format, AV_PIX_FMT_YUV420P);
    EXPECT_TRUE(converter.outputFrame()->data[2]);

    // Setting the same format again keeps the planes.
    const uint8_t* planes = converter.outputFrame()->data[0];
    converter.setOutputFormat(videoFormat(AV_PIX_FMT_YUV420P, 1920, 1080));
    EXPECT_EQ(converter.outputFrame()->data[0], planes);
}

TEST(LMFFImageColorspaceConverter, HeldOutputIsNotOverwritten)
{
    LMFFImageColorspaceConverter converter;
    converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, 8, 8));
    auto red = solidRgba(8, 8, Qt::red), blue = solidRgba(8, 8, Qt::blue);
    ASSERT_TRUE(converter.convertFrame(red.get()));
    ff::Frame held = ff::allocFrame();
    // Takes a reference to the output's buffer without copying it, so writing there again would
    // change the held frame too.
    ASSERT_EQ(av_frame_ref(held.get(), converter.outputFrame()), 0);
    const QImage view = converter.outputImage();
    // Frame and view both still hold the first buffer, so this conversion has to write into
    // another one.
    ASSERT_TRUE(converter.convertFrame(blue.get()));
    EXPECT_EQ(rgbaAt(held.get(), 3, 3), QColor(Qt::red));
    EXPECT_EQ(view.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(rgbaAt(converter.outputFrame(), 3, 3), QColor(Qt::blue));
}

TEST(LMFFImageColorspaceConverter, OutputImageOutlivesTheConverter)
{
    QImage view;
    {
        LMFFImageColorspaceConverter converter;
        converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, 4, 4));
        // An alpha of 200 shows that transparency passes through the conversion and into the view.
        auto green = solidRgba(4, 4, QColor(0, 255, 0, 200));
        ASSERT_TRUE(converter.convertFrame(green.get()));
        // The view is read after the converter is destroyed, so it must keep the pixels alive by
        // itself.
        view = converter.outputImage();
        ASSERT_FALSE(view.isNull());
    }
    EXPECT_EQ(view.pixelColor(3, 3), QColor(0, 255, 0, 200));

    LMFFImageColorspaceConverter yuv;
    yuv.setOutputFormat(videoFormat(AV_PIX_FMT_YUV420P, 4, 4));
    auto any = solidRgba(4, 4, Qt::red);
    ASSERT_TRUE(yuv.convertFrame(any.get()));
    EXPECT_TRUE(yuv.outputImage().isNull()); // not a packed 32-bit output
}

TEST(LMFFImageColorspaceConverter, ContextMustCoverTheOutputWith32BitPixels)
{
    struct Case {
        QSize size;
        QImage::Format format;
        bool accepted;
    };
    const Case cases[] = {
        {{16, 8}, QImage::Format_RGBX8888, true}, {{16, 8}, QImage::Format_RGBA8888_Premultiplied, true},
        {{16, 8}, QImage::Format_ARGB32, true},
        {{40, 20}, QImage::Format_RGBX8888, true}, // larger: its top-left part
        {{15, 8}, QImage::Format_RGBX8888, false}, {{16, 7}, QImage::Format_RGBX8888, false},
        {{16, 8}, QImage::Format_RGB888, false}, {{16, 8}, QImage::Format_RGB16, false},
        {{16, 8}, QImage::Format_Grayscale8, false},
        {{16, 8}, QImage::Format_A2BGR30_Premultiplied, false}, // 32-bit, not 8 bits a channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.size.width() << "x" << c.size.height() << " format " << int(c.format));
        QImage context(c.size, c.format);
        // The colour is opaque, so it is the same in straight, premultiplied and alpha-less
        // formats, and one expected value serves every accepted case.
        context.fill(QColor(200, 40, 10));
        // White fills the part beyond the output's width. If the 40 x 20 context were scaled down
        // instead of cropped, column 15 would come out white.
        if (c.size.width() > 16) {
            QPainter(&context).fillRect(QRect(16, 0, c.size.width() - 16, c.size.height()), Qt::white);
        }
        LMFFImageColorspaceConverter converter;
        converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, 16, 8));
        EXPECT_EQ(converter.convertContext(context), c.accepted);
        if (c.accepted) {
            // The last pixel of the 16 x 8 output.
            EXPECT_EQ(rgbaAt(converter.outputFrame(), 15, 7), QColor(200, 40, 10));
        }
    }
}

TEST(LMFFImageColorspaceConverter, BytesShorterThanThePictureAreRefused)
{
    LMFFImageColorspaceConverter converter;
    converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, 10, 10));
    // 10 x 10 pixels of 4 bytes make 400, the exact minimum: 399 are refused and 400 accepted. The
    // null pointer is refused even with the right length.
    std::vector<uint8_t> bytes(10 * 10 * 4, 0x80);
    EXPECT_FALSE(converter.convertBytes(bytes.data(), bytes.size() - 1, AV_PIX_FMT_BGRA));
    EXPECT_FALSE(converter.convertBytes(nullptr, bytes.size(), AV_PIX_FMT_BGRA));
    EXPECT_FALSE(converter.convertBytes(bytes.data(), bytes.size(), AV_PIX_FMT_NONE));
    EXPECT_TRUE(converter.convertBytes(bytes.data(), bytes.size(), AV_PIX_FMT_BGRA));
}

TEST(LMFFImageColorspaceConverter, ConvertImageDrawsOverTheWholeSurface)
{
    LMFFImageColorspaceConverter converter;
    converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, 32, 16));

    // A 4 x 2 picture for a 32 x 16 output: both corners turn red only if it is stretched over the
    // whole surface.
    QImage red(4, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(converter.convertImage(red));
    EXPECT_EQ(rgbaAt(converter.outputFrame(), 0, 0), QColor(Qt::red));
    EXPECT_EQ(rgbaAt(converter.outputFrame(), 31, 15), QColor(Qt::red));

    // Transparent parts leave the previous picture showing through.
    auto half = LMBitmapImage::imageWithSize({2, 1});
    half->setHasAlpha(true);
    // Only the left of the two pixels is painted. Stretched to 32 columns, green covers about 0 to
    // 15 and the rest stays transparent, so the checks at columns 2 and 29 keep clear of the
    // blended middle.
    half->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 1, 1), Qt::green); });
    ASSERT_TRUE(converter.convertImage(*half));
    EXPECT_EQ(rgbaAt(converter.outputFrame(), 2, 8), QColor(Qt::green));
    EXPECT_EQ(rgbaAt(converter.outputFrame(), 29, 8), QColor(Qt::red));

    // A new size gives a new surface: nothing of the old picture is read.
    converter.setOutputFormat(videoFormat(AV_PIX_FMT_RGBA, 64, 64));
    // The surface follows the output format as soon as it is set, before any picture has been
    // drawn.
    EXPECT_EQ(converter.createContext().size(), QSize(64, 64));
    LMDataImage blue;
    blue.setWidth(1), blue.setHeight(1), blue.setBytes_per_row(4), blue.setFormat(AV_PIX_FMT_RGBA);
    // The length is given because the literal begins with a zero byte, where a plain C string
    // would end. The bytes are one opaque blue RGBA pixel.
    blue.setData(QByteArray("\x00\x00\xff\xff", 4));
    ASSERT_TRUE(converter.convertImage(blue));
    EXPECT_EQ(rgbaAt(converter.outputFrame(), 63, 63), QColor(Qt::blue));
}

// The converted picture is written into the frame handed in when it fits (a pooled
// buffer) and comes out the same as in a frame of its own; a frame of another size, or
// one still held elsewhere, is left alone.
TEST(LMFFImageColorspaceConverter, ConvertedContextWritesIntoAFittingFrameOnly)
{
    QImage picture(64, 36, QImage::Format_RGBX8888);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The products stay in range, 4 x 63 = 252 and 7 x 35 = 245, and blue is wrapped at
            // 256. The picture varies in both directions, so a shifted row or column would change
            // the planes.
            picture.setPixelColor(x, y, QColor(4 * x, 7 * y, (x * y) % 256));
        }
    }
    const LMFFVideoFormat format = videoFormat(AV_PIX_FMT_YUV420P, 64, 36);
    // All conversions below use this same colour description, so differing planes can only come
    // from the frame that was handed in.
    const LMVideoColour colour = LMFFImageColorspaceConverter().outputColour();
    const ff::Frame fresh = LMFFImageColorspaceConverter::convertedContext(picture, format, colour);
    ASSERT_TRUE(fresh);
    // Compares only the visible bytes of each row, since the padding up to linesize may differ
    // between two equal pictures. Chroma sizes are rounded up: 64 x 36 gives 32 x 18.
    const auto samePlanes = [](const AVFrame* a, const AVFrame* b) {
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? a->height : (a->height + 1) / 2;
            const int bytes = plane == 0 ? a->width : (a->width + 1) / 2;
            for (int y = 0; y < rows; ++y) {
                if (!std::equal(a->data[plane] + y * a->linesize[plane],
                        a->data[plane] + y * a->linesize[plane] + bytes,
                        b->data[plane] + y * b->linesize[plane])) {
                    return false;
                }
            }
        }
        return true;
    };

    ff::Frame fitting = newFrame(AV_PIX_FMT_YUV420P, 64, 36);
    // Noted before the frame is moved into the call, after which it belongs to the converter; the
    // address shows whether its buffer came back.
    const uint8_t* buffer = fitting->data[0];
    const ff::Frame into
        = LMFFImageColorspaceConverter::convertedContext(picture, format, colour, std::move(fitting));
    ASSERT_TRUE(into);
    EXPECT_EQ(into->data[0], buffer);
    EXPECT_TRUE(samePlanes(fresh.get(), into.get()));

    ff::Frame held = newFrame(AV_PIX_FMT_YUV420P, 64, 36);
    // Size and format of this frame fit. The second reference alone makes it unsuitable, because
    // writing would change the holder's picture.
    ff::Frame holder = ff::allocFrame();
    ASSERT_EQ(av_frame_ref(holder.get(), held.get()), 0);
    // Both frames share the buffer, so the marker 7 is visible through the holder and would be
    // lost if the conversion wrote there.
    std::fill_n(held->data[0], held->linesize[0] * 36, uint8_t(7));
    std::vector<ff::Frame> unfitting;
    // Right format and height but half the width, so its planes cannot take the picture.
    unfitting.push_back(newFrame(AV_PIX_FMT_YUV420P, 32, 36));
    unfitting.push_back(std::move(held));
    for (ff::Frame& other : unfitting) {
        const uint8_t* otherBuffer = other->data[0];
        const ff::Frame made
            = LMFFImageColorspaceConverter::convertedContext(picture, format, colour, std::move(other));
        ASSERT_TRUE(made);
        // An unsuitable frame is no failure: the picture still arrives, in another buffer and with
        // the same content.
        EXPECT_NE(made->data[0], otherBuffer);
        EXPECT_TRUE(samePlanes(fresh.get(), made.get()));
    }
    EXPECT_EQ(holder->data[0][0], 7) << "a frame still held elsewhere was written";
}
