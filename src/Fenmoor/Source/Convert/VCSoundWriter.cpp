/*
 * Writes one source's sound on a thread of its own. Each turn waits until the count read is below
 * the allowed limit, reads one faded chunk, asks the source for a shortfall, hands the chunk to
 * the output and only then moves the written count on. The limit, the count and the end flags are
 * atomics shared with the steering thread, while a generation number under a mutex lets a new
 * limit cut a sleep short.
 */
#include "Fenmoor/Source/Convert/VCSoundWriter.h"

#include "Fenmoor/Source/Convert/VCAudioChunk.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExceptionReason.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

namespace {

// How long the writer sleeps at its limit before it looks at the run's state again; a
// new limit wakes it at once.
constexpr auto kRoomSleep = std::chrono::milliseconds(20);

} // namespace

VCSoundWriter::VCSoundWriter(LMFFMovieFileOutput& output, VCMovieSource::Decoding& source, Span span,
    Stop stop, Wrote wrote, Failed failed)
    : output_(output)
    , source_(source)
    , span_(span)
    , stop_(std::move(stop))
    , wrote_(std::move(wrote))
    , failed_(std::move(failed))
{ }

VCSoundWriter::~VCSoundWriter()
{
    // Set before the wake, so that the woken thread finds it in its loop condition and leaves. The
    // join must come before the members that thread uses are destroyed.
    ending_.store(true);
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void VCSoundWriter::start(int64_t samples)
{
    // Stored before the thread exists, so its first look at the limit does not find the initial 0.
    allowed_.store(samples);
    thread_ = std::thread([this] {
        fm::runCatching([this] { run(); },
            [this](const QString& reason) {
                // An exception skips the last lines of run(), so finished() has to become true
                // here.
                finished_.store(true);
                failed_(QStringLiteral("the sound could not be written: ") + reason);
            });
    });
}

void VCSoundWriter::allowUntil(int64_t samples)
{
    if (allowed_.exchange(samples) != samples) {
        wake();
    }
}

void VCSoundWriter::finish()
{
    // No count reaches this limit, so the writer stops waiting for room and ends at the source's
    // total, a stop or a failure.
    allowUntil(kUnlimited);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void VCSoundWriter::wake()
{
    {
        std::lock_guard lock(wakeMutex_);
        ++wakeGeneration_;
    }
    wakeUp_.notify_all();
}

void VCSoundWriter::run()
{
    fm::dispatch::nameThisThread("export sound");
    std::vector<float> buffer(size_t(vc::kAudioChunkFrames) * size_t(std::max(1, span_.channels)), 0.0f);
    const std::span<const uint8_t> bytes(
        reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size() * sizeof(float));
    int64_t read = 0;
    while (read < span_.total && !ending_.load() && !stop_()) {
        uint64_t seen = 0;
        {
            std::lock_guard lock(wakeMutex_);
            // Read before the limit is looked at: a limit raised after this point changes the
            // generation, and the wait below returns at once instead of sleeping its time out.
            seen = wakeGeneration_;
        }
        // The limit is checked between chunks only, so the sound can pass it by less than one:
        // with 1024-frame chunks and a limit of 1500, the chunk begun at 1024 is still written, up
        // to 2048.
        if (read >= allowed_.load()) {
            std::unique_lock lock(wakeMutex_);
            wakeUp_.wait_for(lock, kRoomSleep, [&] { return wakeGeneration_ != seen; });
            continue;
        }
        vc::readMovie(
            &source_, buffer, vc::kAudioChunkFrames, read, span_.total, span_.fadeIn, span_.fadeOut);
        // Sound that ran out before its end is not written as silence.
        if (const QString shortfall = source_.soundShortfall(); !shortfall.isEmpty()) {
            if (!ending_.load() && !stop_()) {
                failed_(shortfall);
            }
            break;
        }
        if (!output_.writeAudioData(bytes)) {
            failed_({});
            break;
        }
        // The last chunk counts in full: a total of 2500 ends at 3072 with 1024-frame chunks.
        read += vc::kAudioChunkFrames;
        written_.store(read);
        wrote_(vc::kAudioChunkFrames);
    }
    finished_.store(true);
    // The loop may be waiting for the sound that is now all there.
    wrote_(0);
}
