// Files that are not media, or only part of one, fail cleanly; blocking reads can be
// interrupted. Run these under AddressSanitizer too (FENMOOR_SANITIZE=address).
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Builds broken inputs in temporary folders, from plain text, repeatable noise and the leading
// bytes of good clips, and drives sources and medias over them. Unusable files must fail to open
// and then give empty answers, while a clip cut in the middle must deliver its first part and then
// run dry. The last test sets and clears the interrupt, which has to be cleared before reading can
// resume.
constexpr fftime kSecond = 1000000;

// The file closes when f goes out of scope, so the bytes are on disk before a caller opens the
// returned path.
QString writeFile(const fmtest::TempDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The byte count is cut to a whole number: 0.4 of 1,000,001 bytes is 400,000.
QByteArray head(const QString& path, double fraction)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.read(static_cast<qint64>(static_cast<double>(f.size()) * fraction));
}

// A linear congruential generator that wraps at 32 bits, so the same size and seed give the same
// bytes in every run. The top byte is taken because the low bits of such a generator repeat after
// short periods.
QByteArray pseudoRandom(int size, uint32_t seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// A clip whose index is at the front, so that a cut copy still opens.
QString faststartClip()
{
    return fmtest::cachedFixture("decode-faststart.mp4",
        {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=6", "-f", "lavfi", "-i",
            "sine=frequency=500:duration=6", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
            "-movflags", "+faststart"});
}

TEST(MediaFailures, FilesThatAreNotMediaGiveNoMedias)
{
    fmtest::TempDir dir;
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"missing", dir.file("missing.mp4")},
        {"empty", writeFile(dir, "empty.mp4", {})},
        {"text named .mp4", writeFile(dir, "letter.mp4", "Dear reader,\nthis is not a movie.\n")},
        {"random bytes", writeFile(dir, "noise.mp4", pseudoRandom(256 * 1024, 7))},
        {"random bytes 2", writeFile(dir, "noise2.mov", pseudoRandom(4096, 12345))},
        {"truncated, index at the end", writeFile(dir, "cut.mp4", head(decodetest::avClip(), 0.4))},
        {"only a header", writeFile(dir, "header.mp4", head(decodetest::avClip(), 0.0001))},
    };
    for (const Case& c : cases) {
        auto source = LMMediaSource::mediaWithPath(c.path);
        EXPECT_FALSE(source->open()) << c.name;
        EXPECT_FALSE(source->isOpen()) << c.name;
        EXPECT_TRUE(source->lastError().contains(c.path))
            << c.name << ": " << source->lastError().toStdString();
        EXPECT_EQ(source->duration(), 0) << c.name;
        EXPECT_TRUE(source->find_chapters().isEmpty()) << c.name;
        EXPECT_TRUE(source->createMedias().empty()) << c.name;

        // A media over such a source answers every question with nothing.
        LMFFMedia media(LMMediaSource::mediaWithPath(c.path));
        EXPECT_FALSE(media.open()) << c.name;
        media.seek(kSecond);
        EXPECT_FALSE(media.videoFrameAtTime(kSecond)) << c.name;
        std::vector<float> pcm(2048, 0.0f);
        // True here means the request was acceptable, not that sound was found: 2048 floats hold
        // the 1024 two-channel frames asked for.
        EXPECT_TRUE(media.readSample(pcm, 0, 1024)) << c.name;
        EXPECT_EQ(pcm[0], 0.0f);
        EXPECT_FALSE(media.forwardNextPacket()) << c.name;
    }
}

TEST(MediaFailures, CutFileReadsWhatItHasThenStops)
{
    fmtest::TempDir dir;
    const QString cut = writeFile(dir, "cut-faststart.mp4", head(faststartClip(), 0.5));
    auto medias = LMMediaSource::mediaWithPath(cut)->createMedias();
    ASSERT_EQ(medias.size(), 2u);
    auto video = medias[0];
    video->seek(0);
    int64_t lastPts = AV_NOPTS_VALUE;
    int pictures = 0;
    // The step is 33,333 µs, a little under a picture, so t falls behind: step 90 asks for
    // 2,999,970. A picture can come up twice, and comparing pts counts it once.
    for (fftime t = 0; t < 6 * kSecond; t += kSecond / 30) {
        const ff::SharedFrame frame = video->videoFrameAtTime(t);
        if (frame && frame->pts != lastPts) {
            lastPts = frame->pts;
            ++pictures;
        }
    }
    // Part of the pictures, and the last one stays once the data ends.
    EXPECT_GT(pictures, 10);
    // The whole clip has 6 s × 30 = 180 pictures.
    EXPECT_LT(pictures, 180);
    EXPECT_FALSE(video->forwardNextPacket());
    video->seek(5 * kSecond);
    // The returned frame is not compared, since 5 s may lie past the data that was kept.
    EXPECT_NO_FATAL_FAILURE(video->videoFrameAtTime(5 * kSecond));

    auto audio = medias[1];
    audio->seek(0);
    std::vector<float> pcm(2 * 4096);
    int silentBlocks = 0;
    for (int i = 0; i < 70; ++i) { // 6.5 s
        // Cleared each round so that sound left from the previous block cannot count for this one.
        std::fill(pcm.begin(), pcm.end(), 0.0f);
        ASSERT_TRUE(audio->readSample(pcm, 0, 4096));
        silentBlocks += std::all_of(pcm.begin(), pcm.end(), [](float v) { return v == 0.0f; }) ? 1 : 0;
    }
    // Sound first, silence after the data ends.
    EXPECT_GT(silentBlocks, 5);
    EXPECT_LT(silentBlocks, 70);
}

TEST(MediaFailures, InterruptStopsBlockingReads)
{
    auto source = LMMediaSource::mediaWithPath(decodetest::avClip());
    source->interrupt();
    EXPECT_FALSE(source->open());
    EXPECT_FALSE(source->lastError().isEmpty());
    // The interrupt holds until it is cleared, and createMedias() has to open the file itself, as
    // open() failed above.
    source->clearInterrupt();
    auto medias = source->createMedias();
    ASSERT_EQ(medias.size(), 2u);
    auto video = medias[0];
    video->seek(0);
    video->interrupt();
    int reads = 0;
    while (video->forwardNextPacket() && reads < 10000) {
        ++reads;
    }
    // What the reader had buffered still comes, then it stops well before the end.
    EXPECT_LT(reads, 200);
    video->source()->clearInterrupt();
    video->seek(5 * kSecond);
    EXPECT_EQ(decodetest::frameCode(video->videoFrameAtTime(5 * kSecond).get()), 150);
}

} // namespace
