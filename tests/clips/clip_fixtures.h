#pragma once
// Media and pictures for the clip tests: movies made once with the ffmpeg program,
// pictures drawn with QImage into a test's folder, and the small measures the tests
// compare pictures with.

#include "support/fixtures.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <cmath>

namespace cliptest {

// 640x360 at 30 fps for 5 s, a moving test pattern (every frame differs), with a tone.
inline QString patternMovie()
{
    return fmtest::cachedFixture("clips-pattern-640x360.mp4",
        {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=5", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:d=5", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
            "yuv420p", "-c:a", "aac", "-shortest"});
}

// A white video of the given size and length at 10 fps, lossless (the zoom tests look
// for its edges; the duration tests only need its length).
inline QString whiteMovie(int width, int height, double seconds)
{
    const QString size = QString("%1x%2").arg(width).arg(height);
    return fmtest::cachedFixture(QString("clips-white-%1-%2s.mkv").arg(size).arg(seconds),
        {"-f", "lavfi", "-i", QString("color=c=white:s=%1:r=10:d=%2").arg(size).arg(seconds), "-pix_fmt",
            "yuv420p", "-c:v", "ffv1"});
}

// Sound only, 2 s.
inline QString audioOnly()
{
    return fmtest::cachedFixture("clips-tone.wav",
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:d=2", "-c:a", "pcm_s16le"});
}

// Frame `index` of the movie as ffmpeg itself decodes it (RGB), or a null image.
inline QImage ffmpegFrame(const QString& movie, int index, const QString& outPath)
{
    const bool ok = fmtest::runFfmpeg(
        {"-i", movie, "-vf", QString("select=eq(n\\,%1)").arg(index), "-frames:v", "1", outPath});
    return ok ? QImage(outPath).convertToFormat(QImage::Format_RGB32) : QImage();
}

// Peak signal-to-noise ratio of two same-sized pictures over R, G and B, in dB.
inline double psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull()) {
        return 0.0;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const double dr = qRed(p[col]) - qRed(q[col]);
            const double dg = qGreen(p[col]) - qGreen(q[col]);
            const double db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0.0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The bounding box of the pixels brighter than `level` (any channel), or an empty rect.
inline QRect brightBounds(const QImage& image, int level = 128)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > level || qGreen(p) > level || qBlue(p) > level) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Whether two colours are within `tolerance` on every channel.
inline bool near(QRgb a, QColor b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// A picture of vertical bands: left quarter red, middle half green, right quarter blue.
inline QImage bands(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const QColor c = x < width / 4 ? QColor(Qt::red)
            : x < width * 3 / 4        ? QColor(Qt::green)
                                       : QColor(Qt::blue);
        for (int y = 0; y < height; ++y) {
            image.setPixel(x, y, c.rgb());
        }
    }
    return image;
}

// A picture saved into the folder; its path.
inline QString savePicture(
    const fmtest::TempDir& dir, const QString& name, const QImage& image, int quality = 95)
{
    const QString path = dir.file(name);
    return image.save(path, nullptr, quality) ? path : QString();
}

} // namespace cliptest
