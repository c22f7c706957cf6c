#pragma once
// Large blocks go back to the system when they are freed; smaller ones stay mapped
// until a long piece of work (an export) has ended.
//
// Why large blocks: the C library serves a freed block of up to 32 MB from its own heaps
// ever after (its threshold for mapping blocks of their own rises with every large block
// freed), and each thread that allocates gets a heap of its own. Frames, layers and a
// block's source levels (several megabytes each, made and freed on many threads) then
// stay in the process long after their last use, scattered over heaps none of which can
// shrink: an export at 1920x1080 grew by 150 MB over its first minute without holding
// more. Blocks of 4 MB and up (a 1920x1080 frame, a pan-and-zoom's levels, a decoded
// photo) are mapped each on its own instead, and unmapped when freed; the buffers reused
// from frame to frame are kept by their pools (fm::detail::LayerPool, LMFramePool), so
// the mapping is not paid per frame.
//
// Why smaller ones stay: a heap whose free top passes the library's trim threshold
// (128 KB once the mapping threshold is fixed) gives it back at once, and the next frame
// of that size, a few milliseconds later on the same thread, faults every page in again.
// A DVD's frames and menu pages (1.4 to 1.6 MB, drawn, scaled and converted on several
// threads) went through the kernel half a million times in a minute of export. The heaps
// keep up to kKeptHeapTop of free memory at their tops; what the export freed goes back
// when it ends (returnFreedMemory), but for the top of each heap other than the main one:
// malloc_trim gives back the free blocks inside every heap and the main heap's top only.
//
// Why few heaps: by default every thread that allocates gets a heap of its own (up to
// eight a core), and a thread's heap never gives its free top back: it stays under the
// trim threshold, and malloc_trim reaches only the free blocks inside the heaps, not their
// tops. An export's many threads (drawing, bands, the encoder's, decode queues, copies)
// each kept what they had freed, and a session grew from export to export (three DVDs
// of 60 photos in 2 min: 328, 418, 394 MB idle after each, peaks 456 to 572 MB). All threads
// share kHeaps heaps instead: what one thread frees the next reuses, and the memory kept
// is bounded by a few heaps, not by the threads that ever allocated (the same DVDs: 126,
// 130, 156 MB idle, peaks 334 to 358 MB; a DVD export's page faults fell by a quarter).
// So after an export ends the process keeps at most (kHeaps - 1) * kKeptHeapTop of what it
// freed, whatever the number of exports. One heap alone would keep nothing, but its lock
// made a DVD's export 6 % slower (8.9 s against 8.4 s for 20 photos, five runs each).
//
// Threads: returnLargeBlocksWhenFreed once at the start of main(), before other threads
// start; returnFreedMemory from any thread (it walks every heap, under each heap's lock:
// not on the GUI thread).

#include <cstddef>

namespace fm {

// The free memory a heap keeps at its top.
inline constexpr std::size_t kKeptHeapTop = std::size_t(64) << 20;
// The heaps all threads share: the main one and one more.
inline constexpr int kHeaps = 2;

void returnLargeBlocksWhenFreed();
// Gives the free memory the heaps keep back to the system.
void returnFreedMemory();

} // namespace fm
