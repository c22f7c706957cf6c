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
    // Luma of the input area, weights 54/183/19 out of 256.
    std::vector<int> luma(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(in.y() + y)) + in.x();
        for (int x = 0; x < w; ++x) {
            luma[std::size_t(y) * w + x]
                = (54 * qRed(row[x]) + 183 * qGreen(row[x]) + 19 * qBlue(row[x]) + 128) >> 8;
        }
    }
    auto at = [&](int x, int y) {
        return luma[std::size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
    };
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(in.y() + y)) + in.x();
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(row[x]);
            if (a == 0) {
                continue;
            }
            const int smooth16 = at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1) + 2 * at(x - 1, y)
                + 4 * at(x, y) + 2 * at(x + 1, y) + at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1);
            const int detail16 = 16 * at(x, y) - smooth16;
            // Rounded s * detail: detail16 / 16 times sharpness256_ / 256.
            const int num = sharpness256_ * detail16;
            const int delta = num >= 0 ? (num + 2048) >> 12 : -((-num + 2048) >> 12);
            if (delta == 0) {
                continue;
            }
            auto channel = [&](int c) { return std::clamp(c + delta, 0, a); };
            row[x] = qRgba(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])), a);
        }
    }
}

} // namespace fm
