// A file is measured once: recordings written without their length open and last what
// they hold, and each file's measurement is kept until the file changes. (An open
// interrupted while it measures: test_interrupted_open.cpp.)
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr fftime kSecond = 1000000;

// A recording written to a pipe: its container never got its length (nor, for Matroska,
// its index). `args` are ffmpeg's, its output standard output.
QString pipedRecording(const QString& path, const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.setStandardOutputFile(path);
    ffmpeg.start("ffmpeg",
        QStringList {"-hide_banner", "-loglevel", "error", "-nostdin"} + args + QStringList {"pipe:1"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg: " << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    return path;
}

const QStringList kPicture {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=5"};
QStringList tone(int frequency)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=f=%1:r=48000:d=5").arg(frequency)};
}

struct Recording {
    const char* name;
    QStringList args;
    bool video;
    bool audio;
};

double loudness(LMFFMedia& media, fftime t)
{
    media.seek(t);
    std::vector<float> samples(4800 * 2, 0.0f);
    media.readSample(samples, 4800);
    double sum = 0.0;
    for (const float v : samples) {
        sum += double(v) * v;
    }
    return std::sqrt(sum / double(samples.size()));
}

// Matroska and WebM with sound and picture and no stored length ended the program at
// their first open; each opens, lasts its 5 s, shows its pictures and plays its sound.
TEST(FileMeasure, RecordingsWithoutAStoredLengthOpenAndLastWhatTheyHold)
{
    fmtest::TempDir dir;
    const Recording recordings[] = {
        {"vp8-opus.webm",
            kPicture + tone(440)
                + QStringList {"-c:v", "libvpx", "-b:v", "1M", "-c:a", "libopus", "-f", "webm"},
            true, true},
        {"vp9-opus.webm",
            kPicture + tone(440)
                + QStringList {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a",
                    "libopus", "-f", "webm"},
            true, true},
        {"h264-aac.mkv",
            kPicture + tone(440)
                + QStringList {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "matroska"},
            true, true},
        {"three-streams.mkv",
            kPicture + tone(440) + tone(660)
                + QStringList {"-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset",
                    "ultrafast", "-c:a", "aac", "-f", "matroska"},
            true, true},
        {"sound.mka", tone(440) + QStringList {"-c:a", "libopus", "-f", "matroska"}, false, true},
        {"picture.mkv", kPicture + QStringList {"-c:v", "libx264", "-preset", "ultrafast", "-f", "matroska"},
            true, false},
    };
    for (const Recording& r : recordings) {
        SCOPED_TRACE(r.name);
        const QString path = pipedRecording(dir.file(r.name), r.args);
        ASSERT_FALSE(path.isEmpty());
        const auto source = LMMediaSource::mediaWithPath(path);
        ASSERT_TRUE(source->open()) << source->lastError().toStdString();
        EXPECT_NEAR(double(source->duration()), 5.0 * kSecond, 0.2 * kSecond);
        const auto medias = source->createMedias();
        ASSERT_EQ(medias.size(), size_t(r.video) + size_t(r.audio));
        for (const auto& media : medias) {
            EXPECT_NEAR(double(media->duration()), 5.0 * kSecond, 0.2 * kSecond);
            if (media->hasVideo()) {
                media->seek(3 * kSecond);
                const ff::SharedFrame frame = media->videoFrameAtTime(3 * kSecond);
                ASSERT_TRUE(frame);
                EXPECT_NEAR(double(av_rescale_q(frame->pts, media->videoStream()->timebase(), AV_TIME_BASE_Q)
                                - media->start_time()),
                    3.0 * kSecond, 0.05 * kSecond);
            } else {
                EXPECT_GT(loudness(*media, 4 * kSecond), 0.02);
            }
        }
    }
}

// A Matroska header that says 5 s over 60 s of data (written before its recording ended)
// is read on to the end of the data: the source lasts what the data holds.
TEST(FileMeasure, AHeaderWrittenBeforeItsEndLastsWhatItsDataHolds)
{
    fmtest::TempDir dir;
    const QString path = dir.file("early-header.mkv");
    ASSERT_TRUE(fmtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=60", "-f", "lavfi", "-i",
        "sine=d=60", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", path}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The segment's Duration element (0x4489, an 8-byte float of milliseconds) set to 5 s.
    const qsizetype at = bytes.indexOf(QByteArray::fromHex("448988"));
    ASSERT_GT(at, 0);
    const QByteArray fiveSeconds = QByteArray::fromHex("40b3880000000000"); // 5000.0
    bytes.replace(at + 3, 8, fiveSeconds);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const auto source = LMMediaSource::mediaWithPath(path);
    ASSERT_TRUE(source->open());
    EXPECT_NEAR(double(source->duration()), 60.0 * kSecond, 0.2 * kSecond);
    for (const auto& media : source->createMedias()) {
        EXPECT_NEAR(double(media->duration()), 60.0 * kSecond, 0.2 * kSecond);
    }
}

// Every open of a file asks its one measurement; a file changed is measured again.
TEST(FileMeasure, AFileIsMeasuredOnceUntilItChanges)
{
    fmtest::TempDir dir;
    const QString path = pipedRecording(dir.file("once.mkv"),
        kPicture + tone(440)
            + QStringList {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "matroska"});
    ASSERT_FALSE(path.isEmpty());
    const int64_t before = LMMeasureCache::measuredCount();
    for (int i = 0; i < 3; ++i) {
        const auto source = LMMediaSource::mediaWithPath(path);
        ASSERT_TRUE(source->open());
        ASSERT_TRUE(source->measure());
        EXPECT_EQ(source->createMedias().size(), 2u);
    }
    EXPECT_EQ(LMMeasureCache::measuredCount(), before + 1);
    // Changed in place (its inode kept): measured anew, once.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(64);
    file.close();
    ASSERT_TRUE(fmtest::rewriteInPlace(path, head));
    for (int i = 0; i < 2; ++i) {
        const auto source = LMMediaSource::mediaWithPath(path);
        ASSERT_TRUE(source->open());
    }
    EXPECT_EQ(LMMeasureCache::measuredCount(), before + 2);
}

// Opens of one file on several threads at once share one measurement.
TEST(FileMeasure, OpensOnSeveralThreadsShareOneMeasurement)
{
    fmtest::TempDir dir;
    const QString path = pipedRecording(dir.file("shared.webm"),
        kPicture + tone(440) + QStringList {"-c:v", "libvpx", "-b:v", "1M", "-c:a", "libopus", "-f", "webm"});
    ASSERT_FALSE(path.isEmpty());
    const int64_t before = LMMeasureCache::measuredCount();
    std::vector<std::thread> threads;
    std::atomic<int> opened {0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            const auto source = LMMediaSource::mediaWithPath(path);
            if (source->open() && source->createMedias().size() == 2) {
                ++opened;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(opened.load(), 6);
    EXPECT_EQ(LMMeasureCache::measuredCount(), before + 1);
}

} // namespace
