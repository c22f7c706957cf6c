#pragma once
// DVDStep: the shape the three authoring steps share (DVDMenuMake, DVDFSMake,
// DVDImageMake). A step is prepared once (each step's own prepare call), started once,
// and then released:
//
//     DVDFSMake step;
//     step.dvd(project, workFolder);
//     step.start();                       // blocks this thread until the tool is done
//     if (step.result() != DVDStep::Result::Ok) { log(step.errorString()); }
//
// start runs the whole step on the calling thread, the tool process included. cancel
// may come from any thread: the step then stops its tool (terminate, then kill) and
// start returns soon after; cancel before start makes start do nothing. progress may be
// polled from any thread; it is 0 before start, then figured from file sizes (not
// clamped: a step ends near 1).
//
// Every end (done, failed, cancelled) removes the step's own temporary files (XML, PNG)
// and, unless the step succeeded, its partial output.

#include <QString>

#include <atomic>
#include <cstdint>

class DVDStep {
public:
    enum class Result {
        NotRun, // not started, or still running
        Ok,
        Failed, // errorString says why
        Cancelled,
    };

    DVDStep() = default;
    virtual ~DVDStep();
    DVDStep(const DVDStep&) = delete;
    DVDStep& operator=(const DVDStep&) = delete;

    void start();
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

    // 0 until start; then the step's measure.
    double progress() const { return started_.load() ? measuredProgress() : 0.0; }

    // Valid once start has returned.
    Result result() const { return result_.load(); }
    QString errorString() const;
    // What the tool wrote on its error output (and standard output, when not a file).
    QString toolOutput() const;

protected:
    // The fraction done, from file sizes; asked only once the step has started.
    virtual double measuredProgress() const = 0;
    // The step's work, on the thread of start. Returns Ok, Failed (after fail()) or
    // Cancelled.
    virtual Result run() = 0;
    // Records why the step failed (logged) and answers Failed.
    Result fail(const QString& why);
    // Runs a tool process made ready by the caller; answers Ok when the tool ran to its
    // end (the caller then checks its exit code and output), else Failed or Cancelled.
    Result runTool(class QProcess& process, const QString& tool);

    // The last tool's output, on the thread of start while the step runs.
    const QString& lastToolOutput() const { return toolOutput_; }

    // The sizes of the files directly in the folder, following symbolic links (the
    // titles in a work folder are links); folders count 0 and are not entered.
    static int64_t filesSize(const QString& folder);

    bool prepared_ = false;

private:
    std::atomic<bool> cancelled_ {false};
    std::atomic<bool> started_ {false};
    std::atomic<Result> result_ {Result::NotRun};
    // Written on the thread of start before it returns, read after: no other thread
    // reads them while they change.
    QString error_;
    QString toolOutput_;
};
