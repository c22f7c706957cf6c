// The settings interface: keys and their string forms, and whether a movie's frames
// leave the pipeline unchanged.
#include "QuorvinMedia/effects/LMFFMovieEffector.h"
#include "effects/effects_support.h"

#include <gtest/gtest.h>

#include <functional>

// The effector writes through to the movie image it was given, which is why the results are read
// from the image itself. The order of keys() is part of what is checked.
TEST(MovieEffector, SettingsByKeyRoundTrip)
{
    auto image = LMMovieImage::create();
    LMFFMovieEffector effector(image);
    EXPECT_EQ(effector.keys(),
        QStringList({"hflip", "vflip", "rotate", "saturation", "brightness", "contrast", "hue", "effectName",
            "zoomType", "cropRectString", "outputVideoSizeString"}));

    // The fractions are exact in binary, so they survive the float setters without rounding. A
    // QVariantMap iterates in key order, so the settings are applied alphabetically and not in the
    // order of keys(); they must not depend on each other's order.
    const QVariantMap values {{"hflip", true}, {"vflip", true}, {"rotate", 90.0}, {"saturation", 0.25},
        {"brightness", 0.75}, {"contrast", 0.5}, {"hue", 0.125}, {"effectName", "Glow"}, {"zoomType", 4},
        {"cropRectString", "{{0, 0}, {1920, 1080}}"}, {"outputVideoSizeString", "{1280, 720}"}};
    for (auto it = values.begin(); it != values.end(); ++it) {
        EXPECT_TRUE(effector.setValueForKey(it.key(), it.value())) << it.key().toStdString();
    }
    EXPECT_TRUE(image->hflip());
    EXPECT_FLOAT_EQ(image->rotate(), 90);
    EXPECT_FLOAT_EQ(image->hue(), 0.125f);
    // 4 differs from the initial zoom type of 5, so the setter must really have run.
    EXPECT_EQ(image->zoomType(), 4);
    EXPECT_EQ(image->effectName(), "Glow");
    EXPECT_EQ(image->cropRect(), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(image->outputSize(), QSizeF(1280, 720));

    // Read back by key into a second movie image: the stored settings restore it.
    auto restored = LMMovieImage::create();
    // The copy goes from one movie image to the other directly; the effector supplies just the
    // list of keys. A key added to that list must therefore be both readable and writable on the
    // movie image.
    for (const QString& key : effector.keys()) {
        ASSERT_TRUE(restored->setValueForKey(key, image->valueForKey(key))) << key.toStdString();
    }
    for (const QString& key : effector.keys()) {
        EXPECT_EQ(restored->valueForKey(key), image->valueForKey(key)) << key.toStdString();
    }
    // Compares the exact text as well, since two equally wrong strings would pass the loop above.
    EXPECT_EQ(restored->valueForKey("cropRectString").toString(), "{{0, 0}, {1920, 1080}}");
}

// An unknown key is refused on writing and gives an invalid QVariant on reading. A value of the
// wrong type is refused too, but a string that can't be parsed counts as a successful write.
TEST(MovieEffector, BadKeysAndValuesChangeNothing)
{
    auto image = LMMovieImage::create();
    LMFFMovieEffector effector(image);
    EXPECT_FALSE(effector.setValueForKey("sharpnessx", 1.0));
    EXPECT_FALSE(effector.valueForKey("nothing").isValid());
    EXPECT_FALSE(effector.setValueForKey("zoomType", QVariant::fromValue(QRectF(1, 2, 3, 4))));
    // 5 is the initial zoom type, still there after the refused rectangle.
    EXPECT_EQ(image->zoomType(), 5);
    // A string without numbers is the zero rectangle, as stored strings may be damaged.
    EXPECT_TRUE(effector.setValueForKey("cropRectString", "not a rect"));
    EXPECT_EQ(image->cropRect(), QRectF());
}

// Each case starts from a movie whose crop and output both equal the 1920 x 1080 video, makes one
// edit and asks whether the frames could pass through as they are. The cases sit on both sides of
// each tolerance, so a changed limit shows up by name.
TEST(MovieEffector, NoneEditTolerances)
{
    const QSizeF video(1920, 1080);
    struct Case {
        const char* what;
        // Edits the prepared movie image; cases that need two settings join the calls with a
        // comma.
        std::function<void(LMMovieImage&)> change;
        // Passed to the check as an argument, because showing subtitles is not a setting of the
        // movie image.
        bool showsSubtitles;
        bool unchanged;
    };
    // For the crop just its size counts: 1919 wide is within tolerance, 1918 is not, and an offset
    // of 50 is ignored. Fitting compares ratios: 1280 / 720 and 1024 / 576 are both 1.78 like the
    // video, while 720 / 576 is 1.25 and would need bars or scaling. Brightness may stray by 0.01
    // from 0.5, so 0.509 passes and 0.52 does not.
    const Case cases[] = {
        {"defaults", [](LMMovieImage&) {}, false, true},
        {"crop 1 px narrower", [](LMMovieImage& m) { m.setCropRect(QRectF(1, 0, 1919, 1080)); }, false, true},
        {"crop 2 px narrower", [](LMMovieImage& m) { m.setCropRect(QRectF(0, 0, 1918, 1080)); }, false,
            false},
        {"crop moved only", [](LMMovieImage& m) { m.setCropRect(QRectF(50, 50, 1920, 1080)); }, false, true},
        {"watermark",
            [](LMMovieImage& m) {
                // Even a tiny watermark has to be drawn, so its presence alone is an edit.
                m.setWatermark(fm::EffectImage::fromImage(efftest::solid(2, 2, Qt::red)));
            },
            false, false},
        {"subtitles", [](LMMovieImage&) {}, true, false},
        {"stretch to any size", [](LMMovieImage& m) { m.setZoomType(1), m.setOutputSize(QSizeF(300, 900)); },
            false, true},
        {"pan-scan", [](LMMovieImage& m) { m.setZoomType(6); }, false, false},
        {"fit, same ratio", [](LMMovieImage& m) { m.setZoomType(2), m.setOutputSize(QSizeF(1280, 720)); },
            false, true},
        {"fit, other ratio", [](LMMovieImage& m) { m.setOutputSize(QSizeF(720, 576)); }, false, false},
        {"16:9 box in 16:9", [](LMMovieImage& m) { m.setZoomType(3), m.setOutputSize(QSizeF(1024, 576)); },
            false, true},
        {"4:3 box in 16:9", [](LMMovieImage& m) { m.setZoomType(4); }, false, false},
        {"display size 4:3", [](LMMovieImage& m) { m.setDisplaySize(QSizeF(1440, 1080)); }, false, false},
        {"unknown zoom", [](LMMovieImage& m) { m.setZoomType(9); }, false, true},
        {"brightness within 0.01", [](LMMovieImage& m) { m.setBrightness(0.509f); }, false, true},
        {"brightness beyond", [](LMMovieImage& m) { m.setBrightness(0.52f); }, false, false},
        {"contrast beyond", [](LMMovieImage& m) { m.setContrast(0.27f); }, false, false},
        {"sharpness not looked at", [](LMMovieImage& m) { m.setSharpness(0.9f); }, false, true},
        {"effect not looked at", [](LMMovieImage& m) { m.setEffectName("Blur"); }, false, true},
        {"rotation within 0.01", [](LMMovieImage& m) { m.setRotate(0.005f); }, false, true},
        {"rotation", [](LMMovieImage& m) { m.setRotate(0.02f); }, false, false},
        {"mirror", [](LMMovieImage& m) { m.setVflip(true); }, false, false},
    };
    for (const Case& c : cases) {
        auto image = LMMovieImage::create();
        // Set before the case's own change, which may replace either value.
        image->setCropRect(QRectF(QPointF(0, 0), video));
        image->setOutputSize(video);
        c.change(*image);
        // The effector is a temporary over the same image, so it sees the change just made.
        EXPECT_EQ(LMFFMovieEffector(image).isNoneEditEffectImage(video, c.showsSubtitles), c.unchanged)
            << c.what;
    }
}
