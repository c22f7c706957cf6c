#pragma once
// DVDTool: where the authoring tools (dvdauthor, spumux, mkisofs) are found, and how one
// run of a tool is waited for so that it can be cancelled from another thread.
//
// Lookup: the override folder alone when one is set (tests put fake tools there), else
// the folder of the application's executable, then PATH.
//
// Threads: the lookup functions may be called from any thread. DVDToolRun is used on one
// thread (the one that starts the process); only cancel() and the flag may come from
// another.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class DVDTool {
public:
    // A folder searched instead of the usual places; an empty string restores them.
    static void setOverrideFolder(const QString& folder);
    static QString overrideFolder();

    // The tool's full path, or an empty string when it cannot be found.
    static QString locate(const QString& name);
    // The Debian package that installs the tool.
    static QString packageOf(const QString& name);
    // "<tool> was not found: install the package <package>."
    static QString notFoundMessage(const QString& name);

    // The tool's process made ready in folder with the arguments, not started, with the
    // application's environment; null and *error set when the tool cannot be found.
    static std::unique_ptr<QProcess> process(
        const QString& name, const QString& folder, const QStringList& arguments, QString* error);
};

// One run of a prepared tool process on the calling thread.
class DVDToolRun {
public:
    enum class Outcome { Finished, Cancelled, FailedToStart, Crashed };

    // Starts the process and waits for it, checking `cancelled` every few tens of
    // milliseconds: when it is set the tool is asked to stop, then killed after a short
    // grace. The tool's error output, and its standard output unless that goes to a file,
    // is handed back and logged line by line with the tool's name. A process that could
    // not be started, or that was never started because the flag was already set, reports
    // so.
    static Outcome run(QProcess& process, const std::atomic<bool>& cancelled, QString* errorOutput);
};
