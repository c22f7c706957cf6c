#pragma once
// Drawing helpers of the benchmarks that draw the project's own pictures (sample photos,
// template thumbnails, DVD menu artwork): a deterministic random source, so that the
// pictures are the same on every machine, and two gradient fills.

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRectF>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace bench {

class Rng {
public:
    explicit Rng(uint64_t seed)
        : s_(seed * 0x9E3779B97F4A7C15ull + 1)
    { }
    double next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<double>(s_ >> 11) / static_cast<double>(1ull << 53);
    }
    double in(double a, double b) { return a + (b - a) * next(); }

private:
    uint64_t s_;
};

// A top-to-bottom gradient over the rectangle.
inline void vertical(QPainter& p, const QRectF& r, std::initializer_list<std::pair<double, QColor>> stops)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    for (const auto& [pos, color] : stops) {
        g.setColorAt(pos, color);
    }
    p.fillRect(r, g);
}

// A round glow of the colour, fading out to the radius.
inline void glow(QPainter& p, const QPointF& c, double r, const QColor& color)
{
    QRadialGradient g(c, r);
    g.setColorAt(0, color);
    QColor clear = color;
    clear.setAlpha(0);
    g.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

} // namespace bench
