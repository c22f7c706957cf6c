// Decoded frames and copied packets: time maths, RGBA wrapping, YUV copies, conversion.
#include "QuorvinMedia/demux/LMFFImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Builds a frame with its own reference-counted buffer, its pixels left unset for the caller to
// fill. Rows are aligned to 32 bytes, so linesize may exceed the bytes of a row's pixels and each
// row has to be reached through linesize.
ff::Frame makeVideoFrame(AVPixelFormat fmt, int w, int h)
{
    ff::Frame f = ff::allocFrame();
    f->format = fmt;
    f->width = w;
    f->height = h;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(av_frame_get_buffer(f.get(), 32), 0);
    return f;
}

// Every sample of plane p at (x, y) gets a value unique to its plane and position.
ff::Frame numberedYuv(int w, int h)
{
    ff::Frame f = makeVideoFrame(AV_PIX_FMT_YUV420P, w, h);
    for (int p = 0; p < 3; ++p) {
        // Chroma is halved with rounding up, so an odd last column or row keeps a sample of its
        // own: 5x3 luma has 3x2 chroma.
        const int pw = p ? (w + 1) / 2 : w;
        const int ph = p ? (h + 1) / 2 : h;
        for (int y = 0; y < ph; ++y) {
            for (int x = 0; x < pw; ++x) {
                // For 5x3 the planes hold 1 to 25, 81 to 93 and 161 to 173, so a sample read from
                // the wrong plane shows at once. The largest value at 16x16 is 160 + 70 + 7 + 1 =
                // 238, which still fits a byte.
                f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(p * 80 + y * 10 + x + 1);
            }
        }
    }
    return f;
}

TEST(FFImage, OddSizedYuvCopiesRoundedUpChromaPlanes)
{
    ff::Frame f = numberedYuv(5, 3);
    const auto copy = LMFFImage::imageWithFrame(f.get())->get_cached_yuv_image();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->format(), AV_PIX_FMT_YUV420P);
    EXPECT_EQ(copy->bytes_per_row(), 5);
    // The copy drops the frame's row padding: 15 luma bytes and 6 for each chroma plane, 27 in
    // all.
    ASSERT_EQ(copy->data().size(), 15 + 2 * (3 * 2));
    std::array<int, 3> widths {};
    std::array<int, 3> heights {};
    std::array<const uint8_t*, 3> planes {};
    ASSERT_TRUE(LMFFImage::fillYUVData(*copy, widths, heights, planes));
    EXPECT_EQ(widths, (std::array<int, 3> {5, 3, 3}));
    EXPECT_EQ(heights, (std::array<int, 3> {3, 2, 2}));
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < heights[p]; ++y) {
            for (int x = 0; x < widths[p]; ++x) {
                // The planes lie packed, so a plane's own width is its stride here, unlike the
                // linesize of the source frame.
                EXPECT_EQ(planes[p][y * widths[p] + x], p * 80 + y * 10 + x + 1) << p << " " << x << "," << y;
            }
        }
    }
    // The last column and row take their own chroma sample: (4, 2) uses Cb/Cr (2, 1).
    const QImage rgb = LMFFImage::yuvToRgba(*copy);
    ASSERT_EQ(rgb.size(), QSize(5, 3));
    const double Y = 1 + 2 * 10 + 4, U = 80 + 10 + 2 + 1 - 128.0, V = 160 + 10 + 2 + 1 - 128.0;
    // Y is 25, U is 93 - 128 = -35 and V is 173 - 128 = 45. Red is 25 + 63.09, cut to 88; blue is
    // 25 - 62.02, which clamps to 0.
    EXPECT_EQ(qRed(rgb.pixel(4, 2)), std::clamp(int(Y + 1.402 * V), 0, 255));
    EXPECT_EQ(qBlue(rgb.pixel(4, 2)), std::clamp(int(Y + 1.772 * U), 0, 255));

    // One byte short of the 27 that 5x3 needs. The arrays still hold the results of the successful
    // call above, so the null plane shows that a refusal clears them.
    LMDataImage shortCopy;
    shortCopy.setWidth(5);
    shortCopy.setHeight(3);
    shortCopy.setData(copy->data().chopped(1));
    EXPECT_FALSE(LMFFImage::fillYUVData(shortCopy, widths, heights, planes));
    EXPECT_EQ(planes[0], nullptr);
    EXPECT_TRUE(LMFFImage::yuvToRgba(shortCopy).isNull());
}

TEST(FFImage, YuvToRgbUsesFullRangeBt601)
{
    struct Case {
        uint8_t y, u, v;
        QRgb rgb;
    };
    // R = Y + 1.402 V', G = Y - 0.344 U' - 0.714 V', B = Y + 1.772 U', truncated, clamped.
    const Case cases[] = {
        {128, 128, 128, qRgb(128, 128, 128)},
        {81, 90, 240, qRgb(238, 14, 13)},
        {255, 255, 255, qRgb(255, 120, 255)},
        {0, 0, 0, qRgb(0, 135, 0)},
    };
    // Second case worked through: U' = -38 and V' = 112 give R = 81 + 157.02 = 238, G = 81 + 13.07
    // - 79.97 = 14 and B = 81 - 67.34 = 13. The last two cases run past 255 and below 0, so they
    // cover the clamp.
    for (const Case& c : cases) {
        ff::Frame f = makeVideoFrame(AV_PIX_FMT_YUV420P, 2, 2);
        for (int y = 0; y < 2; ++y) {
            memset(f->data[0] + y * f->linesize[0], c.y, 2);
        }
        // A 2x2 picture has a single sample in each chroma plane, shared by its four pixels.
        f->data[1][0] = c.u;
        f->data[2][0] = c.v;
        const QImage rgb = LMFFImage::yuvToRgba(*LMFFImage::imageWithFrame(f.get())->get_cached_yuv_image());
        ASSERT_EQ(rgb.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(rgb.pixel(1, 1), c.rgb) << int(c.y) << " " << int(c.u) << " " << int(c.v);
    }
}

TEST(FFImage, RgbaWrapsThePixelsAndKeepsThemAlive)
{
    ff::Frame rgba = makeVideoFrame(AV_PIX_FMT_RGBA, 640, 720);
    // 640 pixels of 4 bytes fill the row exactly. With padding, the byte counts expected below
    // would not hold.
    ASSERT_EQ(rgba->linesize[0], 2560);
    memset(rgba->data[0], 0x7f, static_cast<size_t>(rgba->linesize[0]) * 720);
    const uint8_t* pixels = rgba->data[0];
    auto image = LMFFImage::imageWithFrame(rgba.get());
    QImage wrapped = image->rgbaImageData();
    std::shared_ptr<LMDataImage> data = image->get_rgba_image();
    ASSERT_FALSE(wrapped.isNull());
    ASSERT_TRUE(data);
    // The same address means the pixels are wrapped, not copied, both here and in the data image.
    EXPECT_EQ(wrapped.constBits(), pixels);
    EXPECT_EQ(wrapped.bytesPerLine(), 2560);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(data->data().constData()), pixels);
    EXPECT_EQ(data->data().size(), 2560 * 720);
    EXPECT_EQ(data->bytes_per_row(), 2560);
    EXPECT_EQ(data->format(), AV_PIX_FMT_RGBA);
    EXPECT_TRUE(data->isImageValid());
    rgba.reset(); // both views still hold the buffer
    EXPECT_EQ(wrapped.pixel(639, 719), qRgba(0x7f, 0x7f, 0x7f, 0x7f));
    EXPECT_EQ(static_cast<uint8_t>(data->data().at(2560 * 720 - 1)), 0x7f);
    LMDataImage lasting;
    lasting.cacheFromDataImage(*data);
    // The cached image is read after the one it was made from is gone.
    data.reset();
    EXPECT_EQ(static_cast<uint8_t>(lasting.data().at(0)), 0x7f);

    // The RGBA views are refused for a YUV frame, which offers a picture instead; a BGRA frame
    // offers neither the YUV copy nor the YUV picture.
    ff::Frame yuv = numberedYuv(16, 16);
    EXPECT_TRUE(LMFFImage::imageWithFrame(yuv.get())->rgbaImageData().isNull());
    EXPECT_FALSE(LMFFImage::imageWithFrame(yuv.get())->get_rgba_image());
    EXPECT_FALSE(LMFFImage::imageWithFrame(yuv.get())->get_yuv_ciimage().isNull());
    EXPECT_EQ(LMFFImage::imageWithFrame(yuv.get())->get_yuv_ciimage().extent(), QRectF(0, 0, 16, 16));
    ff::Frame bgra = makeVideoFrame(AV_PIX_FMT_BGRA, 4, 4);
    EXPECT_FALSE(LMFFImage::imageWithFrame(bgra.get())->get_cached_yuv_image());
    EXPECT_TRUE(LMFFImage::imageWithFrame(bgra.get())->get_yuv_ciimage().isNull());
}

TEST(FFImage, YuvPictureFollowsTheFrameTags)
{
    // Pure green in each matrix and range: the samples a frame of it holds.
    struct Case {
        const char* what;
        AVColorSpace matrix;
        AVColorRange range;
        int w, h;
        uint8_t y, u, v;
    };
    // For BT.709 in video range, green is Y = 16 + 219 * 0.7152 = 173, with chroma 42 and 26. The
    // untagged HD frame holds the same samples and must give the same green, so the matrix and
    // range have to be chosen without tags.
    const Case cases[] = {
        {"BT.709 video range", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 64, 36, 173, 42, 26},
        {"untagged HD, BT.709", AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 1280, 720, 173, 42, 26},
        {"BT.601 full range", AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, 64, 36, 150, 44, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ff::Frame f = makeVideoFrame(AV_PIX_FMT_YUV420P, c.w, c.h);
        f->colorspace = c.matrix;
        f->color_range = c.range;
        for (int p = 0; p < 3; ++p) {
            const int rows = p ? c.h / 2 : c.h;
            memset(f->data[p], p == 0 ? c.y : p == 1 ? c.u : c.v, size_t(f->linesize[p]) * rows);
        }
        const fm::EffectImage picture = LMFFImage::imageWithFrame(f.get())->get_yuv_ciimage();
        const QRgb got = picture.render(picture.extent()).pixel(c.w / 2, c.h / 2);
        // The largest distance of the three channels from (0, 255, 0) may be 2, which leaves room
        // for the rounding of the samples to whole bytes.
        EXPECT_LE(std::max({qRed(got), 255 - qGreen(got), qBlue(got)}), 2)
            << qRed(got) << "," << qGreen(got) << "," << qBlue(got);
    }
}

TEST(FFImage, BitmapContextConvertsToRgbaInAFreshBuffer)
{
    LMDataImage image;
    image.setWidth(3);
    image.setHeight(2);
    // Three pixels take 12 bytes, so each row ends in 4 bytes of padding that the conversion has
    // to step over.
    image.setBytes_per_row(16);
    image.setFormat(AV_PIX_FMT_BGRA);
    QByteArray bytes(32, '\0');
    for (int i = 0; i < 32; i += 4) {
        bytes[i] = 10; // B
        bytes[i + 1] = 20; // G
        bytes[i + 2] = 30; // R
        bytes[i + 3] = char(255);
    }
    image.setData(bytes);
    // QByteArray shares its bytes until one side writes, so converting in place through the raw
    // pointer would change this copy too.
    const LMDataImage shared = image; // shares the bytes
    auto converter = LMFFImage::imageWithEmptyFrame();
    ASSERT_TRUE(converter->convertColorSpaceToBitmapContext(image));
    EXPECT_EQ(image.format(), AV_PIX_FMT_RGBA);
    // Byte 16 starts the second row and 8 more reach its third pixel. Red now comes first and blue
    // third, and the rows keep their 16-byte stride.
    EXPECT_EQ(image.data().at(16 + 8), 30);
    EXPECT_EQ(image.data().at(16 + 8 + 2), 10);
    EXPECT_EQ(shared.data().at(0), 10); // the original bytes are untouched

    LMDataImage tooShort;
    tooShort.setWidth(3);
    tooShort.setHeight(2);
    tooShort.setBytes_per_row(16);
    tooShort.setFormat(AV_PIX_FMT_BGRA);
    // Two rows of 16 bytes need 32. A refused image keeps its format, so it is not taken for
    // converted.
    tooShort.setData(QByteArray(31, '\0'));
    EXPECT_FALSE(converter->convertColorSpaceToBitmapContext(tooShort));
    EXPECT_EQ(tooShort.format(), AV_PIX_FMT_BGRA);
}

TEST(FFImage, ConvertScalesIntoTheDestinationOnlyWhenBothHavePixels)
{
    ff::Frame src = makeVideoFrame(AV_PIX_FMT_YUV420P, 64, 48);
    memset(src->data[0], 128, static_cast<size_t>(src->linesize[0]) * 48);
    memset(src->data[1], 128, static_cast<size_t>(src->linesize[1]) * 24);
    memset(src->data[2], 128, static_cast<size_t>(src->linesize[2]) * 24);
    auto image = LMFFImage::imageWithFrame(src.get());

    // Format and size are set but no buffer: the conversion must fail and not allocate one on the
    // caller's behalf.
    ff::Frame empty = ff::allocFrame();
    empty->format = AV_PIX_FMT_RGBA;
    empty->width = 32;
    empty->height = 24;
    EXPECT_FALSE(image->convertFrameTo(empty.get()));
    EXPECT_EQ(empty->data[0], nullptr);

    // One size shrinks the 64x48 source and the other enlarges it.
    for (const QSize size : {QSize(32, 24), QSize(128, 96)}) {
        ff::Frame dst = makeVideoFrame(AV_PIX_FMT_RGBA, size.width(), size.height());
        ASSERT_TRUE(image->convertFrameTo(dst.get()));
        // The bottom right pixel shows that the scaling reached the end of the destination. Its
        // grey is (128 - 16) * 255 / 219 = 130.4.
        const uint8_t* last = dst->data[0] + (size.height() - 1) * dst->linesize[0] + (size.width() - 1) * 4;
        // Video-range grey 128 maps to about 130 in RGB.
        EXPECT_NEAR(last[0], 130, 3);
        EXPECT_EQ(last[0], last[1]);
        EXPECT_EQ(last[3], 255);
    }
}

TEST(FFImage, EmptyFrameImageAllocatesItsBuffer)
{
    auto image = LMFFImage::imageWithEmptyFrame();
    EXPECT_TRUE(image->isOwned());
    EXPECT_EQ(image->image_size(), QSizeF(0, 0));
    AVFrame* f = image->mutableFrame();
    ASSERT_NE(f, nullptr);
    // Format and size have to be set before the buffer is allocated, as they decide how large it
    // is.
    f->format = AV_PIX_FMT_BGRA;
    f->width = 33;
    f->height = 7;
    ASSERT_TRUE(image->alloc_frame_image_buffer());
    EXPECT_NE(f->data[0], nullptr);
    // A row of 33 pixels takes 132 bytes, which is no multiple of 32, so the row must have been
    // padded.
    EXPECT_EQ(f->linesize[0] % 32, 0);
    EXPECT_EQ(image->image_size(), QSizeF(33, 7));
    // Shared frames are read-only.
    auto shared = LMFFImage::imageWithSharedFrame(ff::shareFrame(f));
    EXPECT_EQ(shared->mutableFrame(), nullptr);
    // Sharing takes a reference to the same pixels, so writing through one holder would show in
    // the other.
    EXPECT_EQ(shared->getFrame()->data[0], f->data[0]);
}

TEST(FFImage, PacketCopyOutlivesTheDemuxerPacketAndPlacesItOnTheMovieTimeLine)
{
    ff::Packet pkt = ff::allocPacket();
    ASSERT_EQ(av_new_packet(pkt.get(), 64), 0);
    memset(pkt->data, 0x5a, 64);
    pkt->pts = 3000;
    pkt->flags = AV_PKT_FLAG_KEY;
    auto image = LMFFImage::imageWithPacket(pkt.get());
    // The source packet goes before anything is read, so the checks below rely on the image's own
    // data.
    pkt.reset();
    ASSERT_TRUE(image->isPacket());
    EXPECT_TRUE(image->isOwned());
    EXPECT_TRUE(image->isKeyPacket());
    ASSERT_EQ(image->getPacket()->size, 64);
    EXPECT_EQ(image->getPacket()->data[63], 0x5a);
    EXPECT_EQ(image->getFrame(), nullptr);

    image->setTime_base({1, 1000});
    image->setPkt_time_offset(500000); // the media starts at 0.5 s of its own time
    image->setPkt_display_time(10000000); // and sits at 10 s of the movie
    // The offset is the display time less the media's own start: 10 s - 0.5 s = 9.5 s. The
    // packet's pts of 3000 ticks of 1/1000 s adds 3 s, which places it at 12.5 s of the movie.
    EXPECT_EQ(image->get_pkt_offset_time(), 9500000);
    EXPECT_EQ(image->get_image_display_in_movie_time(), 9500000 + 3000000);
    image->set_movie_real_start_time(1000000);
    // The movie's real start is subtracted as well: 9.5 s - 1 s = 8.5 s.
    EXPECT_EQ(image->get_pkt_offset_time(), 8500000);

    // A null packet still gives an image of the packet kind, but one that owns nothing and reports
    // time 0.
    auto none = LMFFImage::imageWithPacket(nullptr);
    EXPECT_TRUE(none->isPacket());
    EXPECT_FALSE(none->isOwned());
    EXPECT_FALSE(none->isKeyPacket());
    EXPECT_EQ(none->get_image_display_in_movie_time(), 0);
}

} // namespace
