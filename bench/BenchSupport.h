#pragma once
// Helpers shared by the benchmark programs.

#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <sched.h>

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

} // namespace bench
