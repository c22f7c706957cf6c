#pragma once
// Helpers shared by the benchmark programs.

#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <sched.h>

namespace bench {

// Keeps the process on the first core it may use, so one-core figures are one-core.
inline void pinToOneCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
            return;
        }
    }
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
