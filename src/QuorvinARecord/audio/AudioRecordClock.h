#pragma once
// AudioRecordClock: the clock the recorder keeps its file in step with, in nanoseconds
// of a monotonic clock. The real one is std::chrono::steady_clock; tests set the time.
//
// Threads: read on the audio thread and the caller's thread; implementations must be
// lock-free.

#include <cstdint>
#include <memory>

class AudioRecordClock {
public:
    virtual ~AudioRecordClock() = default;
    virtual int64_t nowNanoseconds() const = 0;

    static std::shared_ptr<AudioRecordClock> steady();
};
