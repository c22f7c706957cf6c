/*
 * Recolours pixels through a table looked up by luma, blending in integer arithmetic with the
 * intensity scaled to 0..256.
 */
#include "platform/image/LumaToneKernel.h"

#include "platform/image/PixelLoop.h"

#include <algorithm>
#include <cmath>

namespace fm {

LumaToneKernel::LumaToneKernel(const std::array<QRgb, 256>& tones, double intensity)
    : tones_(tones)
    , intensity256_(int(std::lround(std::clamp(intensity, 0.0, 1.0) * 256)))
{ }

void LumaToneKernel::apply(QImage& layer, const KernelRegion&) const
{
    const int i = intensity256_;
    forEachVisiblePixel(layer, [&](QRgb& p, int a) {
        // The weights add up to 256, so the result never exceeds the largest channel, and a grey
        // keeps its exact value.
        const int lumaPremultiplied = (54 * qRed(p) + 183 * qGreen(p) + 19 * qBlue(p) + 128) >> 8;
        const int l = a == 255 ? lumaPremultiplied : std::min(255, (lumaPremultiplied * 255 + a / 2) / a);
        const QRgb tone = tones_[std::size_t(l)];
        // Premultiplied: c + i (t a - c), with t a rounded from the opaque tone.
        auto channel = [&](int c, int t) {
            const int ta = a == 255 ? t : (t * a + 127) / 255;
            // Integer division drops towards zero, so the added half takes the sign of the
            // difference: i = 128, c = 100 and ta = 151 give 126.
            return std::clamp(c + ((i * (ta - c) + (ta >= c ? 128 : -128)) / 256), 0, a);
        };
        p = qRgba(channel(qRed(p), qRed(tone)), channel(qGreen(p), qGreen(tone)),
            channel(qBlue(p), qBlue(tone)), a);
    });
}

} // namespace fm
