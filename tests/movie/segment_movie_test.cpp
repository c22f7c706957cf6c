// The segment movie: opening rules (".vob", DRM, rotation, DVD sizes), construction of
// subclasses, fades and gains, and CUE sheets.

#include "QuorvinMedia/movie/LMDVDTitleInfo.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "movie/movie_fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Times in these tests are microseconds, so one CUE frame of 1/75 s appears below as 13333.
constexpr fftime kSecond = 1000000;

// The picture is twice as wide as it is high, so a swap of width and height shows up in the output
// size. A square clip would hide it.
QString plainClip()
{
    return fmtest::cachedFixture("segment-plain.mp4",
        {"-f", "lavfi", "-i", "testsrc2=s=64x32:r=10:d=1", "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p"});
}

// The plain clip with rotation metadata (the muxer keeps it as a display matrix).
QString rotatedClip(int degrees)
{
    // The plain clip has to exist before the second command runs, because that command reads it as
    // input. Streams are copied, so the rotated files differ from it in metadata and not in
    // picture data, and the angle in the file name keeps the cached variants apart.
    const QString plain = plainClip();
    return fmtest::cachedFixture(QString("segment-rotate-%1.mp4").arg(degrees),
        {"-i", plain, "-c", "copy", "-metadata:s:v:0", QString("rotate=%1").arg(degrees)});
}

// A file that stands for a DVD title with the given display aspect.
class FakeDVDTitle : public LMMediaSource, public LMDVDTitleInfo {
public:
    FakeDVDTitle(const QString& path, QString aspect)
        : LMMediaSource(path)
        , aspect_(std::move(aspect))
    { }
    // The file behind this source is an ordinary clip, so the DVD handling in the tests rests on
    // this answer and the aspect string.
    bool isDVD() const override { return true; }
    QString displayAspectRatio() const override { return aspect_; }

private:
    QString aspect_;
};

// Stands for the application's movie class: its own constructor and zoom answer.
class AppMovie : public LMSegmentMovie {
public:
    // The member initialiser sets the flag to false first and this body then sets it to true, so a
    // true flag proves that this constructor ran.
    AppMovie() { constructedAsApp = true; }
    int32_t defaultZoomType() const override { return zoomAnswer; }
    bool constructedAsApp = false;
    // Static because the factory functions return a finished segment: a test has to choose the
    // answer before the object exists. The value is shared by all AppMovie objects and outlives a
    // test, so a test that changes it must put 5 back.
    static inline int32_t zoomAnswer = 5;
};

TEST(LMSegmentMovie, OpensAWholeFile)
{
    auto segment = LMSegmentMovie::movieWithPath(movietest::clockMovie());
    ASSERT_TRUE(segment);
    ASSERT_TRUE(segment->ffmovie());
    EXPECT_EQ(segment->start(), 0);
    EXPECT_EQ(segment->stop(), segment->ffmovie()->duration());
    EXPECT_EQ(segment->duration(), segment->ffmovie()->duration());
    EXPECT_EQ(segment->ffmovie()->effector()->rotate(), 0.0f);
    EXPECT_EQ(segment->defaultZoomType(), 2);
    // The stop is deliberately put before the start. The difference would be -3 s, but the length
    // is reported as 0 while the start keeps its value.
    segment->setStart(5 * kSecond);
    segment->setStop(2 * kSecond);
    EXPECT_EQ(segment->duration(), 0) << "no clamping of the bounds, only of the length";
    EXPECT_EQ(segment->start(), 5 * kSecond);

    EXPECT_FALSE(LMSegmentMovie::movieWithPath("/nonexistent/clip.mov"));
    // An empty movie lasts 100 hours.
    auto empty = LMSegmentMovie::movieWithEmptyFFMovie();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stop(), 360000 * kSecond);
    EXPECT_FALSE(empty->ffmovie()->hasAudio());
}

TEST(LMSegmentMovie, RefusesVobInAnyCaseAndDrm)
{
    fmtest::TempDir dir;
    // The content is the clock movie that opens without trouble in the first test, so a refusal
    // here can only come from the file name. QFile::copy does not overwrite, hence the fresh
    // directory.
    for (const char* name : {"clip.VOB", "clip.vob", "clip.Vob"}) {
        const QString path = dir.file(name);
        ASSERT_TRUE(QFile::copy(movietest::clockMovie(), path));
        EXPECT_FALSE(LMSegmentMovie::movieWithPath(path)) << name;
    }
    const QString drm = fmtest::cachedFixture("segment-drm.mkv",
        {"-f", "lavfi", "-i", "testsrc2=s=64x32:r=10:d=1", "-c:v", "ffv1", "-metadata",
            "ASF_Protection_Type=DRM"});
    // The test keeps its own pointer to the source so that it can still inspect it after the
    // factory has refused it. The clip is plain FFV1 video; the metadata tag is what marks it as
    // DRM.
    auto source = LMMediaSource::mediaWithPath(drm);
    EXPECT_FALSE(LMSegmentMovie::movieWithSource(source));
    ASSERT_TRUE(source->isOpen()) << "the movie was opened before the source was judged";
    EXPECT_TRUE(source->isDRM());
}

TEST(LMSegmentMovie, QuarterTurnsSwapTheOutputSize)
{
    struct Case {
        int degrees;
        QSizeF output;
    };
    for (const Case c : {Case {90, {32, 64}}, Case {270, {32, 64}}, Case {180, {64, 32}}}) {
        auto segment = LMSegmentMovie::movieWithPath(rotatedClip(c.degrees));
        ASSERT_TRUE(segment) << c.degrees;
        auto effector = segment->ffmovie()->effector();
        EXPECT_EQ(effector->outputVideoSize(), c.output) << c.degrees;
        // This check is needed beside the next one: for 180 degrees the expected remainder is 0,
        // which an effector without rotation would also give.
        EXPECT_NE(effector->rotate(), 0.0f) << c.degrees;
        // The comparison ignores the sign and the direction of the turn. For the 90 degree clip,
        // both -90 and 270 leave a remainder of 90 and pass.
        EXPECT_EQ(std::abs(static_cast<int>(effector->rotate())) % 180, c.degrees % 180) << c.degrees;
    }
}

TEST(LMSegmentMovie, ConstructorsMakeTheSubclass)
{
    auto app = LMSegmentMovie::movieWithPath<AppMovie>(movietest::clockMovie());
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->constructedAsApp);
    EXPECT_EQ(app->defaultZoomType(), 5);
    // The second segment wraps the movie that the first one already opened. The pointer comparison
    // below shows that it is shared and not opened again.
    auto again = LMSegmentMovie::movieWithFFmovie<AppMovie>(app->ffmovie());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->constructedAsApp);
    EXPECT_EQ(again->ffmovie(), app->ffmovie());
}

TEST(LMSegmentMovie, DvdTitlesGetTheirFrameSize)
{
    struct Case {
        QString aspect;
        bool app; // built as the application's class, which answers its own zoom
        int32_t appZoom;
        int32_t zoom;
        QSizeF size;
    };
    // The last two rows separate zoom from aspect. A 4:3 title with zoom 5 gets the wide frame,
    // and a 16:9 title with zoom 4 gets 640x480, so the size follows the zoom answer and not the
    // aspect string. An empty aspect counts as wide.
    const Case cases[] = {
        {"4:3", false, 0, 4, {640, 480}},
        {"16:9", false, 0, 3, {852, 480}},
        {"", false, 0, 3, {852, 480}},
        {"4:3", true, 5, 5, {852, 480}}, // a subclass answer other than 4
        {"16:9", true, 4, 4, {640, 480}},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<FakeDVDTitle>(movietest::clockMovie(), c.aspect);
        // Has to be set before the factory call, since the zoom and the frame size are already
        // settled in the segment it returns.
        AppMovie::zoomAnswer = c.appZoom;
        auto segment = c.app ? LMSegmentMovie::movieWithSource<AppMovie>(source)
                             : LMSegmentMovie::movieWithSource(source);
        ASSERT_TRUE(segment);
        auto effector = segment->ffmovie()->effector();
        EXPECT_EQ(effector->zoomType(), c.zoom) << c.aspect.toStdString() << c.app;
        EXPECT_EQ(effector->outputVideoSize(), c.size) << c.aspect.toStdString() << c.app;
    }
    // Puts back the initial answer, which ConstructorsMakeTheSubclass expects whether it runs
    // before or after this test.
    AppMovie::zoomAnswer = 5;
}

TEST(LMSegmentMovie, FadesShrinkToFitAShortSegment)
{
    // No movie is attached: fades and gains are worked out from the bounds and the ramps alone.
    LMSegmentMovie segment;
    segment.setStart(10 * kSecond);
    segment.setStop(14 * kSecond);
    // Two fades of 3 s need 6 s, but the segment lasts only 4 s. Each is cut to 2 s, so they meet
    // at 12 s without overlapping.
    segment.setFadeIn(3 * kSecond);
    segment.setFadeOut(3 * kSecond);
    const auto fades = segment.getEffectedFades();
    ASSERT_EQ(fades.size(), 2u);
    EXPECT_EQ(fades[0]->fadeStart(), 10 * kSecond);
    EXPECT_EQ(fades[0]->fadeStop(), 12 * kSecond);
    EXPECT_EQ(fades[1]->fadeStart(), 12 * kSecond);
    EXPECT_EQ(fades[1]->fadeStop(), 14 * kSecond);
    EXPECT_FLOAT_EQ(segment.audioVolumeAtTime(10 * kSecond), 0.0f);
    // One second into a ramp of two seconds, so the gain is 1/2.
    EXPECT_FLOAT_EQ(segment.audioVolumeAtTime(11 * kSecond), 0.5f);
    EXPECT_FLOAT_EQ(segment.audioVolumeAtTime(13 * kSecond), 0.5f);
    // Half-open ramps: at its stop a ramp is neutral; before the segment too.
    EXPECT_FLOAT_EQ(fades[0]->audioVolumeAtTime(12 * kSecond), 1.0f);
    EXPECT_FLOAT_EQ(segment.audioVolumeAtTime(14 * kSecond), 1.0f);
    EXPECT_FLOAT_EQ(segment.audioVolumeAtTime(9 * kSecond), 1.0f);

    // A long segment keeps the fades as they are; extra ramps multiply in after them.
    segment.setStop(30 * kSecond);
    segment.setAudioFades({LMSegmentMovieFade::create(10 * kSecond, 20 * kSecond, 0.5, 0.5)});
    const auto longer = segment.getEffectedFades();
    ASSERT_EQ(longer.size(), 3u);
    EXPECT_EQ(longer[0]->fadeStop(), 13 * kSecond);
    EXPECT_EQ(longer[1]->fadeStart(), 27 * kSecond);
    // At 11.5 s the fade-in has covered 1.5 of its 3 s, a gain of 0.5, and the extra ramp holds
    // 0.5, so the product is 0.25. At 15 s the fade-in is over and the fade-out has not begun,
    // which leaves the extra ramp alone.
    EXPECT_FLOAT_EQ(segment.audioVolumeAtTime(11500000), 0.25f);
    EXPECT_FLOAT_EQ(segment.audioVolumeAtTime(15 * kSecond), 0.5f);
}

TEST(LMSegmentMovie, ProcessAudioSkipsGainsNearOne)
{
    LMSegmentMovie segment;
    segment.setStop(10 * kSecond);
    struct Case {
        double volume;
        float expected;
    };
    // A gain of 0.995 would turn 0.8 into 0.796, which the float comparison would tell apart from
    // 0.8, so the first case proves that the samples were left alone.
    for (const Case c : {Case {0.995, 0.8f}, Case {0.5, 0.4f}, Case {1.0, 0.8f}}) {
        segment.setAudioFades({LMSegmentMovieFade::create(0, 10 * kSecond, c.volume, c.volume)});
        std::vector<float> samples(8, 0.8f);
        // The size is given in bytes: 24 bytes cover six of the eight floats. Index 5 is therefore
        // the last sample that may change and index 6 the first that must not.
        segment.processAudio(samples.data(), 6 * sizeof(float), kSecond);
        EXPECT_FLOAT_EQ(samples[0], c.expected) << c.volume;
        EXPECT_FLOAT_EQ(samples[5], c.expected) << c.volume;
        EXPECT_FLOAT_EQ(samples[6], 0.8f) << "past the given size";
    }
}

TEST(LMSegmentMovie, CueLinesSplitIntoTokens)
{
    struct Case {
        QString line;
        QStringList tokens;
    };
    // Either kind of quote can enclose a token and then keeps the other kind as text. Unquoted
    // text directly before an opening quote is dropped, text directly after a closing quote starts
    // a new token, and an unclosed quote runs to the end of the line.
    const Case cases[] = {
        {R"(FILE "My Song.wav" WAVE)", {"FILE", "My Song.wav", "WAVE"}},
        {"  INDEX\t01  00:00:00 ", {"INDEX", "01", "00:00:00"}},
        {"TITLE 'A \"B\" C'", {"TITLE", "A \"B\" C"}},
        {R"(abc"def")", {"def"}},
        {R"("ab"cd)", {"ab", "cd"}},
        {R"(TITLE "unclosed rest)", {"TITLE", "unclosed rest"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LMSegmentMovie::componentsSeparatedByCueSpace(c.line), c.tokens) << c.line.toStdString();
    }
    // The fields are minutes, seconds and frames, at 75 frames per second: 2 * 60 + 3 = 123 s, and
    // 15/75 adds 0.2 s. A single frame is 13333.3 microseconds and loses its fraction. A time
    // without three fields gives 0.
    EXPECT_EQ(LMSegmentMovie::fftimeFromCueTime("02:03:15"), 123200000);
    EXPECT_EQ(LMSegmentMovie::fftimeFromCueTime("00:00:01"), 13333);
    EXPECT_EQ(LMSegmentMovie::fftimeFromCueTime("1:2"), 0);
}

// Times of hostile sheets (found by fuzzing): no overflow, never before zero, and a track
// before a huge one ends where that one starts.
TEST(LMSegmentMovie, CueTimesOutOfRangeAreKeptInRange)
{
    // The upper limit is 2^53 microseconds, roughly 285 years.
    constexpr fftime kLatest = fftime(1) << 53;
    EXPECT_EQ(LMSegmentMovie::fftimeFromCueTime("99999999999999999:00:00"), kLatest);
    // The seconds field is the largest 64-bit signed integer, so it can be read, but multiplying
    // it by a million would overflow.
    EXPECT_EQ(LMSegmentMovie::fftimeFromCueTime("00:9223372036854775807:00"), kLatest);
    EXPECT_EQ(LMSegmentMovie::fftimeFromCueTime("-5:00:00"), 0);
    // A field that is not a number counts as zero and the others still apply, leaving one second.
    EXPECT_EQ(LMSegmentMovie::fftimeFromCueTime("x:01:00"), 1000000);

    const auto tracks
        = LMSegmentMovie::decodeCueString("FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:10:00\n"
                                          "TRACK 02 AUDIO\nINDEX 01 99999999999999999:00:00\n");
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0].value("start").toLongLong(), 10000000);
    EXPECT_EQ(tracks[0].value("stop").toLongLong(), kLatest);
    EXPECT_EQ(tracks[1].value("start").toLongLong(), kLatest);
}

TEST(LMSegmentMovie, CueSheetBecomesTrackRecords)
{
    // The first line ends in CR LF and the rest in LF, so both endings have to be accepted. The
    // performer and title above the first TRACK belong to the album and must not end up in a track
    // record.
    const QString sheet = "PERFORMER \"Someone\"\r\n"
                          "TITLE \"Album\"\n"
                          "FILE \"a.wav\" WAVE\n"
                          "  TRACK 01 AUDIO\n"
                          "    TITLE \"One\"\n"
                          "    PERFORMER \"P1\"\n"
                          "    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n"
                          "    TITLE \"Two\"\n"
                          "    INDEX 00 01:00:00\n"
                          "    INDEX 01 01:02:00\n"
                          "FILE \"b.wav\" WAVE\n"
                          "  TRACK 03 AUDIO\n"
                          "    INDEX 01 00:30:00\n";
    const auto tracks = LMSegmentMovie::decodeCueString(sheet);
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[0].value("title").toString(), "One");
    EXPECT_EQ(tracks[0].value("performer").toString(), "P1");
    EXPECT_EQ(tracks[0].value("start").toLongLong(), 0);
    // A track stops at INDEX 01 of the next one, here 62 s, and not at its INDEX 00 at 60 s, which
    // is recorded as that track's gap_start.
    EXPECT_EQ(tracks[0].value("stop").toLongLong(), 62 * kSecond);
    EXPECT_EQ(tracks[1].value("gap_start").toLongLong(), 60 * kSecond);
    EXPECT_EQ(tracks[1].value("start").toLongLong(), 62 * kSecond);
    // Track 3 starts at 30 s, before the 62 s of track 2, so no stop is stored. The last track has
    // none either, as nothing follows it.
    EXPECT_FALSE(tracks[1].contains("stop")) << "the next track starts earlier";
    EXPECT_FALSE(tracks[2].contains("stop"));
    // Each record carries the name from the last FILE line of the sheet, including the two tracks
    // listed under a.wav.
    for (const auto& t : tracks) {
        EXPECT_EQ(t.value("file").toString(), "b.wav");
    }
    // Without an INDEX 00 the key is absent, not zero, so callers have to test for it.
    EXPECT_FALSE(tracks[0].contains("gap_start"));
}

} // namespace
