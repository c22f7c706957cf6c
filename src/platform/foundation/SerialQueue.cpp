#include "platform/foundation/SerialQueue.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/ProcessThreads.h"

#include <QDebug>
#include <exception>
#include <future>
#include <utility>

namespace fm {

namespace {

// The queue whose operation this thread runs for it in runAndWait, if any.
thread_local const void* lentTurnOf = nullptr;

} // namespace

SerialQueue::SerialQueue(QString name, Reentry reentry)
    : reentry_(reentry)
    , state_(std::make_shared<State>())
{
    state_->name = std::move(name);
    std::lock_guard lock(state_->mutex);
    state_->threadRunning = true;
    thread_ = std::thread([state = state_] { run(state); });
    threadId_.store(thread_.get_id());
}

SerialQueue::~SerialQueue()
{
    forgetAtTheProcessEnd(*this);
    std::thread thread;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        thread = std::move(thread_);
    }
    state_->wake.notify_all();
    if (!thread.joinable()) {
        return;
    }
    if (isCurrentThread()) {
        // The last owner let go from inside an operation: the thread finishes what is
        // queued and ends by itself.
        thread.detach();
    } else {
        thread.join();
    }
}

void SerialQueue::pushLocked(Operation op)
{
    state_->queue.push_back(std::move(op));
    if (!state_->threadRunning) {
        // The thread was ended (endThread): a new one takes the queue on. The one before
        // has left its loop and only returns.
        if (thread_.joinable()) {
            thread_.join();
        }
        state_->stopping = false;
        state_->threadRunning = true;
        thread_ = std::thread([state = state_] { run(state); });
        threadId_.store(thread_.get_id());
    }
    state_->wake.notify_one();
}

bool SerialQueue::endThread(std::chrono::steady_clock::time_point until)
{
    if (isCurrentThread()) {
        qWarning().noquote() << "SerialQueue" << state_->name << ": its thread cannot end itself";
        return false;
    }
    std::thread left;
    {
        std::unique_lock lock(state_->mutex);
        if (state_->threadRunning) {
            state_->stopping = true;
            state_->wake.notify_all();
            if (!state_->threadLeft.wait_until(lock, until, [this] { return !state_->threadRunning; })) {
                state_->stopping = false;
                return false;
            }
        }
        left = std::move(thread_);
        threadId_.store(std::thread::id());
    }
    if (left.joinable()) {
        left.join();
    }
    return true;
}

void SerialQueue::addOperation(Operation op)
{
    if (!op) {
        return;
    }
    if (reentry_ == Reentry::Inline && isCurrentThread()) {
        op();
        return;
    }
    // Notify under the lock: the operation may hold the queue's last owner, and once the
    // lock is released the queue may be gone.
    std::lock_guard lock(state_->mutex);
    pushLocked(std::move(op));
}

void SerialQueue::runAndWait(const Operation& op)
{
    if (!op) {
        return;
    }
    if (isCurrentThread()) {
        op();
        return;
    }
    // Kept here: the operation may release the queue's last owner.
    const std::shared_ptr<State> state = state_;
    bool lent = false;
    {
        std::lock_guard lock(state->mutex);
        if (state->queue.empty() && !state->running) {
            state->running = true;
            lent = true;
        }
    }
    if (lent) {
        // Ends the turn however the operation ends: the queue's thread takes over what
        // was added meanwhile.
        struct Turn {
            const std::shared_ptr<State>& state;
            const void* before = std::exchange(lentTurnOf, state.get());
            ~Turn()
            {
                lentTurnOf = before;
                std::lock_guard lock(state->mutex);
                state->running = false;
                // The queue's thread is woken only when it has something to do.
                if (state->stopping || !state->queue.empty()) {
                    state->wake.notify_all();
                }
            }
        } turn {state};
        op();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    addOperation([&op, &done] {
        try {
            op();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool SerialQueue::isCurrentThread() const
{
    return std::this_thread::get_id() == threadId_.load() || lentTurnOf == state_.get();
}

bool SerialQueue::waitUntilAllOperationsAreFinished()
{
    if (isCurrentThread()) {
        qWarning().noquote() << "SerialQueue" << state_->name << ": wait from its own thread refused";
        return false;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty() && !state_->running) {
            return true;
        }
        pushLocked([&done] { done.set_value(); });
    }
    finished.wait();
    return true;
}

size_t SerialQueue::pendingCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->queue.size() + (state_->running ? 1 : 0);
}

void SerialQueue::run(const std::shared_ptr<State>& state)
{
    dispatch::nameThisThread(state->name.toUtf8().constData());
    for (;;) {
        Operation op;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(
                lock, [&] { return !state->running && (state->stopping || !state->queue.empty()); });
            if (state->queue.empty()) {
                // Stopping, and everything queued has run.
                state->threadRunning = false;
                state->threadLeft.notify_all();
                return;
            }
            op = std::move(state->queue.front());
            state->queue.pop_front();
            state->running = true;
        }
        // An operation that lets an exception out is its own fault (an export's frame
        // road turns its own into the export's failure); the queue's thread goes on.
        try {
            op();
        } catch (...) {
            qWarning().noquote() << "SerialQueue" << state->name
                                 << ": an operation stopped by an exception:" << currentExceptionReason();
        }
        op = nullptr; // release what the operation captured before the next one starts
        std::lock_guard lock(state->mutex);
        state->running = false;
    }
}

} // namespace fm
