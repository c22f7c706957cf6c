// The audio and subtitle converters.
#include "QuorvinMedia/convert/LMMusicConverter.h"
#include "QuorvinMedia/convert/LMSubtitleConverter.h"
#include "convert/convert_support.h"
#include "output/output_probe.h"
#include "support/fixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace convtest;

namespace {

// A failed write is recorded as a test failure without ending the test, and the caller gets an
// empty path. On success the file is closed, and so flushed, before the caller can use the path.
QString writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    return path;
}

// A segment over a subtitle file alone, from `start` to `stop` seconds.
LMSegmentMovie::Ptr subtitleSegment(const QString& path, double start, double stop)
{
    auto movie = LMFFMovie::create();
    movie->openMedias({std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(path))});
    auto segment = LMSegmentMovie::movieWithFFmovie(movie);
    // Segments count in microseconds, so 2.0 seconds is stored as 2000000.
    segment->setStart(lm_double_to_ff_time(start));
    segment->setStop(lm_double_to_ff_time(stop));
    return segment;
}

struct Cue {
    double start, end;
    QString text;
};

// The cues of a SubRip file.
std::vector<Cue> cuesOf(const QString& srt)
{
    std::vector<Cue> cues;
    // Groups 1 to 4 are the start time, 5 to 8 the end time and 9 the text. The text match is lazy
    // and stops at the first blank line or at the end of the input; a greedy one would swallow the
    // cues that follow.
    static const QRegularExpression time(
        R"((\d+):(\d+):(\d+),(\d+) --> (\d+):(\d+):(\d+),(\d+)\r?\n([\s\S]*?)(\r?\n\r?\n|$))");
    // `at` is the first of four neighbouring groups. For 00:00:03,250 the sum is 3 + 250 / 1000 =
    // 3.25 seconds.
    auto seconds = [](const QRegularExpressionMatch& m, int at) {
        return m.captured(at).toInt() * 3600.0 + m.captured(at + 1).toInt() * 60.0
            + m.captured(at + 2).toInt() + m.captured(at + 3).toInt() / 1000.0;
    };
    for (auto it = time.globalMatch(srt); it.hasNext();) {
        const auto m = it.next();
        cues.push_back({seconds(m, 1), seconds(m, 5), m.captured(9).trimmed()});
    }
    return cues;
}

// Gaps lie between the cues, and the times have odd milliseconds, so a shifted or rounded time
// shows up. The second text holds a comma, which is also the field separator in ASS events.
const char* kThreeCues = "1\n00:00:01,000 --> 00:00:02,500\nFirst line\n\n"
                         "2\n00:00:03,250 --> 00:00:04,000\nHello, world\n\n"
                         "3\n00:00:06,000 --> 00:00:07,125\nThe end\n\n";

} // namespace

TEST(MusicConverter, SegmentsAreWrittenChunkByChunk)
{
    const QString source = tone(6);
    ASSERT_FALSE(source.isEmpty());
    const auto movie = LMSegmentMovie::movieWithPath(source);
    ASSERT_TRUE(movie);

    // The arguments are start, stop, fade-in and fade-out in seconds. All four have exact binary
    // forms, so the microsecond values can be compared for equality.
    const auto trimmed = LMMusicConverter::segmentFor(movie->ffmovie(), 1.5f, 3.5f, 0.5f, 0.25f);
    EXPECT_EQ(trimmed->start(), 1500000);
    EXPECT_EQ(trimmed->stop(), 3500000);
    EXPECT_EQ(trimmed->fadeIn(), 500000);
    EXPECT_EQ(trimmed->fadeOut(), 250000);

    fmtest::TempDir dir;
    LMMusicConverter converter;
    EXPECT_EQ(converter.movieFormat().audio_bitrate, 192000);
    // The test makes neither of these folders; the converter has to create them before it can
    // write.
    const QString one = dir.file("sub/folder/one.m4a");
    ASSERT_TRUE(converter.startConverterMusic(movie->ffmovie(), 1.5f, 3.5f, 0.5f, 0.25f, one))
        << converter.lastError().toStdString();
    const outtest::FileProbe probe = outtest::probeFile(one);
    ASSERT_TRUE(probe.first(AVMEDIA_TYPE_AUDIO));
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO)->codec, "aac");
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO)->sampleRate, 44100);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO)->channels, 2);
    const outtest::DecodedAudio sound = outtest::decodeAudio(one);
    // 87 chunks of 1024 frames for 2 s: the last passes the end.
    EXPECT_NEAR(double(sound.samples), 87 * 1024, 1024);
    // Faded in: quiet at first, full after half a second.
    ASSERT_GT(sound.left.size(), 44100u);
    // Indexes without a bounds check; the length asserted just above covers the highest sample
    // asked for, 31999.
    auto peak = [&](size_t from, size_t count) {
        float p = 0;
        for (size_t i = from; i < from + count; ++i) {
            p = std::max(p, std::fabs(sound.left[i]));
        }
        return p;
    };
    // The fade-in takes 0.5 s, or 22050 samples, so the first 1000 lie at its very beginning.
    // Samples 30000 to 31999 come after it and before the fade-out, which starts at 1.75 s, so the
    // tone's full 0.5 must be found there.
    EXPECT_LT(peak(0, 1000), 0.05f);
    EXPECT_NEAR(peak(30000, 2000), 0.5f, 0.05f);

    // Two 2 s segments: 87 chunks each, each chunk 23219 µs of progress.
    auto a = LMSegmentMovie::movieWithPath(source);
    auto b = LMSegmentMovie::movieWithPath(source);
    a->setStop(2000000);
    b->setStart(3000000);
    b->setStop(5000000);
    const QString two = dir.file("two.m4a");
    ASSERT_TRUE(converter.convertAudios({a, b}, two)) << converter.lastError().toStdString();
    // Two seconds from each segment; the gap between 2 s and 3 s in the source does not count.
    EXPECT_EQ(converter.total_time(), 4000000);
    // A chunk of 1024 frames at 44100 Hz lasts 23219.95 µs, cut to 23219. The 174 chunks add up to
    // 4.040106 s, more than the 4 s of total time, which is why progress needs the ceiling checked
    // next.
    EXPECT_DOUBLE_EQ(converter.convertingTime(), 2 * 87 * 23219 / 1e6);
    EXPECT_LE(converter.progress(), 0.999);
    EXPECT_NEAR(double(outtest::decodeAudio(two).samples), 2 * 87 * 1024, 1024);
}

TEST(SubtitleConverter, CuesKeepTheirTextAndTimes)
{
    fmtest::TempDir dir;
    const QString srt = writeText(dir.file("cues.srt"), kThreeCues);
    // The stop lies far behind the last cue, so all three are taken.
    const auto segment = subtitleSegment(srt, 0, 100);
    LMSubtitleConverter converter;

    const QString out = dir.file("out.srt");
    ASSERT_TRUE(converter.convertSubtitles({segment}, out)) << converter.lastError().toStdString();
    const auto cues = cuesOf(QString::fromUtf8(contentsOf(out)));
    const auto expected = cuesOf(kThreeCues);
    ASSERT_EQ(cues.size(), 3u);
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(cues[i].text, expected[i].text);
        EXPECT_NEAR(cues[i].start, expected[i].start, 0.001);
        EXPECT_NEAR(cues[i].end, expected[i].end, 0.001);
    }
    // The time reached is the start of the last cue, 6 s, and not its end at 7.125 s.
    EXPECT_NEAR(converter.convertingTime(), 6.0, 0.01);

    // Only the cues from the start to the first one past the stop.
    ASSERT_TRUE(converter.convertSubtitles({subtitleSegment(srt, 2.0, 5.0)}, dir.file("part.srt")));
    const auto part = cuesOf(QString::fromUtf8(contentsOf(dir.file("part.srt"))));
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].text, "Hello, world");

    // Movie text in ".mp4"; the codec follows the extension in any case.
    ASSERT_TRUE(converter.convertSubtitles({segment}, dir.file("x.mp4")))
        << converter.lastError().toStdString();
    const outtest::FileProbe probe = outtest::probeFile(dir.file("x.mp4"));
    ASSERT_TRUE(probe.first(AVMEDIA_TYPE_SUBTITLE));
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_SUBTITLE)->codec, "mov_text");
    EXPECT_EQ(LMSubtitleConverter::codecForPath("a.SRT"), AV_CODEC_ID_SUBRIP);
    EXPECT_EQ(LMSubtitleConverter::codecForPath("a.ssa"), AV_CODEC_ID_SSA);
    // Without an extension the choice falls back to movie text.
    EXPECT_EQ(LMSubtitleConverter::codecForPath("a"), AV_CODEC_ID_MOV_TEXT);

    // A movie without subtitles has nothing to give.
    const auto tuneless = LMSegmentMovie::movieWithPath(tone(2));
    EXPECT_FALSE(converter.convertSubtitles({tuneless}, dir.file("none.srt")));
    EXPECT_FALSE(converter.lastError().isEmpty());
    // The refusal must not leave an empty file behind either.
    EXPECT_FALSE(QFile::exists(dir.file("none.srt")));
}

TEST(SubtitleConverter, StyledSubtitlesKeepTheirHeader)
{
    fmtest::TempDir dir;
    // The title and the style stand outside the events. FFmpeg carries this part as a header of
    // the stream and not in the cue packets, so a converter that passed on packets alone would
    // lose it.
    const QString ass = writeText(dir.file("styled.ass"),
        "[Script Info]\nTitle: Fenmoor styled cues\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 480\n\n"
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
        "Outline, "
        "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Yellow,DejaVu "
        "Sans,28,&H0000FFFF,&H0000FFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,"
        "10,10,10,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:01.00,0:00:02.00,Yellow,,0,0,0,,In yellow, of course\n");
    LMSubtitleConverter converter;
    const QString out = dir.file("out.ass");
    ASSERT_TRUE(converter.convertSubtitles({subtitleSegment(ass, 0, 10)}, out))
        << converter.lastError().toStdString();
    const QString text = QString::fromUtf8(contentsOf(out));
    EXPECT_TRUE(text.contains("Title: Fenmoor styled cues")) << text.toStdString();
    EXPECT_TRUE(text.contains("Style: Yellow,DejaVu Sans,28")) << text.toStdString();
    // The match begins at the style name, so the layer and the times in front of it are not
    // compared.
    EXPECT_TRUE(text.contains("Yellow,,0,0,0,,In yellow, of course")) << text.toStdString();
}
