// The frame road's rasterised frames: a frame whose recipe fills it with an opaque
// background comes out marked opaque (RGB32, the same bytes), which lets the export hand
// it to the encoder without looking for translucent pixels; any other stays premultiplied.
#include "Fenmoor/Source/Play/TimelineFrameRoad.h"
#include "platform/image/EffectImage.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

TEST(FrameRasterise, AFrameOverAnOpaqueBackgroundIsMarkedOpaqueWithTheSameBytes)
{
    const QSizeF size(64, 36);
    QImage photo(40, 20, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(10, 200, 30, 128));
    const fm::EffectImage floating = fm::EffectImage::fromImage(photo).translated(5.5, 3);
    const fm::EffectImage background = TimelineFrameRoad::background(size);
    struct Case {
        const char* what;
        fm::EffectImage picture;
        bool opaque;
    };
    const Case cases[] = {
        {"the background", background, true},
        {"a translucent photo over it", floating.compositedOver(background), true},
        {"sharpened", floating.compositedOver(background).applyingFilter("CISharpenLuminance"), true},
        {"a frame its maker laid over black, sharpened",
            fm::EffectImage::fromOpaqueImage(photo.copy(0, 0, 64, 36).convertToFormat(QImage::Format_RGB32))
                .applyingFilter("CISharpenLuminance"),
            true},
        {"over a background not quite opaque",
            floating.compositedOver(
                fm::EffectImage::constantColor(QColor(0, 0, 0, 254)).cropped(QRectF(QPointF(0, 0), size))),
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage frame = TimelineFrameRoad::rasterise(c.picture, size);
        ASSERT_EQ(frame.size(), size.toSize());
        EXPECT_EQ(frame.format(), c.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        QImage bytes = frame;
        bytes.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(bytes, c.picture.render(QRectF(QPointF(0, 0), size)));
    }
}
