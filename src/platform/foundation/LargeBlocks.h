#pragma once
// Large blocks go back to the system when they are freed.
//
// Why: the C library serves a freed block of up to 32 MB from its own heaps ever after
// (its threshold for mapping blocks of their own rises with every large block freed), and
// each thread that allocates gets a heap of its own. Frames, layers and a block's source
// levels (several megabytes each, made and freed on many threads) then stay in the
// process long after their last use, scattered over heaps none of which can shrink: an
// export at 1920x1080 grew by 150 MB over its first minute without holding more. Blocks
// of 4 MB and up (a 1920x1080 frame, a pan-and-zoom's levels, a decoded photo) are
// mapped each on its own instead, and unmapped when freed; the buffers reused from frame
// to frame are kept by their pools (fm::detail::LayerPool, LMFramePool), so the mapping
// is not paid per frame. Smaller frames (a disc's, 1280x720) stay in the heaps, where
// they are reused without being faulted in again.
//
// Call once at the start of main(), before other threads start.

namespace fm {

void returnLargeBlocksWhenFreed();

} // namespace fm
