/*
 * Supplies the recorder's monotonic time, in nanoseconds, from one stateless clock shared by the
 * whole process.
 */
#include "QuorvinARecord/audio/AudioRecordClock.h"

#include <chrono>

namespace {

class SteadyAudioRecordClock : public AudioRecordClock {
public:
    int64_t nowNanoseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

std::shared_ptr<AudioRecordClock> AudioRecordClock::steady()
{
    // Made on the first call; initialising a local static is thread-safe.
    static const auto clock = std::make_shared<SteadyAudioRecordClock>();
    return clock;
}
