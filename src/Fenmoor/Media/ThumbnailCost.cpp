#include "Fenmoor/Media/ThumbnailCost.h"

#include "Fenmoor/Timeline/Common/JpegCoefficients.h"
#include "Fenmoor/Timeline/Common/JpegErrorJump.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

namespace ThumbnailCost {

namespace {

// libjpeg's own buffers and a reader's, beside the pictures: rows of samples, tables.
constexpr qint64 kSlack = qint64 {1} << 20;

struct JpegHeader {
    int width = 0;
    int height = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    quint64 coefficients = 0;
};

// The header of the JPEG in memory up to its first scan, and the sides libjpeg decodes
// it to for a thumbnail of `box`, picking the scale as Qt's reader does; false when the
// bytes end before the first scan or are no JPEG. The libjpeg part, apart from every
// C++ object with a destructor: an error jumps back here (longjmp).
bool readJpegHeader(
    const unsigned char* data, unsigned long size, int boxWidth, int boxHeight, JpegHeader* out)
{
    jpeg_decompress_struct info;
    JpegErrorJump errors;
    errors.attachTo(info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out->width = static_cast<int>(info.image_width);
    out->height = static_cast<int>(info.image_height);
    out->coefficients = fm::jpegWholePictureBytes(info);
    // The thumbnail's sides: the picture fitted into the box (decode() asks for these).
    const double fit = std::min(double(boxWidth) / info.image_width, double(boxHeight) / info.image_height);
    const double wanted = std::max(1.0, std::floor(info.image_width * fit));
    const double f = info.image_width / wanted;
    info.scale_num = static_cast<unsigned>(std::clamp(static_cast<int>(std::ceil(8.0 / f)), 1, 8));
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    out->outputWidth = static_cast<int>(info.output_width);
    out->outputHeight = static_cast<int>(info.output_height);
    jpeg_destroy_decompress(&info);
    return true;
}

bool isJpeg(const QByteArray& head)
{
    return head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xFF
        && static_cast<unsigned char>(head[1]) == 0xD8 && static_cast<unsigned char>(head[2]) == 0xFF;
}

// Formats the smooth scale down takes as they are; any other is converted first.
bool scalesAsItIs(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

Cost of(const QByteArray& head, QSize box)
{
    Cost cost;
    const qint64 thumbnail = qint64 {std::max(box.width(), 1)} * std::max(box.height(), 1) * 4;
    if (isJpeg(head)) {
        cost.format = "jpeg";
        JpegHeader header;
        if (readJpegHeader(reinterpret_cast<const unsigned char*>(head.constData()),
                static_cast<unsigned long>(head.size()), std::max(box.width(), 1), std::max(box.height(), 1),
                &header)) {
            cost.size = QSize(header.width, header.height);
            cost.pixels = qint64 {header.outputWidth} * header.outputHeight;
            // 4 bytes a pixel decoded; a grey one is decoded at 1 and widened to 4 to be scaled.
            cost.bytes = static_cast<qint64>(header.coefficients) + cost.pixels * 5 + 2 * thumbnail + kSlack;
        }
        return cost;
    }
    QByteArray data = head; // shared: QBuffer wants a pointer it may write through
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    cost.format = reader.canRead() ? reader.format() : QByteArray();
    const QSize size = cost.format.isEmpty() ? QSize() : reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return cost;
    }
    cost.size = size;
    cost.pixels = qint64 {size.width()} * size.height();
    const QImage::Format format = reader.imageFormat();
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 decoded = cost.pixels * std::max(depth, 1) / 8;
    const qint64 converted = scalesAsItIs(format) ? 0 : cost.pixels * std::max(depth, 32) / 8;
    cost.bytes = decoded + converted + 2 * thumbnail + kSlack;
    return cost;
}

} // namespace ThumbnailCost
