// Text subtitles from a subtitle file and from a subtitle stream inside a movie.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMSubtitleSource.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

constexpr fftime kMs = 1000;

QString writeSrt(const fmtest::TempDir& dir)
{
    const QString path = dir.file("cues.srt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:01,000 --> 00:00:03,000\nHello, world\n\n"
            "2\n00:00:04,000 --> 00:00:05,500\n<i>Second</i> line, two\nand more\n\n");
    return path;
}

TEST(Subtitles, TextCuesKeepTheirCommasAndShowOnlyInsideTheirTimes)
{
    fmtest::TempDir dir;
    auto source = LMSubtitleSource::subtitleWithPath(writeSrt(dir));
    EXPECT_TRUE(source->isSubtitle());
    // Nothing to play as a movie.
    EXPECT_TRUE(source->copy()->createMedias().empty());
    auto media = std::make_shared<LMFFMedia>(source);
    ASSERT_TRUE(media->open());
    ASSERT_TRUE(media->hasSubtitle());
    EXPECT_FALSE(media->hasVideo() || media->hasAudio());
    media->seek(0);
    struct Case {
        fftime t;
        const char* text; // null: no subtitle
    };
    const Case cases[] = {
        {500 * kMs, nullptr},
        {1000 * kMs, nullptr}, // the start itself is excluded
        {1001 * kMs, "Hello, world"},
        {2000 * kMs, "Hello, world"},
        {3500 * kMs, nullptr},
        {4500 * kMs, "Second line, two\nand more"},
        {6000 * kMs, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> text = media->subtitleStringAtTime(c.t);
        if (c.text) {
            ASSERT_TRUE(text.has_value()) << c.t;
            EXPECT_EQ(*text, QString::fromUtf8(c.text)) << c.t;
        } else {
            EXPECT_FALSE(text.has_value()) << c.t << " " << text.value_or("").toStdString();
        }
    }
    // No bitmap subtitles in a text file.
    EXPECT_TRUE(media->subtitleAtTime(2000 * kMs).isNull());
}

TEST(Subtitles, ReadNextSubtitleWalksTheEvents)
{
    fmtest::TempDir dir;
    auto media = std::make_shared<LMFFMedia>(LMSubtitleSource::subtitleWithPath(writeSrt(dir)));
    ASSERT_TRUE(media->open());
    media->seek(0);
    // Seeking reads up to the target, which decodes the first event.
    const auto first = media->subtitleStream()->assFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->dialogString(), "Hello, world");
    EXPECT_EQ(first->pts, 1000 * kMs);
    EXPECT_EQ(first->end_display_time - first->start_display_time, 2000u);
    const auto second = media->readNextSubtitle();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pts, 4000 * kMs);
    EXPECT_FALSE(media->readNextSubtitle());
}

TEST(Subtitles, StreamInsideAMovieIsNamedByItsLanguage)
{
    fmtest::TempDir dir;
    const QString srt = writeSrt(dir);
    const QString movie = dir.file("with-subs.mkv");
    ASSERT_TRUE(fmtest::runFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=160x120:r=25:d=6", "-i", srt, "-map",
        "0:v", "-map", "1:s", "-c:v", "libx264", "-preset", "ultrafast", "-c:s", "srt", "-metadata:s:s:0",
        "language=fre", movie}));
    auto media = std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(movie));
    ASSERT_TRUE(media->open());
    ASSERT_TRUE(media->hasVideo());
    ASSERT_TRUE(media->hasSubtitle());
    EXPECT_EQ(media->subtitleNames(), QStringList {"French"});
    media->seek(0);
    EXPECT_EQ(media->subtitleStringAtTime(4200 * kMs).value_or("none"), "Second line, two\nand more");
    // Reading ahead for the text parks the pictures it passes instead of decoding them.
    EXPECT_GT(media->cachedPacketCount(), 0u);
    // Choosing no subtitle stream switches it off.
    media->setSelectSubtitles(std::set<int> {});
    media->updateSelectStreams();
    EXPECT_FALSE(media->hasSubtitle());
}

} // namespace

namespace {

// A movie read as an export reads it (no other stream read ahead of its pictures): the
// text is the one read with the pictures so far, and past the last cue there is none,
// without reading on for one.
TEST(Subtitles, StreamInsideAMovieReadForAnExportGivesTheTextReadWithItsPictures)
{
    fmtest::TempDir dir;
    const QString movie = dir.file("with-subs.mkv");
    ASSERT_TRUE(
        fmtest::runFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=160x120:r=25:d=6", "-i", writeSrt(dir),
            "-map", "0:v", "-map", "1:s", "-c:v", "libx264", "-preset", "ultrafast", "-c:s", "srt", movie}));
    auto media = std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(movie));
    ASSERT_TRUE(media->open());
    media->setDisableCacheVideo(true);
    media->seek(0);
    media->videoFrameAtTime(4200 * kMs);
    EXPECT_EQ(media->subtitleStringAtTime(4200 * kMs).value_or("none"), "Second line, two\nand more");
    media->videoFrameAtTime(5900 * kMs);
    EXPECT_FALSE(media->subtitleStringAtTime(5900 * kMs).has_value());
}

} // namespace
