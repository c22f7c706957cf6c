#pragma once
// AudioRecorder: the recorder behind the voice-over window, a thin front over one
// BuildInAudioRecord (see there for the recording rules and threads). It keeps the
// last level the input reported, picks the file type from the path, and passes the
// inner recorder's reports on to its own delegate.
//
// Devices are dictionaries {"DeviceName": string, "DeviceID": number}.
// Threads: every method on one caller thread (the GUI thread in the application);
// audioLevel from any thread. The delegate's level report comes on the audio thread,
// its file reports on the writer thread: a delegate that touches widgets posts to the
// GUI thread first.
// Failure: NO/false or empty answers; nothing throws.

#include "QuorvinARecord/audio/BuildInAudioRecord.h"

#include <atomic>
#include <memory>

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // Audio thread: the level of a buffer.
    virtual void audioRecord(AudioRecorder* recorder, float recievedAudioData)
    {
        (void)recorder;
        (void)recievedAudioData;
    }
    // Writer thread: the file cannot be made or written.
    virtual void audioRecordDidFail(AudioRecorder* recorder, const QString& path, const QString& error)
    {
        (void)recorder;
        (void)path;
        (void)error;
    }
    // Writer thread: the file is finished; `error` is empty when it is whole.
    virtual void audioRecordDidFinishFile(AudioRecorder* recorder, const QString& path, const QString& error)
    {
        (void)recorder;
        (void)path;
        (void)error;
    }
};

class AudioRecorder : private BuildInAudioRecordDelegate {
public:
    explicit AudioRecorder(std::shared_ptr<AudioInputBackend> backend = AudioInputBackend::shared(),
        std::shared_ptr<AudioRecordClock> clock = AudioRecordClock::steady());
    ~AudioRecorder() override;
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    BuildInAudioRecord* audioRecorder() const { return audioRecorderInternal_.get(); }

    // Every input device but the system-audio one.
    QVariantList audioInputDevices() const;
    // The system-audio device, empty when there is none.
    QVariantMap computerAudioInputDevice() const;
    // The system-audio device first (when there is one), then audioInputDevices.
    QVariantList allAudioInputDevices() const;

    // Opens the device of the dictionary's "DeviceID"; NO when it does not open.
    bool configAudioDevice(const QVariantMap& device);
    bool configAudioDeviceID(uint32_t deviceId);
    // Opens the system-audio device when no device is open and it exists.
    void configComputerAudioDevice();

    QString outputPath() const;
    // ".wav" in any case gives WAV (32-bit PCM); any other path AAC in MPEG-4.
    void setOutputPath(const QString& path);
    static int fileTypeForPath(const QString& path);

    double recordVolume() const;
    void setRecordVolume(double gain);
    double recordFileLength() const;
    void setRecordFileLength(double seconds);

    // Resumes when paused, else starts; NO when nothing is recording afterwards.
    bool start();
    bool stop();
    bool pause();
    bool isStart() const;
    bool isPause() const;

    double audioLevel() const { return audioLevel_.load(); }

    AudioRecorderDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(AudioRecorderDelegate* delegate) { delegate_.store(delegate); }

private:
    void audioRecord(BuildInAudioRecord* recorder, float recievedAudioData) override;
    void audioRecordDidFail(BuildInAudioRecord* recorder, const QString& path, const QString& error) override;
    void audioRecordDidFinishFile(
        BuildInAudioRecord* recorder, const QString& path, const QString& error) override;

    std::atomic<double> audioLevel_ {0.0};
    std::atomic<AudioRecorderDelegate*> delegate_ {nullptr};
    std::unique_ptr<BuildInAudioRecord> audioRecorderInternal_;
};
