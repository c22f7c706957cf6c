#pragma once
// JpegPictureDecoder: a camera's JPEG photo decoded for the frame road as QImageReader
// decodes it, without the work QImageReader adds around libjpeg.
//
// Why: an export decodes every photo of the show, 12 megapixels each, reduced by libjpeg's
// own scaling (M/8) and then by Qt's smooth scaling to the size the road draws it at. Qt
// has libjpeg write each row as 24-bit pixels and widens them to 32 bits itself, into a
// picture allocated afresh for every photo (tens of megabytes to fault in at the larger
// sizes). Here libjpeg writes the 32-bit pixels itself (its BGRA output: the same colour
// conversion, with the fourth byte 255, which is what Qt's widening gives) into a buffer
// kept from photo to photo (fm::detail::LayerPool, a pool of its own), and the reduction
// to the asked size is Qt's own smooth scaling of that picture, as QImageReader does it:
// the same libjpeg scale (the smallest M/8 that is not below the asked size), the same
// decoding settings (Qt's default quality: accurate transform, fancy upsampling), the
// same result pixel for pixel.
//
// Only what is decoded exactly so is taken: a baseline or progressive JPEG of three
// colour components (YCbCr or RGB) without an embedded colour profile, decoded without a
// warning from libjpeg. Anything else (greyscale, CMYK, a profile, a damaged file) is
// left to QImageReader. The file's orientation is the caller's to apply.
//
// Memory: the picture decoded, and the coefficients of the whole picture that libjpeg
// keeps while it decodes a file of several scans (a progressive one), are each held to
// QImageReader's allocation limit, the bound Qt holds a picture to. A header that claims
// more (a damaged file, or one made to exhaust memory: 65500x65500 in a few hundred
// bytes) is refused before either is allocated, on Qt's road as on this one.
//
// What libjpeg says of the file's data as it is decoded here is told to the caller: a
// warning (damaged data that still decodes, which the file is then left to Qt with) or a
// fatal error, as PictureFileCheck judges a photo's data.
//
// A plain function of the file; any thread. Failure: none (the file is left to Qt).

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <optional>

namespace fm::detail {
class LayerPool;
}

class JpegPictureDecoder {
public:
    // What the decode here found of the file's data: decoded without a word from libjpeg,
    // decoded with warnings, or stopped by an error.
    enum class Data { Clean, Warned, Failed };

    // The picture of the file decoded whole, or reduced to `size` (the stored sides) as
    // QImageReader::setScaledSize reduces it; none when the file is left to Qt. `found`
    // (when given) tells what libjpeg found of the data, or none when the file was left
    // to Qt before its data was decoded.
    static std::optional<QImage> read(
        const QString& path, const std::optional<QSize>& size, std::optional<Data>* found = nullptr);

    // False for a JPEG whose coefficients libjpeg would keep whole beyond the allocation
    // limit; true for any other file (one that is no JPEG is left to Qt).
    static bool withinMemoryLimit(const QString& path);

    // The libjpeg scale QImageReader picks for a picture of `stored` sides read at
    // `size`: M of M/8, 1 to 8.
    static int scaleNumerator(const QSize& stored, const QSize& size);

    // The pool of the full decoded pictures (before the reduction), kept between photos.
    static fm::detail::LayerPool& decodePool();
};
