// The video converter: what it writes, in which order it asks for frames, how it fades
// the sound, and how every way of failing or cancelling ends.
#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "export/export_support.h"
#include "platform/foundation/SharedState.h"
#include "support/small_disk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace exporttest;
using namespace std::chrono_literals;

namespace {

// One conversion from set-up to its end. The delegate is a plain member handed over by address,
// while the converter is shared and may have other holders, so the run must stay where it was made
// for as long as the converter can still report to it.
struct ConversionRun {
    std::shared_ptr<VCVideoConverter> converter = VCVideoConverter::create();
    RecordingDelegate delegate;

    ConversionRun(const QString& path, VCVideoConverter::SourceList sources,
        LMFFMovieFileOutputFormat format = movFormat())
    {
        // Everything is set before the start, and the constructor starts nothing: a test can still
        // set the watchdog's timeout or cancel first.
        converter->setPath(path);
        converter->setMovies(std::move(sources));
        converter->setMovieOutputFormat(format);
        converter->setDelegate(&delegate);
    }
    // The delegate is declared after the converter and so is destroyed before it. Detaching here,
    // while both still exist, keeps the converter from calling into a dead delegate, also when a
    // failed ASSERT leaves the test early.
    ~ConversionRun() { converter->setDelegate(nullptr); }
    // Waits for the delegate's first call rather than for isFinished(), so that what the delegate
    // recorded is there to be read afterwards. False means the wait ran out.
    bool finish()
    {
        return waitUntil([this] { return delegate.calls.load() > 0; });
    }
    // True says only that the run ended: a failed or cancelled conversion reports to the delegate
    // too, so callers check isFailed() separately.
    bool startAndFinish()
    {
        converter->startConvert();
        return finish();
    }
};

} // namespace

using VideoConverter = ExportTest;

// The plain case, with the default script: the delegate is told once and on the main thread, the
// file holds both streams, and the source was asked for exactly the frames that were written.
TEST_F(VideoConverter, FiveSecondSourceBecomesMovWithNumberedFramesAndTone)
{
    const QString path = out.file("five.mov");
    auto source = ScriptedSource::make({});
    ConversionRun run(path, {source});
    ASSERT_TRUE(run.startAndFinish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    EXPECT_TRUE(run.converter->isFinished());
    EXPECT_TRUE(run.delegate.onMainThread);
    EXPECT_EQ(run.delegate.statusAtEnd, VCVideoConverter::kFinished);
    EXPECT_EQ(run.delegate.calls.load(), 1);
    EXPECT_NEAR(run.converter->progress(), 1.0, 0.01);

    const outtest::FileProbe probe = outtest::probeFile(path);
    ASSERT_TRUE(probe.ok);
    const auto* video = probe.first(AVMEDIA_TYPE_VIDEO);
    const auto* audio = probe.first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(audio->codec, "aac");
    // 5 s at 30 frames a second are 150 pictures, one packet each. The sound may miss 5 s by one
    // block of 1024 samples, since it is coded in whole blocks, and by a hundredth of a second for
    // rounding.
    EXPECT_EQ(video->packets(), 150);
    EXPECT_NEAR(audio->duration, 5.0, 1024.0 / kRate + 0.01);
    // Each frame's grey follows from its number, so brightness tells which frame is shown: at 2.5
    // s it must be frame 2.5 × 30 = 75. The tolerance of 4 levels leaves room for lossy coding.
    EXPECT_NEAR(lumaAt(path, 2.5), lumaOfGrey(greyOfFrame(75)), 4.0);
    EXPECT_NEAR(lumaAt(path, 0.0), lumaOfGrey(greyOfFrame(0)), 4.0);

    // Frames are asked for at k / fps to the nearest microsecond (frame 2 at 66,667 µs,
    // not below the picture there), every one of them once, in order.
    const std::vector<fftime> requests = source->requests();
    ASSERT_EQ(requests.size(), 150u);
    for (size_t k = 0; k < requests.size(); ++k) {
        // Adding 15, half the divisor, before the whole-number division rounds to nearest. For k =
        // 2 that is 2,000,015 / 30 = 66,667; without it the result would be 66,666, just before
        // the picture's time. For k = 1 it stays 33,333.
        EXPECT_EQ(requests[k], (fftime(k) * 1000000 + 15) / 30);
    }
    EXPECT_FALSE(source->exporting());
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
}

// Compares the level of the decoded sound with the gain that vc::chunkFadeGain gives for the same
// place, so the test follows that function's steps and checks that the converter applies them. The
// source is 3 s long with a fade of 1 s at either end, and has no pictures.
TEST_F(VideoConverter, SoundFollowsTheSteppedFadeGains)
{
    const QString path = out.file("fades.mov");
    ScriptedSource::Script script;
    script.duration = 3000000;
    script.fadeIn = 1000000;
    script.fadeOut = 1000000;
    script.video = false;
    ConversionRun run(path, {ScriptedSource::make(script)});
    ASSERT_TRUE(run.startAndFinish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();

    const outtest::DecodedAudio decoded = outtest::decodeAudio(path);
    // The chunks measured below reach almost to the end of the 3 s, so a shorter decode has to
    // stop the test here, before samples are read that do not exist.
    ASSERT_GE(decoded.left.size(), size_t(3 * kRate));
    const int64_t total = 3 * kRate;
    const int64_t fade = kRate;
    // Each chunk carries one gain: measure the middle half of chunks in the fade-in,
    // the plateau and the fade-out, away from the encoder's smearing at the steps.
    for (int64_t chunk : {0, 1, 5, 20, 42, 43, 60, 90, 100, 115, 126}) {
        // A chunk is 1024 samples, and its gain is taken at its first sample: chunk 5 starts at
        // sample 5120 and is measured over samples 5376 to 5887.
        const int64_t readS = chunk * 1024;
        const float g = vc::chunkFadeGain(readS, total, fade, fade);
        // A tone of amplitude 0.5 has an RMS of 0.5 / √2, about 0.354, which the gain scales. A
        // gain of 0.99 or more is expected as full level. At full level the tolerance below comes
        // to 0.01 + 0.03 × 0.354, about 0.021.
        const double expected = 0.5 * (g < 0.99f ? g : 1.0) / std::sqrt(2.0);
        EXPECT_NEAR(rms(decoded.left, size_t(readS + 256), 512), expected, 0.01 + 0.03 * expected)
            << "chunk " << chunk << " gain " << g;
    }
}

// The source has no sound, yet the file must have an AC-3 stream, filled with silence. Compare the
// silent .mov further down, where the same kind of source gives no audio stream at all.
TEST_F(VideoConverter, DvdTargetGetsAnAc3TrackEvenWithoutSourceSound)
{
    const QString path = out.file("title.dvd");
    ScriptedSource::Script script;
    script.audio = false;
    script.duration = 2000000;
    script.size = QSize(720, 480);
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = 720;
    format.height = 480;
    format.video_codec = lm_get_codec_id_by_name("mpeg2");
    format.video_bitrate = 6000000;
    // The rate is a fraction, framerate over frameTime: 30000 / 1001 is about 29.97 frames a
    // second.
    format.framerate = 30000;
    format.frameTime = 1001;
    format.aspect = 4.0f / 3.0f;
    format.audio_codec = lm_get_codec_id_by_name("ac-3");
    format.sample_rate = 48000;
    ConversionRun run(path, {ScriptedSource::make(script)}, format);
    ASSERT_TRUE(run.startAndFinish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    EXPECT_TRUE(run.converter->hasAudio());

    const outtest::FileProbe probe = outtest::probeFile(path);
    ASSERT_TRUE(probe.ok);
    const auto* video = probe.first(AVMEDIA_TYPE_VIDEO);
    const auto* audio = probe.first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "mpeg2video");
    EXPECT_EQ(audio->codec, "ac3");
    EXPECT_EQ(audio->sampleRate, 48000);
    const outtest::DecodedAudio decoded = outtest::decodeAudio(path);
    // More than 48,000 samples at 48 kHz is over one second of the two, so the track is really
    // filled and not just declared. The RMS close to zero then shows that it holds silence.
    EXPECT_GT(decoded.samples, 48000);
    EXPECT_LT(rms(decoded.left, 0, decoded.left.size()), 1e-4);
}

// Without a sound stream there are no written samples to measure progress by, yet progress must
// still come to about 1 at the end, here within 0.05, and one second must still give its 30
// pictures.
TEST_F(VideoConverter, VideoOnlyOutputEndsOnTheNotionalAudioClock)
{
    const QString path = out.file("silent.mov");
    ScriptedSource::Script script;
    script.audio = false;
    script.duration = 1000000;
    ConversionRun run(path, {ScriptedSource::make(script)});
    ASSERT_TRUE(run.startAndFinish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    EXPECT_FALSE(run.converter->hasAudio());
    EXPECT_NEAR(run.converter->progress(), 1.0, 0.05);
    const outtest::FileProbe probe = outtest::probeFile(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO), nullptr);
    ASSERT_NE(probe.first(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->packets(), 30);
}

// Two sources of one second each are written one after the other into one movie, and each is asked
// for frames in its own time, not in the movie's.
TEST_F(VideoConverter, SourcesFollowEachOtherWithTheirOwnStartOffsets)
{
    const QString path = out.file("two.mov");
    ScriptedSource::Script a;
    a.duration = 1000000;
    ScriptedSource::Script b = a;
    // The second source's times begin at 7 s. Its first request must be 7,000,000: not 1,000,000,
    // its place in the movie, and not 7,500,000, which would add the trim to the picture times.
    b.start = 7000000;
    b.trimStart = 500000;
    auto first = ScriptedSource::make(a);
    auto second = ScriptedSource::make(b);
    ConversionRun run(path, {first, second});
    ASSERT_TRUE(run.startAndFinish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    // The index has moved one past the last of the two sources, 0 and 1, which marks both as used
    // up.
    EXPECT_EQ(run.converter->currentMovieIndex(), 2);
    ASSERT_EQ(second->requests().size(), 30u);
    EXPECT_EQ(second->requests().front(), 7000000);
    EXPECT_EQ(outtest::probeFile(path).first(AVMEDIA_TYPE_VIDEO)->packets(), 60);
}

// A rename cannot cross file systems, so a movie finished in the temporary folder has to be copied
// to this target. The test needs the two folders on different devices and is skipped where they
// share one.
TEST_F(VideoConverter, TargetOnAnotherFileSystemIsCopiedIntoPlace)
{
    struct stat tmp {
    }, shm {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(tempRoot.path()).constData(), &tmp) != 0
        || tmp.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    QTemporaryDir shmDir("/dev/shm/fenmoor-export-XXXXXX");
    ASSERT_TRUE(shmDir.isValid());
    // The folder "nested" does not exist yet, so the run also has to make the target's folder.
    const QString path = shmDir.filePath("nested/across.mov");
    ScriptedSource::Script script;
    script.duration = 1000000;
    ConversionRun run(path, {ScriptedSource::make(script)});
    ASSERT_TRUE(run.startAndFinish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    const outtest::FileProbe probe = outtest::probeFile(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->packets(), 30);
    // Hidden files are listed too, so a partial copy left beside the movie under a dotted name
    // would make the count more than one.
    EXPECT_TRUE(QDir(shmDir.filePath("nested")).entryList(QDir::Hidden | QDir::Files).size() == 1);
    EXPECT_TRUE(leftoverTempFiles().isEmpty());
}

// The target is taken before the run starts. The run must still end by way of the delegate, as a
// failure that says why, and the file's bytes are read back to show that they were not touched.
TEST_F(VideoConverter, ExistingTargetIsNeverReplaced)
{
    const QString path = out.file("taken.mov");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file");
    }
    ConversionRun run(path, {ScriptedSource::make({})});
    ASSERT_TRUE(run.startAndFinish());
    EXPECT_TRUE(run.converter->isFailed());
    EXPECT_TRUE(run.converter->errorString().contains("already exists"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the user's own file"));
}

TEST_F(VideoConverter, MovieThatCannotBeMovedIsKeptInTheDataFolder)
{
    const QString data = out.file("data");
    // This is shared by the whole process, so it is cleared again once the first run has ended;
    // otherwise later tests would keep movies in this test's folder.
    fm::SharedState::instance().g_StrBundleIDPath.set(data);
    // The target's folder turns into a file while the movie is written.
    const QString folder = out.file("dest");
    ASSERT_TRUE(QDir().mkpath(folder));
    ScriptedSource::Script script;
    script.duration = 1000000;
    // 30 frames at 5 ms each take at least about 150 ms, which leaves time to swap the folder for
    // a file while the movie is still being written.
    script.frameDelay = 5ms;
    auto source = ScriptedSource::make(script);
    ConversionRun run(folder + "/movie.mov", {source});
    run.converter->startConvert();
    // Once a third frame has been asked for, the run is past making the target's folder, so the
    // swap hits the final move and not the check at the start. That earlier failure is the second
    // run's case, below.
    ASSERT_TRUE(waitUntil([&] { return source->requests().size() > 2; }));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // An ordinary file under the folder's name keeps the folder from simply being made again, so
    // the finished movie cannot be put there.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(run.finish());

    fm::SharedState::instance().g_StrBundleIDPath.set({});
    EXPECT_TRUE(run.converter->isFailed());
    const QString kept = run.converter->keptPath();
    EXPECT_EQ(kept, data + "/Kept Exports/movie.mov");
    EXPECT_TRUE(run.converter->errorString().contains(kept)) << run.converter->errorString().toStdString();
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
    const outtest::FileProbe probe = outtest::probeFile(kept);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->packets(), 30);

    // A folder that cannot be made fails the next run before any work.
    ConversionRun again(folder + "/movie.mov", {ScriptedSource::make(script)});
    ASSERT_TRUE(again.startAndFinish());
    EXPECT_TRUE(again.converter->errorString().contains("cannot make the folder"));
}
// The sound is written on a thread of its own: with pictures slower than the sound it
// runs ahead of them, but never further than its lead past the pictures written (the
// muxer would otherwise hold the whole sound, and a disc's streams would drift apart).
TEST_F(VideoConverter, SoundRunsAheadOfSlowPicturesOnlyByItsLead)
{
    const QString path = out.file("slow.mov");
    ScriptedSource::Script script;
    script.duration = 2000000;
    // 60 frames at 15 ms each take at least 0.9 s to make, long enough for the sound to run into
    // its limit.
    script.frameDelay = 15ms;
    const auto source = ScriptedSource::make(script);
    ConversionRun run(path, {source});
    ASSERT_TRUE(run.startAndFinish());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    const double lead = lm_ff_time_to_double(VCVideoConverter::kSoundLead);
    // The lead may be overshot by what is written in one go: one chunk of sound of 1024 samples
    // and one picture of 1/30 s.
    const double chunkAndFrame = 1024.0 / kRate + 1.0 / 30;
    // The lower bound matters as much as the upper: sound written in step with the pictures would
    // stay under the limit too, but would not show that it runs ahead.
    EXPECT_GT(source->mostSoundLead(), lead / 2);
    EXPECT_LE(source->mostSoundLead(), lead + chunkAndFrame);
    const outtest::DecodedAudio decoded = outtest::decodeAudio(path);
    EXPECT_NEAR(double(decoded.samples) / kRate, 2.0, 0.05);
}

// Frames are handed to the encoder as they were made, without a copy: each decoded frame
// is the one made for its time, in order, and no more frames are alive at once than
// the bitmap pool holds plus the one being made.
TEST_F(VideoConverter, FramesReachTheEncoderInOrderWithFewAliveAtOnce)
{
    // The frames count themselves in and out here, so this must outlive them. The inner block
    // destroys the run and its source first; only then does a count of zero prove that no frame
    // was kept.
    LiveFrames live;
    const QString path = out.file("order.mov");
    {
        ScriptedSource::Script script;
        script.duration = 3000000;
        script.live = &live;
        ConversionRun run(path, {ScriptedSource::make(script)});
        ASSERT_TRUE(run.startAndFinish());
        ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    }
    EXPECT_GE(live.most.load(), 1);
    EXPECT_LE(live.most.load(), VCVideoConverter::kPoolBitmaps + 1);
    EXPECT_EQ(live.now.load(), 0);

    int frames = 0;
    outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double time) {
        // Stored times can be slightly off k / 30, so the frame number is the nearest whole one:
        // 0.0667 s × 30 = 2.001 gives frame 2. Cutting off instead could name the frame before.
        const auto k = std::llround(time * 30);
        EXPECT_NEAR(outtest::meanLuma(frame), lumaOfGrey(greyOfFrame(k)), 4.0) << "frame " << k;
        ++frames;
    });
    EXPECT_EQ(frames, 90);
}

// Every way a run can fail ends it, finished and failed, with the delegate told once,
// no target and no temporary file.
struct FailureCase {
    // Each case changes a script of 2 s and names a part of the message expected. PrintTo makes a
    // failing case show by its name and not as raw bytes.
    const char* name;
    const char* fileName;
    std::function<void(ScriptedSource::Script&)> script;
    const char* reason;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class VideoConverterFailure : public ExportTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(VideoConverterFailure, EndsFailedWithoutFiles)
{
    const FailureCase& c = GetParam();
    ScriptedSource::Script script;
    script.duration = 2000000;
    // Applied after the default length is set, so that a case can replace it, as those with a
    // length of 0 or -5 do.
    c.script(script);
    const QString path = out.file(c.fileName);
    ConversionRun run(path, {ScriptedSource::make(script)});
    // Short, so that the cases whose frame never comes end quickly. Their expected messages quote
    // this value as "0.5 s", so the two must be changed together.
    run.converter->setWatchdogTimeout(500ms);
    ASSERT_TRUE(run.startAndFinish());
    EXPECT_TRUE(run.converter->isFailed());
    EXPECT_TRUE(run.converter->isFinished());
    EXPECT_EQ(run.delegate.calls.load(), 1);
    EXPECT_TRUE(run.converter->errorString().contains(c.reason))
        << run.converter->errorString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
}

// The cases with failFrom or dropFrom break at 1 s of 2 s, when part of the movie has been made,
// so they also show that the partial file is removed. The last argument names each test after its
// case, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VideoConverterFailure,
    ::testing::Values(FailureCase {"FrameThatCannotBeMade", "a.mov", [](auto& s) { s.failFrom = 1000000; },
                          "scripted failure"},
        FailureCase {"FrameThatNeverComes", "b.mov", [](auto& s) { s.dropFrom = 1000000; },
            "no frame of the movie came for 0.5 s"},
        FailureCase {
            "SourceWithoutLength", "c.mov", [](auto& s) { s.duration = 0; }, "the movie has no length"},
        // A source is named as the person knows it.
        FailureCase {"ShowWithoutLength", "c2.mov",
            [](auto& s) {
                s.duration = 0;
                s.words = QStringLiteral("the show");
            },
            "the show has no length"},
        FailureCase {"ShowFrameThatNeverComes", "b2.mov",
            [](auto& s) {
                s.dropFrom = 1000000;
                s.words = QStringLiteral("the show");
            },
            "no frame of the show came for 0.5 s"},
        // The frame that never came, named by what it shows.
        FailureCase {"ClipFrameThatNeverComes", "b3.mov",
            [](auto& s) {
                s.dropFrom = 1000000;
                s.words = QStringLiteral("the show");
                s.awaited
                    = QStringLiteral("the frame at 1 s, of video 1 of the photo track, \u201ctwo.mkv\u201d");
            },
            "was asked for): the frame at 1 s, of video 1 of the photo track, \u201ctwo.mkv\u201d never "
            "came"},
        FailureCase {"NegativeLength", "d.mov", [](auto& s) { s.duration = -5; }, "has no length"},
        FailureCase {"UnknownContainer", "e.nosuchformat", [](auto&) {}, "no movie format"},
        FailureCase {"NoExtension", "noext", [](auto&) {}, "no extension"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a frame that is dropped, this one blocks the call that makes it. The run has to end while
// that call is still stuck, so the result is taken before the source is released.
TEST_F(VideoConverter, FrameStuckInRenderingEndsTheExportByTheWatchdog)
{
    ScriptedSource::Script script;
    script.duration = 2000000;
    script.hangFrom = 1000000;
    auto source = ScriptedSource::make(script);
    const QString path = out.file("stuck.mov");
    ConversionRun run(path, {source});
    run.converter->setWatchdogTimeout(500ms);
    const bool finished = run.startAndFinish();
    // Released before the ASSERT, which may leave the test: a rendering call still blocked then
    // could hold up the clean-up.
    source->release();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(run.converter->isFailed());
    EXPECT_TRUE(run.converter->errorString().contains("no frame of the movie came"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(VideoConverter, WriteErrorOfAFullDiskFailsWithTheEngineMessage)
{
    // A file-size limit makes write(2) fail as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit holds for the whole process. Ignoring SIGXFSZ matters because its default action
    // ends the process; ignored, the write returns an error that the converter can report.
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, to 64 KiB. The hard limit stays, so the old value can be set
    // again without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString path = out.file("full.mov");
    ScriptedSource::Script script;
    script.size = QSize(640, 480);
    LMFFMovieFileOutputFormat format = movFormat(640, 480);
    // 8 Mbit/s is 1 MB a second, so at that rate the 64 KiB are used up after about 0.07 s of the
    // 5 s movie.
    format.video_bitrate = 8000000;
    ConversionRun run(path, {ScriptedSource::make(script)}, format);
    // The result is kept and the limit lifted before anything is asserted: a failing ASSERT
    // returns at once and would leave every later test with the small limit.
    const bool finished = run.startAndFinish();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(run.converter->isFailed());
    EXPECT_FALSE(run.converter->errorString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
}

// A finished movie whose target disk is full: the person is told that the disk is
// full and where the movie is kept, and it is kept there, in the data folder, which the
// launch never empties (not in the temporary folder, which it does); without a place to
// keep it the reason says it is gone, and nothing is left behind.
TEST_F(VideoConverter, AMovieThatCannotReachAFullDiskIsKeptOrSaidToBeGone)
{
    // The same failure with and without a data folder: an empty path stands for having no place to
    // keep the movie.
    for (const bool withDataFolder : {true, false}) {
        SCOPED_TRACE(withDataFolder ? "kept" : "gone");
        fmtest::SmallDisk disk(QStringLiteral("16k"));
        if (!disk.mounted()) {
            GTEST_SKIP() << "a small file system needs the right to mount one";
        }
        const QString data = out.file(QStringLiteral("data"));
        fm::SharedState::instance().g_StrBundleIDPath.set(withDataFolder ? data : QString());
        const QString path = disk.file(QStringLiteral("full.mov"));
        ConversionRun run(path, {ScriptedSource::make({})});
        const bool finished = run.startAndFinish();
        // Reset before the first ASSERT, so that a run that did not end cannot leave the path set
        // for other tests.
        fm::SharedState::instance().g_StrBundleIDPath.set({});
        ASSERT_TRUE(finished);
        EXPECT_TRUE(run.converter->isFailed());
        const QString said = run.converter->errorString();
        EXPECT_TRUE(said.contains("The disk is full")) << said.toStdString();
        EXPECT_TRUE(said.contains("No space left on device")) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        // Looks at the target disk itself, hidden files included: a copy broken off when the disk
        // filled up must have been removed again.
        EXPECT_TRUE(QDir(disk.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
        if (withDataFolder) {
            const QString kept = data + QStringLiteral("/Kept Exports/full.mov");
            EXPECT_EQ(run.converter->keptPath(), kept);
            EXPECT_TRUE(said.endsWith("the movie is kept at " + kept)) << said.toStdString();
            const outtest::FileProbe probe = outtest::probeFile(kept);
            ASSERT_TRUE(probe.ok);
            ASSERT_TRUE(probe.first(AVMEDIA_TYPE_VIDEO));
            // All 150 pictures of the 5 s movie are there, so what was kept is the finished movie
            // and not the part that fitted on the disk.
            EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->packets(), 150);
        } else {
            EXPECT_TRUE(run.converter->keptPath().isEmpty());
            EXPECT_TRUE(said.endsWith("and is gone")) << said.toStdString();
        }
    }
}

// The temporary folder on a full disk: the movie cannot even be written; the person is
// told the disk is full, nothing is said to be kept, and no partial file is left.
TEST_F(VideoConverter, AFullTemporaryDiskIsNamedAndLeavesNoPartialMovie)
{
    fmtest::SmallDisk disk(QStringLiteral("16k"));
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small file system needs the right to mount one";
    }
    // Only the temporary folder is on the small disk; the target's disk has room. So the failure
    // comes while the movie is being written, before there is anything whole to keep.
    fm::SharedState::instance().g_TempPath.set(disk.file(QStringLiteral("tmp")));
    const QString path = out.file(QStringLiteral("never.mov"));
    ConversionRun run(path, {ScriptedSource::make({})});
    const bool finished = run.startAndFinish();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(run.converter->isFailed());
    const QString said = run.converter->errorString();
    EXPECT_TRUE(said.startsWith("The disk is full")) << said.toStdString();
    EXPECT_FALSE(said.contains("kept")) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    // The temporary folder lies below the disk's root, so the search goes through all subfolders
    // and lists hidden files too.
    QStringList left;
    for (QDirIterator it(disk.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        left << it.next();
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

// A cancel at any point of a run (before the first frame, in the middle, near the end)
// leaves neither the temporary file nor the target.
TEST_F(VideoConverter, CancelAtAnyMomentLeavesNoFile)
{
    // The frames alone take at least 30 × 2 ms = 60 ms, so the short delays fall early in the run,
    // while the long ones may come after its end. Which moment is hit depends on the machine, so
    // the checks must hold for any.
    for (auto delay : {0ms, 1ms, 20ms, 150ms, 400ms, 700ms}) {
        const QString path = out.file(QStringLiteral("cancel-%1.mov").arg(delay.count()));
        ScriptedSource::Script script;
        script.duration = 1000000;
        script.frameDelay = 2ms;
        ConversionRun run(path, {ScriptedSource::make(script)});
        run.converter->startConvert();
        std::this_thread::sleep_for(delay);
        run.converter->cancel();
        ASSERT_TRUE(run.finish());
        // Asked only after the run has ended, because the cancel races with the normal end. The
        // converter's own answer decides whether the file must be there, and in both cases the
        // delegate is told exactly once.
        const bool canceled = run.converter->isCanceled();
        // A cancel that comes after the movie was put in place is too late to count.
        EXPECT_EQ(QFileInfo::exists(path), !canceled) << delay.count() << " ms";
        EXPECT_EQ(run.delegate.calls.load(), 1);
        EXPECT_TRUE(leftoverTempFiles().isEmpty()) << leftoverTempFiles().join(", ").toStdString();
    }
}

TEST_F(VideoConverter, CancelBeforeStartEndsAtOnce)
{
    const QString path = out.file("never.mov");
    ConversionRun run(path, {ScriptedSource::make({})});
    // The cancel must count at once and outlast the later start: startConvert() may not clear it
    // and make the movie after all. The second cancel must do no harm, and the delegate must still
    // be told of an end, or finish() would run out.
    run.converter->cancel();
    EXPECT_TRUE(run.converter->isCanceled());
    run.converter->startConvert();
    run.converter->cancel();
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(run.converter->isCanceled());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(leftoverTempFiles().isEmpty());
}
