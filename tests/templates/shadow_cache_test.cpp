// Card shadows: the picture a shadow is made into, against the same shadow made the
// plain way (a rounded rectangle, three box blurs across and down, one column and one
// division at a time), for the sizes, softnesses and colours themes give their cards.

#include "platform/composition/ShadowCache.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The shadow made as ShadowCache documents it, slowly and plainly.
QImage plainShadow(const QSizeF& size, double blur, double cornerRadius, const QColor& color)
{
    const double m = fm::composition::ShadowCache::margin(blur);
    const double scale = std::clamp(5.0 / std::max(1.0, blur), 0.02, 1.0);
    const QSize pixels(std::max(8, static_cast<int>(std::lround((size.width() + 2 * m) * scale))),
        std::max(8, static_cast<int>(std::lround((size.height() + 2 * m) * scale))));
    const int radius = std::max(1, static_cast<int>(std::lround(blur * scale / 1.7)));
    const int corner = static_cast<int>(std::lround(cornerRadius * scale));
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double mx = m * pixels.width() / (size.width() + 2 * m);
        const double my = m * pixels.height() / (size.height() + 2 * m);
        p.drawRoundedRect(QRectF(mx, my, pixels.width() - 2 * mx, pixels.height() - 2 * my), corner, corner);
    }
    const int w = pixels.width(), h = pixels.height();
    std::vector<int> a(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            a[static_cast<size_t>(y) * w + x] = mask.constScanLine(y)[x];
        }
    }
    // One sample's box mean along a line, ends repeated.
    const auto blurLine = [&](int n, auto at) {
        std::vector<int> in(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            in[static_cast<size_t>(i)] = at(i);
        }
        for (int i = 0; i < n; ++i) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                sum += in[static_cast<size_t>(std::clamp(i + k, 0, n - 1))];
            }
            at(i) = sum / (2 * radius + 1);
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            blurLine(w, [&](int x) -> int& { return a[static_cast<size_t>(y) * w + x]; });
        }
        for (int x = 0; x < w; ++x) {
            blurLine(h, [&](int y) -> int& { return a[static_cast<size_t>(y) * w + x]; });
        }
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int alpha = a[static_cast<size_t>(y) * w + x] * color.alpha() / 255;
            image.setPixel(x, y, qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha)));
        }
    }
    return image;
}

} // namespace

TEST(ShadowCache, ShadowsEqualTheOnesMadeThePlainWay)
{
    struct Case {
        const char* name;
        QSizeF size;
        double blur;
        double corner;
        QColor color;
    };
    const std::vector<Case> cases {
        {"a full-frame card, soft", {1280, 720}, 14.4, 0, QColor(0, 0, 0, 160)},
        {"a slot card, rounded", {412.6, 309.3}, 7.2, 12, QColor(0, 0, 0, 200)},
        {"a sharp small shadow", {90, 60}, 2.0, 0, QColor(20, 30, 90, 255)},
        {"a faint coloured one", {300, 500}, 30.0, 40, QColor(200, 120, 40, 37)},
        {"smaller than its margins", {3, 2}, 9.0, 0, QColor(0, 0, 0, 255)},
    };
    fm::composition::ShadowCache cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage made = cache.shadow(c.size, c.blur, c.corner, c.color);
        const QImage plain = plainShadow(c.size, c.blur, c.corner, c.color);
        ASSERT_EQ(made.size(), plain.size());
        EXPECT_EQ(made, plain);
        // Kept: asked again, the same picture comes back without being made again.
        EXPECT_EQ(cache.shadow(c.size, c.blur, c.corner, c.color).constBits(), made.constBits());
    }
}
