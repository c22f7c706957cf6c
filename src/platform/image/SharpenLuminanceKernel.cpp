#include "platform/image/SharpenLuminanceKernel.h"

#include <QRgb>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fm {

namespace {
// Keeps s * (16 Y - B16) * 256 inside 32 bits.
constexpr double kMaxSharpness = 1000;
} // namespace

SharpenLuminanceKernel::SharpenLuminanceKernel(double sharpness)
    : sharpness256_(int(std::lround(std::clamp(sharpness, -kMaxSharpness, kMaxSharpness) * 256)))
{ }

void SharpenLuminanceKernel::apply(QImage& layer, const KernelRegion& region) const
{
    const QRect in = region.inputPixels & layer.rect();
    if (in.isEmpty() || sharpness256_ == 0) {
        return;
    }
    const int w = in.width(), h = in.height();
    // Per row: its luma (weights 54/183/19 out of 256), then [1 2 1] across it, with the
    // edge pixels repeated so the smoothing never reaches outside the picture. Three
    // such rows (above, here, below) are kept, computed before the row is changed.
    auto lumaOf = [&](int y, std::vector<int>& luma) {
        const auto* src
            = reinterpret_cast<const QRgb*>(layer.constScanLine(in.y() + std::clamp(y, 0, h - 1))) + in.x();
        for (int x = 0; x < w; ++x) {
            luma[std::size_t(x) + 1]
                = (54 * qRed(src[x]) + 183 * qGreen(src[x]) + 19 * qBlue(src[x]) + 128) >> 8;
        }
        luma[0] = luma[1];
        luma[std::size_t(w) + 1] = luma[std::size_t(w)];
    };
    auto acrossOf = [&](const std::vector<int>& luma, std::vector<int>& across) {
        for (std::size_t x = 1; x <= std::size_t(w); ++x) {
            across[x] = luma[x - 1] + 2 * luma[x] + luma[x + 1];
        }
    };
    const std::size_t pw = std::size_t(w) + 2;
    std::vector<int> lumaHere(pw), lumaBelow(pw), above(pw), here(pw), below(pw);
    lumaOf(0, lumaHere);
    acrossOf(lumaHere, here);
    above = here; // the row above the first repeats it
    for (int y = 0; y < h; ++y) {
        lumaOf(y + 1, lumaBelow); // the row below the last repeats it
        acrossOf(lumaBelow, below);
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(in.y() + y)) + in.x();
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(x) + 1;
            const int a = qAlpha(row[x]);
            const int detail16 = 16 * lumaHere[i] - (above[i] + 2 * here[i] + below[i]);
            if (a == 0 || detail16 == 0) {
                continue;
            }
            // Rounded s * detail: detail16 / 16 times sharpness256_ / 256.
            const int num = sharpness256_ * detail16;
            const int delta = num >= 0 ? (num + 2048) >> 12 : -((-num + 2048) >> 12);
            if (delta == 0) {
                continue;
            }
            auto channel = [&](int c) { return std::clamp(c + delta, 0, a); };
            row[x] = qRgba(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])), a);
        }
        std::swap(above, here);
        std::swap(here, below);
        std::swap(lumaHere, lumaBelow);
    }
}

} // namespace fm
