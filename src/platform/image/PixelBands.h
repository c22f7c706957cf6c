#pragma once
// forEachPixelBand: the effect layer's row loops (and column loops) spread over the
// machine's cores with fm::parallelPixelBands, unless a test forces the cuts.
//
// Every caller computes each item of its band from the input alone, so where the cuts
// fall never changes a pixel; the layer's tests check that by forcing the cuts with
// ScopedBandGrain.
//
// Threads: any thread; fn runs on the caller and the band workers at once and must not
// throw. ScopedBandGrain affects calls made by the thread that holds it only.

#include <functional>

namespace fm::detail {

// fn(begin, end) over bands of [0, count); each item is `pixelsPerItem` pixels of work
// (a row's width, or a column's height).
void forEachPixelBand(int count, long long pixelsPerItem, const std::function<void(int begin, int end)>& fn);

// While it lives, forEachPixelBand calls of this thread cut bands of at least `grain`
// items whatever the picture's size (a grain of `count` or more gives one band).
class ScopedBandGrain {
public:
    explicit ScopedBandGrain(int grain);
    ~ScopedBandGrain();
    ScopedBandGrain(const ScopedBandGrain&) = delete;
    ScopedBandGrain& operator=(const ScopedBandGrain&) = delete;

private:
    int previous_;
};

} // namespace fm::detail
