/*
 * Makes repeatable pseudo-random test pictures, rich in detail at many scales, from a size and a
 * seed. One function sums layers of smooth noise in a float buffer, turns the sum into 8-bit
 * pixels with a little grain, then paints shapes on top. The other starts from that picture and
 * lays sensor-like noise over everything, shapes included. Each call seeds its own generators, so
 * no state is shared between calls.
 */
#include "measure/DetailedPhoto.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace fm_measure {

// An empty size gives a null image. One generator feeds the noise, the grain and the shapes in
// turn, so adding, removing or reordering a draw changes everything drawn after it.
QImage detailedPhoto(const QSize& size, uint32_t seed)
{
    if (size.isEmpty()) {
        return {};
    }
    std::mt19937 random(seed);
    const int w = size.width();
    const int h = size.height();
    // Three floats per pixel hold signed offsets around zero; clamping waits until all layers are
    // summed.
    std::vector<float> planes(static_cast<std::size_t>(w) * h * 3, 0.0f);
    // Octaves of smooth noise, cells from a fifth of the picture down to 2 pixels, each
    // drawn as a small random image enlarged smoothly.
    for (double cell = std::max(w, h) / 5.0; cell >= 2.0; cell /= 2.0) {
        // The extra lattice point makes the enlarged image cover the whole picture, which the
        // unchecked reads below rely on: w = 1000 with cell = 200 gives 6 points, enlarged to 1200
        // pixels.
        const QSize lattice(
            std::max(2, int(std::ceil(w / cell)) + 1), std::max(2, int(std::ceil(h / cell)) + 1));
        QImage coarse(lattice, QImage::Format_RGB32);
        for (int y = 0; y < lattice.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(coarse.scanLine(y));
            for (int x = 0; x < lattice.width(); ++x) {
                line[x] = random() | 0xff000000u;
            }
        }
        const QImage fine = coarse.scaled(QSize(int(lattice.width() * cell), int(lattice.height() * cell)),
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Coarse layers weigh more: a cell of 200 gives about 0.66, or swings up to 84 levels,
        // while a cell of 2 gives 0.083, about 11 levels.
        const float amplitude = float(std::pow(cell / 2.0, 0.45) / 12.0);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(fine.constScanLine(y));
            float* out = planes.data() + static_cast<std::size_t>(y) * w * 3;
            for (int x = 0; x < w; ++x) {
                out[3 * x] += amplitude * (qRed(line[x]) - 127.5f);
                out[3 * x + 1] += amplitude * (qGreen(line[x]) - 127.5f);
                out[3 * x + 2] += amplitude * (qBlue(line[x]) - 127.5f);
            }
        }
    }
    QImage photo(size, QImage::Format_RGB32);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        const float* in = planes.data() + static_cast<std::size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            // One grain value serves all three channels, so it shifts brightness and not hue.
            const int g = grain(random);
            const auto channel = [&](int c, float base) {
                return std::clamp(int(std::lround(base + in[3 * x + c] + g)), 0, 255);
            };
            line[x] = qRgb(channel(0, 120), channel(1, 115), channel(2, 105));
        }
    }
    // Sharp shapes: strokes, rings and blocks of every size.
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shape sizes follow the longer side, so a picture 2000 pixels wide gets strokes twice as
    // thick as one of 1000.
    const double scale = std::max(w, h) / 1000.0;
    std::uniform_real_distribution<double> at(0.0, 1.0);
    for (int i = 0; i < 400; ++i) {
        const QColor colour(
            int(random() % 256), int(random() % 256), int(random() % 256), 110 + int(random() % 146));
        const QPointF p(at(random) * w, at(random) * h);
        // Squaring favours small shapes: a draw of 0.5 gives 17 units where the upper limit is 62.
        const double extent = scale * (2.0 + 60.0 * std::pow(at(random), 2.0));
        switch (i % 3) {
        case 0:
            painter.setPen(QPen(colour, scale * (0.3 + 2.5 * at(random))));
            painter.drawLine(
                p, p + QPointF((at(random) - 0.5) * 8 * extent, (at(random) - 0.5) * 8 * extent));
            break;
        case 1:
            painter.setPen(QPen(colour, scale * (0.3 + 1.5 * at(random))));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(p, extent, extent * (0.4 + at(random)));
            break;
        default:
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawRect(QRectF(p, QSizeF(extent, extent * (0.3 + at(random)))));
            break;
        }
    }
    return photo;
}

QImage cameraPhoto(const QSize& size, uint32_t seed)
{
    QImage photo = detailedPhoto(size, seed);
    // The changed seed keeps this noise from replaying the number sequence that detailedPhoto drew
    // from the same seed.
    std::mt19937 random(seed ^ 0x5eed5eedu);
    std::normal_distribution<float> brightness(0.0f, 3.0f);
    std::normal_distribution<float> colour(0.0f, 1.5f);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // The brightness part is shared by the pixel's channels, while each channel adds its
            // own weaker colour part. A null photo has height 0, so the loops are skipped and it
            // is returned as it is.
            const float grain = brightness(random);
            const auto channel = [&](int value) {
                return std::clamp(int(std::lround(value + grain + colour(random))), 0, 255);
            };
            line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
    return photo;
}

} // namespace fm_measure
