#pragma once
// LMFramePool: frames whose one picture buffer comes from a small pool of reference-
// counted buffers (FFmpeg's AVBufferPool), so that a movie can write every decoded
// frame into a buffer nobody else holds, without allocating per frame.
//
// A buffer goes back to the pool only when its last reference is released: a frame
// handed out (av_frame_ref, ff::shareFrame, an image over its pixels) keeps its buffer
// out of the pool, and the next frame is written into another one. So a frame, once
// handed out, never changes under its holder, and while nobody holds the old frames the
// pool keeps offering the same one or two buffers.
//
// Threads: any thread; a mutex guards the pool. Buffers may be released on any thread.
// Ownership: the frames returned are owned by the caller; the pool's memory lives until
// the pool and every buffer taken from it are gone.
// Failure: frame() returns null for a size below 1 x 1, a format without a known layout
// or when memory runs out.

#include "QuorvinMedia/core/ff_ptr.h"

#include <cstddef>
#include <mutex>

class LMFramePool {
public:
    // A frame of that size and format, its planes laid out in the one buffer as
    // lm::pictureLayout gives them (aligned rows, slack after each plane for the scaler's
    // vector code). Its pixels are whatever the buffer held last: the caller fills them.
    ff::Frame frame(int width, int height, AVPixelFormat format);

private:
    std::mutex mutex_; // guards pool_ and bufferSize_
    ff::BufferPool pool_;
    std::size_t bufferSize_ = 0;
};
