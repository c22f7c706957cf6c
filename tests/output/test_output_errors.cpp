// Failures of the movie writer: a full disk, a file that cannot be made, a header the
// muxer refuses, and outputs dropped without stopOutput.
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "output/output_probe.h"
#include "output/output_writer_support.h"
#include "support/fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace outtest;

namespace {

// Lowers this process's file size limit for one scope. Writes past it fail with EFBIG
// instead of raising SIGXFSZ, like a disk that filled up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_ {};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

QImage noiseFrame(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    auto* words = reinterpret_cast<quint32*>(image.bits());
    QRandomGenerator::global()->fillRange(words, qsizetype(image.sizeInBytes() / 4));
    return image;
}

// Writes noise that no encoder can shrink much: about 2 Mbit/s of video plus audio.
// Returns false as soon as a write reports failure.
bool writeNoise(LMFFMovieFileOutput& out, int frames)
{
    for (int i = 0; i < frames; ++i) {
        if (!writeFloats(out, sine(1470, 2, 44100, 440, 0.5f, int64_t(i) * 1470))
            || !out.writeCGContext(noiseFrame(320, 240))) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(OutputErrors, FullDiskMakesStopOutputFail)
{
    fmtest::TempDir dir;
    const QString path = dir.file("full.mov");
    bool writesOk = true;
    bool stopped = true;
    QString error;
    {
        const auto out = startedOutput(path, movieFormat(320, 240, 30), true);
        ASSERT_TRUE(out);
        FileSizeLimit limit(128 * 1024);
        ASSERT_TRUE(limit.ok());
        writesOk = writeNoise(*out, 90);
        stopped = out->stopOutput();
        error = out->lastError();
    }
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(writesOk); // three seconds of noise do not fit in 128 KiB
    EXPECT_TRUE(error.contains("full.mov")) << error.toStdString();
    EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
}

TEST(OutputErrors, DeviceWithoutSpaceIsReported)
{
    fmtest::TempDir dir;
    const QString path = dir.file("devfull.mov");
    ASSERT_TRUE(QFile::link("/dev/full", path));
    LMFFMovieFileOutput out(path);
    out.setMovieFormat(movieFormat(320, 240, 30));
    out.openVideo();
    const bool started = out.startOutput();
    const bool written = started && writeNoise(out, 30);
    const bool stopped = out.stopOutput();
    EXPECT_FALSE(started && written && stopped);
    EXPECT_TRUE(out.lastError().contains("No space left on device")) << out.lastError().toStdString();
}

// Both failures come after the encoders opened; the second after the file was made.
// Destruction must then free encoders, muxer and file handle (see the sanitizer build).
TEST(OutputErrors, FailedStartThenDestroyed)
{
    struct Case {
        const char* file;
        const char* operation;
    };
    fmtest::TempDir dir;
    const Case cases[] = {{"missing-folder/a.mov", "avio_open"}, {"video.wav", "avformat_write_header"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto out = std::make_unique<LMFFMovieFileOutput>(dir.file(c.file));
        LMFFMovieFileOutputFormat format = movieFormat(320, 240, 25);
        format.video_codec = AV_CODEC_ID_MPEG4;
        out->setMovieFormat(format);
        out->openVideo();
        out->openAudio();
        ASSERT_TRUE(out->isVideoOpen());
        EXPECT_FALSE(out->startOutput());
        EXPECT_FALSE(out->isStarted());
        EXPECT_TRUE(out->lastError().startsWith(c.operation)) << out->lastError().toStdString();
        EXPECT_FALSE(out->writeCGContext(solidFrame(320, 240, Qt::red)));
        out.reset();
    }
}

TEST(OutputErrors, OutputDroppedWithoutStopIsFinished)
{
    fmtest::TempDir dir;
    const QString path = dir.file("dropped.mov");
    {
        const auto out = startedOutput(path, movieFormat(320, 240, 25), true);
        ASSERT_TRUE(out);
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(writeFloats(*out, sine(1764, 2, 44100, 440, 0.5f, int64_t(i) * 1764)));
            ASSERT_TRUE(out->writeCGContext(solidFrame(320, 240, QColor(i * 20, 0, 0))));
        }
    }
    const FileProbe probe = probeFile(path);
    ASSERT_TRUE(probe.ok);
    ASSERT_TRUE(probe.first(AVMEDIA_TYPE_VIDEO));
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->packets(), 10);
    EXPECT_NEAR(probe.duration, 0.4, 0.03);
}

// A movie given up (its export stopped) is closed at once as it stands: the frames the
// encoder still holds are not encoded, no index is written, and nothing more is.
TEST(OutputErrors, AnAbandonedOutputWritesNoMore)
{
    fmtest::TempDir dir;
    for (const bool abandoned : {true, false}) {
        SCOPED_TRACE(abandoned ? "abandoned" : "stopped");
        const QString path = dir.file(abandoned ? "abandoned.mp4" : "stopped.mp4");
        auto out = startedOutput(path, movieFormat(320, 240, 25), true);
        ASSERT_TRUE(out);
        ASSERT_TRUE(writeNoise(*out, 25));
        if (abandoned) {
            out->abandonOutput();
        } else {
            ASSERT_TRUE(out->stopOutput()) << out->lastError().toStdString();
        }
        EXPECT_TRUE(out->isStopped());
        EXPECT_FALSE(out->writeCGContext(noiseFrame(320, 240)));
        const qint64 size = QFileInfo(path).size();
        // Dropped: nothing more is written.
        out.reset();
        EXPECT_EQ(QFileInfo(path).size(), size);
        EXPECT_EQ(probeFile(path).ok, !abandoned);
    }
}

TEST(OutputErrors, WritesOutsideStartAndStopDoNothing)
{
    fmtest::TempDir dir;
    const QString path = dir.file("order.mov");
    LMFFMovieFileOutput out(path);
    out.setMovieFormat(movieFormat(320, 240, 25));
    out.openVideo();
    EXPECT_FALSE(out.writeImage(nullptr)); // before startOutput
    EXPECT_EQ(out.video_output_time(), 0);
    ASSERT_TRUE(out.startOutput());
    EXPECT_FALSE(out.startOutput());
    ASSERT_TRUE(out.writeImage(nullptr));
    ASSERT_TRUE(out.stopOutput()) << out.lastError().toStdString();

    EXPECT_FALSE(out.isMovieOpen());
    EXPECT_FALSE(out.writeImage(nullptr));
    out.openVideo(); // one object writes one file
    EXPECT_FALSE(out.isMovieOpen());
    EXPECT_FALSE(out.stopOutput());
    EXPECT_EQ(probeFile(path).first(AVMEDIA_TYPE_VIDEO)->packets(), 1);
}
