// Colour of decoded video: movies of known colour bars, made by the ffmpeg program with
// each matrix and range (tagged, or untagged at HD and at DVD size), come back from the
// movie's frames as the RGB they were made from; an HDR clip decodes, by its matrix, and
// says in the log that it is not tone-mapped.

#include "QuorvinMedia/movie/LMFFMovie.h"
#include "movie/movie_fixtures.h"
#include "support/log_catcher.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The bars, left to right: pure red, green and blue, a skin tone, a mid grey and a
// sky blue.
const QColor kBars[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(224, 172, 138),
    QColor(128, 128, 128), QColor(40, 90, 200)};
constexpr int kBarCount = 6;

// An RGB expression of geq picking the bar's channel by the column.
QString barChannel(int (QColor::*channel)() const)
{
    QString expression = QString::number((kBars[kBarCount - 1].*channel)());
    for (int i = kBarCount - 2; i >= 0; --i) {
        expression = QStringLiteral("if(lt(X,%1*W/%2),%3,%4)")
                         .arg(i + 1)
                         .arg(kBarCount)
                         .arg((kBars[i].*channel)())
                         .arg(expression);
    }
    return expression;
}

// A movie of the bars made in RGB, converted by the scaler to YUV with the given matrix
// and range, then encoded; `tags` are the encoder options that label it (none for an
// untagged movie).
QString barsMovie(const QString& name, int w, int h, const QString& matrix, const QString& range,
    const QString& pixelFormat, const QStringList& encoder, const QStringList& tags)
{
    const QString source
        = QStringLiteral("nullsrc=s=%1x%2:r=25,format=gbrp,geq=r='%3':g='%4':b='%5'")
              .arg(w)
              .arg(h)
              .arg(barChannel(&QColor::red), barChannel(&QColor::green), barChannel(&QColor::blue));
    const QString convert
        = QStringLiteral("scale=out_color_matrix=%1:out_range=%2,format=%3").arg(matrix, range, pixelFormat);
    return fmtest::cachedFixture(
        name, QStringList {"-f", "lavfi", "-i", source, "-vf", convert, "-frames:v", "3"} + tags + encoder);
}

const QStringList kLosslessH264 {"-c:v", "libx264", "-qp", "0", "-preset", "ultrafast"};

QStringList tagsOf(const char* matrix, const char* primaries, const char* transfer, const char* range)
{
    return {
        "-colorspace", matrix, "-color_primaries", primaries, "-color_trc", transfer, "-color_range", range};
}

// The picture of the movie's second frame.
QImage pictureAt(const QString& path)
{
    auto movie = LMFFMovie::create();
    movie->openMedias(LMMediaSource::mediaWithPath(path)->createMedias());
    LMMovieImage::Ptr image;
    movie->decodeImageAtTime(40000, [&](const LMMovieImage::Ptr& got) { image = got; });
    return movietest::pictureOf(image);
}

// The largest channel difference from its bar's colour, in the middle of each bar.
int worstBarError(const QImage& picture)
{
    int worst = 0;
    for (int i = 0; i < kBarCount; ++i) {
        const QRgb got = picture.pixel((2 * i + 1) * picture.width() / (2 * kBarCount), picture.height() / 2);
        worst = std::max({worst, std::abs(qRed(got) - kBars[i].red()),
            std::abs(qGreen(got) - kBars[i].green()), std::abs(qBlue(got) - kBars[i].blue())});
    }
    return worst;
}

} // namespace

TEST(ColourDecode, MoviesComeBackAsTheColoursTheyWereMadeFrom)
{
    struct Case {
        const char* what;
        QString path;
    };
    const Case cases[] = {
        {"BT.709 limited, tagged",
            barsMovie("colour-bars-bt709-tv.mp4", 1280, 720, "bt709", "tv", "yuv420p", kLosslessH264,
                tagsOf("bt709", "bt709", "bt709", "tv"))},
        // An HD size whose tags say BT.601: the tags win over the size.
        {"BT.601 limited, tagged",
            barsMovie("colour-bars-bt601-tv.mp4", 1280, 720, "bt601", "tv", "yuv420p", kLosslessH264,
                tagsOf("smpte170m", "smpte170m", "smpte170m", "tv"))},
        {"untagged 1920x1080 (BT.709)",
            barsMovie(
                "colour-bars-untagged-1080.mp4", 1920, 1080, "bt709", "tv", "yuv420p", kLosslessH264, {})},
        {"untagged 720x480 (BT.601)",
            barsMovie("colour-bars-untagged-480.mp4", 720, 480, "bt601", "tv", "yuv420p", kLosslessH264, {})},
        {"full range, tagged",
            barsMovie("colour-bars-bt709-pc.mp4", 1280, 720, "bt709", "pc", "yuv420p", kLosslessH264,
                tagsOf("bt709", "bt709", "bt709", "pc"))},
        {"full-range MJPEG",
            barsMovie("colour-bars-mjpeg.avi", 640, 480, "bt601", "pc", "yuvj420p",
                {"-c:v", "mjpeg", "-q:v", "1"}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.path.isEmpty());
        const QImage picture = pictureAt(c.path);
        ASSERT_FALSE(picture.isNull());
        EXPECT_LE(worstBarError(picture), 2);
    }
}

TEST(ColourDecode, HdrClipIsReadByItsMatrixAndLoggedAsNotToneMapped)
{
    const QString path = barsMovie("colour-bars-hdr-pq.mp4", 640, 360, "bt2020", "tv", "yuv420p10le",
        kLosslessH264, tagsOf("bt2020nc", "bt2020", "smpte2084", "tv"));
    ASSERT_FALSE(path.isEmpty());
    fmtest::LogCatcher log;
    const QImage picture = pictureAt(path);
    ASSERT_FALSE(picture.isNull());
    // Without a tone map the code values pass through: the bars come back as made.
    EXPECT_LE(worstBarError(picture), 2);
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.filter("not tone-mapped").size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("smpte2084").size(), 1);
}
