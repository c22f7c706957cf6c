#include "platform/foundation/ProcessThreads.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SerialQueue.h"

#include <QDebug>

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>

namespace fm {

namespace {

struct Registry {
    std::mutex mutex; // guards queues, threads
    std::vector<SerialQueue*> queues;
    // The threads of startProcessThread not joined yet. Joinable, so that a thread is
    // known to have gone only once its exit (and Qt's take-down of what it kept for the
    // thread) is over: a flag it raised itself would come before that.
    std::vector<pthread_t> threads;
};

Registry& registry()
{
    // Never destroyed: queues that are statics of their own forget themselves at exit.
    static auto* registry = new Registry;
    return *registry;
}

// Joins the threads that have gone; under the registry's mutex. Never waits.
void reapLocked(Registry& r)
{
    r.threads.erase(std::remove_if(r.threads.begin(), r.threads.end(),
                        [](pthread_t thread) { return ::pthread_tryjoin_np(thread, nullptr) == 0; }),
        r.threads.end());
}

void* runProcessThread(void* work)
{
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(work));
    (*fn)();
    // What fn captured goes on this thread, before it ends.
    fn.reset();
    return nullptr;
}

// Waits for the threads of startProcessThread to have gone, within `until`.
bool waitForProcessThreads(std::chrono::steady_clock::time_point until)
{
    Registry& r = registry();
    for (;;) {
        size_t left = 0;
        {
            std::lock_guard lock(r.mutex);
            reapLocked(r);
            left = r.threads.size();
        }
        if (left == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            qWarning().noquote() << left << (left == 1 ? "thread of ours is" : "threads of ours are")
                                 << "still at work at the end";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

void startProcessThread(std::function<void()> fn)
{
    auto work = std::make_unique<std::function<void()>>(std::move(fn));
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    reapLocked(r);
    // Room first: a thread started is always known.
    r.threads.reserve(r.threads.size() + 1);
    pthread_t thread {};
    const int error = ::pthread_create(&thread, nullptr, &runProcessThread, work.get());
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "a thread could not be started");
    }
    (void)work.release();
    r.threads.push_back(thread);
}

int processThreadsAlive()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    reapLocked(r);
    return static_cast<int>(r.threads.size());
}

SerialQueue& endWithTheProcess(SerialQueue& queue)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (std::find(r.queues.begin(), r.queues.end(), &queue) == r.queues.end()) {
        r.queues.push_back(&queue);
    }
    return queue;
}

void forgetAtTheProcessEnd(const SerialQueue& queue)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.queues.erase(std::remove(r.queues.begin(), r.queues.end(), &queue), r.queues.end());
}

bool endProcessThreads(std::chrono::steady_clock::time_point until)
{
    // First the threads that end on their own: what they hand on to the queues and pools
    // then still runs there.
    bool ended = waitForProcessThreads(until);
    std::vector<SerialQueue*> queues;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        queues = r.queues;
    }
    for (SerialQueue* queue : queues) {
        if (!queue->endThread(until)) {
            qWarning().noquote() << "The thread of" << queue->name() << "is still at work at the end";
            ended = false;
        }
    }
    return dispatch::endPools(until) && ended;
}

} // namespace fm
