// The direct packed-RGB to YUV 4:2:0 conversion against the scaler it stands in for, set
// to the same matrix: every sample of gradients and noise (with random alpha) in each
// byte order and at sizes that reach the band cuts, the odd last column, the edge rows
// and the sizes left to the scaler; each matrix a frame can be tagged with; and which
// conversions it leaves to the scaler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/image/LMFFImageColorspaceConverter.h"
#include "QuorvinMedia/image/RgbToYuv420.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

ff::Frame newFrame(AVPixelFormat fmt, int w, int h)
{
    ff::Frame f = ff::allocFrame();
    f->format = fmt;
    f->width = w;
    f->height = h;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

// Gradients in the upper half and in the left third, noise over the rest; every byte,
// alpha included, and the padding after each row's pixels, drawn from a seeded generator.
// At an odd width the scaler pairs the last pixel with the four bytes after it, so these
// repeat the last pixel: the pairing the direct conversion makes, without reading them.
ff::Frame picture(AVPixelFormat fmt, int w, int h, unsigned seed)
{
    ff::Frame f = newFrame(fmt, w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = f->data[0] + y * f->linesize[0];
        for (int i = 0; i < f->linesize[0]; ++i) {
            row[i] = uint8_t(rng());
        }
        if (y >= h / 2) {
            continue;
        }
        for (int x = 0; x < std::max(1, w / 3); ++x) {
            uint8_t* p = row + 4 * x;
            p[0] = uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = uint8_t(y * 255 / std::max(1, h - 1));
            p[2] = uint8_t(255 - (x + y) % 256);
        }
    }
    for (int y = 0; w % 2 && y < h; ++y) {
        uint8_t* last = f->data[0] + y * f->linesize[0] + 4 * (w - 1);
        std::copy_n(last, 4, last + 4);
    }
    return f;
}

// The same pixels with rows packed end to end, in a buffer that ends with the last pixel.
struct TightCopy {
    std::vector<uint8_t> bytes;
    ff::Frame frame = ff::allocFrame();
};

TightCopy tightCopy(const AVFrame* src)
{
    TightCopy copy;
    copy.bytes.resize(size_t(src->width) * src->height * 4);
    for (int y = 0; y < src->height; ++y) {
        std::copy_n(src->data[0] + y * src->linesize[0], 4 * src->width,
            copy.bytes.data() + size_t(y) * 4 * src->width);
    }
    copy.frame->format = src->format;
    copy.frame->width = src->width;
    copy.frame->height = src->height;
    copy.frame->data[0] = copy.bytes.data();
    copy.frame->linesize[0] = 4 * src->width;
    return copy;
}

// What the scaler gives, set to the given matrix (one of its SWS_CS_* tables) in video
// range: the result the direct conversion stands in for.
ff::Frame byScaler(const AVFrame* src, int swsMatrix)
{
    ff::Frame out = newFrame(AV_PIX_FMT_YUV420P, src->width, src->height);
    ff::Sws sws(sws_getContext(src->width, src->height, AVPixelFormat(src->format), src->width, src->height,
        AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    EXPECT_TRUE(sws);
    if (sws) {
        const int* table = sws_getCoefficients(swsMatrix);
        EXPECT_GE(sws_setColorspaceDetails(sws.get(), table, 0, table, 0, 0, 1 << 16, 1 << 16), 0);
        EXPECT_GT(
            sws_scale(sws.get(), src->data, src->linesize, 0, src->height, out->data, out->linesize), 0);
    }
    return out;
}

// Largest difference of any Y, U or V sample; -1 when the planes differ in size.
int largestDifference(const AVFrame* a, const AVFrame* b)
{
    if (a->width != b->width || a->height != b->height || a->format != b->format) {
        return -1;
    }
    int worst = 0;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (a->width + 1) / 2 : a->width;
        const int h = p ? (a->height + 1) / 2 : a->height;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int d
                    = std::abs(a->data[p][y * a->linesize[p] + x] - b->data[p][y * b->linesize[p] + x]);
                worst = std::max(worst, d);
            }
        }
    }
    return worst;
}

} // namespace

TEST(RgbToYuv420, MatchesTheScalerInEveryByteOrderAndSize)
{
    const AVPixelFormat formats[] = {AV_PIX_FMT_RGBA, AV_PIX_FMT_BGRA, AV_PIX_FMT_ARGB, AV_PIX_FMT_ABGR,
        AV_PIX_FMT_RGB0, AV_PIX_FMT_BGR0, AV_PIX_FMT_0RGB, AV_PIX_FMT_0BGR};
    struct Size {
        int w, h;
        bool direct; // else left to the scaler
    };
    const Size sizes[] = {
        {1280, 720, true}, // the export's frame, in bands over every core
        {1920, 1080, true},
        {17, 10, true}, // odd width: last chroma column from one pixel
        {1, 8, true},
        {2, 8, true},
        {33, 14, true},
        {31, 130, true}, // one band, and bands with vector tails
        {17, 9, false},
        {1, 1, false},
        {2, 3, false},
        {16, 6, false},
        {1281, 721, false},
    };
    unsigned seed = 1;
    for (const AVPixelFormat fmt : formats) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(fmt) << " " << size.w << "x" << size.h);
            const ff::Frame source = picture(fmt, size.w, size.h, seed++);
            // Pictures above 576 lines are written BT.709, smaller ones BT.601.
            const bool hd = size.h > 576;
            const ff::Frame expected = byScaler(source.get(), hd ? SWS_CS_ITU709 : SWS_CS_ITU601);

            LMFFVideoFormat format;
            format.pix_fmt = AV_PIX_FMT_YUV420P;
            format.width = size.w;
            format.height = size.h;
            LMFFImageColorspaceConverter converter;
            converter.setOutputFormat(format);
            ASSERT_TRUE(converter.convertFrame(source.get()));
            const AVFrame* written = converter.outputFrame();
            EXPECT_EQ(RgbToYuv420::handles(*source, *written), size.direct);
            EXPECT_EQ(largestDifference(written, expected.get()), 0);
            EXPECT_EQ(written->colorspace, hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M);
            EXPECT_EQ(written->color_range, AVCOL_RANGE_MPEG);

            if (size.direct) {
                // From rows without padding, ending at the buffer's end: nothing past a
                // row's last pixel is read (the padding above is noise, which would show).
                const TightCopy tight = tightCopy(source.get());
                ff::Frame out = newFrame(AV_PIX_FMT_YUV420P, size.w, size.h);
                out->colorspace = written->colorspace;
                ASSERT_TRUE(RgbToYuv420::convert(*tight.frame, *out));
                EXPECT_EQ(largestDifference(out.get(), expected.get()), 0);
            }
        }
    }
}

TEST(RgbToYuv420, MatchesTheScalerSetToEachMatrix)
{
    // The output frame's tag picks the matrix; untagged is the scaler's default, BT.601.
    struct Matrix {
        AVColorSpace tag;
        int sws;
    };
    const Matrix matrices[] = {
        {AVCOL_SPC_UNSPECIFIED, SWS_CS_DEFAULT},
        {AVCOL_SPC_BT709, SWS_CS_ITU709},
        {AVCOL_SPC_BT470BG, SWS_CS_ITU601},
        {AVCOL_SPC_SMPTE170M, SWS_CS_SMPTE170M},
        {AVCOL_SPC_FCC, SWS_CS_FCC},
        {AVCOL_SPC_SMPTE240M, SWS_CS_SMPTE240M},
        {AVCOL_SPC_BT2020_NCL, SWS_CS_BT2020},
    };
    unsigned seed = 100;
    for (const Matrix& m : matrices) {
        for (const AVPixelFormat fmt : {AV_PIX_FMT_RGBA, AV_PIX_FMT_BGR0}) {
            for (const int w : {1280, 33}) {
                const int h = w == 1280 ? 720 : 14;
                SCOPED_TRACE(testing::Message()
                    << av_color_space_name(m.tag) << " " << av_get_pix_fmt_name(fmt) << " " << w << "x" << h);
                const ff::Frame source = picture(fmt, w, h, seed++);
                ff::Frame out = newFrame(AV_PIX_FMT_YUV420P, w, h);
                out->colorspace = m.tag;
                ASSERT_TRUE(RgbToYuv420::convert(*source, *out));
                EXPECT_EQ(largestDifference(out.get(), byScaler(source.get(), m.sws).get()), 0);
            }
        }
    }
}

TEST(RgbToYuv420, LeavesOtherConversionsToTheScaler)
{
    struct Case {
        const char* what;
        AVPixelFormat source, output;
        int outW, outH;
    };
    const Case cases[] = {
        {"full-range output", AV_PIX_FMT_RGBA, AV_PIX_FMT_YUVJ420P, 64, 32},
        {"full-range tag", AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV420P, 64, 32},
        {"4:4:4 output", AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV444P, 64, 32},
        {"scaling", AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV420P, 32, 16},
        {"YUV input", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, 64, 32},
        {"24-bit input", AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P, 64, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ff::Frame source
            = c.source == AV_PIX_FMT_RGBA ? picture(c.source, 64, 32, 7) : newFrame(c.source, 64, 32);
        ff::Frame out = newFrame(c.output, c.outW, c.outH);
        if (c.output == AV_PIX_FMT_YUV420P && c.outW == 64) {
            out->color_range = AVCOL_RANGE_JPEG;
        }
        const std::vector<uint8_t> before(out->data[0], out->data[0] + out->linesize[0]);
        EXPECT_FALSE(RgbToYuv420::handles(*source, *out));
        EXPECT_FALSE(RgbToYuv420::convert(*source, *out));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), out->data[0]));
    }
}

TEST(RgbToYuv420, EveryBuildOfTheRowLoopsGivesTheSameSamples)
{
    // The 256-bit loops step 32 pixels and 32 chroma samples at a time and hand the rest
    // to the 128-bit loops (16 at a time), which hand theirs to the plain ones: widths
    // around those steps, odd ones (a lone last pixel), the fewest rows, and band cuts.
    if (!RgbToYuv420::convert(*picture(AV_PIX_FMT_RGBA, 32, 8, 1), *newFrame(AV_PIX_FMT_YUV420P, 32, 8),
            RgbToYuv420::Loops::Avx2)) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1, 8}, {2, 8}, {15, 8}, {16, 10}, {17, 8}, {31, 12}, {32, 8}, {33, 8}, {47, 8},
        {63, 14}, {64, 8}, {65, 16}, {95, 10}, {127, 22}, {1280, 720}, {1917, 130}};
    const AVPixelFormat formats[] = {AV_PIX_FMT_RGBA, AV_PIX_FMT_BGR0, AV_PIX_FMT_ARGB, AV_PIX_FMT_0BGR};
    unsigned seed = 500;
    for (const Size& size : sizes) {
        for (const AVPixelFormat fmt : formats) {
            for (const AVColorSpace matrix : {AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_BT709}) {
                SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(fmt) << " " << size.w << "x" << size.h
                                                << " " << av_color_space_name(matrix));
                ff::Frame source = picture(fmt, size.w, size.h, seed++);
                // Extremes beside the noise: black and white runs, where the sums and
                // the saturating packs are at their ends.
                for (int y = size.h / 2; y < size.h; y += 3) {
                    std::fill_n(
                        source->data[0] + y * source->linesize[0], 4 * size.w, uint8_t(y % 2 ? 255 : 0));
                }
                auto convertWith = [&](RgbToYuv420::Loops loops) {
                    ff::Frame out = newFrame(AV_PIX_FMT_YUV420P, size.w, size.h);
                    out->colorspace = matrix;
                    EXPECT_TRUE(RgbToYuv420::convert(*source, *out, loops));
                    return out;
                };
                const ff::Frame plain = convertWith(RgbToYuv420::Loops::Plain);
                EXPECT_EQ(
                    largestDifference(convertWith(RgbToYuv420::Loops::Vector128).get(), plain.get()), 0);
                EXPECT_EQ(largestDifference(convertWith(RgbToYuv420::Loops::Avx2).get(), plain.get()), 0);
            }
        }
    }
}
