// Media data: naming, preview size and time, the stand-in picture, and the edit
// settings carried through an archive.
#include "Fenmoor/Source/Control/CommonFunction.h"
#include "Fenmoor/Source/Convert/MediaData.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "export/export_support.h"
#include "support/shaped_media.h"

#include <QFile>

using namespace exporttest;

namespace {

// Checks what MediaData makes of a movie path: the preview's size, shape and moment, the resource
// name, the default image when no movie opens, and the edit settings after a round trip through an
// archive. Movies are generated by size or by length, and the clock movies carry each frame's
// number in its brightness, so a preview tells which frame it was taken from. The archive tests
// set values on one MediaData, write it out and load the file into a fresh one.
QString sizedMovie(int width, int height)
{
    return fmtest::cachedFixture(QStringLiteral("export-sized-%1x%2.mkv").arg(width).arg(height),
        {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1x%2:r=10:d=2").arg(width).arg(height), "-c:v",
            "ffv1"});
}

// 64x64 at 10 fps, each frame's luma 16 + 2 × its number.
QString clockMovie(int seconds)
{
    // Neutral chroma makes each frame plain grey, and lossless ffv1 keeps the luma exact. Frame 55
    // has luma 16 + 110 = 126. Numbers stay readable up to frame 109 (luma 234); beyond that the
    // luma passes video white at 235.
    return fmtest::cachedFixture(QStringLiteral("export-clock-%1s.mkv").arg(seconds),
        {"-f", "lavfi", "-i",
            QStringLiteral("nullsrc=s=64x64:r=10:d=%1,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128")
                .arg(seconds),
            "-c:v", "ffv1"});
}

// Undoes the clock movie's luma after conversion to full-range RGB. Frame 55's 110 steps above
// black become a red of about 128, and 128 × 219 / 255 / 2 = 54.96 rounds back to 55.
int frameNumberOf(const QImage& picture)
{
    const int red = qRed(picture.pixel(picture.width() / 2, picture.height() / 2));
    return int(std::lround(red * 219.0 / 255.0 / 2.0));
}

} // namespace

TEST(MediaData, PreviewFitsInto480By320)
{
    struct Case {
        int w, h;
        QSize preview;
    };
    // The tighter side sets the scale: 1920x1080 shrinks by 480/1920 = 0.25 to 480x270, and
    // 400x400 by 320/400 = 0.8 to 320x320. The 320x240 movie already fits and must not be
    // enlarged.
    for (const Case& c : {Case {1920, 1080, {480, 270}}, Case {320, 240, {320, 240}},
             Case {400, 400, {320, 320}}, Case {480, 320, {480, 320}}}) {
        const auto data = MediaData::mediaDataWithPath(sizedMovie(c.w, c.h));
        ASSERT_TRUE(data->movie()) << c.w << "x" << c.h;
        EXPECT_EQ(data->previewImage().size(), c.preview) << c.w << "x" << c.h;
        EXPECT_EQ(data->movie()->thumbnail().isNull(), false);
    }
}

// A video of pixels that are not square is previewed at its shown shape, turned as its
// file says: as large as the preview's box allows, its disc round.
TEST(MediaData, PreviewIsThePictureAsShown)
{
    struct Case {
        const char* shape;
        QSize preview;
    };
    for (const Case& c : {Case {"dvb_wide", {480, 270}}, Case {"hdv", {480, 270}},
             Case {"pal_dvd", {427, 320}}, Case {"wide_turned", {180, 320}}}) {
        SCOPED_TRACE(c.shape);
        const auto data = MediaData::mediaDataWithPath(fmtest::shapes::movie(fmtest::shapes::shape(c.shape)));
        ASSERT_TRUE(data->movie());
        // To the whole pixel: the box's side, the other as the aspect asks.
        EXPECT_NEAR(data->previewImage().width(), c.preview.width(), 1);
        EXPECT_NEAR(data->previewImage().height(), c.preview.height(), 1);
        const fmtest::shapes::Disc disc = fmtest::shapes::discIn(data->previewImage());
        // A picture stretched or squeezed to the right outer size would pass the size checks, but
        // its disc would no longer be round.
        EXPECT_NEAR(disc.roundness(), 1.0, 0.01) << disc.width << " x " << disc.height;
    }
}

TEST(MediaData, PreviewAtFiveAndAHalfSecondsOrHalfAShortMovie)
{
    // 12 s: at 5.5 s, frame 55; 4 s: at 2 s, frame 20.
    EXPECT_NEAR(frameNumberOf(MediaData::mediaDataWithPath(clockMovie(12))->previewImage()), 55, 1);
    // Half of 12 s is 6 s, so 5.5 s applies there, while a 4 s movie has no picture at 5.5 s and
    // uses its middle. Taking the middle every time would give frame 60 for the longer movie.
    EXPECT_NEAR(frameNumberOf(MediaData::mediaDataWithPath(clockMovie(4))->previewImage()), 20, 1);
}

TEST(MediaData, NamedByTheHashOfItsPathUnlessNamedBefore)
{
    const QString path = sizedMovie(320, 240);
    const auto data = MediaData::mediaDataWithPath(path);
    EXPECT_EQ(data->resourceName(), CommonFunction::shaString(path));
    // A SHA-256 digest is 32 bytes, written as 64 hex digits.
    EXPECT_EQ(data->resourceName().size(), 64);
    EXPECT_EQ(data->resourceName(), data->resourceName().toLower());
    EXPECT_EQ(data->path(), path);
    EXPECT_EQ(data->resourcePath(), "/resource/" + data->resourceName() + "/export-sized-320x240.mkv");

    MediaData named;
    // The name has to be set before loading, since loading gives the path's hash only to an object
    // that has no name yet.
    named.setResourceName("chosen");
    named.loadWithPath(path);
    EXPECT_EQ(named.resourceName(), "chosen");
}

TEST(MediaData, FileTheEngineRefusesGivesTheDefaultImage)
{
    fmtest::TempDir dir;
    const QString path = dir.file("not-a-movie.mov");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text");
    // Closing flushes the buffered text, so MediaData meets a real file with contents that are no
    // movie, not an empty one.
    f.close();
    const auto data = MediaData::mediaDataWithPath(path);
    EXPECT_FALSE(data->movie());
    EXPECT_FALSE(data->ffmovie());
    EXPECT_FALSE(data->previewImage().isNull());
    EXPECT_EQ(data->previewImage(), MediaData::defaultImage());
    // With no movie to read from, capturing must do no harm and leave the attributes empty.
    data->captureMovieAttributes();
    EXPECT_TRUE(data->movieAttributes().isEmpty());
}

TEST(MediaData, EditSettingsTravelThroughAnArchive)
{
    fmtest::TempDir dir;
    const QString moviePath = clockMovie(12);
    const auto data = MediaData::mediaDataWithPath(moviePath);
    ASSERT_TRUE(data->ffmovie());
    data->movie()->setTrimStart(1000000);
    data->movie()->setTrimStop(3000000);
    data->movie()->setFadeIn(250000);
    data->ffmovie()->effector()->setValueForKey("hflip", true);
    data->ffmovie()->effector()->setValueForKey("saturation", 0.25);
    // Size and weight are checked after loading but the family is not, so the test doesn't depend
    // on this font being installed.
    QFont font("DejaVu Sans", 33);
    font.setBold(true);
    data->movie()->setWatermarkTextFont(font);
    data->movie()->setWatermarkText("mark");
    data->movie()->setWatermarkTextColor(QColor(10, 200, 30));
    const QString archive = dir.file("media.archive");
    ASSERT_TRUE(data->writeToFile(archive, true));
    // The test never calls captureMovieAttributes here, so writing the archive has to have
    // gathered the movie's current settings itself.
    EXPECT_EQ(data->movieAttributes().value("trimStop").toLongLong(), 3000000);

    MediaData back;
    ASSERT_TRUE(back.loadWithContentsOfFile(archive));
    EXPECT_EQ(back.path(), moviePath);
    EXPECT_EQ(back.resourceName(), data->resourceName());
    // The movie is opened again from the archived path, so the file must still be there for the
    // settings to have something to act on.
    ASSERT_TRUE(back.movie());
    EXPECT_EQ(back.movie()->trimStart(), 1000000);
    EXPECT_EQ(back.movie()->trimStop(), 3000000);
    EXPECT_EQ(back.movie()->fadeIn(), 250000);
    EXPECT_EQ(back.ffmovie()->effector()->valueForKey("hflip").toBool(), true);
    EXPECT_NEAR(back.ffmovie()->effector()->valueForKey("saturation").toDouble(), 0.25, 1e-6);
    EXPECT_EQ(back.movie()->watermarkTextFont().pointSize(), 33);
    EXPECT_TRUE(back.movie()->watermarkTextFont().bold());
    EXPECT_EQ(back.movie()->watermarkText(), "mark");
    EXPECT_EQ(back.movie()->watermarkTextColor(), QColor(10, 200, 30));
}

TEST(MediaData, ArchiveOfAFileThatIsGoneLoadsWithoutMovie)
{
    fmtest::TempDir dir;
    const QString copy = dir.file("moved.mkv");
    // The clock movie is a cached fixture that other tests use too, so a private copy is made to
    // be deleted.
    ASSERT_TRUE(QFile::copy(clockMovie(4), copy));
    const auto data = MediaData::mediaDataWithPath(copy);
    ASSERT_TRUE(data->movie());
    const QString archive = dir.file("media.archive");
    ASSERT_TRUE(data->writeToFile(archive, true));
    // The file goes only after the archive is written, because its settings can be captured only
    // while the movie opens.
    ASSERT_TRUE(QFile::remove(copy));

    MediaData back;
    ASSERT_TRUE(back.loadWithContentsOfFile(archive));
    EXPECT_EQ(back.path(), copy);
    EXPECT_FALSE(back.movie());
    EXPECT_EQ(back.previewImage(), MediaData::defaultImage());
    // The settings stay with the object even though there is no movie to apply them to.
    EXPECT_FALSE(back.movieAttributes().isEmpty());
}
