#pragma once
// parallelBands: one piece of pixel work spread over the machine's cores. The range
// [0, count) is cut into consecutive bands of at least `grain` items; the calling thread
// and a fixed set of band workers (one fewer than the cores, at most 7) each take the next
// band not yet taken until none is left, and the call returns when every band is done.
// Callers of each priority (nice value) have a set of workers of their own, at that
// priority: bands run at the priority of the thread that asked for them.
//
// Why: a frame is rendered by one thread at a time (the work thread, in order), yet most
// of its cost is row loops that do not depend on each other. Spreading those rows lets
// rendering keep up with an encoder that uses every core, without changing which thread
// owns what: the caller still owns its pixels, the workers only touch the rows they are
// handed, and nothing outlives the call.
//
// The result must not depend on where the bands are cut (each item computed on its own),
// so a frame comes out the same on one core or eight.
//
// Threads: any thread, also several at once and from inside a band (the nested call then
// shares the workers or runs on the caller). Failure: what a band throws (no memory for
// its rows) comes back out of the call on the caller's thread, once every band has
// ended; it never leaves a worker.

#include <functional>

namespace fm {

void parallelBands(int count, int grain, const std::function<void(int begin, int end)>& fn);

// The same for pixel work: `count` items (rows, pairs of rows, columns) of
// `pixelsPerItem` pixels each, cut into bands of about 16k pixels, so that handing a
// band over costs little against its work; under 64k pixels in all the work stays on
// the caller, where waking workers would cost more than they save.
void parallelPixelBands(
    int count, long long pixelsPerItem, const std::function<void(int begin, int end)>& fn);

// The threads a call can use, the caller included (at least 1).
int parallelBandThreads();

// While it lives, the calling thread's pixel work runs on the thread itself, in one band.
// For a thread that is one of several drawing whole frames side by side (an export's
// drawing stage at a small frame size): the cores are busy with the other frames, and
// handing bands to the workers would only have them take turns with those frames (and
// with the encoder), waking and spinning for nothing. The result is the same either way.
class BandsOnThisThread {
public:
    BandsOnThisThread();
    ~BandsOnThisThread();
    BandsOnThisThread(const BandsOnThisThread&) = delete;
    BandsOnThisThread& operator=(const BandsOnThisThread&) = delete;

private:
    bool before_;
};

// The cores this process may run on: its CPU affinity (a cpuset, `taskset`), which can be
// far fewer than the machine has; the machine's count when the affinity cannot be read;
// at least 1. Band workers beyond it would only take turns on the same cores, spinning
// while the encoder waits for them.
int usableCores();

} // namespace fm
