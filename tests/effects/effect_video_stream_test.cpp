// The self-contained effect stream: conversion into padded rows (reading each frame by
// its colour tags), the display aspect,
// the always-on colour controls and its subtitle defaults.
#include "QuorvinMedia/effects/LMFFEffectVideoStream.h"
#include "effects/effects_support.h"

#include <gtest/gtest.h>

// Rows are four bytes a pixel, with the width first rounded up to a multiple of 16: 100 becomes
// 112 and gives 448 bytes, 719 becomes 720 and gives 2880, and 720 is already a multiple and
// stays. The image still reports the unpadded width, so code that walks the pixels must step by
// bytes_per_row() and not by width times 4.
TEST(EffectVideoStream, RowsArePaddedToSixteenPixels)
{
    // `display` goes to setFrameDisplaySize; the other fields are what the resulting image must
    // report.
    struct Case {
        QSizeF display;
        int width;
        int height;
        int rowBytes;
    };
    const Case cases[] = {
        {QSizeF(0, 0), 100, 60, 448}, // the frame's own size, 112 pixels a row
        {QSizeF(719, 40), 719, 40, 2880}, {QSizeF(720, 40), 720, 40, 2880},
        {QSizeF(0.4, 40), 100, 60, 448}, // below one pixel: own size
    };
    // One 100 x 60 source serves all cases, so the 719 and 720 wide ones also make the stream
    // scale the picture.
    const ff::Frame frame = efftest::yuvFrame(efftest::solid(100, 60, QColor(10, 200, 30)));
    for (const Case& c : cases) {
        LMFFEffectVideoStream stream;
        stream.setFrameDisplaySize(c.display);
        stream.writeFrame(frame.get());
        const auto image = stream.data_image();
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        EXPECT_EQ(image->bytes_per_row(), c.rowBytes);
        // Only a lower bound, as the buffer may be longer than its rows.
        EXPECT_GE(image->data().size(), c.rowBytes * c.height);
        const QImage pixels = image->cgImageRef();
        // The centre is far from any edge, and the tolerance of 8 absorbs the rounding of the trip
        // through YUV and back.
        EXPECT_LE(efftest::channelDistance(pixels.pixel(c.width / 2, c.height / 2), qRgb(10, 200, 30)), 8);
    }
    // The argument is in pixels and the result in bytes: 1 pixel rounds up to 16, times 4 is 64.
    EXPECT_EQ(LMFFEffectVideoStream::paddedRowLength(1), 64);
}

// All frames are 1280 x 720, so the BT.601 case shows that a tag wins over the size, and the
// untagged one that the size decides when there is no tag.
TEST(EffectVideoStream, FramesAreReadByTheirMatrixTagOrTheirSize)
{
    struct Case {
        const char* what;
        AVColorSpace matrix;
        bool tagged;
    };
    const Case cases[] = {
        {"BT.709 tagged", AVCOL_SPC_BT709, true},
        {"BT.709 untagged, read so for its HD size", AVCOL_SPC_BT709, false},
        {"BT.601 tagged", AVCOL_SPC_SMPTE170M, true},
    };
    // A saturated colour makes the matrix matter: this green written as BT.709 but read as BT.601
    // would come back with a green channel near 231 instead of 200, far outside the tolerance of 3
    // below.
    const QColor green(10, 200, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LMFFEffectVideoStream stream;
        stream.writeFrame(efftest::yuvFrame(efftest::solid(1280, 720, green), c.matrix, c.tagged).get());
        const QImage pixels = stream.data_image()->cgImageRef();
        ASSERT_FALSE(pixels.isNull());
        EXPECT_LE(efftest::channelDistance(pixels.pixel(640, 360), green.rgb()), 3);
    }
}

// The provider is asked once it is known how many bytes the frame needs, and its buffer then
// receives the same pixels as the stream's own image. Frames that can't be converted must leave
// the last good picture in place.
TEST(EffectVideoStream, BadFramesLeaveThePixelsAndTheProviderGetsACopy)
{
    LMFFEffectVideoStream stream;
    const ff::Frame frame = efftest::rgbaFrame(efftest::solid(16, 8, Qt::red));
    int asked = 0;
    stream.writeFrame(frame.get(), [&](int32_t size) {
        asked = size;
        // The filler makes the comparison below meaningful: a buffer that was never written would
        // still start with 'x'.
        return QByteArray(size, 'x');
    });
    // 16 pixels need no padding, so the size is 64 bytes a row times 8 rows, 512 in all.
    EXPECT_EQ(asked, 16 * 4 * 8);
    EXPECT_EQ(stream.dataBuffer().left(4), stream.data_image()->data().left(4));
    EXPECT_EQ(stream.originImage()->data(), stream.dataBuffer());

    const QByteArray before = stream.data_image()->data();
    stream.writeFrame(nullptr);
    ff::Frame unsupported = ff::allocFrame();
    unsupported->width = 16;
    unsupported->height = 8;
    // The size is valid here, so the frame has to be turned down for its format or its absent
    // planes.
    unsupported->format = AV_PIX_FMT_NONE;
    stream.writeFrame(unsupported.get());
    EXPECT_EQ(stream.data_image()->data(), before);
    EXPECT_EQ(stream.data_image()->width(), 16);
}

// At a height of 480, aspect type 2 is 16:9 and gives 480 * 16 / 9 = 853, type 1 is 4:3 and gives
// 640, and type 0 keeps the source width of 720.
TEST(EffectVideoStream, AspectTypeStretchesTheWidth)
{
    LMFFEffectVideoStream stream;
    stream.writeFrame(efftest::rgbaFrame(efftest::solid(720, 480, Qt::white)).get());
    stream.setCropRect(QRectF(0, 0, 720, 480));
    // The output is wider than each expected picture, so the height is what limits the fit and the
    // width shows the aspect alone.
    stream.setOutputSize(QSizeF(1000, 480));
    stream.setZoomType(2);
    for (auto [aspect, width] : {std::pair {0, 720}, {2, 853}, {1, 640}}) {
        stream.setAspectType(aspect);
        const QImage out = stream.currentEffectImage().render(QRectF(0, 0, 1000, 480));
        // The white picture is measured against its dark surroundings; 2 pixels allow for rounding
        // and soft edges.
        EXPECT_NEAR(efftest::brightBounds(out).width(), width, 2) << aspect;
    }
    // Zoom 0 or a zero crop: black.
    stream.setZoomType(0);
    EXPECT_TRUE(efftest::brightBounds(stream.currentEffectImage().render(QRectF(0, 0, 1000, 480))).isEmpty());
    // Zoom goes back to a working value so that the empty crop is the one cause of the black
    // result.
    stream.setZoomType(2);
    stream.setCropRect(QRectF());
    EXPECT_TRUE(efftest::brightBounds(stream.currentEffectImage().render(QRectF(0, 0, 1000, 480))).isEmpty());
}

// Sharpness is neutral at 0.5. A distance of 0.0005 adds no filter, while 0.002 adds a third one
// whose input is twice that distance, 0.004.
TEST(EffectVideoStream, ColourControlsAlwaysSharpenOnlyAwayFromNeutral)
{
    LMFFEffectVideoStream stream;
    QList<fm::EffectFilter> filters = stream.colorFilter();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].name(), "CIColorControls");
    EXPECT_EQ(filters[1].name(), "CIHueAdjust");
    stream.setSharpness(0.5005f);
    EXPECT_EQ(stream.colorFilter().size(), 2);
    stream.setSharpness(0.502f);
    filters = stream.colorFilter();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_NEAR(filters[2].value("inputSharpness").toDouble(), 0.004, 1e-5);
    stream.setEffectName("Color Invert");
    // Sharpness is still 0.502, so three is the count that colorFilter() gave before the name was
    // set.
    EXPECT_EQ(stream.effectFilter().size(), 3) << "the effect name is kept, not applied";
}

TEST(EffectVideoStream, SubtitleDefaultsAndCache)
{
    LMFFEffectVideoStream stream;
    // A black frame leaves the text as the one bright thing to measure.
    stream.writeFrame(efftest::rgbaFrame(efftest::solid(640, 360, Qt::black)).get());
    stream.setCropRect(QRectF(0, 0, 640, 360));
    stream.setOutputSize(QSizeF(640, 360));
    EXPECT_EQ(stream.subtitleFont().pixelSize(), 80);
    EXPECT_EQ(stream.subtitleColor(), QColor(Qt::white));

    stream.setSubtitleCurrentString(QString(""));
    EXPECT_TRUE(stream.currentSubtitleImage().isNull());
    EXPECT_FALSE(stream.subtitleImageString()) << "an empty text leaves the cache untouched";

    stream.setSubtitleCurrentString(QString("Hi"));
    stream.setSubtitlePosition(0.25f);
    // Rendering is what draws the text and fills the cache that is checked below.
    const QImage out = stream.currentEffectImage().render(QRectF(0, 0, 640, 360));
    // The level of 200 leaves out the dim edge pixels of the letters.
    const QRectF text = efftest::brightBounds(out, 200);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_NEAR(text.center().x(), 320, 6) << "centred";
    // The box is y-up, so top(), the smaller y, is the lower edge of the text: position 0.25 of
    // 360 puts it at 90 or higher.
    EXPECT_GE(text.top(), 0.25 * 360 - 2) << "above its position";
    EXPECT_GT(text.height(), 40) << "drawn large";
    EXPECT_EQ(stream.subtitleImageString(), QString("Hi"));
    // Drops the cached string and its picture together, so that neither can outlive the other.
    stream.updateSubtitle();
    EXPECT_FALSE(stream.subtitleImageString());
    EXPECT_TRUE(stream.subtitleImage().isNull());
}
