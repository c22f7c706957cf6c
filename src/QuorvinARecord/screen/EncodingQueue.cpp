/*
 * Runs operations one at a time, in the order added, on a worker thread. Callers change the state
 * under mutex_ and signal wake_; run() takes the front operation, executes it unlocked, and
 * signals idle_ once nothing is left.
 */
#include "QuorvinARecord/screen/EncodingQueue.h"

#include <QDebug>

#include <pthread.h>

EncodingQueue::EncodingQueue(QString name)
    : name_(std::move(name))
{
    // Started in the body, when every member the worker uses has been constructed.
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), name_.left(15).toUtf8().constData());
}

EncodingQueue::~EncodingQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    suspended_.store(false);
    wake_.notify_all();
    // Returns after the remaining operations have run, so whatever they refer to must still exist.
    thread_.join();
}

void EncodingQueue::addOperation(Operation op)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(op));
        // Still under the lock, so two adders cannot overwrite the larger count with the smaller.
        if (queue_.size() > maxWaiting_.load()) {
            maxWaiting_.store(queue_.size());
        }
    }
    wake_.notify_one();
}

void EncodingQueue::setSuspended(bool suspended)
{
    {
        // Under the lock, so the worker cannot miss the wake-up between its test and
        // its wait.
        std::lock_guard lock(mutex_);
        suspended_.store(suspended);
    }
    wake_.notify_all();
}

size_t EncodingQueue::operationCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.size() + (running_ ? 1 : 0);
}

size_t EncodingQueue::waitingCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool EncodingQueue::waitUntilAllOperationsAreFinished()
{
    // Such a wait could not end: running_ stays true until the waiting operation itself returns.
    if (std::this_thread::get_id() == thread_.get_id()) {
        qWarning().noquote() << name_ << ": an operation waited for its own queue";
        return false;
    }
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
    return true;
}

void EncodingQueue::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || (!queue_.empty() && !suspended_.load()); });
        // Stopping overrides a suspension, and the worker leaves only when the queue is empty.
        if (queue_.empty() || (suspended_.load() && !stopping_)) {
            if (stopping_) {
                return;
            }
            continue;
        }
        Operation op = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        // Unlocked while it runs, so others can add, count and suspend meanwhile.
        lock.unlock();
        op();
        // Releases what the operation captured, such as a frame's image, before it is reported as
        // finished.
        op = nullptr;
        lock.lock();
        running_ = false;
        if (queue_.empty()) {
            idle_.notify_all();
        }
    }
}
