// What a source tells about its file: names, codecs, chapters, start time.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Checks what a source reports about its file before and after open(), using a shared clip and
// small movies made with ffmpeg. Times in the files use their own clocks, while the source answers
// in microseconds. The last test follows a late start from the source into its medias, where local
// time 0 must land on the first picture.
constexpr fftime kSecond = 1000000;

TEST(MediaSource, DescribesItsFile)
{
    const QString path = decodetest::avClip();
    auto source = LMMediaSource::mediaWithPath(path);
    EXPECT_EQ(source->sourceKey(), "path-source:" + path);
    EXPECT_EQ(source->name(), "decode-av-720p");
    EXPECT_EQ(source->find_best_video_stream(), AVERROR_DECODER_NOT_FOUND); // not open yet
    EXPECT_TRUE(source->formatName().isNull());
    ASSERT_TRUE(source->open());
    EXPECT_TRUE(source->formatName().contains("mp4"));
    EXPECT_EQ(source->codecs(), (QStringList {"avc1", "mp4a"}));
    EXPECT_EQ(source->find_best_video_stream(), 0);
    EXPECT_FALSE(source->isDRM());
    EXPECT_EQ(source->start_time(), 0);
    EXPECT_NEAR(source->duration(), 12 * kSecond, kSecond / 10);
    // A copy takes over the path but not the open state, so it needs its own open().
    auto copy = source->copy();
    EXPECT_FALSE(copy->isOpen());
    EXPECT_EQ(copy->path(), path);
}

TEST(MediaSource, ChaptersAreListedWithTheirTimesAndTitles)
{
    fmtest::TempDir dir;
    const QString meta = dir.file("chapters.txt");
    QFile f(meta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Times count in units of 1/1000 s, so END=1500 must come back as a stop of 1,500,000 µs. The
    // second chapter has no title on purpose.
    f.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Opening\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\n");
    // Closing writes out the buffered text, which ffmpeg, a separate process, reads next.
    f.close();
    const QString movie = dir.file("chapters.mkv");
    // Input 0 is the picture and input 1 the text file, so both map options name 1.
    ASSERT_TRUE(fmtest::runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=10:d=3", "-i", meta,
        "-map_metadata", "1", "-map_chapters", "1", "-c:v", "libx264", "-preset", "ultrafast", movie}));
    auto source = LMMediaSource::mediaWithPath(movie);
    ASSERT_TRUE(source->open());
    const QList<QVariantMap> chapters = source->find_chapters();
    ASSERT_EQ(chapters.size(), 2);
    EXPECT_EQ(chapters[0]["index"].toInt(), 0);
    EXPECT_EQ(chapters[0]["start"].toLongLong(), 0);
    EXPECT_EQ(chapters[0]["stop"].toLongLong(), 1500000);
    EXPECT_EQ(chapters[0]["title"].toString(), "Opening");
    EXPECT_EQ(chapters[1]["index"].toInt(), 1);
    EXPECT_EQ(chapters[1]["start"].toLongLong(), 1500000);
    // A missing title leaves the key out instead of storing an empty string.
    EXPECT_FALSE(chapters[1].contains("title"));
    EXPECT_TRUE(chapters[1].contains("id"));
}

TEST(MediaSource, PictureThatStartsLateSetsTheStartTime)
{
    // The offset applies only to the input that follows it, so the picture moves to 1 s and the
    // sound stays at 0.
    const QString path = fmtest::cachedFixture("decode-late-video.mkv",
        {"-itsoffset", "1", "-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-f", "lavfi", "-i",
            "sine=frequency=300:duration=3", "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset",
            "ultrafast", "-c:a", "aac"});
    auto source = LMMediaSource::mediaWithPath(path);
    ASSERT_TRUE(source->open());
    // The sound starts at 0, but the file is placed by its picture.
    EXPECT_NEAR(source->start_time(), kSecond, 50000);
    auto medias = source->createMedias();
    ASSERT_EQ(medias.size(), 2u);
    // Local time 0 is the first picture.
    medias[0]->seek(0);
    const ff::SharedFrame first = medias[0]->videoFrameAtTime(0);
    ASSERT_TRUE(first);
    // The pts is on the stream's own clock and counts from the file's zero, not from the first
    // picture. On a 1/1000 clock, a pts of 1000 becomes 1,000,000 µs, which must equal the start
    // time exactly.
    EXPECT_EQ(av_rescale_q(first->pts, medias[0]->videoStream()->timebase(), AV_TIME_BASE_Q),
        medias[0]->start_time());
}

} // namespace
