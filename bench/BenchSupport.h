#pragma once
// Helpers shared by the benchmark programs.

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <thread>
#include <vector>

namespace bench {

// Keeps the process on the first `count` cores it may use (a two-core machine's share).
inline void pinToCores(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return;
    }
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof chosen, &chosen);
}

// Keeps the process on the first core it may use, so one-core figures are one-core.
inline void pinToOneCore()
{
    pinToCores(1);
}

// Runs `ffmpeg -hide_banner -loglevel error -nostdin -y <args>` (an argument list);
// false, with ffmpeg's error output on stderr, when it fails.
inline bool runFfmpeg(const QStringList& args, int timeoutMs = 600000)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    if (!ffmpeg.waitForFinished(timeoutMs) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A busy machine made by the bench itself, so that loaded figures compare between
// machines: `threads` threads at normal priority spinning for as long as the object
// lives. They are started from the calling thread and so run on the cores it may use
// (its affinity, `taskset`), beside the work they load.
class BusyLoad {
public:
    explicit BusyLoad(int threads)
    {
        for (int i = 0; i < threads; ++i) {
            spinners_.emplace_back([this] {
                volatile unsigned long long n = 0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    n = n + 1;
                }
            });
        }
    }
    ~BusyLoad()
    {
        stop_.store(true);
        for (std::thread& spinner : spinners_) {
            spinner.join();
        }
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;
    int threads() const { return int(spinners_.size()); }

private:
    std::atomic<bool> stop_ {false};
    std::vector<std::thread> spinners_;
};

// The N of `--load N` among the arguments; 0 without it.
inline int loadThreadsArgument(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0) {
            return std::max(0, std::atoi(argv[i + 1]));
        }
    }
    return 0;
}

} // namespace bench
