#include "platform/composition/ShadowCache.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fm::composition {

namespace {

// Shadows are soft, so they are made small and scaled up: at the scale where the blur
// radius is a few pixels the picture still holds everything the eye can see of it, and
// making one is cheap enough to do every frame for a card whose size changes.
constexpr double kBlurPixels = 5.0;
constexpr int kMinShadowPixels = 8;

// The mean of a window of 2 radius + 1 samples, rounded down, for every sum the window
// can hold: one look-up where a division per sample cost more than the rest of the blur.
std::vector<uint8_t> windowMeans(int window)
{
    std::vector<uint8_t> means(static_cast<size_t>(255 * window + 1));
    for (size_t sum = 0; sum < means.size(); ++sum) {
        means[sum] = static_cast<uint8_t>(static_cast<int>(sum) / window);
    }
    return means;
}

// One box pass along a row of n samples, the samples past either end taken as the end
// sample.
void boxBlurRow(const uint8_t* in, uint8_t* out, int n, int radius, const std::vector<uint8_t>& means)
{
    int sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        sum += in[std::clamp(k, 0, n - 1)];
    }
    for (int x = 0; x < n; ++x) {
        out[x] = means[static_cast<size_t>(sum)];
        sum += in[std::min(x + radius + 1, n - 1)] - in[std::max(x - radius, 0)];
    }
}

// The same pass down every column of a w x h plane at once, a row at a time (the sums of
// all columns move down together, so the plane is read in order).
void boxBlurColumns(const uint8_t* in, uint8_t* out, int w, int h, int radius,
    const std::vector<uint8_t>& means, std::vector<int>& sums)
{
    const auto row = [&](int y) { return in + static_cast<size_t>(y) * w; };
    std::fill(sums.begin(), sums.end(), 0);
    for (int k = -radius; k <= radius; ++k) {
        const uint8_t* r = row(std::clamp(k, 0, h - 1));
        for (int x = 0; x < w; ++x) {
            sums[static_cast<size_t>(x)] += r[x];
        }
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* o = out + static_cast<size_t>(y) * w;
        const uint8_t* add = row(std::min(y + radius + 1, h - 1));
        const uint8_t* drop = row(std::max(y - radius, 0));
        for (int x = 0; x < w; ++x) {
            int& sum = sums[static_cast<size_t>(x)];
            o[x] = means[static_cast<size_t>(sum)];
            sum += add[x] - drop[x];
        }
    }
}

// Three box blurs in each direction approach a Gaussian closely enough for a shadow.
void blurAlpha(std::vector<uint8_t>& a, int w, int h, int radius)
{
    const std::vector<uint8_t> means = windowMeans(2 * radius + 1);
    std::vector<uint8_t> tmp(a.size());
    std::vector<int> sums(static_cast<size_t>(w));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            boxBlurRow(a.data() + static_cast<size_t>(y) * w, tmp.data() + static_cast<size_t>(y) * w, w,
                radius, means);
        }
        boxBlurColumns(tmp.data(), a.data(), w, h, radius, means, sums);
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
    // The shadow's colour at each of the 256 strengths.
    std::array<QRgb, 256> shades {};
    for (int k = 0; k < 256; ++k) {
        shades[static_cast<size_t>(k)]
            = qPremultiply(qRgba(color.red(), color.green(), color.blue(), k * color.alpha() / 255));
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* strengths = alpha.data() + static_cast<size_t>(y) * pixels.width();
        for (int x = 0; x < pixels.width(); ++x) {
            line[x] = shades[strengths[x]];
        }
    }
    entries_.push_front({pixels, blurPixels, radiusPixels, color.rgba(), std::move(image)});
    if (entries_.size() > kMaxEntries) {
        entries_.pop_back();
    }
    return entries_.front().image;
}

} // namespace fm::composition
