#include "platform/foundation/ModelEdits.h"

#include <algorithm>
#include <vector>

namespace fm {

namespace {

// Per thread: a watch hears only its own thread, so nothing here is shared.
thread_local std::vector<ModelEdits::Watch*> tWatches;
thread_local int tQuietDepth = 0;

} // namespace

void ModelEdits::changed()
{
    if (tQuietDepth > 0 || tWatches.empty()) {
        return;
    }
    // A callback may end a watch (or start one): it calls a copy of the list, and only
    // the watches still listening.
    const std::vector<Watch*> watches = tWatches;
    for (Watch* watch : watches) {
        if (std::find(tWatches.begin(), tWatches.end(), watch) != tWatches.end() && watch->heard_) {
            watch->heard_();
        }
    }
}

ModelEdits::Watch::Watch(std::function<void()> heard)
    : heard_(std::move(heard))
{
    tWatches.push_back(this);
}

ModelEdits::Watch::~Watch()
{
    tWatches.erase(std::remove(tWatches.begin(), tWatches.end(), this), tWatches.end());
}

ModelEdits::Quiet::Quiet()
{
    ++tQuietDepth;
}

ModelEdits::Quiet::~Quiet()
{
    --tQuietDepth;
}

} // namespace fm
