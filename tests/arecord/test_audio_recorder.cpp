// The audio recorder driven through a fake input and a fake clock: the recording states,
// channels, gain and level, the silence that keeps the file in step with the clock,
// the two file types read back with FFmpeg, a new file while recording, a start without
// a device, and files that cannot be made or written.
#include "arecord/audio_record_support.h"
#include "support/fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace recordtest;

namespace {

// The input runs at the rate the file is written at, so one delivered frame is one file frame and
// the tests can compare frame counts exactly. The file type test uses 48 kHz instead to bring in
// resampling.
constexpr int kRate = 44100;
constexpr int kFrames = 1024;

class AudioRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { makeRecorder({{QStringLiteral("Mic"), {kRate, 2, kFrames}}}); }

    void TearDown() override { recorder->setDelegate(nullptr); }

    // Puts a new recorder on a new fake input and clock, so a test can run several cases from a
    // fresh state. The reports are not cleared and go on collecting across calls.
    void makeRecorder(std::vector<FakeAudioInputBackend::Device> devices)
    {
        if (recorder) {
            recorder->setDelegate(nullptr);
        }
        // The old recorder goes before its backend is replaced, because closing a fake stream
        // writes through a raw pointer to the backend that made it.
        recorder.reset();
        backend = std::make_shared<FakeAudioInputBackend>(std::move(devices));
        clock = std::make_shared<FakeClock>();
        recorder = std::make_unique<AudioRecorder>(backend, clock);
        recorder->setDelegate(&reports);
    }

    // Opens the first listed device, or answers false when the list is empty. Opening is what
    // gives the fake backend its sink and format, and deliver() depends on both.
    bool configureFirst()
    {
        const QVariantList devices = recorder->audioInputDevices();
        return !devices.isEmpty() && recorder->configAudioDevice(devices.first().toMap());
    }

    // One callback: `frames` frames whose channel c holds value(c, i); the clock first
    // moves on by the buffer's length, as a real input's would.
    template <class F> void deliver(F value, int frames = kFrames)
    {
        const int channels = backend->format.channels;
        std::vector<float> samples(size_t(frames) * size_t(channels));
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                // Samples are interleaved: in stereo, channel 1 of frame 5 lands at 5 * 2 + 1 =
                // 11.
                samples[size_t(i) * size_t(channels) + size_t(c)] = value(c, i);
            }
        }
        // 1024 frames at 44.1 kHz last 23,219,954.6 ns and the clock moves 23,219,955. Rounding up
        // keeps the clock from falling behind the frames delivered.
        clock->advance(nanosecondsFor(frames, backend->format.sampleRate));
        backend->deliver(samples);
    }

    void deliverConstant(float v, int buffers = 1)
    {
        for (int b = 0; b < buffers; ++b) {
            deliver([v](int, int) { return v; });
        }
    }

    // Stopping does not mean the file is complete, as a writer thread finishes it; reading must
    // wait for that. The caller passes the path because stop() clears the recorder's own. The wait
    // is checked with EXPECT since ASSERT cannot be used in a function that returns a value.
    Stereo stopAndRead(const QString& path)
    {
        recorder->stop();
        EXPECT_TRUE(recorder->audioRecorder()->waitUntilWritten(10000));
        return readStereo(path);
    }

    // Declared first and so destroyed last: the folder outlives the recorder that writes into it.
    fmtest::TempDir dir;
    FileReports reports;
    std::shared_ptr<FakeAudioInputBackend> backend;
    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<AudioRecorder> recorder;
};

// Counts values within 1e-6 of the wanted one in [from, to), cut off at the end of the list. A
// short file therefore gives a lower count, not a read past the end. The tolerance absorbs float
// rounding, such as 0.1f against 0.1.
size_t countNear(const std::vector<double>& v, size_t from, size_t to, double value)
{
    size_t n = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i) {
        n += std::abs(v[i] - value) < 1e-6 ? 1 : 0;
    }
    return n;
}

} // namespace

// In the table 0 is stopped, 1 recording and 2 paused. Each step starts from the state the one
// before it left, so the order of the rows is part of the test. Repeating pause, resume or stop
// succeeds without a change, while start is accepted only from 0.
TEST_F(AudioRecorderTest, RecordingStatesFollowTheTable)
{
    BuildInAudioRecord& inner = *recorder->audioRecorder();
    EXPECT_FALSE(inner.startRecordAudio()) << "no input open";
    EXPECT_EQ(inner.recordStatus(), 0);
    ASSERT_TRUE(configureFirst());

    struct Step {
        const char* op;
        bool result;
        int state;
    };
    const Step steps[] = {
        {"stop", true, 0},
        {"pause", false, 0},
        {"resume", false, 0},
        {"start", true, 1},
        {"start", false, 1},
        {"resume", true, 1},
        {"pause", true, 2},
        {"pause", true, 2},
        {"start", false, 2},
        {"resume", true, 1},
        {"pause", true, 2},
        {"stop", true, 0},
        {"stop", true, 0},
    };
    for (const Step& s : steps) {
        const std::string op = s.op;
        const bool result = op == "start" ? inner.startRecordAudio()
            : op == "stop"                ? inner.stopRecordAudio()
            : op == "pause"               ? inner.pauseRecordAudio()
                                          : inner.resumeRecordAudio();
        EXPECT_EQ(result, s.result) << op;
        EXPECT_EQ(inner.recordStatus(), s.state) << op;
    }

    // The front resumes a paused recording; stopping forgets the path.
    const QString path = dir.file("states.wav");
    recorder->setOutputPath(path);
    EXPECT_TRUE(recorder->start());
    EXPECT_TRUE(recorder->pause());
    EXPECT_TRUE(recorder->isPause());
    // The inner recorder refuses start while paused, as the table shows; the front turns the same
    // call into a resume.
    EXPECT_TRUE(recorder->start());
    EXPECT_TRUE(recorder->isStart());
    EXPECT_FALSE(recorder->isPause());
    EXPECT_EQ(recorder->outputPath(), path);
    EXPECT_TRUE(recorder->stop());
    EXPECT_TRUE(recorder->outputPath().isEmpty());
}

TEST_F(AudioRecorderTest, PausedBuffersAreNotWritten)
{
    ASSERT_TRUE(configureFirst());
    const QString path = dir.file("paused.wav");
    recorder->setOutputPath(path);
    ASSERT_TRUE(recorder->start());
    deliverConstant(0.1f, 2);
    recorder->pause();
    // These buffers move the clock as well as being dropped, so the pause spans 3 buffers here
    // plus the 40 below. That is far over the 16 at which a gap gets filled with silence, so
    // counting paused time would lengthen the file.
    deliverConstant(0.2f, 3);
    // Paused time is not owed to the file when recording goes on.
    clock->advance(nanosecondsFor(40 * kFrames, kRate));
    recorder->start();
    deliverConstant(0.3f, 1);
    const Stereo s = stopAndRead(path);
    // Two buffers before the pause and one after it: 3072 frames, with the 0.3 buffer directly
    // behind the 0.1 ones.
    ASSERT_EQ(s.frames(), size_t(3 * kFrames));
    EXPECT_EQ(countNear(s.left, 0, 2 * kFrames, 0.1), size_t(2 * kFrames));
    EXPECT_EQ(countNear(s.left, 2 * kFrames, 3 * kFrames, 0.3), size_t(kFrames));
}

TEST_F(AudioRecorderTest, MonoAndWideInputsGiveTwoChannels)
{
    struct Case {
        int channels;
        double gain;
        // Expected file channels and level for input channel values of frame i.
        std::function<float(int, int)> input;
        std::function<double(int)> left;
        std::function<double(int)> right;
        // The level expected after gain, taken as the largest signed sample over the input's
        // channels.
        double level;
    };
    // Climbs from -0.25 to 199 / 400 - 0.25 = 0.2475 and repeats every 200 frames, so each
    // 1024-frame buffer contains the peak that the level check expects.
    auto ramp = [](int i) { return float(i % 200) / 400.0f - 0.25f; };
    const Case cases[] = {
        // Mono: both file channels carry the one input channel.
        {1, 1.0, [&](int, int i) { return ramp(i); }, [&](int i) { return ramp(i); },
            [&](int i) { return ramp(i); }, 0.2475},
        // Four channels: the file keeps 0 and 1; the level looks at all four.
        {4, 1.0, [&](int c, int i) { return c == 0 ? ramp(i)
                                         : c == 1  ? -ramp(i)
                                         : c == 2  ? 0.9f
                                                   : -0.95f; },
            [&](int i) { return ramp(i); }, [&](int i) { return -ramp(i); }, 0.9},
        // Half gain halves every sample.
        {2, 0.5, [&](int c, int i) { return c == 0 ? ramp(i) : 0.5f; }, [&](int i) { return ramp(i) / 2; },
            [](int) { return 0.25; }, 0.25},
        // Gain 0: silence, level 0.
        {2, 0.0, [&](int, int i) { return ramp(i) + 0.5f; }, [](int) { return 0.0; }, [](int) { return 0.0; },
            0.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        makeRecorder({{QStringLiteral("Input"), {kRate, c.channels, kFrames}}});
        ASSERT_TRUE(configureFirst());
        recorder->setRecordVolume(c.gain);
        const QString path = dir.file(QStringLiteral("channels-%1.wav").arg(n++));
        recorder->setOutputPath(path);
        ASSERT_TRUE(recorder->start());
        for (int b = 0; b < 3; ++b) {
            // The frame number runs on across buffers, so frame i of the file can be compared
            // directly with left(i) and right(i).
            deliver([&](int ch, int i) { return c.input(ch, b * kFrames + i); });
        }
        // Read before stopping, while it still describes the last delivered buffer. With four
        // channels, 0.9 on channel 2 wins although channel 3 reaches -0.95.
        EXPECT_NEAR(recorder->audioLevel(), c.level, 1e-6);
        const Stereo s = stopAndRead(path);
        ASSERT_EQ(s.frames(), size_t(3 * kFrames));
        for (int i = 0; i < 3 * kFrames; ++i) {
            ASSERT_NEAR(s.left[size_t(i)], c.left(i), 1e-6) << i;
            ASSERT_NEAR(s.right[size_t(i)], c.right(i), 1e-6) << i;
        }
    }
}

TEST_F(AudioRecorderTest, LevelIsTheLargestSampleNotItsMagnitude)
{
    ASSERT_TRUE(configureFirst());
    deliverConstant(-0.8f);
    EXPECT_EQ(recorder->audioLevel(), 0.0) << "only negative samples";
    // A single positive sample, on the second channel in frame 7, must set the level although the
    // others are larger in magnitude.
    deliver([](int c, int i) { return c == 1 && i == 7 ? 0.3f : -0.9f; });
    EXPECT_FLOAT_EQ(float(recorder->audioLevel()), 0.3f);
    // The level runs without a file and without recording.
    EXPECT_FALSE(recorder->isStart());
}

// A buffer that comes late shows as clock time without frames. The cases pin the threshold of 16
// missing buffers, the cap of 100 silent ones for one gap, and the limit of 10 s beyond which the
// interval is ignored.
TEST_F(AudioRecorderTest, SilenceKeepsTheFileInStepWithTheClock)
{
    struct Case {
        const char* name;
        int64_t gapBuffers; // buffers that never came between the second and third
        bool overTenSeconds;
        int64_t silentBuffers;
    };
    const Case cases[] = {
        {"a gap of 15 buffers is not filled", 15, false, 0},
        {"a gap of 16 buffers is filled", 16, false, 16},
        {"a gap of 150 buffers gets at most 100", 150, false, 100},
        {"an interval over 10 s counts nothing", 0, true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeRecorder({{QStringLiteral("Mic"), {kRate, 2, kFrames}}});
        ASSERT_TRUE(configureFirst());
        const QString path = dir.file(QStringLiteral("gap-%1.wav").arg(n++));
        recorder->setOutputPath(path);
        ASSERT_TRUE(recorder->start());
        deliverConstant(0.25f, 2);
        // The third buffer adds its own length to the clock when delivered, so only the missing
        // time is added here. 16 buffers are about 0.37 s and 150 about 3.48 s, well below the 10
        // s limit that the last case crosses.
        clock->advance(c.overTenSeconds ? 10'500'000'000 : nanosecondsFor(c.gapBuffers * kFrames, kRate));
        deliverConstant(0.5f);
        // The silence is handled after the buffer that revealed the gap, so the level ends at 0
        // and not at that buffer's 0.5.
        if (c.silentBuffers > 0) {
            EXPECT_EQ(recorder->audioLevel(), 0.0) << "the silent buffers report level 0";
        }
        // Added silence counts towards the length: the capped case gives 103 * 1024 / 44100, about
        // 2.39 s.
        EXPECT_NEAR(recorder->recordFileLength(), double((3 + c.silentBuffers) * kFrames) / kRate, 1e-9);
        const Stereo s = stopAndRead(path);
        ASSERT_EQ(s.frames(), size_t((3 + c.silentBuffers) * kFrames));
        EXPECT_EQ(countNear(s.left, 2 * kFrames, 3 * kFrames, 0.5), size_t(kFrames)) << "own buffer first";
        // Where no silence is expected, the range is empty and both sides are 0.
        EXPECT_EQ(countNear(s.right, 3 * kFrames, s.frames(), 0.0), s.frames() - 3 * kFrames)
            << "then silence";
    }
}

TEST_F(AudioRecorderTest, RecordFileLengthPadsInWholeBuffers)
{
    ASSERT_TRUE(configureFirst());
    const QString path = dir.file("length.wav");
    recorder->setOutputPath(path);
    ASSERT_TRUE(recorder->start());
    deliverConstant(0.25f);
    // 21.5 buffers asked: after the next buffer the file holds 2, so 19 whole silent
    // buffers follow (never half of one).
    recorder->setRecordFileLength(21.5 * kFrames / kRate);
    deliverConstant(0.25f);
    // 21.5 - 2 = 19.5 buffers are wanting and 19 are added, so the length ends at 2 + 19 = 21
    // buffers, just short of the one asked for.
    EXPECT_NEAR(recorder->recordFileLength(), 21.0 * kFrames / kRate, 1e-9);
    // An ordinary buffer adds only itself: 21 + 1 = 22, which is now past the length asked for.
    deliverConstant(0.25f);
    const Stereo s = stopAndRead(path);
    EXPECT_EQ(s.frames(), size_t(22 * kFrames));
}

// Only the wav extension, in either case, gives PCM; another extension or none gives AAC in an
// MPEG-4 file, even under a name like take.aif.
TEST_F(AudioRecorderTest, FileTypeFollowsTheExtension)
{
    struct Case {
        const char* name;
        const char* codec;
        bool mpeg4;
    };
    const Case cases[] = {
        {"take.WAV", "pcm_s32le", false},
        {"take.m4a", "aac", true},
        {"take.aif", "aac", true},
        {"take", "aac", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 48 kHz input: the file is resampled to 44.1 kHz.
        makeRecorder({{QStringLiteral("Mic"), {48000, 2, kFrames}}});
        ASSERT_TRUE(configureFirst());
        const QString path = dir.file(QString::fromUtf8(c.name));
        recorder->setOutputPath(path);
        ASSERT_TRUE(recorder->start());
        // The sine's phase is counted across buffers, so there are no jumps at their edges that
        // would disturb the peak after resampling or AAC coding. At 48 kHz the step of 0.0576 is
        // about 440 Hz.
        for (int b = 0; b < 47; ++b) {
            deliver([b](int, int i) { return 0.5f * std::sin(float(b * kFrames + i) * 0.0576f); });
        }
        recorder->stop();
        ASSERT_TRUE(recorder->audioRecorder()->waitUntilWritten(10000));
        const outtest::FileProbe probe = outtest::probeFile(path);
        ASSERT_TRUE(probe.ok);
        // FFmpeg has one demuxer for the whole MPEG-4 family and names it with this
        // comma-separated list, so the full string is compared.
        EXPECT_EQ(probe.muxer, c.mpeg4 ? "mov,mp4,m4a,3gp,3g2,mj2" : "wav");
        const outtest::StreamProbe* audio = probe.first(AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codec, c.codec);
        EXPECT_EQ(audio->sampleRate, 44100);
        EXPECT_EQ(audio->channels, 2);
        const Stereo s = readStereo(path);
        // 47 buffers of 48 kHz are 1.0027 s; AAC adds its priming and last frame.
        EXPECT_NEAR(double(s.frames()) / 44100.0, 47.0 * kFrames / 48000.0, c.mpeg4 ? 0.05 : 0.002);
        double peak = 0;
        for (double v : s.left) {
            peak = std::max(peak, v);
        }
        // Resampling and lossy AAC both shift sample values, so the peak gets a wide margin where
        // the plain WAV tests compare to 1e-6.
        EXPECT_NEAR(peak, 0.5, 0.03);
    }
}

TEST_F(AudioRecorderTest, AnAacFileCutShortKeepsAllButItsLastSecond)
{
    ASSERT_TRUE(configureFirst());
    const QString path = dir.file("cut.m4a");
    recorder->setOutputPath(path);
    ASSERT_TRUE(recorder->start());
    for (int b = 0; b < 130; ++b) { // 3.02 s
        deliver([b](int, int i) { return 0.5f * std::sin(float(b * kFrames + i) * 0.0627f); });
    }
    // Waits without stopping, so the delivered buffers are on disk but the file has not been
    // closed. The copy below can be decoded only if the file is readable at that stage.
    ASSERT_TRUE(recorder->audioRecorder()->waitUntilWritten(10000));
    // The file as a crash would leave it: taken while the recording still runs.
    const QString copy = dir.file("cut-copy.m4a");
    ASSERT_TRUE(QFile::copy(path, copy));
    const Stereo s = readStereo(copy);
    // 130 buffers are 3.02 s; losing the last second leaves 2.02 s, and the bound allows a little
    // less.
    EXPECT_GE(double(s.frames()) / kRate, 1.9);
    recorder->stop();
}

TEST_F(AudioRecorderTest, ANewPathWhileRecordingStartsAFreshFile)
{
    ASSERT_TRUE(configureFirst());
    const QString first = dir.file("first.wav");
    const QString second = dir.file("second.wav");
    recorder->setOutputPath(first);
    ASSERT_TRUE(recorder->start());
    deliverConstant(0.1f, 3);
    EXPECT_NEAR(recorder->recordFileLength(), 3.0 * kFrames / kRate, 1e-9);
    // Switching paths does not interrupt the recording: the length drops to 0 at once, the state
    // stays at recording, and the next buffer goes to the second file.
    recorder->setOutputPath(second);
    EXPECT_EQ(recorder->recordFileLength(), 0.0);
    EXPECT_TRUE(recorder->isStart());
    deliverConstant(0.2f, 2);
    // The second file is read first because this call also stops and waits for the writer; after
    // it the first file can be read too.
    const Stereo b = stopAndRead(second);
    const Stereo a = readStereo(first);
    ASSERT_EQ(a.frames(), size_t(3 * kFrames));
    EXPECT_EQ(countNear(a.left, 0, a.frames(), 0.1), a.frames());
    ASSERT_EQ(b.frames(), size_t(2 * kFrames));
    EXPECT_EQ(countNear(b.left, 0, b.frames(), 0.2), b.frames());
    // The lists are read directly here, so the test takes the mutex itself; calling failedCopy()
    // in this scope would lock it a second time.
    std::lock_guard lock(reports.mutex);
    // Files are reported in the order they were recorded, each with its own entry in errors.
    EXPECT_EQ(reports.finished, (QStringList {first, second}));
    EXPECT_EQ(reports.errors, (QStringList {QString(), QString()}));
}

TEST_F(AudioRecorderTest, StartWithoutADeviceAnswersNoAndMakesNoFile)
{
    makeRecorder({});
    EXPECT_TRUE(recorder->audioInputDevices().isEmpty());
    EXPECT_FALSE(recorder->configAudioDevice({}));
    const QString path = dir.file("nothing.m4a");
    recorder->setOutputPath(path);
    EXPECT_FALSE(recorder->start());
    EXPECT_FALSE(recorder->isStart());
    // Waiting gives the writer its chance to create a file, so the check for its absence means
    // something.
    ASSERT_TRUE(recorder->audioRecorder()->waitUntilWritten(10000));
    EXPECT_FALSE(QFile::exists(path));
    // Nor does a path set and never started leave one.
    makeRecorder({{QStringLiteral("Mic"), {kRate, 2, kFrames}}});
    ASSERT_TRUE(configureFirst());
    recorder->setOutputPath(path);
    // The input is open and a path is set, but without start() the buffers feed only the level.
    deliverConstant(0.5f, 3);
    ASSERT_TRUE(recorder->audioRecorder()->waitUntilWritten(10000));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AudioRecorderTest, AFileThatCannotBeMadeIsReported)
{
    ASSERT_TRUE(configureFirst());
    const QString path = dir.file("no-such-folder/take.m4a");
    recorder->setOutputPath(path);
    // Start succeeds even though the folder does not exist: the file is made on the writer's side,
    // so the failure arrives later through the delegate.
    ASSERT_TRUE(recorder->start());
    deliverConstant(0.5f, 2);
    ASSERT_TRUE(recorder->audioRecorder()->waitUntilWritten(10000));
    const QStringList failed = reports.failedCopy();
    // Two buffers were delivered, yet the file is reported as failed once and not for each buffer.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().startsWith(path)) << failed.first().toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// Stands in for a full disk with a process-wide file size limit, set after the recording has
// started and lifted as soon as the writer is done, before the results are checked.
TEST_F(AudioRecorderTest, AFullDiskIsReportedAndKeepsWhatWasWritten)
{
    ASSERT_TRUE(configureFirst());
    const QString path = dir.file("full.wav");
    recorder->setOutputPath(path);
    ASSERT_TRUE(recorder->start());
    // About 0.2 s of 32-bit stereo fits; a second of it does not.
    FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.ok());
    // A frame takes 8 bytes, so 64 KiB holds about 8192 frames or 0.19 s. 43 buffers are 44032
    // frames, some 344 KiB, and run into the limit early.
    deliverConstant(0.25f, 43);
    recorder->stop();
    const bool written = recorder->audioRecorder()->waitUntilWritten(10000);
    limit.lift();
    ASSERT_TRUE(written);
    const QStringList failed = reports.failedCopy();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().startsWith(path)) << failed.first().toStdString();
    // Taken only after failedCopy() has returned, because that call locks the same mutex.
    std::lock_guard lock(reports.mutex);
    // A file cut short is reported as finished as well as failed, and its entry in errors carries
    // the reason.
    ASSERT_EQ(reports.finished, QStringList {path});
    EXPECT_FALSE(reports.errors.first().isEmpty());
    // Half the limit is enough to show that the data written before the failure was kept, without
    // depending on how the writer splits its writes.
    EXPECT_GT(QFile(path).size(), 32 * 1024);
}
