// A photo read for the slideshow, as the export and the import read it: the reader that
// chooses between the road's own libjpeg decoding and Qt's (ClipPictureReader), the file
// named as an imported photo is. Each input is read for its upright size, reduced as an
// export reduces a photo (fitted in a small box: libjpeg's own scale, then Qt's smooth
// scaling), and whole; the libjpeg road alone is asked for it whole too.
//
// Memory: Qt's allocation limit for a picture, which the libjpeg road also holds its
// picture and its whole-picture buffers to, is set to 16 MB here (scripts/fuzz.sh also
// caps single allocations): a header that claims gigabytes must be refused, not tried.
//
// Seeds (written by the harness with libjpeg): baseline in three chroma layouts and RGB,
// progressive, arithmetic-coded (both, when this libjpeg writes them), one scan per
// component, greyscale, CMYK, YCCK, restart markers, a colour profile, an EXIF
// orientation, 12-bit and lossless headers (which this libjpeg refuses), and truncated
// and size-lying variants.
#include "Fenmoor/Timeline/Common/ClipPictureReader.h"
#include "Fenmoor/Timeline/Common/JpegPictureDecoder.h"
#include "FuzzSupport.h"

#include <QColorSpace>
#include <QGuiApplication>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr int kAllocationLimitMb = 16;
constexpr int kWidth = 61;
constexpr int kHeight = 45;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

extern "C" void stopWriting(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// How one seed is written: the components given to libjpeg and what is set after its
// defaults; the APP markers are written before the picture.
struct Kind {
    const char* name;
    J_COLOR_SPACE in;
    int components;
    void (*tune)(jpeg_compress_struct&);
    QByteArray (*markers)();
};

// A gradient with a little texture, in the components of `in`.
std::vector<JSAMPLE> pixels(int components)
{
    std::vector<JSAMPLE> out(std::size_t(kWidth) * kHeight * components);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < components; ++c) {
                out[(std::size_t(y) * kWidth + x) * components + c]
                    = JSAMPLE((x * 255 / kWidth + y * 97 / kHeight + c * 60 + ((x ^ y) & 7) * 9) & 0xFF);
            }
        }
    }
    return out;
}

// The JPEG of a kind, or nothing when this libjpeg cannot write it.
QByteArray compress(const Kind& kind)
{
    std::vector<JSAMPLE> image = pixels(kind.components);
    const QByteArray markers = kind.markers ? kind.markers() : QByteArray();
    jpeg_compress_struct info;
    ErrorManager errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = stopWriting;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = kind.components;
    info.in_color_space = kind.in;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    if (kind.tune) {
        kind.tune(info);
    }
    jpeg_start_compress(&info, TRUE);
    // APPn markers: the byte after 0xFF 0xEn and the length, then the data.
    for (qsizetype at = 0; at + 3 < markers.size();) {
        const int marker = uchar(markers[at]);
        const int length = (uchar(markers[at + 1]) << 8) | uchar(markers[at + 2]);
        jpeg_write_marker(
            &info, marker, reinterpret_cast<const JOCTET*>(markers.constData() + at + 3), unsigned(length));
        at += 3 + length;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = image.data() + std::size_t(info.next_scanline) * kWidth * kind.components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

QByteArray marker(int code, const QByteArray& data)
{
    QByteArray out;
    out.append(char(code)).append(char(data.size() >> 8)).append(char(data.size() & 0xFF));
    return out + data;
}

// A colour profile other than sRGB, which the reader converts from.
QByteArray iccMarker()
{
    const QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    return marker(JPEG_APP0 + 2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + profile);
}

// EXIF saying the picture is turned a quarter (orientation 6), which Qt applies.
QByteArray exifMarker()
{
    const char tiff[] = "MM\0\x2A\0\0\0\x08"
                        "\0\x01"
                        "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                        "\0\0\0\0";
    return marker(JPEG_APP0 + 1, QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff - 1));
}

void progressive(jpeg_compress_struct& info)
{
    jpeg_simple_progression(&info);
}

void arithmetic(jpeg_compress_struct& info)
{
    info.arith_code = TRUE;
}

void arithmeticProgressive(jpeg_compress_struct& info)
{
    info.arith_code = TRUE;
    jpeg_simple_progression(&info);
}

void restarts(jpeg_compress_struct& info)
{
    info.restart_interval = 1;
}

void chroma444(jpeg_compress_struct& info)
{
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
}

void chroma422(jpeg_compress_struct& info)
{
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 1;
}

void rgb(jpeg_compress_struct& info)
{
    jpeg_set_colorspace(&info, JCS_RGB);
}

void ycck(jpeg_compress_struct& info)
{
    jpeg_set_colorspace(&info, JCS_YCCK);
}

// Baseline with one scan per component (a file of several scans that is not progressive).
void scanPerComponent(jpeg_compress_struct& info)
{
    static jpeg_scan_info scans[3];
    for (int c = 0; c < 3; ++c) {
        scans[c] = {1, {c, 0, 0, 0}, 0, 63, 0, 0};
    }
    info.scan_info = scans;
    info.num_scans = 3;
}

// The bytes with the first frame header's sides made `width` x `height`.
QByteArray lyingAboutSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 8 < jpeg.size(); ++i) {
        const uchar m = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

// The bytes with the first frame header's marker and precision changed.
QByteArray withFrame(QByteArray jpeg, uchar frameMarker, int precision)
{
    for (qsizetype i = 2; i + 4 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) == 0xC0 || uchar(jpeg[i + 1]) == 0xC2)) {
            jpeg[i + 1] = char(frameMarker);
            jpeg[i + 4] = char(precision);
            break;
        }
    }
    return jpeg;
}

void writeSeeds(const QDir& dir)
{
    const Kind kinds[] = {
        {"baseline", JCS_RGB, 3, nullptr, nullptr},
        {"baseline-444", JCS_RGB, 3, chroma444, nullptr},
        {"baseline-422", JCS_RGB, 3, chroma422, nullptr},
        {"rgb", JCS_RGB, 3, rgb, nullptr},
        {"progressive", JCS_RGB, 3, progressive, nullptr},
        {"arithmetic", JCS_RGB, 3, arithmetic, nullptr},
        {"arithmetic-progressive", JCS_RGB, 3, arithmeticProgressive, nullptr},
        {"scan-per-component", JCS_RGB, 3, scanPerComponent, nullptr},
        {"greyscale", JCS_GRAYSCALE, 1, nullptr, nullptr},
        {"greyscale-progressive", JCS_GRAYSCALE, 1, progressive, nullptr},
        {"cmyk", JCS_CMYK, 4, nullptr, nullptr},
        {"ycck", JCS_CMYK, 4, ycck, nullptr},
        {"restarts", JCS_RGB, 3, restarts, nullptr},
        {"restarts-progressive", JCS_RGB, 3,
            [](jpeg_compress_struct& info) {
                info.restart_interval = 2;
                jpeg_simple_progression(&info);
            },
            nullptr},
        {"colour-profile", JCS_RGB, 3, nullptr, iccMarker},
        {"turned", JCS_RGB, 3, nullptr, exifMarker},
    };
    for (const Kind& kind : kinds) {
        const QByteArray jpeg = compress(kind);
        if (jpeg.isEmpty()) {
            continue;
        }
        const QString name = QString::fromLatin1(kind.name);
        fuzz::writeFile(dir.filePath(name + QStringLiteral(".jpg")), jpeg);
        fuzz::writeFile(dir.filePath(name + QStringLiteral("-cut.jpg")), jpeg.left(jpeg.size() / 2));
        if (name == QLatin1String("baseline") || name == QLatin1String("progressive")
            || name == QLatin1String("arithmetic-progressive") || name == QLatin1String("cmyk")) {
            fuzz::writeFile(
                dir.filePath(name + QStringLiteral("-65500.jpg")), lyingAboutSize(jpeg, 65500, 65500));
            fuzz::writeFile(
                dir.filePath(name + QStringLiteral("-9000x7000.jpg")), lyingAboutSize(jpeg, 9000, 7000));
        }
        if (name == QLatin1String("baseline") || name == QLatin1String("progressive")) {
            // 12 bits a sample (extended and progressive frames), and a lossless frame.
            fuzz::writeFile(dir.filePath(name + QStringLiteral("-12bit.jpg")),
                withFrame(jpeg, name == QLatin1String("baseline") ? 0xC1 : 0xC2, 12));
            fuzz::writeFile(dir.filePath(name + QStringLiteral("-lossless.jpg")), withFrame(jpeg, 0xC3, 8));
        }
    }
}

std::optional<QSize> fittedInBox(const QSize& upright)
{
    const QSize box(160, 120);
    if (upright.width() <= box.width() && upright.height() <= box.height()) {
        return std::nullopt;
    }
    const QSize fitted = upright.scaled(box, Qt::KeepAspectRatio);
    return QSize(std::max(1, fitted.width()), std::max(1, fitted.height()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end, never destroyed: what it holds stays reachable, not a leak at exit.
    [[maybe_unused]] static auto* app = new QGuiApplication(*argc, *argv);
    fuzz::quietLogs();
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    fuzz::writeSeedsIfAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratch().filePath(QStringLiteral("photo.jpg"));
    if (!fuzz::writeFile(path, fuzz::bytes(data, size))) {
        return 0;
    }
    ClipPictureReader::pictureSize(path);
    ClipPictureReader::readPicture(path, fittedInBox);
    ClipPictureReader::readPicture(path);
    JpegPictureDecoder::read(path, std::nullopt);
    return 0;
}
