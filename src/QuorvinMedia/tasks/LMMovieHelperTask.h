#pragma once
// LMMovieHelperTask: starts the movie helper program Brindlet with a task name and its
// arguments ("joiner <job file>", "rater <source> <destination> <rate as %f>").
//
// Threads: any thread; the run functions block until the helper ends.
// Failure: launchMovieHelperTask gives null when Brindlet is missing or does not start
// (logged, never thrown); the run functions answer false for that, a crash, a non-zero
// exit or a missing result.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class LMMovieHelperTask {
public:
    static constexpr const char* kProgramName = "Brindlet";
    static constexpr const char* kRaterTaskName = "rater";

    // A started Brindlet process; the caller waits for it (QProcess::waitForFinished).
    static std::unique_ptr<QProcess> launchMovieHelperTask(
        const QString& taskName, const QStringList& arguments);
    // Runs Brindlet to its end: true when it exited with code 0.
    static bool runMovieHelperTask(const QString& taskName, const QStringList& arguments);
    // The movie at `source` played at `rate` written to `destination`: true when the
    // helper succeeded and the destination exists.
    static bool changeRate(const QString& source, const QString& destination, double rate);
};
