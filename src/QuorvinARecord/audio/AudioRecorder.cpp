/*
 * Forwards each call to one inner recorder and passes that recorder's reports on with itself as
 * the sender. Device dictionaries are reduced to their number, and the path alone decides the file
 * type. Levels arrive on the audio thread and file reports on the writer thread, while the
 * delegate is set from the caller's thread, so the delegate pointer and the last level are
 * atomics.
 */
#include "QuorvinARecord/audio/AudioRecorder.h"

#include <QFileInfo>

AudioRecorder::AudioRecorder(
    std::shared_ptr<AudioInputBackend> backend, std::shared_ptr<AudioRecordClock> clock)
    : audioRecorderInternal_(std::make_unique<BuildInAudioRecord>(std::move(backend), std::move(clock)))
{
    audioRecorderInternal_->setDelegate(this);
}

AudioRecorder::~AudioRecorder()
{
    // The inner recorder finishes its file and reports it while this object still stands.
    audioRecorderInternal_.reset();
}

QVariantList AudioRecorder::audioInputDevices() const
{
    return audioRecorderInternal_->getAudioInPutDeviceIDs();
}

QVariantMap AudioRecorder::computerAudioInputDevice() const
{
    return audioRecorderInternal_->getComputerAudioInputDeviceID();
}

QVariantList AudioRecorder::allAudioInputDevices() const
{
    QVariantList devices;
    const QVariantMap system = computerAudioInputDevice();
    if (!system.isEmpty()) {
        devices << system;
    }
    return devices + audioInputDevices();
}

bool AudioRecorder::configAudioDevice(const QVariantMap& device)
{
    // A missing or non-numeric DeviceID converts to 0, an identifier no device is given, so the
    // open returns false.
    return configAudioDeviceID(uint32_t(device.value(kDeviceIDKey).toULongLong()));
}

bool AudioRecorder::configAudioDeviceID(uint32_t deviceId)
{
    BuildInAudioRecord::setMaxVolume(deviceId);
    return audioRecorderInternal_->configureAudioUnit(deviceId);
}

void AudioRecorder::configComputerAudioDevice()
{
    const QVariantMap system = computerAudioInputDevice();
    // A device already open is kept, whichever it is.
    if (!audioRecorderInternal_->hasAudioUnit() && !system.isEmpty()) {
        configAudioDevice(system);
    }
}

QString AudioRecorder::outputPath() const
{
    return audioRecorderInternal_->outputPath();
}

int AudioRecorder::fileTypeForPath(const QString& path)
{
    // The suffix is what follows the last dot: "take.1.WAV" gives WAV, while "take" has none and
    // gives AAC.
    return QFileInfo(path).suffix().toLower() == QLatin1String("wav") ? kAudioRecordFileTypeWAV
                                                                      : kAudioRecordFileTypeAAC;
}

void AudioRecorder::setOutputPath(const QString& path)
{
    // A file still being recorded is finished first, even when the path is the same.
    audioRecorderInternal_->setOutPutAudioPath(path, fileTypeForPath(path));
}

double AudioRecorder::recordVolume() const
{
    return audioRecorderInternal_->recordVolume();
}

void AudioRecorder::setRecordVolume(double gain)
{
    audioRecorderInternal_->setRecordVolume(gain);
}

double AudioRecorder::recordFileLength() const
{
    return audioRecorderInternal_->recordFileLength();
}

void AudioRecorder::setRecordFileLength(double seconds)
{
    audioRecorderInternal_->setRecordFileLength(seconds);
}

bool AudioRecorder::start()
{
    // startRecordAudio refuses every state but stopped, so a paused recording must go through
    // resumeRecordAudio, which keeps its file.
    return audioRecorderInternal_->isPause() ? audioRecorderInternal_->resumeRecordAudio()
                                             : audioRecorderInternal_->startRecordAudio();
}

bool AudioRecorder::stop()
{
    return audioRecorderInternal_->stopRecordAudio();
}

bool AudioRecorder::pause()
{
    return audioRecorderInternal_->pauseRecordAudio();
}

bool AudioRecorder::isStart() const
{
    return audioRecorderInternal_->isStart();
}

bool AudioRecorder::isPause() const
{
    return audioRecorderInternal_->isPause();
}

void AudioRecorder::audioRecord(BuildInAudioRecord* recorder, float recievedAudioData)
{
    (void)recorder;
    // Stored before the delegate runs, so a delegate that asks for audioLevel gets this buffer's
    // level.
    audioLevel_.store(recievedAudioData, std::memory_order_relaxed);
    if (AudioRecorderDelegate* d = delegate_.load(std::memory_order_acquire)) {
        d->audioRecord(this, recievedAudioData);
    }
}

void AudioRecorder::audioRecordDidFail(
    BuildInAudioRecord* recorder, const QString& path, const QString& error)
{
    (void)recorder;
    if (AudioRecorderDelegate* d = delegate_.load()) {
        d->audioRecordDidFail(this, path, error);
    }
}

void AudioRecorder::audioRecordDidFinishFile(
    BuildInAudioRecord* recorder, const QString& path, const QString& error)
{
    (void)recorder;
    // Loaded once, so the pointer tested is the one called. The destructor can still bring this
    // report, so a delegate left set must outlive the recorder.
    if (AudioRecorderDelegate* d = delegate_.load()) {
        d->audioRecordDidFinishFile(this, path, error);
    }
}
