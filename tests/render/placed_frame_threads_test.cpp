// A pan-and-zoom's placed frame is drawn by one of the export's drawing threads while
// the work thread describes the next frames, and the next frame is placed into the same
// buffer once that thread let its copy go. The drawing thread draws the frame it was
// given, and under the race check (scripts/tsan-check.sh) its reads (the frame sharpened
// straight from its pixels, as the export draws it) come before the next frame's writes,
// though nothing but Qt's count of the frame's copies orders them.
#include "Fenmoor/Timeline/Common/MotionSourceLevels.h"
#include "support/done_elsewhere.h"

#include <QImage>
#include <gtest/gtest.h>

#include <random>

namespace {

fm::EffectImage sharpened(const fm::EffectImage& frame)
{
    return frame.applyingFilter(QStringLiteral("CISharpenLuminance"), {{"inputSharpness", 0.4}});
}

} // namespace

TEST(PlacedFrameAcrossThreads, TheNextFrameTakesTheBufferOnlyAfterTheDrawingThreadLetItGo)
{
    QImage picture(480, 360, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 rng(11);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
        }
    }
    // A zoom from 1 to 0.5: frames at 0.9 and 0.85 blend two levels each, laid over black.
    MotionSourceLevels levels;
    levels.prepare(fm::EffectImage::fromImage(picture), 1.0, 0.5, false, 4e6);
    ASSERT_GT(levels.levelCount(), 4);
    const QSize output(640, 360);
    const QRectF whole(QPointF(0, 0), QSizeF(output));

    fm::EffectImage first = levels.placed(0.9, 10.25, 5.5, output, true);
    ASSERT_FALSE(first.isNull());
    const QImage expected = sharpened(first).render(whole);
    const uchar* const bits = first.plainRaster().constBits();

    // The description handed to the drawing thread holds the only copy of the frame.
    fm::EffectImage described = sharpened(first);
    first = fm::EffectImage();
    QImage drawn;
    fmtest::DoneElsewhere drawer(
        [&drawn, frame = std::move(described), whole] { drawn = frame.render(whole); });
    const QImage next = levels.placed(0.85, 12.5, 6.75, output, true).plainRaster();
    drawer.join();

    EXPECT_EQ(next.constBits(), bits) << "the frame let go serves the next one";
    EXPECT_EQ(drawn, expected);
    EXPECT_NE(next, expected);
}
