/*
 * One thread owns the output files and does all encoding and disk work, fed by two streams:
 * commands from a locked queue and audio blocks from the lock-free ring. Generation numbers tie
 * the two together: a block belongs to the file whose open command carries the same number, and a
 * newer block pulls the commands forward to its own open. Commands are otherwise carried out in
 * queue order, a close only after the input had time to deliver its last blocks. Barriers let a
 * caller wait until the ring has been read up to a given position. Delegate calls are made on this
 * thread.
 */
#include "QuorvinARecord/audio/AudioFileWriter.h"

#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <time.h>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/samplefmt.h>
}

namespace {

// The ring wakes nobody when a block arrives, so the thread looks again at this interval while a
// file is open.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr auto kInputPassLimit = std::chrono::milliseconds(200);

LMFFAudioFormat inputFormat(int sampleRate)
{
    LMFFAudioFormat format;
    format.sample_fmt = AV_SAMPLE_FMT_FLT;
    format.channel_layout = lm_get_default_channel_layout(2);
    format.sample_rate = sampleRate;
    return format;
}

} // namespace

struct AudioFileWriter::OpenFile {
    std::unique_ptr<LMFFMovieFileOutput> output;
    QString path;
    int inputRate = 0;
};

// The thread starts in the body, after the initialisers, because run() uses these members at once.
// One ring block of stereo zeros is kept for writing silence.
AudioFileWriter::AudioFileWriter(
    AudioBlockRing& ring, std::function<bool()> inputIdle, AudioFileWriterDelegate* delegate)
    : ring_(ring)
    , inputIdle_(std::move(inputIdle))
    , delegate_(delegate)
    , silence_(size_t(ring.framesPerBlock()) * 2, 0.0f)
{
    thread_ = std::thread([this] { run(); });
}

// Quit goes behind the commands already queued, so those are carried out first; join then waits
// until the last file is finished.
AudioFileWriter::~AudioFileWriter()
{
    Command quit;
    quit.kind = Command::Quit;
    enqueue(std::move(quit));
    thread_.join();
}

// The number is drawn under the same lock as the push, so queue order and sequence order are the
// same, which the barriers depend on.
void AudioFileWriter::enqueue(Command command)
{
    {
        std::lock_guard lock(mutex_);
        command.sequence = ++nextSequence_;
        queue_.push_back(std::move(command));
    }
    wake_.notify_one();
}

void AudioFileWriter::openFile(uint64_t generation, const QString& path, int type, int sampleRate)
{
    Command open;
    open.kind = Command::Open;
    open.generation = generation;
    open.path = path;
    open.type = type;
    open.sampleRate = sampleRate;
    enqueue(std::move(open));
}

void AudioFileWriter::closeFile(uint64_t generation)
{
    Command close;
    close.kind = Command::Close;
    close.generation = generation;
    enqueue(std::move(close));
}

// The barrier remembers how many blocks were committed at the call: with 120 written, it settles
// once 120 have been read, and later blocks do not prolong the wait. Commands queued before it are
// carried out first. On a timeout the answer is false, and the barrier stays queued and settles
// later without a waiter.
bool AudioFileWriter::waitUntilWritten(int timeoutMs)
{
    Command barrier;
    barrier.kind = Command::Barrier;
    barrier.ringPosition = ring_.written();
    uint64_t sequence = 0;
    std::unique_lock lock(mutex_);
    barrier.sequence = sequence = ++nextSequence_;
    queue_.push_back(std::move(barrier));
    wake_.notify_one();
    return done_.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return doneSequence_ >= sequence; });
}

// Processor time of the writer thread alone, not elapsed time: 2 s and 500000000 ns give 2.5. A
// clock that cannot be read gives 0.
double AudioFileWriter::cpuSeconds() const
{
    clockid_t clock {};
    timespec spent {};
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0
        || clock_gettime(clock, &spent) != 0) {
        return 0.0;
    }
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

// True means run() must poll rather than sleep until a command comes. An open generation counts
// even after its file failed, since its blocks must still be taken out of the ring.
bool AudioFileWriter::hasWork() const
{
    return generationOpen_ || !barriers_.empty() || !local_.empty();
}

void AudioFileWriter::takeCommands()
{
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
        local_.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
}

// Each round sleeps, takes the new commands, empties the ring, carries out the commands and then
// settles barriers. Barriers come last so that they see the read position this round reached.
void AudioFileWriter::run()
{
    while (!quit_) {
        {
            std::unique_lock lock(mutex_);
            if (hasWork()) {
                wake_.wait_for(lock, kPollInterval, [this] { return !queue_.empty(); });
            } else {
                wake_.wait(lock, [this] { return !queue_.empty(); });
            }
        }
        takeCommands();
        serviceRing();
        while (!local_.empty() && !quit_) {
            const uint64_t sequence = local_.front().sequence;
            if (local_.front().kind == Command::Close) {
                // Every block of the closing generation must be in the ring first.
                waitForInputToPass();
                takeCommands();
                serviceRing();
                // Servicing the ring may have met a block of a newer generation, and advanceTo()
                // then applied this close itself. The sequence number shows whether the same
                // command is still in front.
                if (local_.empty() || local_.front().sequence != sequence) {
                    continue; // carried out on the way, when a newer block came
                }
            }
            // Taken out of the list before it is applied, because a quit services the ring again
            // and that can change the list.
            const Command command = std::move(local_.front());
            local_.pop_front();
            apply(command);
        }
        settleBarriers();
    }
    // Whoever waits is told, even if the ring still held blocks of no file.
    std::lock_guard lock(mutex_);
    doneSequence_ = nextSequence_;
    done_.notify_all();
}

// Gives the audio side up to 200 ms to hand over its last blocks, asking every half millisecond.
// Without an idle function there is no wait, and at the limit the close goes ahead anyway.
void AudioFileWriter::waitForInputToPass()
{
    const auto limit = std::chrono::steady_clock::now() + kInputPassLimit;
    while (inputIdle_ && !inputIdle_() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// Blocks of an older generation, or of one without a working file, are read and dropped so that
// the ring cannot fill up with them. A slot is released only after writing, since the samples
// still lie in it.
void AudioFileWriter::serviceRing()
{
    while (const AudioBlockRing::Block* block = ring_.beginRead()) {
        if (block->generation > currentGeneration_) {
            advanceTo(block->generation);
        }
        if (current_ && block->generation == currentGeneration_) {
            writeBlock(*block);
        }
        ring_.endRead();
    }
}

// Carries out commands up to and including the open of this generation. With file 3 current, a
// block of 4 and the list close 3, open 4, close 4, the first two are applied and close 4 stays
// for later. A still newer open or a quit stops the walk, and the block is then dropped for want
// of its file.
void AudioFileWriter::advanceTo(uint64_t generation)
{
    takeCommands();
    while (!local_.empty()) {
        const Command& next = local_.front();
        if (next.kind == Command::Open && next.generation > generation) {
            return;
        }
        if (next.kind == Command::Quit) {
            return;
        }
        const Command command = std::move(local_.front());
        local_.pop_front();
        apply(command);
        if (command.kind == Command::Open && command.generation == generation) {
            return;
        }
    }
}

void AudioFileWriter::apply(const Command& command)
{
    switch (command.kind) {
    case Command::Open:
        // An open finishes whatever file is still current, so a missing close loses nothing.
        finishCurrent();
        currentGeneration_ = command.generation;
        generationOpen_ = true;
        openNow(command);
        break;
    case Command::Close:
        // A close for another generation is ignored: it must not end a file opened since.
        if (command.generation == currentGeneration_) {
            finishCurrent();
            generationOpen_ = false;
        }
        break;
    case Command::Barrier:
        barriers_.push_back(command);
        break;
    case Command::Quit:
        // The ring is emptied into the current file before that file is finished.
        serviceRing();
        finishCurrent();
        generationOpen_ = false;
        quit_ = true;
        break;
    }
}

// Sets up container, codec and input format, then starts the output. The file becomes current even
// when starting failed, because failCurrent() reports on the current file.
void AudioFileWriter::openNow(const Command& command)
{
    auto file = std::make_unique<OpenFile>();
    file->path = command.path;
    file->inputRate = command.sampleRate > 0 ? command.sampleRate : kFileSampleRate;
    file->output = std::make_unique<LMFFMovieFileOutput>(command.path);
    LMFFMovieFileOutput& output = *file->output;

    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.sample_rate = kFileSampleRate;
    format.channel_layout = lm_get_default_channel_layout(2);
    if (command.type == kAudioRecordFileTypeWAV) {
        output.setContainerName(QStringLiteral("wav"));
        format.audio_codec = AV_CODEC_ID_PCM_S32LE;
    } else if (command.type == kAudioRecordFileTypeAAC) {
        output.setContainerName(QStringLiteral("ipod"));
        format.audio_codec = AV_CODEC_ID_AAC;
        // Fragments of 1 s, each on disk when it is cut; the header's edit list (known
        // once the first packet is in, hence the delayed header) hides the encoder's
        // priming from players that honour it.
        output.setMuxerOptions({
            {QStringLiteral("movflags"), QStringLiteral("+empty_moov+default_base_moof+delay_moov")},
            {QStringLiteral("frag_duration"), QStringLiteral("1000000")},
            {QStringLiteral("flush_packets"), QStringLiteral("1")},
        });
    } else {
        current_ = std::move(file);
        failCurrent(QStringLiteral("Unknown audio file type %1 for %2")
                        .arg(QString::number(command.type), command.path));
        return;
    }
    output.setMovieFormat(format);
    output.setAudioInputFormat(inputFormat(file->inputRate));
    // Asked before the output starts, since starting may create the file. On failure only a file
    // that was not there before is removed.
    const bool existed = QFileInfo::exists(command.path);
    output.openAudio();
    const bool started = output.isAudioOpen() && output.startOutput();
    current_ = std::move(file);
    if (!started) {
        QString error = output.lastError();
        if (error.isEmpty()) {
            error = QStringLiteral("Cannot make the audio file %1").arg(command.path);
        }
        failCurrent(error);
        if (!existed) {
            QFile::remove(command.path);
        }
    }
}

void AudioFileWriter::writeBlock(const AudioBlockRing::Block& block)
{
    LMFFMovieFileOutput& output = *current_->output;
    if (block.sampleRate > 0 && block.sampleRate != current_->inputRate) {
        // Another device took over mid-file: convert from its rate from here on.
        current_->inputRate = block.sampleRate;
        output.resample().convertFormat(inputFormat(block.sampleRate), output.outputAudioFormat());
    }
    bool ok = true;
    if (block.silent) {
        // The silence buffer holds one block, so a long run is written in pieces: 1200 frames at
        // 512 a block go out as 512, 512 and 176.
        const int chunk = ring_.framesPerBlock();
        for (int left = block.frames; ok && left > 0; left -= chunk) {
            ok = output.writeSample(reinterpret_cast<const uint8_t*>(silence_.data()), std::min(left, chunk));
        }
    } else if (block.frames > 0) {
        ok = output.writeSample(reinterpret_cast<const uint8_t*>(block.samples), block.frames);
    }
    if (!ok) {
        // This drops the current file, so the remaining blocks of its generation are read and
        // discarded.
        failCurrent(output.lastError());
    }
}

// The file leaves current_ before it is stopped, so a second call does nothing. The delegate gets
// an empty text for a file that was finished whole.
void AudioFileWriter::finishCurrent()
{
    if (!current_) {
        return;
    }
    const std::unique_ptr<OpenFile> file = std::move(current_);
    const bool whole = file->output->stopOutput();
    if (delegate_) {
        delegate_->audioFileWriterDidFinish(file->path, whole ? QString() : file->output->lastError());
    }
}

// The delegate hears of the failure first and of the finish second, the latter with the same
// error. As current_ is empty from here on, the later close does not report the file again.
void AudioFileWriter::failCurrent(const QString& error)
{
    if (!current_) {
        return;
    }
    const std::unique_ptr<OpenFile> file = std::move(current_);
    qWarning().noquote() << "audio record" << error;
    if (delegate_) {
        delegate_->audioFileWriterDidFail(file->path, error);
    }
    if (file->output->isStarted()) {
        // Keep what is written: the file is finished as far as it goes.
        file->output->stopOutput();
    }
    if (delegate_) {
        delegate_->audioFileWriterDidFinish(file->path, error);
    }
}

// Barriers are released from the front, in queue order, and the last one reached stands for all
// before it. Here 0 means that none was reached, and max keeps the finished number from going
// back.
void AudioFileWriter::settleBarriers()
{
    const uint64_t read = ring_.read();
    uint64_t reached = 0;
    while (!barriers_.empty() && barriers_.front().ringPosition <= read) {
        reached = barriers_.front().sequence;
        barriers_.erase(barriers_.begin());
    }
    if (reached != 0) {
        std::lock_guard lock(mutex_);
        doneSequence_ = std::max(doneSequence_, reached);
        done_.notify_all();
    }
}
