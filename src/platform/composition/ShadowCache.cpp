#include "platform/composition/ShadowCache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fm::composition {

namespace {

// Shadows are soft, so they are made small and scaled up: at the scale where the blur
// radius is a few pixels the picture still holds everything the eye can see of it, and
// making one is cheap enough to do every frame for a card whose size changes.
constexpr double kBlurPixels = 5.0;
constexpr int kMinShadowPixels = 8;

void boxBlurLine(const uint8_t* in, uint8_t* out, int n, int stride, int radius)
{
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        sum += in[std::clamp(k, 0, n - 1) * stride];
    }
    for (int x = 0; x < n; ++x) {
        out[x * stride] = static_cast<uint8_t>(sum / window);
        sum += in[std::min(x + radius + 1, n - 1) * stride] - in[std::max(x - radius, 0) * stride];
    }
}

// Three box blurs in each direction approach a Gaussian closely enough for a shadow.
void blurAlpha(std::vector<uint8_t>& a, int w, int h, int radius)
{
    std::vector<uint8_t> tmp(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            boxBlurLine(
                a.data() + static_cast<size_t>(y) * w, tmp.data() + static_cast<size_t>(y) * w, w, 1, radius);
        }
        for (int x = 0; x < w; ++x) {
            boxBlurLine(tmp.data() + x, a.data() + x, h, w, radius);
        }
    }
}

} // namespace

const QImage& ShadowCache::shadow(const QSizeF& size, double blur, double cornerRadius, const QColor& color)
{
    const double m = margin(blur);
    const double scale = std::clamp(kBlurPixels / std::max(1.0, blur), 0.02, 1.0);
    const QSize pixels(
        std::max(kMinShadowPixels, static_cast<int>(std::lround((size.width() + 2 * m) * scale))),
        std::max(kMinShadowPixels, static_cast<int>(std::lround((size.height() + 2 * m) * scale))));
    const int blurPixels = std::max(1, static_cast<int>(std::lround(blur * scale / 1.7)));
    const int radiusPixels = static_cast<int>(std::lround(cornerRadius * scale));
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->size == pixels && it->blur == blurPixels && it->radius == radiusPixels
            && it->color == color.rgba()) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().image;
        }
    }
    // The card's rectangle inside the margin, filled, then blurred.
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double mx = m * pixels.width() / (size.width() + 2 * m);
        const double my = m * pixels.height() / (size.height() + 2 * m);
        p.drawRoundedRect(
            QRectF(mx, my, pixels.width() - 2 * mx, pixels.height() - 2 * my), radiusPixels, radiusPixels);
    }
    std::vector<uint8_t> alpha(static_cast<size_t>(pixels.width()) * pixels.height());
    for (int y = 0; y < pixels.height(); ++y) {
        std::copy_n(
            mask.constScanLine(y), pixels.width(), alpha.data() + static_cast<size_t>(y) * pixels.width());
    }
    blurAlpha(alpha, pixels.width(), pixels.height(), blurPixels);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int a = alpha[static_cast<size_t>(y) * pixels.width() + x] * color.alpha() / 255;
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    entries_.push_front({pixels, blurPixels, radiusPixels, color.rgba(), std::move(image)});
    if (entries_.size() > kMaxEntries) {
        entries_.pop_back();
    }
    return entries_.front().image;
}

} // namespace fm::composition
