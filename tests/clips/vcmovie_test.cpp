// The application's movie: trim values, default zoom types, watermark geometry and
// rendering, the key-value attributes, and the seconds transformer.

#include "Fenmoor/Source/Convert/Double2LMFFTimeTransformer.h"
#include "Fenmoor/Source/Convert/LMImageMovieImage.h"
#include "Fenmoor/Source/Convert/VCFFMovieDecoding.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/movie/LMDVDTitleInfo.h"
#include "clips/clip_fixtures.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Movie times are whole microseconds.
constexpr fftime kSecond = 1000000;

// ASSERT_TRUE returns from its function without a value, so it cannot be used in a helper that
// returns one. A failed open is recorded here, and the caller has to stop on null itself.
std::shared_ptr<VCMovie> openPattern()
{
    auto movie = LMSegmentMovie::movieWithPath<VCMovie>(cliptest::patternMovie());
    EXPECT_TRUE(movie);
    return movie;
}

// A movie file that stands for a DVD title with the given display aspect.
class FakeDVDTitle : public LMMediaSource, public LMDVDTitleInfo {
public:
    // The path names a real movie, so the engine can open it; only the answers about the title are
    // made up.
    FakeDVDTitle(const QString& path, QString aspect)
        : LMMediaSource(path)
        , aspect_(std::move(aspect))
    { }
    bool isDVD() const override { return true; }
    QString displayAspectRatio() const override { return aspect_; }

private:
    QString aspect_;
};

// The movie's finished frame of a flat grey picture, as the export would render it.
QImage frameOverGrey(const VCMovie& movie)
{
    const QSizeF out = movie.videoOutputSize();
    // The grey picture has the output's own size, so a pixel of the result is an output pixel and
    // the tests can use the watermark's coordinates, with y flipped.
    QImage grey(out.toSize(), QImage::Format_ARGB32_Premultiplied);
    grey.fill(QColor(128, 128, 128));
    const fm::EffectImage frame
        = movie.ffmovie()->cached_movie_image()->applyEffectOnImage(fm::EffectImage::fromImage(grey));
    return frame.render(QRectF(QPointF(0, 0), out));
}

} // namespace

TEST(VCMovie, NewMovieAndTrim)
{
    auto movie = openPattern();
    ASSERT_TRUE(movie);
    EXPECT_FALSE(movie->enableWatermark());
    EXPECT_EQ(movie->watermarkType(), VCMovie::kWatermarkPicture);
    EXPECT_FLOAT_EQ(movie->watermarkOpacity(), 1.0f);
    EXPECT_EQ(movie->watermarkTextFont().pixelSize(), 80);
    EXPECT_EQ(movie->watermarkTextColor(), QColor(Qt::white));
    // The rectangle is kept in fractions of the output size, so the default covers 0.3 of the
    // width and of the height.
    EXPECT_EQ(movie->watermarkRect(), QRectF(0, 0, 0.3, 0.3));
    EXPECT_EQ(movie->watermarkRectString(), "{{0, 0}, {0.3, 0.3}}");
    EXPECT_EQ(movie->watermarkTextSize(), QSizeF(0, 0));

    EXPECT_EQ(movie->trimStart(), 0);
    EXPECT_NEAR(static_cast<double>(movie->trimStop()), 5.0 * kSecond, 0.1 * kSecond);
    movie->setTrimStart(3 * kSecond);
    movie->setTrimStop(2 * kSecond);
    // Start and stop may cross: 2 s - 3 s gives -1 s here, and only duration() clamps that to 0.
    EXPECT_EQ(movie->trimDuration(), -kSecond);
    EXPECT_EQ(movie->duration(), 0); // the segment's own length stays clamped
    // The media time is the segment's time plus the trim start, 0.5 + 3 = 3.5 s; the stop at 2 s
    // does not limit it.
    EXPECT_EQ(movie->timeToMediaTime(kSecond / 2), 3 * kSecond + kSecond / 2);

    EXPECT_TRUE(movie->hasAudio());
    EXPECT_TRUE(movie->hasVideo());
    movie->setHasAudio(false);
    // The answer stays true after setHasAudio(false), so it cannot be used to learn what was set.
    EXPECT_TRUE(movie->hasAudio());
    // The export's decoding half reads the same engine movie.
    const auto decoding = std::dynamic_pointer_cast<VCFFMovieDecoding>(movie->movie());
    ASSERT_TRUE(decoding);
    // The same pointer, not an equal copy: a setting made on one side is seen by the other.
    EXPECT_EQ(decoding->ffmovie(), movie->ffmovie());
}

TEST(VCMovie, DefaultZoomTypes)
{
    auto file = openPattern();
    ASSERT_TRUE(file);
    // Zoom type 5 fits the picture with its own aspect; 4 and 3 below are the 4:3 and the 16:9
    // box.
    EXPECT_EQ(file->defaultZoomType(), 5);

    struct Case {
        QString aspect;
        int32_t zoom;
    };
    // Both titles play the same 16:9 file, so the declared aspect has to win over the picture's
    // own shape for the 4:3 case to give 4.
    for (const Case& c : {Case {"4:3", 4}, Case {"16:9", 3}}) {
        auto title = LMSegmentMovie::movieWithSource<VCMovie>(
            std::make_shared<FakeDVDTitle>(cliptest::patternMovie(), c.aspect));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->defaultZoomType(), c.zoom) << c.aspect.toStdString();
        // The engine sized the title with the application's answer.
        EXPECT_EQ(title->movie_effector()->zoomType(), c.zoom) << c.aspect.toStdString();
    }
}

TEST(VCMovie, WatermarkGeometryInOutputPixels)
{
    auto movie = openPattern();
    ASSERT_TRUE(movie);
    movie->setVideoOutputSize(QSizeF(1280, 720));
    movie->setWatermarkPoint(QPointF(640, 360));
    // The point is stored divided by the output size: 640 / 1280 and 360 / 720 are both 0.5.
    EXPECT_EQ(movie->watermarkRect().topLeft(), QPointF(0.5, 0.5));
    EXPECT_EQ(movie->watermarkPoint(), QPointF(640, 360));
    movie->setWatermarkImageDisplaySize(QSizeF(320, 180));
    EXPECT_EQ(movie->watermarkRect(), QRectF(0.5, 0.5, 0.25, 0.25));
    EXPECT_EQ(movie->watermarkImageDisplaySize(), QSizeF(320, 180));

    movie->setWatermarkType(VCMovie::kWatermarkText);
    // The type must be set first, because it decides which size this writes. For text, 256 / 1280
    // = 0.2 and 144 / 720 = 0.2 go to the text size; the origin is common to both types.
    movie->setRealWatermarkRect(QRectF(128, 72, 256, 144));
    EXPECT_EQ(movie->watermarkTextSize(), QSizeF(0.2, 0.2));
    EXPECT_EQ(movie->realWatermarkRect(), QRectF(128, 72, 256, 144));
    EXPECT_EQ(movie->watermarkRect().size(), QSizeF(0.25, 0.25)); // the picture's size is kept

    // An output of 0 x 0 divides by 1, never by 0.
    movie->setVideoOutputSize(QSizeF(0, 0));
    movie->setWatermarkPoint(QPointF(10, 20));
    EXPECT_EQ(movie->watermarkRect().topLeft(), QPointF(10, 20));
    EXPECT_TRUE(movie->watermark().isNull());
}

TEST(VCMovie, KeyValueAttributes)
{
    auto movie = openPattern();
    ASSERT_TRUE(movie);
    // The comparison includes the order, so a new attribute has to be added here at the same place
    // as in attributeKeys().
    const QStringList keys {"trimStart", "trimStop", "fadeIn", "fadeOut", "enableWatermark", "watermarkType",
        "watermarkText", "watermarkTextFont", "watermarkTextColor", "watermarkImage", "watermarkRectString",
        "watermarkTextSizeString", "watermarkOpacity"};
    EXPECT_EQ(VCMovie::attributeKeys(), keys);

    // An empty value counts as 0 and is accepted, so the opacity drops from its default of 1 to 0
    // and is not left alone.
    EXPECT_TRUE(movie->setValueForKey("watermarkOpacity", QVariant()));
    EXPECT_FLOAT_EQ(movie->watermarkOpacity(), 0.0f);
    // The start is moved off 0 first; otherwise the reset by the empty value would not show.
    movie->setTrimStart(kSecond);
    EXPECT_TRUE(movie->setValueForKey("trimStart", QVariant()));
    EXPECT_EQ(movie->trimStart(), 0);
    EXPECT_TRUE(movie->setValueForKey("fadeIn", qint64(2 * kSecond)));
    EXPECT_EQ(movie->fadeIn(), 2 * kSecond);
    EXPECT_TRUE(movie->setValueForKey("watermarkRectString", "{{0.1, 0.2}, {0.5, 0.25}}"));
    EXPECT_EQ(movie->watermarkRect(), QRectF(0.1, 0.2, 0.5, 0.25));
    EXPECT_EQ(movie->valueForKey("watermarkTextSizeString").toString(), "{0, 0}");
    EXPECT_TRUE(movie->setValueForKey("watermarkTextColor", QColor(Qt::red)));
    EXPECT_EQ(movie->valueForKey("watermarkTextColor").value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(movie->setValueForKey("noSuchKey", 1));

    // The values copied to a dictionary and back onto another movie.
    auto other = openPattern();
    // Whatever valueForKey() returns must be accepted by setValueForKey() under the same key,
    // including the null image and the font. The geometry travels as strings, so it also has to
    // survive formatting and parsing.
    for (const QString& key : keys) {
        EXPECT_TRUE(other->setValueForKey(key, movie->valueForKey(key))) << key.toStdString();
    }
    EXPECT_EQ(other->watermarkRect(), movie->watermarkRect());
    EXPECT_EQ(other->fadeIn(), 2 * kSecond);
}

TEST(VCMovie, PictureWatermarkLandsAndBlends)
{
    auto movie = openPattern();
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->videoOutputSize(), QSizeF(640, 360));
    // The picture is 2:1 but its rectangle 16:9: it is stretched to the rectangle, not fitted into
    // it.
    QImage red(50, 25, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    movie->setWatermarkImage(red);
    movie->setEnableWatermark(true);
    movie->setWatermarkOpacity(0.5f);
    // The rectangle covers columns 64 to 191. Its rows are flipped in the rendered image: the
    // first is 360 - 36 - 72 = 252.
    movie->setRealWatermarkRect(QRectF(64, 36, 128, 72)); // y from the bottom
    movie->updateMovieWatermarkImageHelper();
    ASSERT_FALSE(movie->movie_effector()->watermark().isNull());
    // The cache is made at the rectangle's size in output pixels, not at the picture's 50 x 25.
    EXPECT_EQ(movie->watermarkCacheImage().size(), QSize(128, 72));

    const QImage frame = frameOverGrey(*movie);
    // Inside: half red over grey. The rectangle's rows, top-down, are 252 to 323.
    EXPECT_TRUE(cliptest::near(frame.pixel(128, 288), QColor(191, 64, 64), 4))
        << std::hex << frame.pixel(128, 288);
    // One pixel inside the top left corner at (64, 252). The three grey checks that follow lie
    // just above, below and to the right of the rectangle, so a shift or a missing flip would
    // fail.
    EXPECT_TRUE(cliptest::near(frame.pixel(65, 253), QColor(191, 64, 64), 4));
    EXPECT_TRUE(cliptest::near(frame.pixel(128, 245), QColor(128, 128, 128), 2));
    EXPECT_TRUE(cliptest::near(frame.pixel(128, 330), QColor(128, 128, 128), 2));
    EXPECT_TRUE(cliptest::near(frame.pixel(200, 288), QColor(128, 128, 128), 2));

    // Partly outside the frame: the cache holds the visible part only, at its place.
    movie->setVideoOutputSize(QSizeF(640, 360));
    movie->setWatermarkOpacity(1.0f);
    movie->setRealWatermarkRect(QRectF(600, 330, 128, 72));
    movie->updateMovieWatermarkImageHelper();
    // Of the 128 x 72 rectangle, 640 - 600 = 40 columns and 360 - 330 = 30 rows lie inside the
    // frame.
    EXPECT_EQ(movie->watermarkCacheImage().size(), QSize(40, 30));
    EXPECT_EQ(movie->movie_effector()->watermark().extent(), QRectF(600, 330, 40, 30));
    const QImage corner = frameOverGrey(*movie);
    // The visible part touches the top edge, so it fills rows 0 to 29 of the image. At full
    // opacity no grey shows through.
    EXPECT_TRUE(cliptest::near(corner.pixel(620, 15), QColor(Qt::red), 4));
    EXPECT_TRUE(cliptest::near(corner.pixel(590, 15), QColor(128, 128, 128), 2));

    // Wholly outside, or no picture: no overlay at all.
    movie->setVideoOutputSize(QSizeF(640, 360));
    movie->setRealWatermarkRect(QRectF(700, 10, 50, 50));
    movie->updateMovieWatermarkImageHelper();
    EXPECT_TRUE(movie->movie_effector()->watermark().isNull());
    // Back inside the frame, so that a missing overlay below is due to the empty picture alone.
    movie->setRealWatermarkRect(QRectF(10, 10, 50, 50));
    movie->setWatermarkImage(QImage());
    movie->setVideoOutputSize(QSizeF(640, 360));
    movie->updateMovieWatermarkImageHelper();
    EXPECT_TRUE(movie->movie_effector()->watermark().isNull());
}

TEST(VCMovie, TextWatermarkFillsItsRectangle)
{
    auto movie = openPattern();
    ASSERT_TRUE(movie);
    movie->setEnableWatermark(true);
    // Set before the rectangle, whose size would otherwise go to the picture watermark and leave
    // the text at size 0.
    movie->setWatermarkType(VCMovie::kWatermarkText);
    movie->setWatermarkText("HH");
    movie->setRealWatermarkRect(QRectF(100, 50, 300, 60));
    movie->forceUpdateWatermarkImage();
    const QImage cache = movie->watermarkCacheImage();
    ASSERT_EQ(cache.size(), QSize(300, 60));
    // The text is stretched to the rectangle in both directions, whatever its own shape.
    const QRect ink = cliptest::brightBounds(cache);
    // Two letters about as wide as they are high would cover some 120 of the 300 columns, so more
    // than 200 means the text was stretched sideways.
    EXPECT_GT(ink.width(), 200) << ink.width();
    EXPECT_GT(ink.height(), 25) << ink.height();

    // A text watermark of size 0 (the default) shows nothing.
    movie->setWatermarkTextSize(QSizeF(0, 0));
    // With the cache emptied, watermark() cannot answer with the text drawn above and has to go by
    // the new size.
    movie->setWatermarkCacheImage({});
    EXPECT_TRUE(movie->watermark().isNull());
}

TEST(VCMovie, OutputSizeDropsTheOverlayUntilNeeded)
{
    auto movie = openPattern();
    ASSERT_TRUE(movie);
    QImage blue(10, 10, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    movie->setWatermarkImage(blue);
    movie->setEnableWatermark(true);
    movie->updateMovieWatermarkImageIfNeeded();
    EXPECT_EQ(movie->watermarkCacheImage().size(), QSize(192, 108)); // 0.3 of 640 x 360

    movie->setVideoOutputSize(QSizeF(1280, 720));
    // An overlay made for the old size would be wrong in the new one, so both the cache and the
    // effector's copy go. The next request rebuilds them from the stored fractions: 0.3 of 1280 x
    // 720 is 384 x 216.
    EXPECT_TRUE(movie->watermarkCacheImage().isNull());
    EXPECT_TRUE(movie->movie_effector()->watermark().isNull());
    movie->updateMovieWatermarkImageIfNeeded();
    EXPECT_EQ(movie->watermarkCacheImage().size(), QSize(384, 216));
    EXPECT_FALSE(movie->movie_effector()->watermark().isNull());

    // Deferred to this thread's event loop: a burst of requests, one update later.
    movie->setVideoOutputSize(QSizeF(640, 360));
    movie->updateMovieWatermarkImage();
    movie->updateMovieWatermarkImage();
    // Still no overlay: the requests only queue the work, and nothing changes until the loop below
    // runs.
    EXPECT_TRUE(movie->movie_effector()->watermark().isNull());
    QEventLoop loop;
    // The timer ends the loop after 50 ms, which leaves the update queued before it time to run.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(movie->movie_effector()->watermark().isNull());
}

TEST(VCMovie, SecondsTransformer)
{
    EXPECT_EQ(Double2LMFFTimeTransformer::reverseTransformedValue(1.5), 1500000);
    // -1.9 microseconds become -1: the fraction is cut off towards zero, where rounding would give
    // -2.
    EXPECT_EQ(Double2LMFFTimeTransformer::reverseTransformedValue(-0.0000019), -1);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast.
    EXPECT_EQ(Double2LMFFTimeTransformer::reverseTransformedValue(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(Double2LMFFTimeTransformer::transformedValue(2500000), 2.5);
}

TEST(VCMovie, FinishedFrameDrawsItselfOverTheBitmap)
{
    QImage red(10, 10, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    const VCMovieImage::Ptr frame = LMImageMovieImage::imageWithImage(red);
    auto bitmap = LMBitmapImage::imageWithSize(QSizeF(40, 20));
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(frame->drawToBitmapImage(*bitmap));
    const QImage drawn = bitmap->getCGImageRef();
    ASSERT_EQ(drawn.size(), QSize(40, 20));
    // Opposite corners of the 40 x 20 bitmap are both red, so the 10 x 10 picture was stretched
    // over all of it and not drawn at its own size.
    EXPECT_TRUE(cliptest::near(drawn.pixel(0, 0), Qt::red, 2));
    EXPECT_TRUE(cliptest::near(drawn.pixel(39, 19), Qt::red, 2));
    // An image that holds no picture reports failure, so callers must check the result.
    EXPECT_FALSE(LMImageMovieImage().drawToBitmapImage(*bitmap));
}
