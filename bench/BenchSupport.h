#pragma once
// Helpers shared by the benchmark programs.

#include "platform/foundation/ProcessThreads.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace bench {

// Ends the threads that live as long as the process (the work thread, the pools) when
// main returns, before the application object goes, as the program's end does. Declared
// right after the application object.
struct ProcessThreadsEnd {
    ProcessThreadsEnd() = default;
    ProcessThreadsEnd(const ProcessThreadsEnd&) = delete;
    ProcessThreadsEnd& operator=(const ProcessThreadsEnd&) = delete;
    ~ProcessThreadsEnd()
    {
        if (!fm::endProcessThreads(std::chrono::steady_clock::now() + std::chrono::seconds(60))) {
            std::fprintf(stderr, "a thread of the process is still at work at the end\n");
        }
    }
};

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

// The environment of a child run of a bench in the scratch home `home`: its home and XDG
// folders there, offscreen unless a platform is set, SDL's dummy audio driver.
inline QProcessEnvironment scratchHomeEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    if (!env.contains("QT_QPA_PLATFORM")) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    env.insert("SDL_AUDIODRIVER", "dummy");
    return env;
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
    // The processor time the spinners have taken so far, in seconds.
    double cpuSeconds()
    {
        double total = 0.0;
        for (std::thread& spinner : spinners_) {
            clockid_t clock {};
            timespec used {};
            if (pthread_getcpuclockid(spinner.native_handle(), &clock) == 0
                && clock_gettime(clock, &used) == 0) {
                total += double(used.tv_sec) + double(used.tv_nsec) * 1e-9;
            }
        }
        return total;
    }

private:
    std::atomic<bool> stop_ {false};
    std::vector<std::thread> spinners_;
};

// The process's processor time (user and system, all threads) and minor page faults so
// far; the difference of two readings is what the work between them took.
struct Usage {
    double cpuSeconds = 0.0;
    long minorFaults = 0;

    static Usage now()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
    }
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
