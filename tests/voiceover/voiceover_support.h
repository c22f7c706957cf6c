/*
 * Lets a test drive a recording without a real microphone or main window. TempFolder is set up
 * first, so the shared path points at the test's folder before the window is built and is restored
 * after it is gone. Once a recording runs, deliver pushes sound into the backend from
 * twoMicrophones, waitFor turns the event loop until the effects show, and FakeHost holds what the
 * control asked for.
 */
#pragma once
// The voice-over window's test support: a recording window over a fake input with two
// microphones, the main window as a fake that records what it is asked, and a wait that
// turns the event loop.

#include "Fenmoor/Source/WndController/RecordAudioWndController.h"
#include "Fenmoor/Source/WndController/VoiceoverRecordControl.h"
#include "arecord/audio_input_fakes.h"
#include "platform/foundation/SharedState.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <vector>

namespace voicetest {

// The condition is tested before events are turned, so one that already holds returns true at
// once. The limit is checked only between rounds, so a slow event handler can overrun it.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents does not wait for new events, so without this pause the loop would spin.
        QThread::msleep(2);
    }
    return true;
}

// A temporary folder as the application's, for one test.
class TempFolder {
public:
    TempFolder()
        : saved_(fm::SharedState::instance().g_TempPath.get())
    {
        fm::SharedState::instance().g_TempPath.set(dir_.path());
    }
    // The body runs before the members are destroyed, so the shared path is put back while dir_
    // still exists.
    ~TempFolder() { fm::SharedState::instance().g_TempPath.set(saved_); }
    QString path() const { return dir_.path(); }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }

private:
    fmtest::TempDir dir_;
    QString saved_;
};

inline std::shared_ptr<recordtest::FakeAudioInputBackend> twoMicrophones()
{
    return std::make_shared<recordtest::FakeAudioInputBackend>(
        std::vector<recordtest::FakeAudioInputBackend::Device> {
            {QStringLiteral("Mic A"), {44100, 2, 1024}},
            {QStringLiteral("Mic B"), {48000, 1, 1024}},
        });
}

// Hands the fake input `buffers` buffers of a constant value.
inline void deliver(recordtest::FakeAudioInputBackend& backend, float value, int buffers)
{
    // A buffer has one float per frame and channel: 1024 frames of 2 channels make 2048. Forty
    // such buffers are 40960 frames, about 0.93 s at 44100 a second.
    std::vector<float> samples(size_t(backend.format.frames) * size_t(backend.format.channels), value);
    for (int b = 0; b < buffers; ++b) {
        backend.deliver(samples);
    }
}

// Playback and mute calls share one list, so a test can compare their order as a whole.
class FakeHost : public VoiceoverRecordHost {
public:
    bool playing = false;
    bool muted = false;
    float playHead = 0.0f;
    QStringList calls;
    QString buttonImage;
    QString buttonToolTip;
    QStringList recordings;

    bool isPlaying() override { return playing; }
    void pausePlay() override
    {
        calls << QStringLiteral("pause");
        playing = false;
    }
    void startPlay() override
    {
        calls << QStringLiteral("play");
        playing = true;
    }
    void stopPlay() override
    {
        calls << QStringLiteral("stop");
        playing = false;
    }
    void setProjectSoundMuted(bool m) override
    {
        calls << (m ? QStringLiteral("mute") : QStringLiteral("unmute"));
        muted = m;
    }
    float getCurrentPointx() override { return playHead; }
    void setRecordButton(const QString& image, const QString& toolTip) override
    {
        buttonImage = image;
        buttonToolTip = toolTip;
    }
    void addRecordedAudio(const QString& path) override { recordings << path; }
};

} // namespace voicetest
