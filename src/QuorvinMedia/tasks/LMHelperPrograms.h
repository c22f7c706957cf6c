#pragma once
// LMHelperPrograms: where the helper programs lie and how one is run to its end.
//
// The helpers (Brindlet, Wendrill, Tamberlin) are looked up in the folder of the main
// executable (QCoreApplication::applicationDirPath), unless a host has set another
// folder. A name without "/" is taken from that folder; a name with "/" is a path.
// A program is started with QProcess and an argument list (never a shell), with no
// input; what it writes on stderr goes to the log, its stdout is handed over line by
// line. It succeeded only when it started, ended normally and exited with code 0.
//
// Threads: run() blocks its calling thread until the program ends (or is killed on
// cancel); any thread, any number at once.
// Failure: a missing or unstartable program, a crash, a non-zero exit or a cancel is a
// failed LMHelperRun with its reason, logged as "helper <name> failed: <reason>" (a
// missing one as "app not exist <path>"); nothing is thrown.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct LMHelperRun {
    bool started = false;
    bool crashed = false;
    bool cancelled = false;
    int exitCode = -1;
    QString error; // why it failed, empty on success

    bool succeeded() const { return started && !crashed && !cancelled && exitCode == 0; }
};

class LMHelperPrograms {
public:
    // The folder helpers are looked up in; setDirectory("") goes back to the folder of
    // the main executable.
    static QString directory();
    static void setDirectory(const QString& folder);
    static QString pathOf(const QString& nameOrPath);
    // Whether an executable file lies there.
    static bool exists(const QString& nameOrPath);

    using LineHandler = std::function<void(const QByteArray& line)>;
    // Runs the program to its end. onLine receives each stdout line (without its end);
    // a set cancel flag kills the program within about 50 ms.
    static LMHelperRun run(const QString& nameOrPath, const QStringList& arguments,
        const LineHandler& onLine = {}, const std::atomic<bool>* cancel = nullptr,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
};
