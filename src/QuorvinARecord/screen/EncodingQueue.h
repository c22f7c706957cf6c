#pragma once
// EncodingQueue: a serial queue of frame operations on a thread of its own, which a
// pause suspends: a suspended queue starts nothing new (the operation running goes on)
// until it is resumed. The capture thread reads how many operations wait to hold back
// when encoding falls behind.
//
// Threads: any thread may add, suspend, resume and count; waiting from the queue's
// own thread returns false at once. Destroying the queue resumes it, runs what is
// queued, then joins.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class EncodingQueue {
public:
    using Operation = std::function<void()>;

    explicit EncodingQueue(QString name);
    ~EncodingQueue();
    EncodingQueue(const EncodingQueue&) = delete;
    EncodingQueue& operator=(const EncodingQueue&) = delete;

    void addOperation(Operation op);
    void setSuspended(bool suspended);
    bool isSuspended() const { return suspended_.load(); }
    // Operations added and not finished, the one running included.
    size_t operationCount() const;
    // Operations added and not yet started.
    size_t waitingCount() const;
    // The most operations that have waited at once since the queue was made.
    size_t maxWaitingCount() const { return maxWaiting_.load(); }
    // Returns when every operation added before the call has run (a suspended queue
    // waits for its resume).
    bool waitUntilAllOperationsAreFinished();

private:
    void run();

    const QString name_;
    mutable std::mutex mutex_; // guards queue_, running_, stopping_, finished_
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Operation> queue_;
    bool running_ = false;
    bool stopping_ = false;
    std::atomic<bool> suspended_ {false};
    std::atomic<size_t> maxWaiting_ {0};
    std::thread thread_;
};
