#include "platform/foundation/ProcessThreads.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SerialQueue.h"

#include <QDebug>

#include <algorithm>
#include <mutex>
#include <vector>

namespace fm {

namespace {

struct Registry {
    std::mutex mutex; // guards queues
    std::vector<SerialQueue*> queues;
};

Registry& registry()
{
    // Never destroyed: queues that are statics of their own forget themselves at exit.
    static auto* registry = new Registry;
    return *registry;
}

} // namespace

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
    std::vector<SerialQueue*> queues;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        queues = r.queues;
    }
    bool ended = true;
    for (SerialQueue* queue : queues) {
        if (!queue->endThread(until)) {
            qWarning().noquote() << "The thread of" << queue->name() << "is still at work at the end";
            ended = false;
        }
    }
    return dispatch::endPools(until) && ended;
}

} // namespace fm
