#pragma once
// A serial executor: one dedicated worker thread that runs handed-in operations one at a
// time, first in first out, each to completion. Any thread may add operations; adding
// returns at once. Destroying the queue runs what is already queued, then joins.
//
// Reentry decides what an operation added from the queue's own thread does: Queue puts
// it at the back like any other; Inline runs it at once on the spot (a decode queue
// whose own operations call back into it).
//
// runAndWait runs an operation and returns when it has run. A queue with nothing queued
// and nothing running lends its turn to the caller: the operation runs on the calling
// thread, which counts as the queue's own while it does, and operations added meanwhile
// wait for it, so the order and the one-at-a-time rule are those of the queue. Otherwise
// the operation is queued behind the others and waited for. Either way an exception it
// lets out goes back to the caller. A short operation called many times in a row (a
// packet read per frame) then costs no hand-over to the queue's thread and back.
//
// Waiting for the queue from one of its own operations would wait for ever: such a
// wait logs and returns false at once.
//
// An exception an operation lets out is logged with the queue's name and goes no
// further: the thread runs the next operation. Work whose failure matters catches its
// own and says so (the export's frame road hands it on as the frame's failure).
//
// endThread ends the queue's thread once it is idle, for a queue that lives as long as
// the process: its thread draws with Qt's per-thread state (fonts, painters), which must
// go with the thread before Qt's own state goes at the process's exit. An operation added
// later starts a thread again.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace fm {

class SerialQueue {
public:
    enum class Reentry { Queue, Inline };
    using Operation = std::function<void()>;

    explicit SerialQueue(QString name, Reentry reentry = Reentry::Queue);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void addOperation(Operation op);
    // Runs op before returning: on the calling thread when the queue is idle, else in its
    // turn on the queue's thread (see above). From the queue's own thread it runs at once.
    void runAndWait(const Operation& op);
    // Returns when every operation added before the call has run; false (without
    // waiting) when called from the queue's own thread.
    bool waitUntilAllOperationsAreFinished();
    // Operations already added still run; work that must stop checks a flag of its own.
    void cancelAllOperations() { }
    // Ends the queue's thread once every operation added before the call has run, waiting
    // for it until `until`; true when the queue has no thread left. False at once from the
    // queue's own thread, and when the queue is still at work by `until` (its thread then
    // goes on as before).
    bool endThread(std::chrono::steady_clock::time_point until);

    // The queue's thread, or a caller of runAndWait while the queue runs its operation.
    bool isCurrentThread() const;
    const QString& name() const { return state_->name; }
    // Operations added and not yet finished (the one running included).
    size_t pendingCount() const;

private:
    // Owned jointly by the queue and its thread, so that a queue released from inside
    // one of its own operations can let the thread finish on its own.
    struct State {
        QString name;
        std::mutex mutex; // guards queue, stopping, running, threadRunning and the queue's thread_
        // The queue's thread sleeps while an operation runs, on its thread or a caller's.
        std::condition_variable wake;
        // Told when the queue's thread leaves its loop.
        std::condition_variable threadLeft;
        std::deque<Operation> queue;
        bool stopping = false;
        bool running = false;
        // A thread runs the queue's loop (from its start until it leaves the loop).
        bool threadRunning = false;
    };
    static void run(const std::shared_ptr<State>& state);
    // Queues op and starts the queue's thread where it has none; state_->mutex held.
    void pushLocked(Operation op);

    const Reentry reentry_;
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_;
};

} // namespace fm
