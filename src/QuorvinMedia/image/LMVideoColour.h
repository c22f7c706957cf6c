#pragma once
// LMVideoColour: how the YUV samples of a video stand for RGB colours (the matrix and the
// range), with the primaries and transfer a written stream is tagged with. The engine
// decides these itself in both directions:
//
// - Reading: a decoded frame's own tags when it has them; an untagged frame follows the
//   rule players follow, BT.709 above 576 lines and BT.601 up to 576, video range unless
//   the format is a full-range (JPEG) one. A BT.2020 source is read with the BT.2020
//   matrix; its PQ or HLG transfer is not tone-mapped.
// - Writing: the same size rule. Pictures above 576 lines are converted with BT.709 and
//   tagged BT.709; DVD-sized pictures with BT.601, tagged SMPTE 170M (NTSC sizes) or
//   BT.470BG (576 lines, PAL), all in video range. Encoders that take full-range JPEG
//   formats get BT.601 in full range, as JPEG decoders read them.
//
// Threads: pure functions, any thread. Failure: none; an unknown tag reads as untagged.

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

struct LMVideoColour {
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;

    bool operator==(const LMVideoColour&) const = default;
};

namespace lm {

// Above this many lines a picture is high definition.
constexpr int kStandardDefinitionLines = 576;

// The colour a video encoder of this pixel format and height is fed and tagged with;
// all unspecified for RGB (and other non-YUV) formats.
LMVideoColour outputColour(AVPixelFormat format, int height);

// How a decoded frame's samples are read: a matrix the scaler knows and a definite range.
LMVideoColour sourceColour(const AVFrame& frame);

// A transfer of high dynamic range (SMPTE 2084 "PQ", ARIB STD-B67 "HLG").
bool isHdrTransfer(AVColorTransferCharacteristic transfer);

// Sets the scaler to read the source's matrix and range and write the output's; the RGB
// side of a conversion ignores its colour. False when the scaler refuses the change (it
// then converts as before).
bool applyColour(SwsContext* scaler, const LMVideoColour& source, const LMVideoColour& output);

// Writes the colour into a frame's tags.
void tagFrame(AVFrame& frame, const LMVideoColour& colour);

// The scaler's YUV-to-RGB coefficient table for a matrix (its default, BT.601, for an
// unspecified or unknown one); the RGB-to-YUV weights are derived from the same table.
const int* scalerCoefficients(AVColorSpace matrix);

} // namespace lm
