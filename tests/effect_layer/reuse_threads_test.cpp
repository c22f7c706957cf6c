// A frame or layer read on another thread is drawn into again only once that thread let
// its copy go, and the reads come before the writes: the pixels it read are the ones it
// was given, and under the race check (scripts/tsan-check.sh) the order is seen, though
// nothing but Qt's count of the image's copies makes it. The reads are a sharpening's,
// as an export's drawing thread sharpens a frame straight from its pixels.
#include "effect_layer/cards.h"
#include "platform/image/EffectImage.h"
#include "platform/image/LayerPool.h"
#include "support/done_elsewhere.h"

#include <gtest/gtest.h>

#include <cstring>

using fm::EffectImage;

namespace {

const QSize kSize(640, 360); // large enough to be pooled
const QRectF kRect(QPointF(0, 0), QSizeF(kSize));

EffectImage sharpened(const EffectImage& picture)
{
    return picture.applyingFilter(QStringLiteral("CISharpenLuminance"), {{"inputSharpness", 0.4}});
}

} // namespace

TEST(ReuseAcrossThreads, ARenderDrawsOverItsLastFrameOnceAnotherThreadLetItGo)
{
    QImage out;
    const EffectImage first = EffectImage::fromImage(fmtest::noisePicture(kSize.width(), kSize.height(), 71));
    ASSERT_TRUE(sharpened(first).renderInto(out, kRect));
    const uchar* const bits = out.constBits();
    const QImage expected = sharpened(EffectImage::fromImage(out)).render(kRect);

    // The picture handed to the other thread holds the only other copy of the frame.
    EffectImage described = sharpened(EffectImage::fromImage(out));
    QImage drawn;
    fmtest::DoneElsewhere reader([&drawn, picture = std::move(described)] { drawn = picture.render(kRect); });
    const EffectImage next = EffectImage::fromImage(fmtest::noisePicture(kSize.width(), kSize.height(), 72));
    ASSERT_TRUE(sharpened(next).renderInto(out, kRect));
    reader.join();

    EXPECT_EQ(out.constBits(), bits) << "the frame no longer shared is drawn over in place";
    EXPECT_EQ(out, sharpened(next).render(kRect));
    EXPECT_EQ(drawn, expected);
}

TEST(ReuseAcrossThreads, APooledLayerServesAgainOnceTheThreadThatReadItLetItGo)
{
    // A pool of the test's own, so that the buffer handed out again is the one read.
    static auto* const pool = new fm::detail::LayerPool(2, std::size_t(64) << 20);
    QImage layer = pool->scratchLayer(kSize);
    ASSERT_FALSE(layer.isNull());
    const QImage noise = fmtest::noisePicture(kSize.width(), kSize.height(), 73);
    ASSERT_EQ(layer.sizeInBytes(), noise.sizeInBytes());
    std::memcpy(layer.bits(), noise.constBits(), std::size_t(noise.sizeInBytes()));
    const uchar* const bits = layer.constBits();
    const QImage expected = sharpened(EffectImage::fromImage(noise)).render(kRect);

    EffectImage described = sharpened(EffectImage::fromImage(layer));
    QImage drawn;
    fmtest::DoneElsewhere reader([&drawn, picture = std::move(described)] { drawn = picture.render(kRect); });
    layer = QImage(); // the last copy: the buffer goes back to the pool on this thread
    QImage next = pool->scratchLayer(kSize);
    ASSERT_EQ(next.constBits(), bits) << "the buffer read is the one handed out again";
    // The next layer's pixels, written one by one as a kernel writes them.
    auto* const pixels = reinterpret_cast<quint32*>(next.bits());
    for (qsizetype i = 0; i < next.sizeInBytes() / 4; ++i) {
        pixels[i] = 0xff204060u;
    }
    reader.join();

    EXPECT_EQ(drawn, expected);
}
