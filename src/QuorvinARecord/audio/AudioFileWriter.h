#pragma once
// AudioFileWriter: the thread that owns the recorder's files. It takes the blocks the
// audio thread leaves in the ring, in order, and writes each into the file of its
// generation through the engine's movie writer, which resamples to 44.1 kHz and
// encodes. Opening and closing a file are commands to it.
//
// Files: type 0 is WAV (signed 32-bit little-endian PCM, 44.1 kHz, stereo), type 1 AAC
// in an MPEG-4 audio file (44.1 kHz, stereo), whatever the path's extension. The AAC
// file is written as fragmented MPEG-4 in fragments of 1 s, each flushed to disk, so
// that a recording cut short by a crash or a power cut keeps all but its last second.
// A file is made when its open command is carried out, not before.
//
// Order: a generation's blocks go to that generation's file. A close waits until no
// input callback is running (so every block of the closing generation is in the ring),
// writes what is left of it, then finishes the file. Blocks of a generation that has no
// file (never opened, failed, or already closed) are dropped.
//
// Threads: the commands and waitUntilWritten from one caller thread; the delegate is
// called on the writer thread. The destructor finishes an open file and joins.
// Failure: a file that cannot be made, or the first write error (a full disk), is
// reported at once with the engine's reason (audioFileWriterDidFail); the file is then
// finished with what it holds, and the rest of its generation is dropped. Every finished
// file is reported (audioFileWriterDidFinish, error empty when it is whole).

#include "QuorvinARecord/audio/AudioBlockRing.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LMFFMovieFileOutput;

enum AudioRecordFileType : int {
    kAudioRecordFileTypeWAV = 0,
    kAudioRecordFileTypeAAC = 1,
};

class AudioFileWriterDelegate {
public:
    virtual ~AudioFileWriterDelegate() = default;
    // Writer thread: the file of `path` cannot be made or written.
    virtual void audioFileWriterDidFail(const QString& path, const QString& error) = 0;
    // Writer thread: the file is finished and closed; `error` is empty when it is whole.
    virtual void audioFileWriterDidFinish(const QString& path, const QString& error) = 0;
};

class AudioFileWriter {
public:
    // `inputIdle` answers whether no input callback is running at this moment.
    AudioFileWriter(AudioBlockRing& ring, std::function<bool()> inputIdle, AudioFileWriterDelegate* delegate);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Makes the file for `generation`; its blocks arrive at `sampleRate`.
    void openFile(uint64_t generation, const QString& path, int type, int sampleRate);
    // Finishes the file of `generation` once its last block is written.
    void closeFile(uint64_t generation);
    // Returns once every command given before the call is carried out and every block
    // committed before it is written; false when that takes longer than timeoutMs.
    bool waitUntilWritten(int timeoutMs);

    // CPU time the writer thread has used, seconds.
    double cpuSeconds() const;

    static constexpr int kFileSampleRate = 44100;

private:
    struct Command {
        enum Kind { Open, Close, Barrier, Quit } kind = Barrier;
        uint64_t generation = 0;
        QString path;
        int type = 0;
        int sampleRate = 0;
        // Barrier: the ring position to reach and the sequence number to report.
        uint64_t ringPosition = 0;
        uint64_t sequence = 0;
    };
    struct OpenFile;

    void enqueue(Command command);
    void run();
    void takeCommands();
    // Writes every block in the ring; a block of a newer generation first carries out
    // the commands up to its open.
    void serviceRing();
    void advanceTo(uint64_t generation);
    // Carries out one command taken from the front of local_ (not a close's wait).
    void apply(const Command& command);
    void openNow(const Command& command);
    void writeBlock(const AudioBlockRing::Block& block);
    void finishCurrent();
    void failCurrent(const QString& error);
    void waitForInputToPass();
    void settleBarriers();
    bool hasWork() const;

    AudioBlockRing& ring_;
    const std::function<bool()> inputIdle_;
    AudioFileWriterDelegate* const delegate_;

    std::mutex mutex_; // guards queue_, nextSequence_, doneSequence_
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Command> queue_;
    uint64_t nextSequence_ = 0;
    uint64_t doneSequence_ = 0;

    // Writer thread only.
    std::deque<Command> local_;
    std::vector<Command> barriers_;
    std::unique_ptr<OpenFile> current_;
    // The generation of the last file opened, and whether it is still open (its file may
    // have failed: its blocks are then dropped until it is closed).
    uint64_t currentGeneration_ = 0;
    bool generationOpen_ = false;
    bool quit_ = false;
    std::vector<float> silence_;

    std::thread thread_;
};
