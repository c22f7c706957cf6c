// Text subtitles: trimming, the attribute list, placement in the frame, the box and its
// corners, the hand-made shadow, and the cache keyed on the text.
#include "QuorvinMedia/effects/LMFFMovieEffector.h"
#include "QuorvinMedia/effects/LMMovieImage.h"
#include "QuorvinMedia/effects/LMSubtitleRenderer.h"
#include "effects/effects_support.h"

#include <QFont>
#include <QFontMetricsF>
#include <gtest/gtest.h>

using fm::EffectImage;

namespace {

QFont pixelFont(int pixels)
{
    QFont f;
    f.setPixelSize(pixels);
    return f;
}

// A dark 640 x 360 frame with a white subtitle on a blue box.
LMMovieImage::Ptr subtitled(const QString& text, float position)
{
    auto m = LMMovieImage::create();
    m->setCi_frame_image(EffectImage::fromImage(efftest::solid(640, 360, QColor(20, 20, 20))));
    m->setCropRect(QRectF(0, 0, 640, 360));
    m->setOutputSize(QSizeF(640, 360));
    m->setSubtitleColor(Qt::white);
    m->setSubtitleFont(pixelFont(30));
    m->setSubtitleBackgroundColor(QColor(0, 0, 255));
    m->setSubtitlePosition(position);
    m->setSubtitleCurrentString(text);
    return m;
}

// The y-up bounds of the strongly blue pixels of a render of (0, 0, w, h).
QRectF blueBounds(const QImage& out)
{
    QImage mask(out.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            mask.setPixel(x, y, qBlue(p) > 200 && qRed(p) < 60 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    return efftest::brightBounds(mask);
}

} // namespace

TEST(Subtitle, CentredWithItsLowerEdgeAtThePosition)
{
    for (float position : {0.0f, 0.1f, 0.5f}) {
        SCOPED_TRACE(position);
        const auto m = subtitled("  Hello \n", position);
        const QRectF box = blueBounds(m->currentEffectQImage());
        ASSERT_FALSE(box.isEmpty());
        EXPECT_NEAR(box.bottom() - box.height(), position * 360, 2) << "lower edge (y-up)";
        EXPECT_NEAR(box.center().x(), 320, 2);
        // The machine's fonts decide a line's height (from about 1.1 to 1.4 times its size).
        EXPECT_NEAR(box.height(), QFontMetricsF(pixelFont(30)).height(), 2) << "one line of a 30 px font";
    }
}

TEST(Subtitle, SurroundingWhiteSpaceIsTrimmed)
{
    const QRectF padded = blueBounds(subtitled("  Hello \n", 0.1f)->currentEffectQImage());
    const QRectF bare = blueBounds(subtitled("Hello", 0.1f)->currentEffectQImage());
    EXPECT_NEAR(padded.width(), bare.width(), 1);
    EXPECT_NEAR(padded.height(), bare.height(), 1);
    EXPECT_EQ(
        LMMovieImage::subtitleAttributedText(subtitled("\n Hi there  ", 0)->settings()).string, "Hi there");
}

TEST(Subtitle, AttributeListStopsAtTheFirstUnsetValue)
{
    const LMTextShadow shadow {QSizeF(2, -2), 3, Qt::red};
    const LMSubtitleText none = LMSubtitleRenderer::attributedText("a", QColor(), pixelFont(20), shadow);
    EXPECT_FALSE(none.foregroundColor);
    EXPECT_FALSE(none.font);
    EXPECT_FALSE(none.centred);
    EXPECT_FALSE(none.shadow);

    const LMSubtitleText colourOnly
        = LMSubtitleRenderer::attributedText("a", Qt::green, std::nullopt, shadow);
    EXPECT_EQ(colourOnly.foregroundColor, QColor(Qt::green));
    EXPECT_FALSE(colourOnly.font);
    EXPECT_FALSE(colourOnly.centred);
    EXPECT_FALSE(colourOnly.shadow);

    const LMSubtitleText all = LMSubtitleRenderer::attributedText("a", Qt::green, pixelFont(20), shadow);
    EXPECT_TRUE(all.font);
    EXPECT_TRUE(all.centred);
    EXPECT_EQ(all.shadow, shadow);

    // With no attributes the text still renders, in the default style.
    const EffectImage plain = LMSubtitleRenderer::imageWithAttributedString(none, QSizeF(640, 360), 0);
    EXPECT_FALSE(plain.isNull());
}

TEST(Subtitle, CornerRadiusAndHeightLimits)
{
    EXPECT_DOUBLE_EQ(LMSubtitleRenderer::cornerRadius(30, 100), 15);
    EXPECT_DOUBLE_EQ(LMSubtitleRenderer::cornerRadius(30, 10), 10);
    EXPECT_DOUBLE_EQ(LMSubtitleRenderer::cornerRadius(30, -4), 0);

    // A rounded box leaves its corners clear; its middle is filled.
    auto m = subtitled("Rounded", 0.2f);
    m->setSubtitleBackgroundRadius(100);
    const QImage out = m->currentEffectQImage();
    const QRectF box = blueBounds(out);
    ASSERT_FALSE(box.isEmpty());
    const int left = int(box.left()), bottom = int(box.top());
    EXPECT_GT(qBlue(efftest::at(out, left + int(box.width() / 2), bottom + 1)), 200);
    EXPECT_LT(qBlue(efftest::at(out, left + 1, bottom + 1)), 100) << "corner cut";

    // Near the top there is only room for a sliver: the box is limited to it.
    auto high = subtitled("Tall text", 0.95f);
    const QRectF sliver = blueBounds(high->currentEffectQImage());
    EXPECT_LE(sliver.height(), 360 * 0.05 + 1);
    // No room at all gives no subtitle.
    auto top = subtitled("Nothing", 1.0f);
    EXPECT_TRUE(top->currentSubtitleImage().isNull());
    EXPECT_TRUE(blueBounds(top->currentEffectQImage()).isEmpty());
}

TEST(Subtitle, ShadowIsDrawnUnderTheTextAtItsOffset)
{
    auto m = subtitled("Shadow", 0.3f);
    m->setSubtitleBackgroundColor(QColor());
    auto countRed = [](const QImage& out) {
        int n = 0;
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                const QRgb p = out.pixel(x, y);
                n += qRed(p) > 120 && qGreen(p) < 60;
            }
        }
        return n;
    };
    EXPECT_EQ(countRed(m->currentEffectQImage()), 0);
    LMFFMovieEffector(m).setSubtitleShadow(LMTextShadow {QSizeF(3, -3), 0, QColor(255, 0, 0)});
    EXPECT_GT(countRed(m->currentEffectQImage()), 50);
}

TEST(Subtitle, CacheFollowsTheTextAndTheEffectorsStyleSetters)
{
    auto m = subtitled("Cached", 0.1f);
    const QRectF first = blueBounds(m->currentEffectQImage());
    EXPECT_EQ(m->subtitleImageString(), QString("Cached"));
    EXPECT_TRUE(m->hasEffects());

    // An empty text shows nothing and leaves the cache alone.
    m->setSubtitleCurrentString(QString(""));
    EXPECT_TRUE(m->currentSubtitleImage().isNull());
    EXPECT_EQ(m->subtitleImageString(), QString("Cached"));

    // No text: nothing, unless a picture was set without a text.
    m->setSubtitleCurrentString(std::nullopt);
    EXPECT_TRUE(m->currentSubtitleImage().isNull());
    m->clearSubtitleCache();
    m->setSubtitleImage(EffectImage::fromImage(efftest::solid(8, 8, Qt::white)));
    EXPECT_FALSE(m->currentSubtitleImage().isNull());

    // The movie image's own style setters keep the cached rendering; the effector's
    // clear it, so the next frame shows the new style.
    m->clearSubtitleCache();
    m->setSubtitleCurrentString(QString("Cached"));
    m->currentEffectQImage();
    m->setSubtitleBackgroundColor(QColor(255, 0, 0));
    EXPECT_FALSE(blueBounds(m->currentEffectQImage()).isEmpty()) << "still the cached blue box";
    LMFFMovieEffector(m).setSubtitleBackgroundColor(QColor(255, 0, 0));
    EXPECT_FALSE(m->subtitleImageString());
    EXPECT_TRUE(blueBounds(m->currentEffectQImage()).isEmpty()) << "rendered again in red";

    // A new output size re-renders and re-centres.
    LMFFMovieEffector(m).setSubtitleBackgroundColor(QColor(0, 0, 255));
    LMFFMovieEffector(m).setOutputVideoSize(QSizeF(320, 360));
    const QRectF narrow = blueBounds(m->currentEffectQImage());
    EXPECT_NEAR(narrow.center().x(), 160, 2);
    EXPECT_NEAR(narrow.width(), first.width(), 2);
}
