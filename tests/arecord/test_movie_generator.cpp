// The movie frame writers: tick arithmetic, the writer picked by the extension, failed
// starts, and what reaches the file (read back through libavformat).
#include "QuorvinARecord/movie/AFMovieGenerator.h"
#include "QuorvinARecord/movie/GeneralMovieGenerator.h"
#include "QuorvinARecord/movie/GeneralMovieGeneratorInternal.h"
#include "output/output_probe.h"
#include "support/fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

using outtest::FileProbe;
using outtest::probeFile;

namespace {

// Feeds the durations in order through one remainder, on a clock of 6000 ticks a second. The
// remainder has to live outside the loop: if it began at zero for each frame, sevenths would give
// 857 every time and the movie would slowly run short.
std::vector<int64_t> ticksOf(const std::vector<MediaTime>& durations)
{
    double unused = 0;
    std::vector<int64_t> ticks;
    for (const MediaTime& d : durations) {
        ticks.push_back(GeneralMovieGeneratorInternal::nextFrameTicks(unused, d, 6000));
    }
    return ticks;
}

// Writes `count` frames of one duration through a fresh front; false when a step fails.
bool writeMovie(GeneralMovieGenerator& generator, const QString& path, int count, MediaTime duration)
{
    // The path carries two extensions: the last picks the writer, and what is left is the file to
    // be written.
    if (!generator.startMovieGenerator(QSize(64, 48), path)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        QImage buffer = generator.createImageBuffer();
        // Red rises by 10 a frame, so neighbouring frames differ: frame 0 has 0 and frame 3 has
        // 30.
        generator.fillImageBuffer(
            buffer, [i](QImage& context) { context.fill(QColor(i * 10 % 256, 80, 160)); });
        if (!generator.appendImageBuffer(buffer, duration)) {
            return false;
        }
    }
    // Finishing the file counts as a step too, so a movie that cannot be completed gives false.
    return generator.stopMovieGenerator();
}

} // namespace

TEST(MovieGenerator, TicksCarryTheFractionToTheNextFrame)
{
    // 6000 / 30 is exactly 200, so nothing is left to carry.
    const std::vector<int64_t> thirtieths = ticksOf(std::vector<MediaTime>(30, MediaTime {1, 30}));
    EXPECT_EQ(thirtieths, std::vector<int64_t>(30, 200));

    // 6000 / 7 is 857 and one seventh, so each frame leaves a seventh of a tick over. Seven of
    // these make a whole tick, which goes to the frame after them: frames 8 and 15.
    const std::vector<int64_t> sevenths = ticksOf(std::vector<MediaTime>(16, MediaTime {1, 7}));
    int64_t total = 0;
    for (size_t i = 0; i < sevenths.size(); ++i) {
        const int frame = int(i) + 1;
        EXPECT_EQ(sevenths[i], frame == 8 || frame == 15 ? 858 : 857) << "frame " << frame;
        total += sevenths[i];
    }
    // 14 frames of 857 and 2 of 858. The exact length is 13714.29 ticks, so the total stays within
    // one tick of it.
    EXPECT_EQ(total, 13714);

    // A time scale of 0 counts the value as seconds; nanoseconds are 64-bit.
    EXPECT_EQ(ticksOf({MediaTime {2, 0}}), std::vector<int64_t>({12000}));
    // 5 s in nanoseconds is more than 32 bits can hold; a shortened value would not give 5 * 6000
    // = 30000 ticks.
    EXPECT_EQ(ticksOf({MediaTime::fromNanoseconds(5000000000)}), std::vector<int64_t>({30000}));
}

TEST(MovieGenerator, LastExtensionPicksTheWriterAndIsDropped)
{
    fmtest::TempDir dir;
    // Holds the path passed in, the file expected on disk and the codec expected inside it.
    struct Case {
        const char* path;
        const char* written;
        const char* codec;
    };
    const Case cases[] = {
        {"a.mov.afh264", "a.mov", "h264"},
        {"b.mov.AFH264", "b.mov", "h264"}, // no codec of that name: the container's H.264
        {"c.mov.mpeg4", "c.mov", "mpeg4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        GeneralMovieGenerator generator;
        ASSERT_TRUE(writeMovie(generator, dir.file(c.path), 16, MediaTime {1, 7}))
            << generator.lastError().toStdString();
        EXPECT_FALSE(QFile::exists(dir.file(c.path)));
        const FileProbe probe = probeFile(dir.file(c.written));
        ASSERT_TRUE(probe.ok);
        // libavformat knows this format by a list of names, so "mov" is searched for within the
        // text instead of compared with the whole.
        EXPECT_NE(probe.muxer.find("mov"), std::string::npos);
        const outtest::StreamProbe* video = probe.first(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->codec, c.codec);
        EXPECT_EQ(video->width, 64);
        EXPECT_EQ(video->height, 48);
        EXPECT_EQ(video->packets(), 16);
        // 16 / 7 is 2.2857 s, while 13714 whole ticks make 2.28567 s, so the tolerance easily
        // covers the fraction not yet handed out.
        EXPECT_NEAR(video->duration, 16.0 / 7.0, 0.002);
    }
    // The codec cannot tell the two writers apart here, since both give H.264, so the type of the
    // writer is checked. The returned shared pointer keeps the writer alive after its generator is
    // gone.
    const bool engineWriter = std::dynamic_pointer_cast<GeneralMovieGeneratorInternal>([&] {
        GeneralMovieGenerator g;
        writeMovie(g, dir.file("d.mov.AFH264"), 1, MediaTime {1, 30});
        return g.internal();
    }()) != nullptr;
    EXPECT_TRUE(engineWriter) << "the extension is matched exactly";
}

TEST(MovieGenerator, FramesOfThe1Over7ClockKeepTheirTicksInTheFile)
{
    fmtest::TempDir dir;
    GeneralMovieGenerator generator;
    ASSERT_TRUE(writeMovie(generator, dir.file("t.mov.mpeg4"), 16, MediaTime {1, 7}));
    const FileProbe probe = probeFile(dir.file("t.mov"));
    const outtest::StreamProbe* video = probe.first(AVMEDIA_TYPE_VIDEO);
    // The count is checked first because the loop indexes pts for 16 frames.
    ASSERT_TRUE(video && video->packets() == 16);
    // Starts of frames 1..16 in ticks of 1/6000 s: 857 apart, 858 after frames 8 and 15.
    int64_t expected = 0;
    for (int frame = 1; frame <= 16; ++frame) {
        // The file has a time base of its own, so the starts are converted to 1/6000 s before they
        // are compared.
        const int64_t pts
            = av_rescale_q(video->pts[size_t(frame - 1)], video->timeBase, AVRational {1, 6000});
        EXPECT_EQ(pts, expected) << "frame " << frame;
        // Frame 9, for example, starts at 7 * 857 + 858 = 6857.
        expected += frame == 8 || frame == 15 ? 858 : 857;
    }
}

TEST(MovieGenerator, LongFrameAtNanosecondScaleKeepsItsLength)
{
    // 3 s in nanoseconds does not fit 32 bits.
    fmtest::TempDir dir;
    GeneralMovieGenerator generator;
    ASSERT_TRUE(generator.startMovieGenerator(QSize(64, 48), dir.file("long.mov.afh264")));
    // The long frame stands between two short ones, so the time also has to run on correctly after
    // it.
    for (const int64_t ns : {int64_t(33333333), int64_t(3000000000), int64_t(33333333)}) {
        QImage buffer = generator.createImageBuffer();
        ASSERT_TRUE(generator.appendImageBuffer(buffer, MediaTime::fromNanoseconds(ns)));
    }
    ASSERT_TRUE(generator.stopMovieGenerator());
    const auto af = std::dynamic_pointer_cast<AFMovieGenerator>(generator.internal());
    ASSERT_TRUE(af);
    // The sum 33333333 + 3000000000 + 33333333 shows that lastTime() is the end of the last frame;
    // its start would be 3033333333.
    EXPECT_EQ(af->lastTime(), 3066666666);
    const FileProbe probe = probeFile(dir.file("long.mov"));
    ASSERT_TRUE(probe.first(AVMEDIA_TYPE_VIDEO));
    EXPECT_NEAR(probe.first(AVMEDIA_TYPE_VIDEO)->duration, 3.0667, 0.002);
}

TEST(MovieGenerator, FailedStartAnswersFalseWithReasonAndLeavesNoFile)
{
    fmtest::TempDir dir;
    const QString kept = dir.file("kept.mov");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone's movie");
    }
    // The cases fail for different reasons, yet each must give the same outcome: false, a reason,
    // and no new file.
    const QString cases[] = {
        dir.file("missing/folder/x.mov.mpeg4"), // the file cannot be opened
        dir.file("audio.mov.aac"), // not a video codec
        dir.file("x.nosuchcontainer.mpeg4"), // no container for the extension
        kept + ".aac", // fails before the file is touched
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        GeneralMovieGenerator generator;
        EXPECT_FALSE(generator.startMovieGenerator(QSize(64, 48), path));
        EXPECT_FALSE(generator.lastError().isEmpty());
        QString base;
        QString type;
        // Gives the name the movie would have had without the last extension, which is where a
        // leftover file would be.
        GeneralMovieGenerator::splitOutputPath(path, base, type);
        // kept.mov existed before the start, so it is left out here and its contents are compared
        // after the loop.
        if (base != kept) {
            EXPECT_FALSE(QFile::exists(base));
        }
        // After a failed start the generator must refuse frames by answering false.
        EXPECT_FALSE(generator.appendImageBuffer(generator.createImageBuffer(), MediaTime {1, 30}));
    }
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("someone's movie"));
}

TEST(MovieGenerator, PresetReachesTheH264Encoder)
{
    // libx264 writes its settings into the stream; ultrafast turns CABAC off.
    fmtest::TempDir dir;
    for (const char* preset : {"", "ultrafast"}) {
        SCOPED_TRACE(preset);
        GeneralMovieGenerator generator;
        generator.setVideoPreset(QString::fromLatin1(preset));
        // The length of the preset keeps the files apart: p0 for the empty one and p9 for
        // ultrafast.
        const QString path = dir.file(QString("p%1.mov.afh264").arg(qstrlen(preset)));
        ASSERT_TRUE(writeMovie(generator, path, 3, MediaTime {1, 30}));
        // Cuts off ".afh264", which is 7 characters, to get the name of the file that was written.
        QFile f(path.chopped(7));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // An empty preset must leave CABAC on. Without that case, the test could not tell a preset
        // that arrived from an encoder that has CABAC off anyway.
        EXPECT_TRUE(bytes.contains(*preset ? "cabac=0" : "cabac=1"));
    }
}
