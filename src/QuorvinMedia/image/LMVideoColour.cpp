/*
 * Chooses the matrix, range and tags of YUV video and carries them into libswscale and frame
 * fields. sourceColour starts from a decoded frame's tags, outputColour from a pixel format and
 * height; applyColour takes a source and an output colour and finds both tables through
 * scalerCoefficients. The two choosers share the height threshold and the full-range format test,
 * so changing either helper shifts reading and writing together.
 */
#include "QuorvinMedia/image/LMVideoColour.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

bool isFullRangeFormat(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

// Colour samples that are not RGB: the formats whose matrix and range mean something.
bool isYuvFormat(int format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(format));
    // Grey formats fall out by having fewer than three components, and an invalid format by having
    // no descriptor.
    return desc && desc->nb_components >= 3 && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))
        && !(desc->flags & AV_PIX_FMT_FLAG_BAYER);
}

// The matrices the scaler has coefficients for.
bool isKnownMatrix(AVColorSpace matrix)
{
    // BT.2020 constant luminance counts as known because scalerCoefficients maps it to the
    // non-constant table.
    switch (matrix) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return true;
    default:
        return false;
    }
}

bool isHighDefinition(int height)
{
    return height > lm::kStandardDefinitionLines;
}

} // namespace

namespace lm {

LMVideoColour outputColour(AVPixelFormat format, int height)
{
    LMVideoColour colour;
    if (!isYuvFormat(format)) {
        return colour;
    }
    if (isHighDefinition(height)) {
        colour = {AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AVCOL_PRI_BT709, AVCOL_TRC_BT709};
    } else if (height == kStandardDefinitionLines) {
        colour = {AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, AVCOL_PRI_BT470BG, AVCOL_TRC_GAMMA28};
    } else {
        colour = {AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M};
    }
    // Runs after the size rule and replaces only matrix and range: a 1080-line YUVJ420P picture
    // keeps its BT.709 primaries and transfer.
    if (isFullRangeFormat(format)) {
        // JPEG decoders read BT.601 in full range whatever the size.
        colour.matrix = AVCOL_SPC_BT470BG;
        colour.range = AVCOL_RANGE_JPEG;
    }
    return colour;
}

LMVideoColour sourceColour(const AVFrame& frame)
{
    LMVideoColour colour;
    colour.primaries = frame.color_primaries;
    colour.transfer = frame.color_trc;
    // At exactly 576 lines this gives SMPTE 170M where outputColour gives BT.470BG; both stand for
    // the same BT.601 coefficients.
    colour.matrix = isKnownMatrix(frame.colorspace) ? frame.colorspace
        : isHighDefinition(frame.height)            ? AVCOL_SPC_BT709
                                                    : AVCOL_SPC_SMPTE170M;
    // A full-range format outweighs the tag: YUVJ420P marked as video range is still read as full
    // range.
    colour.range = frame.color_range == AVCOL_RANGE_JPEG || isFullRangeFormat(frame.format)
        ? AVCOL_RANGE_JPEG
        : AVCOL_RANGE_MPEG;
    return colour;
}

bool isHdrTransfer(AVColorTransferCharacteristic transfer)
{
    return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

const int* scalerCoefficients(AVColorSpace matrix)
{
    if (matrix == AVCOL_SPC_BT2020_CL) {
        // The scaler has no constant-luminance conversion; the matrix is the nearest.
        matrix = AVCOL_SPC_BT2020_NCL;
    }
    // The scaler's SWS_CS_* numbers are those of the matrices.
    return sws_getCoefficients(isKnownMatrix(matrix) ? int(matrix) : SWS_CS_DEFAULT);
}

bool applyColour(SwsContext* scaler, const LMVideoColour& source, const LMVideoColour& output)
{
    if (!scaler) {
        return false;
    }
    // Neutral settings in the scaler's 16.16 fixed point, where 1 << 16 is 1.0.
    constexpr int kBrightness = 0, kContrast = 1 << 16, kSaturation = 1 << 16;
    return sws_setColorspaceDetails(scaler, scalerCoefficients(source.matrix),
               source.range == AVCOL_RANGE_JPEG ? 1 : 0, scalerCoefficients(output.matrix),
               output.range == AVCOL_RANGE_JPEG ? 1 : 0, kBrightness, kContrast, kSaturation)
        >= 0;
}

void tagFrame(AVFrame& frame, const LMVideoColour& colour)
{
    // Only the tags change, not the samples. RgbToYuv420::convert takes its weights from
    // colorspace and refuses a full-range output, so its output must be tagged before the call.
    frame.colorspace = colour.matrix;
    frame.color_range = colour.range;
    frame.color_primaries = colour.primaries;
    frame.color_trc = colour.transfer;
}

} // namespace lm
