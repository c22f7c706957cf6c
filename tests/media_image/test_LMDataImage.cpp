// Pixel buffers: validity, views without copying, the four byte orders, copy-on-write
// refills and frames that outlive the image they borrowed from.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>

#include <memory>
#include <stdexcept>
#include <vector>

#include "QuorvinMedia/core/ff_ptr.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "QuorvinMedia/image/LMDataImage.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/fixtures.h"

namespace {

// Stride and byte count are passed apart from the size, so a case can ask for a combination that
// doesn't add up; the helper checks nothing. The fill value goes into every byte, padding and
// alpha included.
std::shared_ptr<LMDataImage> makeImage(
    int w, int h, int stride, qsizetype bytes, AVPixelFormat fmt = AV_PIX_FMT_RGBA, char fill = 0)
{
    auto image = std::make_shared<LMDataImage>();
    image->setWidth(w);
    image->setHeight(h);
    image->setBytes_per_row(stride);
    image->setFormat(fmt);
    image->setData(QByteArray(bytes, fill));
    return image;
}

// Returns the first four bytes in the order they lie in memory, not as red, green, blue, alpha, so
// the caller has to know the format. The image must hold at least four bytes.
std::array<uint8_t, 4> firstPixel(const LMDataImage& image)
{
    // Being const, the array is only read through the index operator; a non-const one would detach
    // from the image's buffer first.
    const QByteArray d = image.data();
    return {uint8_t(d[0]), uint8_t(d[1]), uint8_t(d[2]), uint8_t(d[3])};
}

} // namespace

TEST(LMDataImage, ValidityFollowsGeometryAndDataLength)
{
    struct Case {
        int w, h, stride;
        qsizetype bytes;
        bool valid;
    };
    // The data must cover stride times height: 400 x 50 = 20000 bytes pass and 19999 fail by one,
    // while a padded stride of 512 needs 512 x 50 = 25600.
    const Case cases[] = {
        {100, 50, 400, 19999, false},
        {100, 50, 400, 20000, true},
        {100, 50, 512, 25600, true},
        {1, 1, 4, 4, true},
        {0, 50, 400, 20000, false},
        {100, 0, 400, 20000, false},
        {100, 50, 0, 20000, false},
        // A stride shorter than a row of 32-bit pixels would make rows overlap and the
        // last row run past the data.
        {100, 50, 399, 20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.w << "x" << c.h << " stride " << c.stride << " bytes " << c.bytes);
        auto image = makeImage(c.w, c.h, c.stride, c.bytes);
        EXPECT_EQ(image->isImageValid(), c.valid);
        // Every way to reach the pixels has to agree with isImageValid, so that a caller who skips
        // the check gets a null image or false. The default RGBA format matters here, since
        // cgContextRef is null for some other formats even when the geometry is valid.
        EXPECT_EQ(!image->cgImageRef().isNull(), c.valid);
        EXPECT_EQ(!image->cgContextRef().isNull(), c.valid);
        // Checked apart from the return value: for an invalid image the block must not be run at
        // all.
        bool ran = false;
        EXPECT_EQ(image->drawInImage([&](QPainter&) { ran = true; }), c.valid);
        EXPECT_EQ(ran, c.valid);
        ff::Frame frame = ff::allocFrame();
        EXPECT_EQ(image->fillAVFrame(frame.get()), c.valid);
    }
}

TEST(LMDataImage, EmptyImageHasNothingToShow)
{
    LMDataImage image;
    EXPECT_FALSE(image.isImageValid());
    EXPECT_TRUE(image.cgImageRef().isNull());
    EXPECT_EQ(image.drawRect(), QRectF(0, 0, 0, 0));
    // Image and frame are both unusable here, so this shows that the call returns false without
    // touching the null frame, not which of the two made it refuse.
    EXPECT_FALSE(image.fillAVFrame(nullptr));
}

TEST(LMDataImage, EachByteOrderReadsAndDrawsTheRightChannels)
{
    struct Case {
        AVPixelFormat fmt;
        std::array<uint8_t, 4> rgbaOfBytes10_20_30_40; // what cgImageRef shows for bytes 10,20,30,40
        std::array<uint8_t, 4> bytesOfOpaqueRed; // what drawing opaque red stores
    };
    // In ARGB the bytes 10, 20, 30, 40 are alpha 10, red 20, green 30 and blue 40, hence {20, 30,
    // 40, 10} when read as RGBA. Opaque red in ABGR is stored as 255, 0, 0, 255, the same bytes as
    // in RGBA, so the drawing check alone could not tell those two apart.
    const Case cases[] = {
        {AV_PIX_FMT_RGBA, {10, 20, 30, 40}, {255, 0, 0, 255}},
        {AV_PIX_FMT_BGRA, {30, 20, 10, 40}, {0, 0, 255, 255}},
        {AV_PIX_FMT_ARGB, {20, 30, 40, 10}, {255, 255, 0, 0}},
        {AV_PIX_FMT_ABGR, {40, 30, 20, 10}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.fmt));
        auto image = makeImage(2, 2, 8, 16, c.fmt);
        QByteArray bytes(16, 0);
        for (int i = 0; i < 16; i += 4) {
            bytes[i] = 10, bytes[i + 1] = 20, bytes[i + 2] = 30, bytes[i + 3] = 40;
        }
        image->setData(bytes);
        // Converting to one fixed layout lets the check ignore which QImage format the view itself
        // uses.
        const QImage shown = image->cgImageRef().convertToFormat(QImage::Format_RGBA8888);
        ASSERT_FALSE(shown.isNull());
        // The pixel at (1, 1): second row, then 4 bytes for one pixel.
        const uchar* px = shown.constScanLine(1) + 4;
        EXPECT_EQ((std::array<uint8_t, 4> {px[0], px[1], px[2], px[3]}), c.rgbaOfBytes10_20_30_40);

        // Drawing must also work for ARGB and ABGR. For ARGB there is no surface that writes in
        // place, so the drawn result has to come back into the image's own byte order.
        ASSERT_TRUE(
            image->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 2, 2), QColor(255, 0, 0)); }));
        EXPECT_EQ(firstPixel(*image), c.bytesOfOpaqueRed);
    }
}

TEST(LMDataImage, ViewsOfRgbaAndBgraShareThePixels)
{
    for (AVPixelFormat fmt : {AV_PIX_FMT_RGBA, AV_PIX_FMT_BGRA}) {
        SCOPED_TRACE(av_get_pix_fmt_name(fmt));
        auto image = makeImage(4, 2, 16, 32, fmt);
        // Only the address is kept. Holding the QByteArray itself would share the buffer, and the
        // surface below would then get a copy.
        const void* pixels = image->data().constData();
        EXPECT_EQ(static_cast<const void*>(image->cgImageRef().constBits()), pixels);
        // The view of the previous check was a temporary and is gone by now, so nobody else holds
        // the pixels and the surface can use them directly.
        EXPECT_EQ(static_cast<const void*>(image->cgContextRef().constBits()), pixels);

        // While someone else holds the pixels, a surface gets a private copy first.
        const QByteArray held = image->data();
        QImage context = image->cgContextRef();
        EXPECT_NE(static_cast<const void*>(context.constBits()), held.constData());
        // The fill goes through the surface into the image's new private buffer: the image reads
        // 0xff in all 4 x 2 x 4 = 32 bytes while the held array keeps its zeros.
        context.fill(Qt::white);
        EXPECT_EQ(held, QByteArray(32, 0));
        EXPECT_EQ(image->data(), QByteArray(32, char(0xff)));
    }
    // No QImage byte order exists for ARGB: no surface that writes in place.
    EXPECT_TRUE(makeImage(4, 2, 16, 32, AV_PIX_FMT_ARGB)->cgContextRef().isNull());
}

TEST(LMDataImage, ThrowingDrawBlockIsContained)
{
    auto image = makeImage(2, 2, 8, 16);
    // The result is true although the block throws: it tells that the image could be drawn into,
    // not that the block ran to its end. What was painted before the throw stays.
    EXPECT_TRUE(image->drawInImage([](QPainter& p) {
        p.fillRect(QRect(0, 0, 2, 2), Qt::white);
        throw std::runtime_error("block failed");
    }));
    EXPECT_EQ(firstPixel(*image), (std::array<uint8_t, 4> {255, 255, 255, 255}));
    // A second drawing shows that the failed one left no painter active on the pixels.
    EXPECT_TRUE(image->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 2, 2), Qt::black); }));
    EXPECT_EQ(firstPixel(*image), (std::array<uint8_t, 4> {0, 0, 0, 255}));
}

TEST(LMDataImage, RefillWithEqualByteCountKeepsAnUnsharedBuffer)
{
    auto cache = makeImage(4, 4, 16, 64, AV_PIX_FMT_RGBA, 1);
    // A bare address, because a held QByteArray would count as a second owner and force the refill
    // into a new buffer.
    const void* buffer = cache->data().constData();
    // 8 x 2 and 4 x 4 pixels both take 64 bytes. Size, stride and byte order all differ, so only
    // the byte count can decide that the buffer is reused.
    auto source = makeImage(8, 2, 32, 64, AV_PIX_FMT_BGRA, 7);
    source->setDuration(40);

    cache->cacheFromDataImage(*source);

    EXPECT_EQ(cache->data().constData(), buffer);
    EXPECT_EQ(cache->data(), source->data());
    // The bytes are copied over and not shared, so a later change to the source cannot reach the
    // cache.
    EXPECT_NE(cache->data().constData(), source->data().constData());
    EXPECT_EQ(cache->width(), 8);
    EXPECT_EQ(cache->height(), 2);
    EXPECT_EQ(cache->bytes_per_row(), 32);
    EXPECT_EQ(cache->format(), AV_PIX_FMT_BGRA);
    EXPECT_EQ(cache->duration(), 40);
}

TEST(LMDataImage, RefillWithOtherSizeTakesAPrivateCopy)
{
    auto cache = makeImage(4, 4, 16, 64, AV_PIX_FMT_RGBA, 1);
    // 40 x 10 = 400 bytes do not fit the 64 of the cache, so a new buffer is needed. It must still
    // not be the source's own.
    auto source = makeImage(10, 10, 40, 400, AV_PIX_FMT_RGBA, 9);
    cache->cacheFromDataImage(*source);
    EXPECT_EQ(cache->data(), source->data());
    EXPECT_NE(cache->data().constData(), source->data().constData());
    EXPECT_TRUE(cache->isImageValid());
    // The next refill of that size reuses what the first one allocated.
    const void* buffer = cache->data().constData();
    cache->cacheFromDataImage(*makeImage(10, 10, 40, 400, AV_PIX_FMT_RGBA, 3));
    EXPECT_EQ(cache->data().constData(), buffer);
    // Byte 399 is the last of the 400, so the refill reached the end of the buffer.
    EXPECT_EQ(cache->data()[399], 3);
}

TEST(LMDataImage, CopiesNeverSeeTheOriginalRefilledOrDrawnInto)
{
    auto original = makeImage(2, 2, 8, 16, AV_PIX_FMT_RGBA, 5);
    const LMDataImage copy(*original);
    EXPECT_EQ(copy.data().constData(), original->data().constData()); // shared until written

    // The byte count is equal, which would let an unshared buffer be overwritten in place. Because
    // the copy still holds it, the refill has to go elsewhere.
    original->cacheFromDataImage(*makeImage(2, 2, 8, 16, AV_PIX_FMT_RGBA, 6));
    EXPECT_EQ(copy.data(), QByteArray(16, 5));
    EXPECT_EQ(original->data(), QByteArray(16, 6));

    // Taken after the refill, so that drawing is tested against a shared buffer of its own.
    LMDataImage second = *original;
    original->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 2, 2), Qt::white); });
    EXPECT_EQ(second.data(), QByteArray(16, 6));
    EXPECT_EQ(firstPixel(*original), (std::array<uint8_t, 4> {255, 255, 255, 255}));
}

TEST(LMDataImage, LentFrameOutlivesTheImageAndIgnoresRefills)
{
    // A row of 3 pixels takes 12 bytes and is padded to 16, so the frame must carry the stride and
    // not a line size worked out from the width.
    auto image = makeImage(3, 2, 16, 32, AV_PIX_FMT_RGBA, 42);
    ff::Frame frame = ff::allocFrame();
    ASSERT_TRUE(image->fillAVFrame(frame.get()));
    EXPECT_EQ(frame->width, 3);
    EXPECT_EQ(frame->height, 2);
    EXPECT_EQ(frame->format, AV_PIX_FMT_RGBA);
    EXPECT_EQ(frame->linesize[0], 16);
    EXPECT_EQ(static_cast<const void*>(frame->data[0]), image->data().constData());
    // Shared with the image: whoever writes through the frame must copy first.
    EXPECT_FALSE(av_frame_is_writable(frame.get()));

    // Again 32 bytes, so without the frame's hold on the buffer this refill would overwrite what
    // the frame shows.
    image->cacheFromDataImage(*makeImage(3, 2, 16, 32, AV_PIX_FMT_RGBA, 9));
    EXPECT_EQ(frame->data[0][31], 42);
    image.reset();
    EXPECT_EQ(frame->data[0][16], 42); // still alive: the frame holds the buffer

    ff::Frame ref = ff::allocFrame();
    // Adds a reference to the same buffer instead of copying it; the pixels must last until the
    // final reference goes, whichever frame holds it.
    ASSERT_EQ(av_frame_ref(ref.get(), frame.get()), 0);
    frame.reset();
    EXPECT_EQ(ref->data[0][0], 42);
}

TEST(LMDataImage, FillAVFrameRefusesFormatsThatAreNotOnePlaneOf32Bits)
{
    ff::Frame frame = ff::allocFrame();
    // A marker value: a refusal must come before anything in the frame is changed.
    frame->width = 77;
    // Three planes, one plane of 24-bit pixels, and no format at all.
    for (AVPixelFormat fmt : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB24, AV_PIX_FMT_NONE}) {
        EXPECT_FALSE(makeImage(4, 4, 16, 64, fmt)->fillAVFrame(frame.get())) << av_get_pix_fmt_name(fmt);
    }
    EXPECT_EQ(frame->width, 77); // untouched
    EXPECT_TRUE(makeImage(4, 4, 16, 64, AV_PIX_FMT_RGB0)->fillAVFrame(frame.get()));
}

TEST(LMDataImage, ArchiveKeepsEveryKeyAndStoresTheFormatByName)
{
    fmtest::TempDir dir;
    // Width, height, stride and duration all differ, so two keys swapped in the archive would
    // show.
    auto image = makeImage(3, 2, 16, 32, AV_PIX_FMT_BGRA, 11);
    image->setDuration(100);
    const QString path = dir.file("frame.archive");
    ASSERT_TRUE(image->writeToFile(path, true));

    LMDataImage back;
    ASSERT_TRUE(back.loadWithContentsOfFile(path));
    EXPECT_EQ(back.width(), 3);
    EXPECT_EQ(back.height(), 2);
    EXPECT_EQ(back.duration(), 100);
    EXPECT_EQ(back.bytes_per_row(), 16);
    EXPECT_EQ(back.format(), AV_PIX_FMT_BGRA);
    EXPECT_EQ(back.data(), QByteArray(32, 11));
    EXPECT_EQ(
        back.allCoderKeys(), QStringList({"width", "height", "duration", "bytes_per_row", "format", "data"}));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the archive without LMDataImage, because a round trip would pass just as well with the
    // format stored as a number. Names stay the same where the enum's numbers may shift between
    // FFmpeg versions.
    auto coder = fm::KeyedUnarchiver::fromData(file.readAll());
    ASSERT_TRUE(coder);
    EXPECT_EQ(coder->decodeString("format"), "bgra");
}

TEST(LMDataImage, UnknownArchivedFormatNameReadsAsNoFormat)
{
    LMDataImage image;
    // Starts from a real format, so that the missing format below can only come from the unknown
    // name. The key itself is still accepted and the call returns true.
    image.setFormat(AV_PIX_FMT_RGBA);
    EXPECT_TRUE(image.setValueForKey("format", QString("no-such-format")));
    EXPECT_EQ(image.format(), AV_PIX_FMT_NONE);
    EXPECT_TRUE(image.setValueForKey("format", QString("rgba")));
    EXPECT_EQ(image.format(), AV_PIX_FMT_RGBA);
}

TEST(LMDataImage, CodingCopySharesPixelsUntilOneSideIsWritten)
{
    auto image = makeImage(2, 2, 8, 16, AV_PIX_FMT_RGBA, 4);
    // copy() goes through the coding keys and returns a base pointer, hence the cast.
    auto copy = std::dynamic_pointer_cast<LMDataImage>(image->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->format(), AV_PIX_FMT_RGBA);
    EXPECT_EQ(copy->data().constData(), image->data().constData());
    copy->cacheFromDataImage(*makeImage(2, 2, 8, 16, AV_PIX_FMT_RGBA, 8));
    EXPECT_EQ(image->data(), QByteArray(16, 4));
}

TEST(LMDataImage, EffectImageShowsThePixelsUpright)
{
    auto image = makeImage(2, 2, 8, 16, AV_PIX_FMT_RGBA);
    QByteArray bytes(16, 0);
    const char topLeftRed[4] = {char(255), 0, 0, char(255)};
    const char otherBlue[4] = {0, 0, char(255), char(255)};
    // Only the first pixel in memory is red. If the effect image were upside down, red would
    // appear at (0, 1) and blue at (0, 0).
    for (int i = 0; i < 4; ++i) {
        memcpy(bytes.data() + 4 * i, i == 0 ? topLeftRed : otherBlue, 4);
    }
    image->setData(bytes);
    const fm::EffectImage effect = image->ciimage();
    ASSERT_FALSE(effect.isNull());
    EXPECT_EQ(effect.extent(), QRectF(0, 0, 2, 2));
    const QImage shown = effect.render(effect.extent());
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_FALSE(image->ciimage_raw().isNull());

    // Only the format label changes, not the bytes. ciimage still yields an image for BGRA, while
    // ciimage_raw yields none.
    image->setFormat(AV_PIX_FMT_BGRA);
    EXPECT_FALSE(image->ciimage().isNull());
    EXPECT_TRUE(image->ciimage_raw().isNull());
}

TEST(LMDataImage, BorrowedBytesLiveAsLongAsAnyHolder)
{
    auto lender = std::make_shared<std::vector<char>>(32, char(21));
    // Starts with no bytes; the borrowed 32 are exactly stride 8 x height 4.
    auto image = makeImage(2, 4, 8, 0, AV_PIX_FMT_RGBA);
    image->setBorrowedData(QByteArray::fromRawData(lender->data(), 32), lender);
    EXPECT_EQ(image->data().constData(), lender->data()); // no copy
    // A weak pointer sees whether the lender is alive without keeping it alive.
    const std::weak_ptr<std::vector<char>> watch = lender;
    lender.reset();

    // View, frame, plain copy and coded copy each take their own hold, so the bytes must survive
    // when the image goes.
    const QImage view = image->cgImageRef();
    ff::Frame frame = ff::allocFrame();
    ASSERT_TRUE(image->fillAVFrame(frame.get()));
    const LMDataImage copied(*image);
    auto coded = std::dynamic_pointer_cast<LMDataImage>(image->copy());
    ASSERT_TRUE(coded);
    image.reset();
    EXPECT_FALSE(watch.expired());

    // The last pixel, bytes 28 to 31. The colour reads as 21 and not 255, so the view treats the
    // bytes as straight alpha, not premultiplied.
    EXPECT_EQ(view.pixelColor(1, 3), QColor(21, 21, 21, 21));
    EXPECT_EQ(frame->data[0][31], 21);
    EXPECT_EQ(copied.data().at(31), 21);
    EXPECT_EQ(coded->data().at(31), 21);

    // Writing takes a private copy and lets go of the lender.
    coded->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 2, 4), Qt::white); });
    EXPECT_EQ(copied.data().at(0), 21);
    EXPECT_NE(coded->data().constData(), copied.data().constData());
}

TEST(LMDataImage, ForeignRawBytesThroughTheDataKeyAreCopied)
{
    std::vector<char> foreign(16, char(3));
    LMDataImage image;
    // fromRawData only points at foreign memory and nothing here names an owner for it, unlike
    // setBorrowedData, so the image has to copy.
    ASSERT_TRUE(image.setValueForKey("data", QByteArray::fromRawData(foreign.data(), 16)));
    EXPECT_NE(image.data().constData(), foreign.data());
    // Assigning the same count overwrites the vector in place; an image that still pointed there
    // would now read 9.
    foreign.assign(16, char(9));
    EXPECT_EQ(image.data(), QByteArray(16, 3));
}
