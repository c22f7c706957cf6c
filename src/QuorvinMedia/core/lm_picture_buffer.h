#pragma once
// Picture buffers that FFmpeg writes into or reads from: the one place their size and
// layout are worked out, for every plane handed to libswscale, an encoder or a filter.
//
// Why: libswscale's vector code works in blocks of up to 16 pixels and reads and writes a
// whole block at the end of a row. With a stride that is not a multiple of a block, it
// writes up to 60 bytes past the last pixel of the picture (yuv420p to RGBA at a width 8
// more than a multiple of 16, every portrait phone video), and reads as far past the end
// of a source. In a buffer of the picture's exact size those bytes belong to the heap's
// next chunk: the heap is damaged, later and elsewhere, and only in a build of the system
// library that takes that path, so no sanitizer of ours sees it.
//
// The layout follows av_frame_get_buffer's: every row stride and every plane's start are
// multiples of kPictureAlign (64 bytes, a whole block of 16 32-bit pixels and a cache
// line), and each plane is followed by kPicturePadding bytes of slack (at least FFmpeg's
// AV_INPUT_BUFFER_PADDING_SIZE), so neither a row's nor the last plane's over-run reaches
// anything else. Buffers made here come from av_malloc (FFmpeg's own alignment); byte
// arrays and images over Qt's allocator start 16-byte aligned, all the vector code needs.
//
// Threads: plain functions of their arguments; any thread.
// Ownership: the frames and blocks returned are the caller's.
// Failure: a layout of size 0 for a size below 1 x 1, a format without a known layout, or
// a picture whose strides or size do not fit in an int; the allocators return null then
// and when memory runs out.

#include "QuorvinMedia/core/ff_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace lm {

// Row strides and plane starts are multiples of this.
inline constexpr int kPictureAlign = 64;
// Slack after each plane: the most libswscale was seen to write past a picture is 60 bytes;
// twice a block leaves room for vector code a newer library may take.
inline constexpr int kPicturePadding = 2 * kPictureAlign;

struct PictureLayout {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    std::array<int, 4> linesize {};
    // Of each plane from the buffer's start; 0 for a plane the format does not have.
    std::array<std::size_t, 4> offset {};
    // Bytes to allocate: every plane and the slack after each.
    std::size_t size = 0;

    bool isValid() const { return size > 0; }
};

// The layout of a width x height picture of that format.
PictureLayout pictureLayout(AVPixelFormat format, int width, int height);

// The row stride for rows of rowBytes bytes (a one-plane picture: rowBytes = width times
// the bytes of a pixel); 0 when rowBytes is below 1 or the stride would not fit in an int.
int pictureStride(int rowBytes);
// Bytes to allocate for rows rows of that stride, the slack included; 0 for a stride or
// row count below 1 or a size beyond what an int counts.
std::size_t planeBytes(int stride, int rows);

// Points the planes of a frame that holds no buffer yet into buffer (which the frame then
// owns, as buf[0]) by the layout, and gives it the layout's size and format; its other
// fields (times, colour tags) stay. False, with the buffer released and the frame left as
// it was, when the buffer is smaller than the layout or the frame holds a buffer already.
bool attachPicture(AVFrame& frame, const PictureLayout& layout, ff::BufferRef buffer);

// A frame of that size and format with one new buffer laid out as above (what
// av_frame_get_buffer gives, the same for every caller); its pixels are not cleared.
ff::Frame allocPicture(AVPixelFormat format, int width, int height);

// Makes a frame laid out above writable as av_frame_make_writable does (its pixels and
// properties copied into a new buffer of the same layout when another holder shares its
// buffer); true when it already was. False, with the frame unchanged, without a buffer or
// memory.
bool makePictureWritable(AVFrame& frame);

// A block of size bytes from av_malloc, for a plane FFmpeg reads or writes that is not a
// frame's (size from planeBytes); not cleared, so that the threads that fill it are the
// first to touch it. Null for size 0.
ff::AvMem<uint8_t> allocPlane(std::size_t size);

} // namespace lm
