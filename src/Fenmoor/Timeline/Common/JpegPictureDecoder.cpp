#include "Fenmoor/Timeline/Common/JpegPictureDecoder.h"
#include "Fenmoor/Timeline/Common/JpegCoefficients.h"
#include "Fenmoor/Timeline/Common/JpegErrorJump.h"

#include "platform/image/LayerPool.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

extern "C" {
#include <jpeglib.h>
}

namespace {

// The pictures decoded at once: up to three at a DVD's size (the export sets that many
// blocks up side by side), of 7 MB each there; one or two of up to 19 MB at 1920x1080
// (5/8 of a 4000x3000 photo).
constexpr std::size_t kKeptDecodes = 3;
constexpr std::size_t kKeptDecodeBytes = std::size_t(48) << 20;

// APP2 markers carry an ICC profile, which QImageReader applies.
constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr char kIccSignature[] = "ICC_PROFILE";

bool hasColourProfile(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker == kIccMarker && m->data_length >= sizeof kIccSignature
            && std::memcmp(m->data, kIccSignature, sizeof kIccSignature) == 0) {
            return true;
        }
    }
    return false;
}

// QImageReader's allocation limit in bytes; none when it is switched off.
std::optional<quint64> allocationLimit()
{
    const int megabytes = QImageReader::allocationLimit();
    return megabytes > 0 ? std::optional<quint64>(quint64(megabytes) << 20) : std::nullopt;
}

// Where the decoded rows go: asked for once, when the decoded size is known; null when
// no picture of that size can be had.
struct Sink {
    QImage picture;
};

uchar* picturesRows(Sink& sink, int width, int height, qsizetype* stride)
{
    try {
        sink.picture
            = JpegPictureDecoder::decodePool().scratchLayer(QSize(width, height), QImage::Format_RGB32);
    } catch (const std::exception&) {
        sink.picture = {};
    }
    if (sink.picture.isNull()) {
        return nullptr;
    }
    *stride = sink.picture.bytesPerLine();
    return sink.picture.bits();
}

// Decoded; left to Qt before the data was decoded; decoded with warnings (and left to
// Qt); stopped by an error.
enum class Outcome { Decoded, LeftToQt, Warned, Failed };

// Whether the header read says the file is a JPEG whose whole picture's coefficients
// fit the limit; a file that is no JPEG passes. Apart from C++ objects, as decodeInto.
bool headerWithinLimit(std::FILE* file, quint64 limit)
{
    jpeg_decompress_struct info;
    JpegErrorJump errors;
    errors.attachTo(info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    const bool within = fm::jpegWholePictureBytes(info) <= limit;
    jpeg_destroy_decompress(&info);
    return within;
}

// The libjpeg part, apart from every C++ object with a destructor: an error jumps back
// here (longjmp), past nothing that would need one.
Outcome decodeInto(std::FILE* file, const QSize& scaled, std::optional<quint64> limit, Sink& sink)
{
    jpeg_decompress_struct info;
    JpegErrorJump errors;
    errors.attachTo(info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return Outcome::Failed;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_save_markers(&info, kIccMarker, 0xffff);
    jpeg_read_header(&info, TRUE);
    if (limit) {
        // libjpeg's own bound on what it keeps whole (beyond it, it stops with an error).
        info.mem->max_memory_to_use = static_cast<long>(std::min<quint64>(*limit, LONG_MAX));
    }
    const bool colour = info.num_components == 3
        && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    if (!colour || hasColourProfile(info)) {
        jpeg_destroy_decompress(&info);
        return Outcome::LeftToQt;
    }
    if (!scaled.isEmpty() && info.image_width > 0 && info.image_height > 0) {
        info.scale_num = static_cast<unsigned>(JpegPictureDecoder::scaleNumerator(
            QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height)), scaled));
        info.scale_denom = 8;
    }
    // QImageReader's default quality keeps libjpeg's accurate defaults (JDCT_ISLOW, fancy
    // upsampling); the fourth byte of each pixel is 255, as Qt's widening of RGB gives.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&info);
    const quint64 pictureBytes = quint64(info.output_width) * info.output_height * 4;
    if (limit && (pictureBytes > *limit || fm::jpegWholePictureBytes(info) > *limit)) {
        jpeg_destroy_decompress(&info);
        return Outcome::LeftToQt;
    }
    jpeg_start_decompress(&info);
    qsizetype stride = 0;
    uchar* const bits = picturesRows(
        sink, static_cast<int>(info.output_width), static_cast<int>(info.output_height), &stride);
    if (!bits) {
        jpeg_destroy_decompress(&info);
        return Outcome::LeftToQt;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = bits + static_cast<qsizetype>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // A warning (a damaged or cut file) leaves the picture to Qt, whatever Qt makes of it;
    // the caller is told.
    const bool warned = errors.base.num_warnings > 0;
    jpeg_destroy_decompress(&info);
    return warned ? Outcome::Warned : Outcome::Decoded;
}

} // namespace

int JpegPictureDecoder::scaleNumerator(const QSize& stored, const QSize& size)
{
    if (stored.isEmpty() || size.isEmpty()) {
        return 8;
    }
    const double f = std::min(double(stored.width()) / size.width(), double(stored.height()) / size.height());
    return std::clamp(static_cast<int>(std::ceil(8.0 / f)), 1, 8);
}

fm::detail::LayerPool& JpegPictureDecoder::decodePool()
{
    // Never destroyed: a picture let go during exit still finds its pool.
    static auto* pool = new fm::detail::LayerPool(kKeptDecodes, kKeptDecodeBytes);
    return *pool;
}

bool JpegPictureDecoder::withinMemoryLimit(const QString& path)
{
    const std::optional<quint64> limit = allocationLimit();
    if (!limit) {
        return true;
    }
    const QByteArray name = QFile::encodeName(path);
    std::FILE* file = std::fopen(name.constData(), "rb");
    if (!file) {
        return true;
    }
    const bool within = headerWithinLimit(file, *limit);
    std::fclose(file);
    return within;
}

std::optional<QImage> JpegPictureDecoder::read(
    const QString& path, const std::optional<QSize>& size, std::optional<Data>* found)
{
    if (found) {
        found->reset();
    }
    const QByteArray name = QFile::encodeName(path);
    std::FILE* file = std::fopen(name.constData(), "rb");
    if (!file) {
        return std::nullopt;
    }
    Sink sink;
    const Outcome outcome = decodeInto(file, size.value_or(QSize()), allocationLimit(), sink);
    std::fclose(file);
    if (found) {
        switch (outcome) {
        case Outcome::Decoded:
            *found = Data::Clean;
            break;
        case Outcome::Warned:
            *found = Data::Warned;
            break;
        case Outcome::Failed:
            *found = Data::Failed;
            break;
        case Outcome::LeftToQt:
            break;
        }
    }
    if (outcome != Outcome::Decoded || sink.picture.isNull()) {
        return std::nullopt;
    }
    if (size && *size != sink.picture.size()) {
        return sink.picture.scaled(*size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Kept as it is: a copy out of the pool's buffer would cost what the pool saves.
    return sink.picture;
}
