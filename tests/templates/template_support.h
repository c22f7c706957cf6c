#pragma once
// Helpers for the template tests: compositions written inline, plain test pictures, and
// pixel comparisons in y-up fractions of the frame (as the composition files measure).

#include "platform/composition/CompositionRenderer.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

namespace fmtest {

// A renderer of the JSON; a test failure (and null) when it does not parse.
std::unique_ptr<fm::CompositionRenderer> rendererFor(const QString& json);

QImage solidImage(const QColor& color, const QSize& size = QSize(64, 36));
// A picture with detail everywhere: a smooth ramp in each channel plus a fine pattern.
QImage patternImage(const QSize& size, int seed);

// The pixel at fractions (x, y) of the picture, y up, un-premultiplied.
QColor pixelAt(const QImage& image, double x, double y);
// Mean absolute difference over all channels, in 0..255 steps.
double meanAbsDiff(const QImage& a, const QImage& b);
// Largest absolute difference of any channel.
int maxAbsDiff(const QImage& a, const QImage& b);
// True when some pixel differs from the first one.
bool isNonConstant(const QImage& image);

// The resource folder of the source tree (the templates the project ships).
QString shippedResources();

// Collects the log lines written while it lives (and keeps them off the console).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QStringList lines() const;
    bool contains(const QString& text) const;
};

// Writes text into a file, making its folder; false on failure.
bool writeFile(const QString& path, const QByteArray& content);

} // namespace fmtest
