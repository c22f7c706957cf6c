#pragma once
// RgbToYuv420: the movie writer's everyday colour conversion, a frame of packed 32-bit RGB
// (RGBA, BGRA, ARGB, ABGR and their padded 0/X forms) into YUV 4:2:0 of the same size,
// done directly and spread over the band workers instead of through the general scaler.
//
// It gives the scaler's own result for that conversion (bilinear, exact rounding, video
// range, alpha ignored), with the matrix the output frame is tagged with (BT.601 when it
// carries none, as the scaler's default), its weights derived by the scaler's own integer
// steps: luma per pixel; chroma from horizontal pairs of pixels and
// vertically the 1-3-3-1 filter centred between each pair of rows, the outer rows
// repeated at the top and bottom edges. The scaler's vertical chroma filter is of that
// shape only for an even height of 8 rows or more; other heights, other formats, scaling
// and YUV to RGB stay with the scaler. One deliberate difference: at an odd width the
// scaler pairs the last pixel with the four bytes after the row (padding, the next row,
// or past the buffer's end), this pairs it with itself.
//
// Each row is read once, for its luma and its pair chroma together.
//
// Threads: any thread; convert() returns when the whole frame is written.
// Ownership: reads the source planes and writes the output planes it is given.
// Failure: none once handles() accepts the pair; convert() refuses (false, output
// untouched) what handles() refuses.

extern "C" {
#include <libavutil/frame.h>
}

class RgbToYuv420 {
public:
    // Same size, a packed 32-bit RGB source and a video-range YUV420P output, at a size
    // the direct conversion gives exactly as the scaler does.
    static bool handles(const AVFrame& source, const AVFrame& output);
    // The row loops a conversion runs: the fastest the processor has, or one build of
    // them by name, to compare them (all give the same samples). AVX2 is refused (false)
    // on a processor without it.
    enum class Loops { Fastest, Avx2, Vector128, Plain };
    static bool convert(const AVFrame& source, AVFrame& output, Loops loops = Loops::Fastest);
};
