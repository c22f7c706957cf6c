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
// when it ends (returnFreedMemory).
//
// Threads: returnLargeBlocksWhenFreed once at the start of main(), before other threads
// start; returnFreedMemory from any thread (it walks every heap, under each heap's lock:
// not on the GUI thread).

#include <cstddef>

namespace fm {

// The free memory a heap keeps at its top.
inline constexpr std::size_t kKeptHeapTop = std::size_t(64) << 20;

void returnLargeBlocksWhenFreed();
// Gives the free memory the heaps keep back to the system.
void returnFreedMemory();

} // namespace fm
