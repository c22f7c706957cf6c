/*
 * Supplies the template tests with renderers, test pictures, picture comparisons and a capture of
 * Qt's log messages. The mean and the largest difference share one walk over all channels, so they
 * judge the same values. The log capture rests on state shared by the whole process: its
 * constructor empties the lines and installs a handler, the handler appends under a mutex, and its
 * destructor puts the former handler back. Only one capture should therefore live at a time, as a
 * second would empty the lines of the first.
 */
#include "templates/template_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace fmtest {

std::unique_ptr<fm::CompositionRenderer> rendererFor(const QString& json)
{
    QString error;
    auto composition
        = fm::Composition::fromJson(json.toUtf8(), QStringLiteral("inline.qtz"), QDir::tempPath(), &error);
    EXPECT_TRUE(composition) << error.toStdString();
    return composition ? std::make_unique<fm::CompositionRenderer>(composition) : nullptr;
}

QImage solidImage(const QColor& color, const QSize& size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    return img;
}

QImage patternImage(const QSize& size, int seed)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Runs from 0 at the left edge to 255 at the right: in a width of 192, x = 96 gives
            // 128. The max keeps a picture one pixel wide from dividing by zero.
            const int r = x * 255 / std::max(1, size.width() - 1);
            const int g = y * 255 / std::max(1, size.height() - 1);
            // A checkerboard of 4 by 4 pixel blocks on a base set by the seed. Seed 1 alternates
            // between 40 and 160, seed 2 between 80 and 200; the base stays below 120, so the sum
            // never passes 255.
            const int b = ((x / 4 + y / 4 + seed) % 2) * 120 + seed * 40 % 120;
            // Odd seeds mirror the red ramp, which keeps pictures 1 and 2 far apart. Every pixel
            // is opaque, so premultiplied and plain values are the same.
            line[x] = qRgb(seed % 2 ? 255 - r : r, g, b);
        }
    }
    return img;
}

QColor pixelAt(const QImage& image, double x, double y)
{
    const int px = std::clamp(static_cast<int>(x * image.width()), 0, image.width() - 1);
    // Fraction 0 is the bottom edge and lands on row height, one past the end, which the clamp
    // brings back to the last row.
    const int py = std::clamp(static_cast<int>((1.0 - y) * image.height()), 0, image.height() - 1);
    return QColor::fromRgba(qUnpremultiply(image.pixel(px, py)));
}

namespace {

// Calls f(channel difference) for every channel of every pixel of two same-sized pictures.
template <class F> void eachChannelDifference(const QImage& a, const QImage& b, F&& f)
{
    // One common format makes the raw words comparable. The loops take their bounds from a alone,
    // so callers must check that the sizes match.
    const QImage ca = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage cb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ca.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(ca.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(cb.constScanLine(y));
        for (int x = 0; x < ca.width(); ++x) {
            for (int shift : {0, 8, 16, 24}) {
                // Both values become int before subtracting, as unsigned values would wrap around
                // when the second is larger.
                f(std::abs(
                    static_cast<int>((la[x] >> shift) & 0xff) - static_cast<int>((lb[x] >> shift) & 0xff)));
            }
        }
    }
}

} // namespace

double meanAbsDiff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return 255.0;
    }
    double sum = 0;
    eachChannelDifference(a, b, [&](int d) { sum += d; });
    return sum / (4.0 * a.width() * a.height());
}

int maxAbsDiff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return 255;
    }
    int worst = 0;
    eachChannelDifference(a, b, [&](int d) { worst = std::max(worst, d); });
    return worst;
}

bool isNonConstant(const QImage& image)
{
    const QImage c = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // In premultiplied form fully transparent pixels are equal whatever colour they had, so an
    // empty frame counts as constant.
    const QRgb first = c.pixel(0, 0);
    for (int y = 0; y < c.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(c.constScanLine(y));
        for (int x = 0; x < c.width(); ++x) {
            if (line[x] != first) {
                return true;
            }
        }
    }
    return false;
}

QString shippedResources()
{
    return QStringLiteral(FENMOOR_SOURCE_DIR "/resources");
}

namespace {

std::mutex logMutex; // guards logLines and previousHandler
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard lock(logMutex);
    logLines << message;
}

} // namespace

LogCapture::LogCapture()
{
    std::lock_guard lock(logMutex);
    logLines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("fenmoor.debug=true\nfenmoor.info=true"));
    // Installed after the old lines are cleared, and under the lock, so a message from another
    // thread waits until previousHandler is stored.
    previousHandler = qInstallMessageHandler(collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previousHandler);
    QLoggingCategory::setFilterRules(QString());
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(logMutex);
    return logLines;
}

bool LogCapture::contains(const QString& text) const
{
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString& line) { return line.contains(text); });
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as failure. The result of mkpath needs no check, because opening fails
    // if the folder is not there.
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace fmtest
