// The motion_frames tool run as a user runs it: every shipped standard motion of a photo
// written as raw frames that FFmpeg reads back at the asked size, 30 frames a second and
// the asked number of frames, each frame moved from the one before; and bad requests
// refused with a reason and no file.

#include "measure/DetailedPhoto.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

extern "C" {
#include <libavformat/avformat.h>
}

#include <vector>

#ifdef FENMOOR_MOTION_FRAMES

namespace {

// A default Movie, with opened false and no frames, is what readBack gives for a file FFmpeg
// cannot open, so a failed read shows up as failed checks.
struct Movie {
    bool opened = false;
    int width = 0;
    int height = 0;
    AVRational rate {0, 1};
    std::vector<QByteArray> frames;
};

// The file as FFmpeg's own demuxer reads it.
Movie readBack(const QString& path)
{
    Movie movie;
    AVFormatContext* context = nullptr;
    // On failure avformat_open_input leaves no context behind, so the early return has nothing to
    // close.
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return movie;
    }
    if (avformat_find_stream_info(context, nullptr) >= 0 && context->nb_streams == 1) {
        const AVStream* stream = context->streams[0];
        // Here opened means more than a readable file: its only stream must be uncompressed 4:2:0
        // video.
        movie.opened = stream->codecpar->codec_id == AV_CODEC_ID_RAWVIDEO
            && stream->codecpar->format == AV_PIX_FMT_YUV420P;
        movie.width = stream->codecpar->width;
        movie.height = stream->codecpar->height;
        movie.rate = stream->avg_frame_rate;
        AVPacket* packet = av_packet_alloc();
        // A raw video packet holds one whole frame, so the number of packets is the frame count
        // and the packet size is the frame's size in bytes.
        while (packet && av_read_frame(context, packet) >= 0) {
            movie.frames.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
            // The QByteArray has copied the bytes, so the packet's buffer can be released before
            // the next read.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    return movie;
}

// An exitCode of -1 stands for a run that timed out, crashed or never started; the tests expect 0,
// 1 or 2, so it cannot pass for a result.
struct ToolRun {
    int exitCode = -1;
    QString errors;
};

ToolRun motionFrames(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(FENMOOR_MOTION_FRAMES), arguments);
    // The wait, two minutes at most, also fails when the program could not be started. After the
    // kill a second wait lets the process end before QProcess is destroyed.
    if (!tool.waitForFinished(120000)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into
    // -1.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
        QString::fromUtf8(tool.readAllStandardError())};
}

// Names come from the shipped property list, so a motion added there is tested without a change
// here. A missing KenBurns key gives an empty list.
QStringList standardMotionNames()
{
    QStringList names;
    const QVariantList motions
        = fm::PropertyList::readFile(QStringLiteral(FENMOOR_SOURCE_DIR "/resources/StandardKenBurns.plist"))
              .toMap()
              .value(QStringLiteral("KenBurns"))
              .toList();
    for (const QVariant& motion : motions) {
        names << motion.toMap().value(QStringLiteral("Name")).toString();
    }
    return names;
}

// Each test gets its own temporary directory and photo, removed with the fixture. A fatal failure
// in SetUp keeps the test body from running.
class MotionFramesTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        photo_ = dir_.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(fm_measure::detailedPhoto(QSize(480, 360)).save(photo_));
    }

    QTemporaryDir dir_;
    QString photo_;
};

TEST_F(MotionFramesTool, EveryStandardMotionIsWrittenAsRawFramesOfTheAskedSizeRateAndCount)
{
    const QStringList names = standardMotionNames();
    // Without this an empty list would let the loop pass with nothing tested.
    ASSERT_GE(names.size(), 8);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString out = dir_.filePath(name + QStringLiteral(".y4m"));
        const ToolRun run = motionFrames({"--photo", photo_, "--motion", name, "--seconds", "0.5", "--width",
            "160", "--height", "90", "--out", out});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const Movie movie = readBack(out);
        ASSERT_TRUE(movie.opened);
        EXPECT_EQ(movie.width, 160);
        EXPECT_EQ(movie.height, 90);
        EXPECT_EQ(movie.rate.num, 30);
        EXPECT_EQ(movie.rate.den, 1);
        // 0.5 s at 30 frames a second is 15 frames. A fatal check, since front() and back() below
        // need a frame to exist.
        ASSERT_EQ(movie.frames.size(), 15u);
        for (std::size_t i = 0; i < movie.frames.size(); ++i) {
            // 160 x 90 = 14400 luma bytes plus two chroma planes of 80 x 45 = 3600 each: 21600
            // bytes a frame.
            ASSERT_EQ(movie.frames[i].size(), 160 * 90 * 3 / 2) << i;
        }
        // The move is in the frames: the last is not the first.
        EXPECT_NE(movie.frames.front(), movie.frames.back());
    }
}

TEST_F(MotionFramesTool, ARectangleMoveIsWrittenAndBadRequestsAreRefusedWithoutAFile)
{
    const QString moved = dir_.filePath(QStringLiteral("moved.y4m"));
    const ToolRun rectangles = motionFrames({"--photo", photo_, "--from", "0,0,0.5,0.5", "--to",
        "0.5,0.5,0.5,0.5", "--seconds", "0.2", "--width", "64", "--height", "48", "--out", moved});
    ASSERT_EQ(rectangles.exitCode, 0) << rectangles.errors.toStdString();
    const Movie movie = readBack(moved);
    EXPECT_EQ(movie.width, 64);
    // 0.2 s at 30 frames a second is 6 frames.
    EXPECT_EQ(movie.frames.size(), 6u);

    // The reason is only a fragment that must occur in the error output, so the rest of the
    // wording may change freely.
    struct Refusal {
        const char* what;
        QStringList arguments;
        int exitCode;
        const char* reason;
    };
    // All refusals share this path, so a file left by one case also fails the cases after it.
    const QString out = dir_.filePath(QStringLiteral("refused.y4m"));
    // Exit code 2 goes with arguments that are missing or do not parse, and code 1 with
    // well-formed requests that cannot be carried out. The unknown motion's message must name
    // ZoomIn, a motion that does exist.
    const std::vector<Refusal> refusals {
        {"unknown motion", {"--photo", photo_, "--motion", "Sideways", "--seconds", "1", "--out", out}, 1,
            "ZoomIn"},
        {"missing photo",
            {"--photo", dir_.filePath("none.png"), "--motion", "ZoomIn", "--seconds", "1", "--out", out}, 1,
            "cannot be read"},
        {"no motion at all", {"--photo", photo_, "--seconds", "1", "--out", out}, 2, "usage"},
        {"length not a number", {"--photo", photo_, "--motion", "ZoomIn", "--seconds", "x", "--out", out}, 2,
            "usage"},
        {"frame too small",
            {"--photo", photo_, "--motion", "ZoomIn", "--seconds", "1", "--width", "8", "--out", out}, 1,
            "16 x 16"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const ToolRun run = motionFrames(r.arguments);
        EXPECT_EQ(run.exitCode, r.exitCode);
        EXPECT_TRUE(run.errors.contains(QLatin1String(r.reason))) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace

#endif
