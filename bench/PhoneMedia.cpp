/*
 * Makes a folder of small synthetic media files: videos, photos and songs with known colours and
 * tones. Text helpers build FFmpeg filter graphs, which Maker hands to an ffmpeg process that
 * writes most files directly. The CMYK and EXIF JPEGs instead come back as raw RGB rows and are
 * encoded here through libjpeg. Each step returns false after putting its reason in the caller's
 * error string, so the && chains in make() stop at the first failure and the message stays that of
 * the failing step.
 */
#include "PhoneMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace phonemedia {

namespace {

// Grain that changes from frame to frame.
const QString kGrain = QStringLiteral("noise=alls=12:allf=t");

// The mask drops the alpha byte, and padding to six digits keeps dark channels in place: QColor(0,
// 128, 255) gives 0x0080ff, not 0x80ff.
QString hex(const QColor& colour)
{
    return QStringLiteral("0x%1").arg(colour.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The position and size are strings because drawbox evaluates them as expressions: "ih/2" is half
// the input height, so one band text fits a picture of any size. The colour has no alpha part, so
// the box is opaque.
QString band(const QString& x, const QString& y, const QString& w, const QString& h, const QColor& colour)
{
    return QStringLiteral("drawbox=x=%1:y=%2:w=%3:h=%4:color=%5:t=fill").arg(x, y, w, h, hex(colour));
}

// Red over the top half and blue over the bottom half of a picture shown as it is
// stored (`bottom` for the blue), with grain.
QString upright(const QColor& bottom = kBottom)
{
    // Commas chain filters in order, so the noise has to come last to lie over both bands.
    return band("0", "0", "iw", "ih/2", kTop) + "," + band("0", "ih/2", "iw", "ih/2", bottom) + "," + kGrain;
}

// The same on a picture stored on its side, shown turned a quarter clockwise (EXIF
// orientation 6): its left half is the top.
QString turnedClockwise()
{
    return band("0", "0", "iw/2", "ih", kTop) + "," + band("iw/2", "0", "iw/2", "ih", kBottom) + "," + kGrain;
}

// ... and shown turned a quarter counterclockwise (the display matrix that FFmpeg writes
// for `rotate=90`): its right half is the top.
QString turnedCounterclockwise()
{
    return band("iw/2", "0", "iw/2", "ih", kTop) + "," + band("0", "0", "iw/2", "ih", kBottom) + "," + kGrain;
}

// A size of 1920x1080 at 30 for 5 seconds gives testsrc2=s=1920x1080:r=30:d=5. The result is the
// head of a chain: callers append a comma and the band filters.
QString detail(const QSize& size, double rate, double seconds)
{
    return QStringLiteral("testsrc2=s=%1x%2:r=%3:d=%4")
        .arg(size.width())
        .arg(size.height())
        .arg(rate)
        .arg(seconds);
}

// The sine source is mono; callers spread it over more channels with -ac or pan.
QString tone(int hertz, double seconds)
{
    return QStringLiteral("sine=f=%1:d=%2").arg(hertz).arg(seconds);
}

// Holds what all steps share: the target folder and the place for the error text. A step reports
// failure through fail(), whose false the caller passes on.
class Maker {
public:
    Maker(QString folder, QString* error)
        : folder_(std::move(folder))
        , error_(error)
    { }

    // Only composes the name; nothing is created or checked on disk.
    QString path(const char* name) const { return QDir(folder_).filePath(QLatin1String(name)); }

    // `ffmpeg -hide_banner -loglevel error -nostdin -y <args>`; its standard output when
    // `output` is given.
    bool ffmpeg(const QStringList& args, QByteArray* output = nullptr)
    {
        QProcess p;
        // The arguments go to the process as a list, without a shell, so the brackets, semicolons
        // and bars of filter graphs need no quoting.
        p.start(QStringLiteral("ffmpeg"),
            QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
        // The limit is ten minutes, in milliseconds. waitForFinished also returns false when
        // ffmpeg could not be started; the message then holds the command but no error output.
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            return fail("ffmpeg " + args.join(' ') + ": " + QString::fromUtf8(p.readAllStandardError()));
        }
        // Filled on success only, so after a failure the caller's buffer keeps its old contents.
        if (output) {
            *output = p.readAllStandardOutput();
        }
        return true;
    }

    // One picture of `size` from the filter `graph`, as 8-bit RGB rows.
    bool rgb(const QString& graph, const QSize& size, QByteArray* pixels)
    {
        if (!ffmpeg(
                {"-f", "lavfi", "-i", graph, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                pixels)) {
            return false;
        }
        // writeJpeg() indexes the rows without checking their length, so a short buffer must be
        // stopped here. A 4000x3000 picture needs 36,000,000 bytes; the cast comes first so that
        // the product is not computed in int.
        if (pixels->size() != qsizetype(size.width()) * size.height() * 3) {
            return fail(QStringLiteral("ffmpeg gave %1 bytes for a %2x%3 picture")
                            .arg(pixels->size())
                            .arg(size.width())
                            .arg(size.height()));
        }
        return true;
    }

    bool writeFile(const QString& to, const QByteArray& bytes)
    {
        QFile file(to);
        // QFile buffers its writes, so flushing here makes a late error, such as a full disk,
        // count as a failure instead of going unnoticed when the file closes.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush()) {
            return fail("cannot write " + to);
        }
        return true;
    }

    // Returns false in every case so that a step can end with `return fail(...)`. A null error
    // pointer just drops the text.
    bool fail(const QString& why)
    {
        if (error_) {
            *error_ = why;
        }
        return false;
    }

private:
    QString folder_;
    // Borrowed from the caller, may be null, and must outlive the Maker.
    QString* error_;
};

struct JpegFailure {
    jpeg_error_mgr base; // first: libjpeg's pointer to it is a pointer to this
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default one ends the process. This one
// jumps back to the setjmp in encodeJpeg(), which then returns false.
extern "C" void phoneMediaJpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// The EXIF block of one entry: orientation `orientation` (big-endian TIFF).
const unsigned char kExifOrientation6[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1,
    0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};

// Rows of `components` bytes a pixel written by libjpeg at quality 90 as `space` (RGB
// rows as YCbCr, CMYK rows as Adobe CMYK), with the EXIF block when `exif`; false when
// libjpeg fails. No C++ object with a destructor lives in this function (the jump).
bool encodeJpeg(const unsigned char* rows, int width, int height, int components, J_COLOR_SPACE space,
    bool exif, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct info {};
    JpegFailure failure {};
    info.err = jpeg_std_error(&failure.base);
    // Must follow jpeg_std_error, which fills in the default handlers and would overwrite this
    // one.
    failure.base.error_exit = phoneMediaJpegFailed;
    // The jump target has to be set before the first libjpeg call that can fail. setjmp gives 0 on
    // the direct pass and 1 when the error handler jumps here.
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // With a null buffer and a zero length passed in, libjpeg allocates the output itself and the
    // caller has to free it.
    jpeg_mem_dest(&info, out, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    // Picks the file's colour space from in_color_space, so that field must be set before; the
    // quality comes after because the defaults would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes extra markers only between the start of compression and the first row.
    if (exif) {
        jpeg_write_marker(&info, JPEG_APP0 + 1, kExifOrientation6, sizeof kExifOrientation6);
    }
    while (info.next_scanline < info.image_height) {
        // Rows are packed without padding: at width 4000 with 3 components, row 2 starts at byte
        // 24000. The cast is needed because libjpeg's row type is not const, though it only reads
        // here. The write call advances next_scanline, which ends the loop.
        JSAMPROW row
            = const_cast<JSAMPROW>(rows + size_t(info.next_scanline) * size_t(width) * size_t(components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Expects `rgb` to hold width * height * 3 bytes, as Maker::rgb() guarantees. Without `cmyk` the
// source rows go to the encoder directly and `rows` stays empty.
bool writeJpeg(
    Maker& maker, const QString& to, const QByteArray& rgb, const QSize& size, bool cmyk, bool exif)
{
    std::vector<unsigned char> rows;
    const auto* source = reinterpret_cast<const unsigned char*>(rgb.constData());
    if (cmyk) {
        // Inverted CMYK as image editors store it: a reader's red is K * C / 255, and so on.
        const size_t pixels = size_t(size.width()) * size_t(size.height());
        rows.resize(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            const int r = source[3 * i];
            const int g = source[3 * i + 1];
            const int b = source[3 * i + 2];
            // K is the brightest channel, at least 1 so that black does not divide by zero. Since
            // no channel exceeds K, each quotient fits a byte. RGB (200, 100, 0) gives K 200 and
            // C, M, Y of 255, 128, 0; reading green back, 128 * 200 / 255 is 100 again.
            const int k = std::max({r, g, b, 1});
            rows[4 * i] = static_cast<unsigned char>((r * 255 + k / 2) / k);
            rows[4 * i + 1] = static_cast<unsigned char>((g * 255 + k / 2) / k);
            rows[4 * i + 2] = static_cast<unsigned char>((b * 255 + k / 2) / k);
            rows[4 * i + 3] = static_cast<unsigned char>(k);
        }
    }
    unsigned char* out = nullptr;
    unsigned long length = 0;
    const bool encoded = encodeJpeg(cmyk ? rows.data() : source, size.width(), size.height(), cmyk ? 4 : 3,
        cmyk ? JCS_CMYK : JCS_RGB, exif, &out, &length);
    const QByteArray bytes
        = encoded ? QByteArray(reinterpret_cast<const char*>(out), qsizetype(length)) : QByteArray();
    // The QByteArray holds its own copy by now, and libjpeg allocated the buffer with malloc,
    // hence free.
    std::free(out);
    if (!encoded) {
        return maker.fail("libjpeg could not write " + to);
    }
    return maker.writeFile(to, bytes);
}

} // namespace

// Creates the folder when needed, then the videos, the photos and the songs. On failure it returns
// nullopt and leaves the files already written in place.
std::optional<Media> make(const QString& folder, const Options& o, QString* error)
{
    Maker maker(folder, error);
    if (!QDir().mkpath(folder)) {
        maker.fail("cannot make " + folder);
        return std::nullopt;
    }
    Media m;
    // The paths are filled in first and serve as output names below; FFmpeg picks the container
    // from the extension.
    m.hevcMp4 = maker.path("hevc10.mp4");
    m.hevcMov = maker.path("hevc10.mov");
    m.portrait = maker.path("portrait.mp4");
    m.rotated = maker.path("rotated.mp4");
    m.surround = maker.path("surround.mp4");
    m.vfr = maker.path("vfr.mp4");
    m.cmyk = maker.path("cmyk.jpg");
    m.exifRotated = maker.path("exif.jpg");
    m.webp = maker.path("photo.webp");
    m.png16 = maker.path("photo16.png");
    m.panorama = maker.path("panorama.jpg");
    m.mp3 = maker.path("music.mp3");
    m.m4a = maker.path("music.m4a");
    m.flac = maker.path("music.flac");
    m.ogg = maker.path("music.ogg");

    const double s = o.clipSeconds;
    // Ten-bit HEVC. The hvc1 tag is the one Apple's players expect, and x265 has its own log level
    // beside FFmpeg's.
    const QStringList hevc {
        "-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-x265-params", "log-level=error", "-tag:v", "hvc1"};
    const QStringList h264 {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    const QStringList stereo {"-ac", "2", "-c:a", "aac", "-b:a", "128k", "-shortest"};
    // Input 0 is the picture at 30 frames a second, input 1 a 440 Hz tone; both last `s` seconds.
    const auto video
        = [&](const QSize& size, const QString& bands, const QStringList& codec, const QString& to) {
              return maker.ffmpeg(QStringList {"-f", "lavfi", "-i", detail(size, 30, s) + "," + bands, "-f",
                                      "lavfi", "-i", tone(440, s)}
                  + codec + stereo + QStringList {to});
          };
    // An intermediate file: encoded on its side, then copied with the rotation added, then
    // removed.
    const QString rotatedStored = maker.path("rotated-stored.mp4");
    // The variable-rate clip joins two halves: for a 6 second clip, 30 frames at 10 a second, then
    // 90 at 30 a second, with another bottom colour. The passthrough mode below keeps these uneven
    // timestamps. As the pictures come from inside the graph, the tone is input 0 there.
    const QString half = QString::number(s / 2);
    const QString vfrGraph = QStringLiteral("testsrc2=s=1080x1080:r=10:d=%1,%2[a];"
                                            "testsrc2=s=1080x1080:r=30:d=%1,%3[b];"
                                            "[a][b]concat=n=2:v=1:a=0[v]")
                                 .arg(half, upright(), upright(kSecondHalf));
    // The order matters for the rotated clip: encode, copy, remove. In the surround clip, pan puts
    // the tone in the front centre and silence in the other five channels.
    const bool videos = video({1920, 1080}, upright(), hevc, m.hevcMp4)
        && video({1080, 1920}, upright(), hevc, m.hevcMov)
        && video({1080, 1920}, upright(), h264, m.portrait)
        // FFmpeg 5.1 writes the rotation of `rotate` only when the stream is copied.
        && video({1920, 1080}, turnedCounterclockwise(), h264, rotatedStored)
        && maker.ffmpeg({"-i", rotatedStored, "-c", "copy", "-metadata:s:v:0", "rotate=90", m.rotated})
        && QFile::remove(rotatedStored)
        && maker.ffmpeg(
            QStringList {"-f", "lavfi", "-i", detail({1280, 720}, 30, s) + "," + upright(), "-f", "lavfi",
                "-i", tone(1000, s), "-af", "pan=5.1|FL=0*c0|FR=0*c0|FC=c0|LFE=0*c0|BL=0*c0|BR=0*c0"}
            + h264 + QStringList {"-c:a", "aac", "-b:a", "256k", "-shortest", m.surround})
        && maker.ffmpeg(QStringList {"-filter_complex", vfrGraph, "-f", "lavfi", "-i", tone(440, s), "-map",
                            "[v]", "-map", "0:a", "-fps_mode", "passthrough"}
            + h264 + stereo + QStringList {m.vfr});
    if (!videos) {
        return std::nullopt;
    }

    const QSize p = o.photoSize;
    // One frame a second for one second: a single picture.
    const QString photo = detail(p, 1, 1);
    QByteArray pixels;
    const QSize panorama(12000, 3000);
    // `pixels` is reused, so each rgb() call must be directly followed by the writeJpeg() that
    // consumes its rows.
    const bool photos = maker.rgb(photo + "," + upright(), p, &pixels)
        && writeJpeg(maker, m.cmyk, pixels, p, true, false)
        && maker.rgb(photo + "," + turnedClockwise(), p, &pixels)
        && writeJpeg(maker, m.exifRotated, pixels, p, false, true)
        && maker.ffmpeg({"-f", "lavfi", "-i", photo + "," + upright(), "-frames:v", "1", "-c:v", "libwebp",
            "-quality", "85", m.webp})
        && maker.ffmpeg(
            {"-f", "lavfi", "-i", photo + "," + upright(), "-frames:v", "1", "-pix_fmt", "rgb48be", m.png16})
        && maker.ffmpeg({"-f", "lavfi", "-i", detail(panorama, 1, 1) + "," + upright(), "-frames:v", "1",
            "-q:v", "3", m.panorama});
    if (!photos) {
        return std::nullopt;
    }

    // The mono tone is doubled to stereo, and each song gets its own pitch, so the files differ in
    // sound as well as in codec.
    const auto song = [&](int hertz, const QStringList& codec, const QString& to) {
        return maker.ffmpeg(QStringList {"-f", "lavfi", "-i", tone(hertz, o.musicSeconds), "-ac", "2"} + codec
            + QStringList {to});
    };
    if (!song(262, {"-c:a", "libmp3lame", "-b:a", "192k"}, m.mp3) || !song(294, {"-c:a", "aac"}, m.m4a)
        || !song(330, {"-c:a", "flac"}, m.flac) || !song(349, {"-c:a", "libvorbis"}, m.ogg)) {
        return std::nullopt;
    }
    return m;
}

} // namespace phonemedia
