#pragma once
// BuildInAudioRecord: records one audio input device into a WAV or AAC file. It lists
// the input devices, opens one, and from then on receives its buffers on the audio
// thread: each buffer gets a software gain, its level is measured (the largest sample
// after gain, not its magnitude: a buffer of only negative samples has level 0) and
// reported, and while recording into a file the buffer goes to the file. The file is
// kept in step with the clock: when the file has fallen 16 or more buffers behind the
// recording time counted since start (or behind setRecordFileLength), the next buffer is
// followed by that many silent ones, at most 100 at a time; intervals of more than about
// 10 s between two buffers are not counted, nor is paused time.
//
// The file gets 2 channels: a mono input is copied to both, a wider one gives its
// channels 0 and 1 (the level looks at all of them). The writing itself happens on the
// writer thread (AudioFileWriter), which resamples to 44.1 kHz; the audio thread only
// copies into a ring of preallocated blocks, tagged with the file's generation, and
// drops (and counts) a block that does not fit.
//
// Recording state: 0 stopped, 1 recording, 2 paused (see startRecordAudio and the
// others). A file is opened by setOutPutAudioPath and made on disk when recording is
// running (at once while recording or paused, else at the next successful start), so
// a start that fails leaves no file. Stopping closes it and forgets the path: read
// outputPath before stopRecordAudio. The file is finished on the writer thread shortly
// after; the delegate hears when (audioRecordDidFinishFile) and hears of any failure
// to make or write it (audioRecordDidFail).
//
// Devices are known by name; "DeviceID" is a number this process gives each name the
// first time it is listed (the platform's indexes move as devices come and go), and
// configuring maps it back to the name. The system-audio device is the one named
// kSystemAudioDeviceName.
//
// Threads: every method on one caller thread (the GUI thread in the application),
// except where said. The delegate's level report comes on the audio thread, the file
// reports on the writer thread.
// Failure: answers NO/false or an empty value, and logs; nothing throws.

#include "QuorvinARecord/audio/AudioBlockRing.h"
#include "QuorvinARecord/audio/AudioFileWriter.h"
#include "QuorvinARecord/audio/AudioInputBackend.h"
#include "QuorvinARecord/audio/AudioRecordClock.h"
#include "platform/foundation/Guarded.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>

inline const QString kSystemAudioDeviceName = QStringLiteral("Tollmer System Audio");
inline const QString kDeviceNameKey = QStringLiteral("DeviceName");
inline const QString kDeviceIDKey = QStringLiteral("DeviceID");

class BuildInAudioRecord;

class BuildInAudioRecordDelegate {
public:
    virtual ~BuildInAudioRecordDelegate() = default;
    // Audio thread, for every buffer handled (silent catch-up included): its level.
    virtual void audioRecord(BuildInAudioRecord* recorder, float recievedAudioData)
    {
        (void)recorder;
        (void)recievedAudioData;
    }
    // Writer thread: the file cannot be made or written (a full disk, a missing folder).
    virtual void audioRecordDidFail(BuildInAudioRecord* recorder, const QString& path, const QString& error)
    {
        (void)recorder;
        (void)path;
        (void)error;
    }
    // Writer thread: the file is finished; `error` is empty when it is whole.
    virtual void audioRecordDidFinishFile(
        BuildInAudioRecord* recorder, const QString& path, const QString& error)
    {
        (void)recorder;
        (void)path;
        (void)error;
    }
};

class BuildInAudioRecord : private AudioInputSink, private AudioFileWriterDelegate {
public:
    // Catch-up rules, in buffers of the callback's size.
    static constexpr int64_t kCatchUpThreshold = 16;
    static constexpr int64_t kCatchUpLimit = 100;
    // Longest interval between two buffers that counts toward the recording time, ns.
    static constexpr uint64_t kLongestCountedInterval = 9999999999ULL;
    // The ring: blocks of this many frames, about 11 s at 48 kHz.
    static constexpr int kRingFramesPerBlock = 1024;
    static constexpr size_t kRingSlots = 512;

    explicit BuildInAudioRecord(std::shared_ptr<AudioInputBackend> backend = AudioInputBackend::shared(),
        std::shared_ptr<AudioRecordClock> clock = AudioRecordClock::steady());
    // Closes the file (finishing it) and the input.
    ~BuildInAudioRecord() override;
    BuildInAudioRecord(const BuildInAudioRecord&) = delete;
    BuildInAudioRecord& operator=(const BuildInAudioRecord&) = delete;

    // Devices, as {"DeviceName", "DeviceID"} dictionaries in the platform's order.
    QVariantList getAudioInputDeviceIDsHelper() const;
    // The same without the system-audio device.
    QVariantList getAudioInPutDeviceIDs() const;
    // The last device named kSystemAudioDeviceName; empty when there is none.
    QVariantMap getComputerAudioInputDeviceID() const;
    // The name given that identifier; empty for an identifier never listed.
    static QString getDeviceNameByDeviceID(uint32_t deviceId);
    // Whether a device of that identifier's name is listed now.
    bool isInputDeviceID(uint32_t deviceId) const;
    // The platform's input volume: this platform's inputs have none, so it does nothing.
    static void setMaxVolume(uint32_t deviceId);

    // Opens the device (closing the one before) and starts its input; NO when the
    // identifier names no device or the device does not open.
    bool configureAudioUnit(uint32_t deviceId);
    bool hasAudioUnit() const { return stream_ != nullptr; }
    void closeAudioUnit();
    // The running input's format (rate, channels, frames per buffer); zeros without one.
    AudioInputFormat actualOutputFormat() const { return inputFormat_; }

    // Closes the current file and opens `path` of `type` (AudioRecordFileType); while
    // recording, the following buffers go into the new file from its frame 0. YES.
    bool setOutPutAudioPath(const QString& path, int type);
    void stopRecordToAudioFile();
    QString outputPath() const { return outputPath_.get(); }

    bool startRecordAudio();
    bool stopRecordAudio();
    bool pauseRecordAudio();
    bool resumeRecordAudio();
    bool isStart() const { return state_ != 0; }
    bool isPause() const { return state_ == 2; }
    int recordStatus() const { return state_; }

    double recordVolume() const { return recordVolume_.load(); }
    void setRecordVolume(double gain) { recordVolume_.store(gain); }
    // Seconds handed to the current file.
    double recordFileLength() const;
    // The current file must reach at least this length (seconds); 0 clears it.
    void setRecordFileLength(double seconds);

    BuildInAudioRecordDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(BuildInAudioRecordDelegate* delegate) { delegate_.store(delegate); }

    // Returns once everything handed over so far is in its file (finished files
    // reported); false after timeoutMs. For callers that must read a file at once.
    bool waitUntilWritten(int timeoutMs) { return writer_->waitUntilWritten(timeoutMs); }
    // Blocks dropped because the writer fell behind by the whole ring.
    uint64_t droppedBuffers() const { return ring_.dropped(); }
    double writerCpuSeconds() const { return writer_->cpuSeconds(); }

private:
    // The caller's state as the audio thread reads it, in one word.
    struct Control {
        int state = 0;
        bool fileOpen = false;
        uint32_t epoch = 0; // 24 bits: start, resume and resets renew the clock stamp
        uint32_t generation = 0; // the file's generation
    };
    static uint64_t pack(const Control& c);
    static Control unpack(uint64_t word);
    static uint64_t packFrames(uint32_t generation, int64_t frames);
    // The frames of the word when it belongs to `generation`, else 0.
    static int64_t framesOf(uint64_t word, uint32_t generation);
    void publish();
    // Renews the clock stamp ("last record time := now") for the audio thread.
    void touchClock();
    void requestFile();

    // AudioInputSink (audio thread)
    void audioInputReceived(const float* samples, int frames, int channels, int sampleRate) override;
    // One buffer into the ring (when `write`); answers its level.
    float recorderRecieveAudioBuffer(
        const float* samples, int frames, int channels, int sampleRate, bool write, uint32_t generation);
    bool pushSilence(int64_t frames, int sampleRate, uint32_t generation);
    int64_t updateAudioFileNeededTime(bool counting);
    void reportLevel(float level);

    // AudioFileWriterDelegate (writer thread)
    void audioFileWriterDidFail(const QString& path, const QString& error) override;
    void audioFileWriterDidFinish(const QString& path, const QString& error) override;

    const std::shared_ptr<AudioInputBackend> backend_;
    const std::shared_ptr<AudioRecordClock> clock_;
    std::atomic<BuildInAudioRecordDelegate*> delegate_ {nullptr};

    // Caller thread.
    int state_ = 0;
    Control control_;
    bool fileRequested_ = false;
    int fileType_ = kAudioRecordFileTypeAAC;
    AudioInputFormat inputFormat_;
    fm::Guarded<QString> outputPath_;

    // Written by the caller, read by the audio thread.
    std::atomic<uint64_t> controlWord_ {0};
    std::atomic<int64_t> clockStamp_ {0};
    std::atomic<double> recordVolume_ {1.0};
    std::atomic<int64_t> recordFramesSync_ {0};

    // Written by the audio thread, read by others.
    std::atomic<uint32_t> callbackActive_ {0};
    // Frames handed over to the current file, with the file's generation (low 24 bits)
    // above them, so a reader never pairs one file's count with another file.
    std::atomic<uint64_t> recordFramesWord_ {0};

    // Audio thread only.
    uint32_t seenGeneration_ = 0;
    uint32_t seenEpoch_ = 0;
    int64_t lastRecordTime_ = 0;
    int64_t audioFileTimeNeed_ = 0;

    AudioBlockRing ring_;
    std::unique_ptr<AudioFileWriter> writer_;
    std::unique_ptr<AudioInputStream> stream_;
};
