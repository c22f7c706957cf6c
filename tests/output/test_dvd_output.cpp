// MPEG-2 / AC-3 program streams for DVD (".dvd"), checked by probing and by dvdauthor.
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "output/output_probe.h"
#include "output/output_writer_support.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace outtest;

namespace {

// Encodes three seconds of moving texture and a tone into a DVD program stream, then checks the
// file twice: by probing its streams and by letting dvdauthor build a disc from it. Each DvdCase
// row carries both the settings given to the writer and the values expected back, so one test body
// serves NTSC and PAL in wide and 4:3 form. dvdauthor runs twice on the same folder, first to add
// the title and then to write the table of contents, and its printed text is searched as well as
// its exit code. A separate setup test looks at the opened streams without writing a movie.
struct DvdCase {
    const char* name;
    int height;
    // Frames per second are framerate / frameTime: 30000 / 1001 gives 29.97, 25 / 1 gives 25.
    int framerate;
    int frameTime;
    float aspect;
    const char* videoFormat;
    const char* aspectName;
    int gop;
    // Display aspect times height over width: 16/9 × 480/720 = 32/27 and 4/3 × 576/720 = 16/15.
    AVRational sar;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const DvdCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs dvdauthor with an argument list; its whole output, or a failure message.
QString runDvdauthor(const QStringList& args, const char* videoFormat, int* exitCode)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VIDEO_FORMAT", videoFormat);
    p.setProcessEnvironment(env);
    // Warnings and errors must land in the returned text, because the test searches it for them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("dvdauthor", args);
    // A program that is not installed or hangs ends up here; -1 cannot be mistaken for a
    // successful exit.
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        *exitCode = -1;
        return "dvdauthor did not run: " + p.errorString();
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// A diagonal texture moving two pixels a frame: motion the encoder predicts well, so
// key frames come only where the group of pictures ends.
QImage movingTexture(int width, int height, int frame)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Squares of 8 pixels: at x = 0, y = 0 the value is 60 in frame 0 and 200 in frame 4,
            // once 2 × 4 pixels have passed.
            const int v = ((x + 2 * frame) / 8 + y / 8) % 2 ? 200 : 60;
            row[4 * x] = uint8_t(v);
            row[4 * x + 1] = uint8_t((x + 2 * frame) % 256);
            row[4 * x + 2] = uint8_t(y % 256);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

} // namespace

class DvdOutput : public ::testing::TestWithParam<DvdCase> { };

TEST_P(DvdOutput, Mpeg2AndAc3ThatDvdauthorAccepts)
{
    const DvdCase& c = GetParam();
    fmtest::TempDir dir;
    const QString path = dir.file("title.dvd");
    LMFFMovieFileOutputFormat format = movieFormat(720, c.height, c.framerate, c.frameTime);
    format.video_bitrate = 6000000;
    format.aspect = c.aspect;
    format.audio_codec = AV_CODEC_ID_AC3;
    format.sample_rate = 48000;
    const auto out = startedOutput(path, format, true);
    ASSERT_TRUE(out);
    EXPECT_STREQ(out->formatContext()->oformat->name, "dvd");

    // Three seconds of a moving picture, and a tone given at 44.1 kHz.
    const int frames = 3 * c.framerate / c.frameTime;
    const int64_t samplesPerSecond = 44100;
    int64_t written = 0;
    for (int i = 0; i < frames; ++i) {
        // The total due is computed from the start, so rounding never builds up. An NTSC frame
        // lasts 1471.47 samples: the totals 1471, 2942 and 4414 give chunks of 1471, 1471 and
        // 1472.
        const int64_t due = (i + 1) * samplesPerSecond * c.frameTime / c.framerate;
        ASSERT_TRUE(writeFloats(*out, sine(int(due - written), 2, 44100, 440, 0.4f, written)));
        written = due;
        ASSERT_TRUE(out->writeCGContext(movingTexture(720, c.height, i)));
    }
    ASSERT_TRUE(out->stopOutput()) << out->lastError().toStdString();

    const FileProbe probe = probeFile(path);
    ASSERT_TRUE(probe.ok);
    const StreamProbe* video = probe.first(AVMEDIA_TYPE_VIDEO);
    const StreamProbe* audio = probe.first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "mpeg2video");
    EXPECT_EQ(video->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video->packets(), frames);
    // The movie has 89 frames for NTSC and 75 for PAL, enough for several full groups.
    EXPECT_EQ(video->longestGop(), c.gop);
    // Compares the ratios by value, so an unreduced fraction would also match.
    EXPECT_EQ(av_cmp_q(video->sampleAspect, c.sar), 0)
        << video->sampleAspect.num << "/" << video->sampleAspect.den;
    EXPECT_EQ(audio->codec, "ac3");
    // The tone went in at 44.1 kHz, so this rate shows that the writer resampled it.
    EXPECT_EQ(audio->sampleRate, 48000);

    const QString disc = dir.file("disc");
    int exitCode = 0;
    const QString title = runDvdauthor({"-o", disc, "-t", path}, c.videoFormat, &exitCode);
    EXPECT_EQ(exitCode, 0) << title.toStdString();
    // dvdauthor can warn and still exit with 0, so the exit code alone is not enough.
    EXPECT_FALSE(title.contains("WARN")) << title.toStdString();
    EXPECT_FALSE(title.contains("ERR")) << title.toStdString();
    EXPECT_TRUE(title.contains(QString("Aspect ratio: ") + c.aspectName)) << title.toStdString();
    EXPECT_TRUE(title.contains("ac3/2ch,  48khz")) << title.toStdString();
    // The second pass reads the title set already in the folder and writes the disc's top-level
    // files, so it must follow the first.
    const QString table = runDvdauthor({"-o", disc, "-T"}, c.videoFormat, &exitCode);
    EXPECT_EQ(exitCode, 0) << table.toStdString();
    EXPECT_FALSE(table.contains("WARN")) << table.toStdString();
    EXPECT_TRUE(QFileInfo(disc + "/VIDEO_TS/VTS_01_1.VOB").size() > 0);
    EXPECT_TRUE(QFileInfo::exists(disc + "/VIDEO_TS/VIDEO_TS.IFO"));
}

// The last argument names each test after its case; such names may not hold a colon, hence
// ntsc_4_3.
INSTANTIATE_TEST_SUITE_P(Standards, DvdOutput,
    ::testing::Values(DvdCase {"ntsc_wide", 480, 30000, 1001, 16.0f / 9, "NTSC", "16:9", 18, {32, 27}},
        DvdCase {"ntsc_4_3", 480, 30000, 1001, 4.0f / 3, "NTSC", "4:3", 18, {8, 9}},
        DvdCase {"pal_wide", 576, 25, 1, 16.0f / 9, "PAL", "16:9", 15, {64, 45}},
        DvdCase {"pal_4_3", 576, 25, 1, 4.0f / 3, "PAL", "4:3", 15, {16, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DvdOutputSetup, AspectZeroLeavesSampleAspectUnset)
{
    fmtest::TempDir dir;
    LMFFMovieFileOutput out(dir.file("plain.dvd"));
    LMFFMovieFileOutputFormat format = movieFormat(720, 480, 30000, 1001);
    format.video_bitrate = 6000000;
    out.setMovieFormat(format);
    out.openVideo();
    ASSERT_TRUE(out.isVideoOpen());
    const AVStream* stream = out.formatContext()->streams[0];
    // A numerator of 0 is libavformat's "unknown" ratio. Both the stream and its codec parameters
    // carry the field, so both are checked.
    EXPECT_EQ(stream->sample_aspect_ratio.num, 0);
    EXPECT_EQ(stream->codecpar->sample_aspect_ratio.num, 0);
    // One DVD sector, the size of each pack in the program stream.
    EXPECT_EQ(out.formatContext()->packet_size, 2048u);
}
