/*
 * Chooses how pixel loops are cut into bands: a thread-local grain, when above 0, replaces the
 * split by pixel count, and a scope object sets and restores it.
 */
#include "platform/image/PixelBands.h"

#include "platform/foundation/ParallelBands.h"

namespace fm::detail {

namespace {

thread_local int tForcedGrain = 0;

} // namespace

void forEachPixelBand(int count, long long pixelsPerItem, const std::function<void(int begin, int end)>& fn)
{
    if (tForcedGrain > 0) {
        fm::parallelBands(count, tForcedGrain, fn);
    } else {
        fm::parallelPixelBands(count, pixelsPerItem, fn);
    }
}

ScopedBandGrain::ScopedBandGrain(int grain)
    : previous_(tForcedGrain)
{
    // At least 1, because 0 means no override.
    tForcedGrain = std::max(1, grain);
}

ScopedBandGrain::~ScopedBandGrain()
{
    tForcedGrain = previous_;
}

} // namespace fm::detail
