/*
 * Records an input device into a file and keeps the file's length in step with a clock. The
 * caller's thread changes the state and publishes it as one atomic word; the input callback reads
 * that word once per buffer, applies the gain and puts the samples in the ring, tagged with a
 * generation number. The writer thread drains the ring into the file of that generation. A device
 * must be open before recording starts, and stopping drops the path, so another file needs a path
 * set again.
 */
#include "QuorvinARecord/audio/BuildInAudioRecord.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The low 40 bits hold the frame count, enough for about 265 days at 48 kHz; the 24 bits above
// hold the generation.
constexpr uint64_t kFramesMask = (uint64_t(1) << 40) - 1;
constexpr uint32_t kGenerationMask = (uint32_t(1) << 24) - 1;

// The identifiers given to device names in this process: stable while it runs, never
// reused, 0 for none.
class DeviceIds {
public:
    static DeviceIds& instance()
    {
        static DeviceIds ids;
        return ids;
    }

    // Looks up and adds under one lock, so a name cannot get two numbers. "A", "B", "A" gives 1,
    // 2, 1: devices of the same name share an identifier.
    uint32_t idForName(const QString& name)
    {
        std::lock_guard lock(mutex_);
        auto it = ids_.constFind(name);
        if (it != ids_.constEnd()) {
            return it.value();
        }
        const uint32_t id = ++last_;
        ids_.insert(name, id);
        names_.insert(id, name);
        return id;
    }

    QString nameForId(uint32_t id) const
    {
        std::lock_guard lock(mutex_);
        // An unknown identifier, 0 included, gives an empty string, which callers take as no
        // device.
        return names_.value(id);
    }

private:
    mutable std::mutex mutex_; // guards ids_, names_, last_
    QHash<QString, uint32_t> ids_;
    QHash<uint32_t, QString> names_;
    uint32_t last_ = 0;
};

QVariantMap deviceDictionary(const QString& name)
{
    return {{kDeviceNameKey, name}, {kDeviceIDKey, qulonglong(DeviceIds::instance().idForName(name))}};
}

} // namespace

BuildInAudioRecord::BuildInAudioRecord(
    std::shared_ptr<AudioInputBackend> backend, std::shared_ptr<AudioRecordClock> clock)
    : backend_(std::move(backend))
    , clock_(clock ? std::move(clock) : AudioRecordClock::steady())
    , ring_(kRingSlots, kRingFramesPerBlock)
{
    AudioFileWriterDelegate* reports = this;
    writer_ = std::make_unique<AudioFileWriter>(
        ring_, [this] { return callbackActive_.load(std::memory_order_seq_cst) == 0; }, reports);
    touchClock();
    publish();
}

BuildInAudioRecord::~BuildInAudioRecord()
{
    // The close is queued while the writer still runs; destroying the stream then ends the
    // callbacks.
    stopRecordToAudioFile();
    closeAudioUnit();
    // The writer finishes the file before the ring it reads goes.
    writer_.reset();
}

// --- devices ---

QVariantList BuildInAudioRecord::getAudioInputDeviceIDsHelper() const
{
    QVariantList devices;
    if (backend_) {
        for (const QString& name : backend_->inputDeviceNames()) {
            devices << deviceDictionary(name);
        }
    }
    return devices;
}

QVariantList BuildInAudioRecord::getAudioInPutDeviceIDs() const
{
    QVariantList devices;
    for (const QVariant& device : getAudioInputDeviceIDsHelper()) {
        if (device.toMap().value(kDeviceNameKey).toString() != kSystemAudioDeviceName) {
            devices << device;
        }
    }
    return devices;
}

QVariantMap BuildInAudioRecord::getComputerAudioInputDeviceID() const
{
    QVariantMap found;
    for (const QVariant& device : getAudioInputDeviceIDsHelper()) {
        if (device.toMap().value(kDeviceNameKey).toString() == kSystemAudioDeviceName) {
            found = device.toMap();
        }
    }
    return found;
}

QString BuildInAudioRecord::getDeviceNameByDeviceID(uint32_t deviceId)
{
    return DeviceIds::instance().nameForId(deviceId);
}

bool BuildInAudioRecord::isInputDeviceID(uint32_t deviceId) const
{
    const QString name = getDeviceNameByDeviceID(deviceId);
    // Identifiers outlast their devices, so a fresh list decides whether the device is still
    // there.
    return !name.isEmpty() && backend_ && backend_->inputDeviceNames().contains(name);
}

void BuildInAudioRecord::setMaxVolume(uint32_t deviceId)
{
    (void)deviceId;
}

bool BuildInAudioRecord::configureAudioUnit(uint32_t deviceId)
{
    // The old device goes first, so a false result leaves no device open.
    closeAudioUnit();
    const QString name = getDeviceNameByDeviceID(deviceId);
    if (name.isEmpty() || !backend_) {
        qWarning().noquote() << "configureAudioUnit: no input device of identifier" << deviceId;
        return false;
    }
    QString error;
    std::unique_ptr<AudioInputStream> stream = backend_->openInput(name, this, &error);
    if (!stream) {
        qWarning().noquote() << "configureAudioUnit:" << error;
        return false;
    }
    inputFormat_ = stream->format();
    stream_ = std::move(stream);
    return true;
}

void BuildInAudioRecord::closeAudioUnit()
{
    // Returns once the input's callback has left.
    stream_.reset();
    inputFormat_ = AudioInputFormat {};
}

// --- the file and the state ---

uint64_t BuildInAudioRecord::pack(const Control& c)
{
    // Bits 0-1 hold the state, bit 2 the open file, bits 8-31 the epoch and bits 32-63 the
    // generation. State 1 with a file, epoch 5 and generation 2 pack to 0x200000505.
    return uint64_t(c.state & 3) | (c.fileOpen ? 4u : 0u) | (uint64_t(c.epoch & kGenerationMask) << 8)
        | (uint64_t(c.generation) << 32);
}

BuildInAudioRecord::Control BuildInAudioRecord::unpack(uint64_t word)
{
    Control c;
    c.state = int(word & 3);
    c.fileOpen = (word & 4) != 0;
    c.epoch = uint32_t(word >> 8) & kGenerationMask;
    c.generation = uint32_t(word >> 32);
    return c;
}

uint64_t BuildInAudioRecord::packFrames(uint32_t generation, int64_t frames)
{
    return (uint64_t(generation & kGenerationMask) << 40)
        | (uint64_t(std::max<int64_t>(frames, 0)) & kFramesMask);
}

int64_t BuildInAudioRecord::framesOf(uint64_t word, uint32_t generation)
{
    // A count from another generation reads as 0: packFrames(3, 48000) read for generation 4 gives
    // 0. A new file thus starts from nothing without a reset.
    return uint32_t(word >> 40) == (generation & kGenerationMask) ? int64_t(word & kFramesMask) : 0;
}

// Shows the callback all control fields at once. The sequentially consistent store pairs with
// callbackActive_: either the callback reads this word, or a later idle check by the writer sees
// that callback running.
void BuildInAudioRecord::publish()
{
    control_.state = state_;
    controlWord_.store(pack(control_), std::memory_order_seq_cst);
}

// Starts time counting afresh from now. A publish must follow: it makes the relaxed stamp visible,
// and the changed epoch tells the callback to take it up.
void BuildInAudioRecord::touchClock()
{
    clockStamp_.store(clock_->nowNanoseconds(), std::memory_order_relaxed);
    control_.epoch = (control_.epoch + 1) & kGenerationMask;
}

void BuildInAudioRecord::requestFile()
{
    // Given to the writer before the audio thread can tag a block with the generation.
    writer_->openFile(control_.generation, outputPath_.get(), fileType_, inputFormat_.sampleRate);
    fileRequested_ = true;
}

bool BuildInAudioRecord::setOutPutAudioPath(const QString& path, int type)
{
    stopRecordToAudioFile();
    outputPath_.set(path);
    fileType_ = type;
    ++control_.generation;
    control_.fileOpen = true;
    // When stopped, the open is left to startRecordAudio, so a path replaced before then makes no
    // file.
    if (state_ != 0) {
        requestFile();
    }
    publish();
    return true;
}

void BuildInAudioRecord::stopRecordToAudioFile()
{
    // Taken before the fields are reset below: closeFile needs the old generation, and a file
    // never requested needs no close.
    const bool closing = control_.fileOpen && fileRequested_;
    const uint32_t closed = control_.generation;
    recordFramesSync_.store(0);
    outputPath_.set(QString());
    control_.fileOpen = false;
    fileRequested_ = false;
    ++control_.generation;
    touchClock();
    // Published first: the writer's close then waits for any buffer still tagged with
    // the closing generation.
    publish();
    if (closing) {
        writer_->closeFile(closed);
    }
}

bool BuildInAudioRecord::startRecordAudio()
{
    // Refuses when recording, paused or without a device. A missing path is accepted: the input
    // then only reports levels.
    if (state_ != 0 || !stream_) {
        return false;
    }
    state_ = 1;
    if (control_.fileOpen && !fileRequested_) {
        requestFile();
    }
    touchClock();
    publish();
    return true;
}

bool BuildInAudioRecord::stopRecordAudio()
{
    if (state_ == 0) {
        return true;
    }
    state_ = 0;
    stopRecordToAudioFile();
    return true;
}

bool BuildInAudioRecord::pauseRecordAudio()
{
    if (state_ == 0) {
        return false;
    }
    // The file stays open and the input keeps running, but updateAudioFileNeededTime stops
    // counting, so the pause is not filled with silence.
    state_ = 2;
    publish();
    return true;
}

bool BuildInAudioRecord::resumeRecordAudio()
{
    if (state_ == 0) {
        return false;
    }
    state_ = 1;
    // Without a new stamp, the part of the pause since the last buffer would count as recorded
    // time.
    touchClock();
    publish();
    return true;
}

double BuildInAudioRecord::recordFileLength() const
{
    // Reads 0 after a stop, because the generation has moved on.
    const int64_t frames = framesOf(recordFramesWord_.load(), control_.generation);
    return double(frames) / std::max(double(inputFormat_.sampleRate), 1.0);
}

void BuildInAudioRecord::setRecordFileLength(double seconds)
{
    const double frames = seconds * double(inputFormat_.sampleRate);
    // Sets a minimum length: 2.5 s at 44100 Hz asks for 110250 frames, which the callback
    // approaches with silence. Zero, negative, infinite or NaN input removes the minimum, as does
    // setting a new path.
    recordFramesSync_.store(std::isfinite(frames) && frames > 0 ? int64_t(frames) : 0);
}

// --- the audio thread ---

void BuildInAudioRecord::audioInputReceived(const float* samples, int frames, int channels, int sampleRate)
{
    // Raised before the state is read and lowered after the last block is handed over:
    // a writer that sees it low knows every later buffer reads the newer state.
    callbackActive_.store(1, std::memory_order_seq_cst);
    const Control c = unpack(controlWord_.load(std::memory_order_seq_cst));
    if (c.epoch != seenEpoch_) {
        seenEpoch_ = c.epoch;
        lastRecordTime_ = clockStamp_.load(std::memory_order_relaxed);
    }
    if (c.generation != seenGeneration_) {
        // A new file: nothing written to it, no time owed to it.
        seenGeneration_ = c.generation;
        audioFileTimeNeed_ = 0;
    }
    const bool write = c.fileOpen && c.state == 1;
    if (samples && frames > 0 && channels > 0) {
        reportLevel(recorderRecieveAudioBuffer(samples, frames, channels, sampleRate, write, c.generation));
    }
    // Called even when not writing, so that lastRecordTime_ stays current.
    const int64_t need = updateAudioFileNeededTime(write);
    if (write && frames > 0) {
        // Frames the file should hold by now; whole buffers of silence fill a gap of 16
        // buffers or more.
        const int64_t expected = int64_t(double(need) / 1e9 * double(sampleRate));
        const int64_t target = std::max(expected, recordFramesSync_.load(std::memory_order_relaxed));
        const int64_t written = framesOf(recordFramesWord_.load(std::memory_order_relaxed), c.generation);
        // With 512-frame buffers at 48000 Hz, 1 s needed and 38400 frames written, 9600 / 512
        // gives 18 whole buffers, so 9216 frames of silence are due, limit permitting. A file
        // ahead of its target gives 0.
        const int64_t missing = std::clamp<int64_t>((target - written) / frames, 0, kCatchUpLimit);
        if (missing >= kCatchUpThreshold) {
            pushSilence(missing * frames, sampleRate, c.generation);
            reportLevel(0.0f);
        }
    }
    callbackActive_.store(0, std::memory_order_seq_cst);
}

// Cuts the buffer into ring blocks: if a block held 512 frames, 1200 would go as 512, 512 and 176.
// The level is taken after the gain, over all channels, whether or not anything is written.
float BuildInAudioRecord::recorderRecieveAudioBuffer(
    const float* samples, int frames, int channels, int sampleRate, bool write, uint32_t generation)
{
    const double gain = recordVolume_.load(std::memory_order_relaxed);
    float level = 0.0f;
    int64_t handed = 0;
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, ring_.framesPerBlock());
        AudioBlockRing::Block* block = write ? ring_.beginWrite() : nullptr;
        // The piece is lost but the loop goes on for the level. It is not added to handed, so it
        // stays owed and the silence catch-up can make up for it.
        if (write && !block) {
            ring_.noteDropped();
        }
        const float* in = samples + size_t(done) * size_t(channels);
        for (int i = 0; i < n; ++i) {
            const float* frame = in + size_t(i) * size_t(channels);
            for (int ch = 0; ch < channels; ++ch) {
                const float v = float(double(frame[ch]) * gain);
                level = std::max(level, v);
                // Blocks are stereo: channels past the second count only toward the level, and
                // mono is copied to both sides below.
                if (block && ch < 2) {
                    block->samples[2 * i + ch] = v;
                }
            }
            if (block && channels == 1) {
                block->samples[2 * i + 1] = block->samples[2 * i];
            }
        }
        if (block) {
            block->generation = generation;
            block->sampleRate = sampleRate;
            block->frames = n;
            block->silent = false;
            ring_.commitWrite();
            handed += n;
        }
        done += n;
    }
    if (handed > 0) {
        const int64_t before = framesOf(recordFramesWord_.load(std::memory_order_relaxed), generation);
        recordFramesWord_.store(packFrames(generation, before + handed), std::memory_order_relaxed);
    }
    return level;
}

// One block stands for the whole gap through its silent flag, with its samples left unset. When
// the ring is full nothing is counted, so the gap remains for a later buffer.
bool BuildInAudioRecord::pushSilence(int64_t frames, int sampleRate, uint32_t generation)
{
    AudioBlockRing::Block* block = ring_.beginWrite();
    if (!block) {
        ring_.noteDropped();
        return false;
    }
    block->generation = generation;
    block->sampleRate = sampleRate;
    block->frames = int32_t(frames);
    block->silent = true;
    ring_.commitWrite();
    const int64_t before = framesOf(recordFramesWord_.load(std::memory_order_relaxed), generation);
    recordFramesWord_.store(packFrames(generation, before + frames), std::memory_order_relaxed);
    return true;
}

int64_t BuildInAudioRecord::updateAudioFileNeededTime(bool counting)
{
    const int64_t now = clock_->nowNanoseconds();
    // Unsigned, so a clock that went back gives a value near 2^64 for the upper limit to reject. A
    // rejected interval is dropped whole, not shortened.
    const uint64_t interval = uint64_t(now) - uint64_t(lastRecordTime_);
    lastRecordTime_ = now;
    if (interval >= 1 && interval <= kLongestCountedInterval && counting) {
        audioFileTimeNeed_ += int64_t(interval);
    }
    return audioFileTimeNeed_;
}

void BuildInAudioRecord::reportLevel(float level)
{
    // Runs inside the input callback, so the delegate must not block.
    if (BuildInAudioRecordDelegate* d = delegate_.load(std::memory_order_acquire)) {
        d->audioRecord(this, level);
    }
}

// --- the writer thread ---

void BuildInAudioRecord::audioFileWriterDidFail(const QString& path, const QString& error)
{
    if (BuildInAudioRecordDelegate* d = delegate_.load()) {
        d->audioRecordDidFail(this, path, error);
    }
}

void BuildInAudioRecord::audioFileWriterDidFinish(const QString& path, const QString& error)
{
    // Also reached while the destructor waits for the writer to finish.
    if (BuildInAudioRecordDelegate* d = delegate_.load()) {
        d->audioRecordDidFinishFile(this, path, error);
    }
}
