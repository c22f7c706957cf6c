#include "platform/image/PixelBands.h"

#include "platform/foundation/ParallelBands.h"

#include <algorithm>

namespace fm::detail {

namespace {

// Below this much work a picture stays on the calling thread: waking workers would cost
// more than they save.
constexpr long long kMinParallelPixels = 64 * 1024;
// A band of about this many pixels (a few dozen rows of a 720p frame) keeps the cost of
// handing it out small against its work.
constexpr long long kBandPixels = 16 * 1024;

thread_local int tForcedGrain = 0;

} // namespace

void forEachPixelBand(int count, long long pixelsPerItem, const std::function<void(int begin, int end)>& fn)
{
    if (count <= 0) {
        return;
    }
    const long long perItem = std::max(1LL, pixelsPerItem);
    int grain = count;
    if (tForcedGrain > 0) {
        grain = tForcedGrain;
    } else if (perItem * count >= kMinParallelPixels) {
        grain = int(std::clamp((kBandPixels + perItem - 1) / perItem, 1LL, (long long)count));
    }
    fm::parallelBands(count, grain, fn);
}

ScopedBandGrain::ScopedBandGrain(int grain)
    : previous_(tForcedGrain)
{
    tForcedGrain = std::max(1, grain);
}

ScopedBandGrain::~ScopedBandGrain()
{
    tForcedGrain = previous_;
}

} // namespace fm::detail
