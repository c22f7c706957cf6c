#pragma once
// The loop every pointwise kernel runs: each pixel of a premultiplied ARGB32 layer that
// is not fully transparent, handed over with its alpha for the kernel to rewrite.
//
// A plain template: any thread, on a layer it owns.

#include <QImage>
#include <QRgb>

namespace fm {

// f(QRgb& pixel, int alpha) for every pixel whose alpha is above 0.
template <class F> void forEachVisiblePixel(QImage& layer, F&& f)
{
    const int w = layer.width(), h = layer.height();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(row[x]);
            if (a != 0) {
                f(row[x], a);
            }
        }
    }
}

} // namespace fm
