// The recorder on real inputs: SDL's disk driver reading a generated pattern as its
// microphone, and a private PulseAudio server for the system-audio capture control and
// for recording what is played into its output.
//
// SDL reads its audio driver once per process, so recording runs in a child run of this
// executable with the driver in its environment (ctest gives the parent SDL's dummy).
#include "QuorvinARecord/audio/KextInstallControl.h"
#include "QuorvinARecord/audio/PactlCommand.h"
#include "arecord/audio_record_support.h"
#include "arecord/pulse_server.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

using namespace recordtest;

namespace {

constexpr int kPatternPeriod = 1 << 18; // 5.9 s at 44.1 kHz: each left value appears once

float patternLeft(int64_t i)
{
    return -0.9f + 1.8f * float(i % kPatternPeriod) / float(kPatternPeriod);
}

float patternRight(int64_t i)
{
    return 0.6f * std::sin(float(i) * 0.013f);
}

// Runs one test of this executable in a child with `env` added; its output on failure.
QString runChild(const char* test, const QProcessEnvironment& add, bool* passed)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(add);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=%1").arg(test)});
    const bool finished = child.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    *passed = finished && child.exitCode() == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return output;
}

// The child's part: records `seconds` from the device the environment names
// (RECORD_DEVICE "system" for the system-audio device, else the first input) at the
// gain RECORD_GAIN into RECORD_OUT.
void recordInChild(double seconds)
{
    AudioRecorder recorder;
    const QVariantList inputs = recorder.audioInputDevices();
    if (qgetenv("RECORD_DEVICE") == "system") {
        const QVariantList all = recorder.allAudioInputDevices();
        ASSERT_FALSE(all.isEmpty());
        EXPECT_EQ(all.first().toMap().value(kDeviceNameKey).toString(), kSystemAudioDeviceName);
        EXPECT_GE(all.size(), 2) << "the null input is listed too";
        for (const QVariant& d : inputs) {
            EXPECT_NE(d.toMap().value(kDeviceNameKey).toString(), kSystemAudioDeviceName);
        }
        recorder.configComputerAudioDevice();
    } else {
        ASSERT_FALSE(inputs.isEmpty());
        ASSERT_TRUE(recorder.configAudioDevice(inputs.first().toMap()));
    }
    ASSERT_TRUE(recorder.audioRecorder()->hasAudioUnit());
    recorder.setRecordVolume(qEnvironmentVariable("RECORD_GAIN", QStringLiteral("1")).toDouble());
    recorder.setOutputPath(qEnvironmentVariable("RECORD_OUT"));
    ASSERT_TRUE(recorder.start());
    if (qgetenv("RECORD_DEVICE") == "system") {
        // What is played reaches the system device once the server runs the player's
        // stream, which a loaded machine may take a while to do: the timed part starts
        // when the sound has come.
        QElapsedTimer waited;
        waited.start();
        while (recorder.audioLevel() < 0.3 && waited.elapsed() < 60000) {
            QThread::msleep(10);
        }
    }
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    EXPECT_TRUE(recorder.stop());
    EXPECT_TRUE(recorder.audioRecorder()->waitUntilWritten(10000));
    EXPECT_EQ(recorder.audioRecorder()->droppedBuffers(), 0u);
}

} // namespace

TEST(AudioDiskInput, ChildRecords)
{
    if (qEnvironmentVariableIsEmpty("RECORD_OUT")) {
        GTEST_SKIP() << "run by the tests that record from a real input";
    }
    recordInChild(qEnvironmentVariable("RECORD_SECONDS", QStringLiteral("1.2")).toDouble());
}

TEST(AudioDiskInput, RecordsThePatternSampleForSampleAtHalfGain)
{
    fmtest::TempDir dir;
    const QString pattern = dir.file("pattern.raw");
    {
        QFile f(pattern);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        std::vector<float> samples(size_t(4 * 44100) * 2);
        for (size_t i = 0; i < samples.size() / 2; ++i) {
            samples[2 * i] = patternLeft(int64_t(i));
            samples[2 * i + 1] = patternRight(int64_t(i));
        }
        f.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    }
    const QString out = dir.file("take.wav");
    QProcessEnvironment env;
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILEIN"), pattern);
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), dir.file("unused-output.raw"));
    env.insert(QStringLiteral("RECORD_OUT"), out);
    env.insert(QStringLiteral("RECORD_GAIN"), QStringLiteral("0.5"));
    bool passed = false;
    const QString output = runChild("AudioDiskInput.ChildRecords", env, &passed);
    ASSERT_TRUE(passed) << output.toStdString();

    const Stereo s = readStereo(out);
    ASSERT_EQ(s.sampleRate, 44100);
    ASSERT_GT(s.frames(), size_t(44100 / 2)) << "at least half a second";
    // Where the input came late, the recorder kept the file in step with the clock by
    // adding silence (both channels exactly zero, which the pattern never is); the
    // pattern goes on after it where it stopped.
    const auto silent = [&s](size_t i) { return s.left[i] == 0.0 && s.right[i] == 0.0; };
    size_t i = 0;
    while (i < s.frames() && silent(i)) {
        ++i;
    }
    ASSERT_LT(i, s.frames());
    // Where in the pattern the recording began, from its first left sample.
    const double first = s.left[i] * 2.0;
    int64_t p = std::llround((first + 0.9) / 1.8 * kPatternPeriod);
    size_t matched = 0;
    for (; i < s.frames() && p < 4 * 44100; ++i) { // the driver reads silence after the file
        if (silent(i)) {
            continue;
        }
        ASSERT_NEAR(s.left[i], double(0.5f * patternLeft(p)), 1e-7) << "frame " << i;
        ASSERT_NEAR(s.right[i], double(0.5f * patternRight(p)), 1e-7) << "frame " << i;
        ++matched;
        ++p;
    }
    EXPECT_GT(matched, size_t(44100 / 2));
}

namespace {

class SystemAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The private server answers slowly on a loaded machine: the steps are given
        // time enough, whatever the machine has to spare.
        PactlCommand::setDefaultTimeoutMs(120000);
        QString why;
        if (!server_.start(&why)) {
            GTEST_SKIP() << "no private sound server: " << why.toStdString();
        }
    }
    void TearDown() override { PactlCommand::setDefaultTimeoutMs(PactlCommand::kTimeoutMs); }

    PulseServer server_;
};

} // namespace

TEST_F(SystemAudioTest, CaptureFollowsTheDefaultOutput)
{
    EXPECT_EQ(KextInstallControl::captureSystemAudioPath(), PulseServer::kTestSink);
    EXPECT_TRUE(KextInstallControl::captureComputerAudioIsUSBDevice());
    EXPECT_FALSE(KextInstallControl::isExist());
    EXPECT_FALSE(KextInstallControl::isStartCaptureSystemAudio());
    EXPECT_FALSE(KextInstallControl::startCaptureSystemAudio()) << "nothing installed";

    ASSERT_TRUE(PulseServer::pactl({QStringLiteral("set-default-source"), PulseServer::kTestSource}));
    ASSERT_TRUE(KextInstallControl::install()) << KextInstallControl::lastError().toStdString();
    EXPECT_TRUE(KextInstallControl::isExist());
    EXPECT_FALSE(KextInstallControl::isStartCaptureSystemAudio()) << "installed muted";
    {
        QProcess info;
        info.start(QStringLiteral("pactl"), {QStringLiteral("get-default-source")});
        ASSERT_TRUE(info.waitForFinished(120000));
        EXPECT_EQ(QString::fromLocal8Bit(info.readAll()).trimmed(), PulseServer::kTestSource)
            << "the previous default input is back";
    }

    ASSERT_TRUE(KextInstallControl::startCaptureSystemAudio())
        << KextInstallControl::lastError().toStdString();
    EXPECT_TRUE(KextInstallControl::isStartCaptureSystemAudio());
    ASSERT_TRUE(KextInstallControl::stopCaptureSystemAudio());
    EXPECT_FALSE(KextInstallControl::isStartCaptureSystemAudio());
    ASSERT_TRUE(KextInstallControl::startCaptureSystemAudio());

    // A new default output (not on USB) reads as capture off until started again.
    ASSERT_TRUE(PulseServer::pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
        QStringLiteral("sink_name=fenmoor_test_other")}));
    ASSERT_TRUE(
        PulseServer::pactl({QStringLiteral("set-default-sink"), QStringLiteral("fenmoor_test_other")}));
    EXPECT_EQ(KextInstallControl::captureSystemAudioPath(), QStringLiteral("fenmoor_test_other"));
    EXPECT_FALSE(KextInstallControl::captureComputerAudioIsUSBDevice());
    EXPECT_FALSE(KextInstallControl::isStartCaptureSystemAudio());
    ASSERT_TRUE(KextInstallControl::startCaptureSystemAudio());
    EXPECT_TRUE(KextInstallControl::isStartCaptureSystemAudio());

    ASSERT_TRUE(KextInstallControl::uninstall());
    EXPECT_FALSE(KextInstallControl::isExist());
    EXPECT_FALSE(KextInstallControl::isStartCaptureSystemAudio());
    EXPECT_FALSE(KextInstallControl::uninstall()) << "nothing left to unload";
}

TEST_F(SystemAudioTest, WhatIsPlayedIsRecordedThroughTheSystemDevice)
{
    const QString tone = fmtest::cachedFixture(QStringLiteral("record-tone-440-half-60s.wav"),
        {"-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t)':s=44100:d=60", "-c:a",
            "pcm_s16le"});
    ASSERT_FALSE(tone.isEmpty());
    ASSERT_TRUE(KextInstallControl::install()) << KextInstallControl::lastError().toStdString();
    ASSERT_TRUE(KextInstallControl::startCaptureSystemAudio())
        << KextInstallControl::lastError().toStdString();

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=%1").arg(PulseServer::kTestSink), tone});
    ASSERT_TRUE(player.waitForStarted(60000));

    fmtest::TempDir dir;
    const QString out = dir.file("system.wav");
    QProcessEnvironment env;
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
    env.insert(QStringLiteral("RECORD_OUT"), out);
    env.insert(QStringLiteral("RECORD_DEVICE"), QStringLiteral("system"));
    env.insert(QStringLiteral("RECORD_SECONDS"), QStringLiteral("2"));
    bool passed = false;
    const QString output = runChild("AudioDiskInput.ChildRecords", env, &passed);
    player.kill();
    player.waitForFinished(2000);
    ASSERT_TRUE(passed) << output.toStdString();

    // The server's clock runs its own pace here: levels, never lengths.
    const Stereo s = readStereo(out);
    double peak = 0;
    for (size_t i = 0; i < s.frames(); ++i) {
        peak = std::max({peak, s.left[i], s.right[i]});
    }
    EXPECT_GT(peak, 0.4);
    EXPECT_LT(peak, 0.6);
}
