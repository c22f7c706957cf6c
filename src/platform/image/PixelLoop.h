#pragma once
// The loops every pointwise kernel runs over a premultiplied ARGB32 layer: its rows, or
// each pixel that is not fully transparent with its alpha, for the kernel to rewrite.
// They run in bands of rows on every core (see PixelBands.h): each row only ever sees
// its own pixels, so the cuts change nothing.
//
// Plain templates: any thread, on a layer it owns; f runs on several threads at once, so
// it may only write the row or pixel it is handed.

#include "platform/image/PixelBands.h"

#include <QImage>
#include <QRgb>

namespace fm {

// f(QRgb* row) for every row of the layer.
template <class F> void forEachRow(QImage& layer, F&& f)
{
    // Detached here, on the calling thread; the bands only do arithmetic on the pointer.
    uchar* bits = layer.bits();
    const qsizetype stride = layer.bytesPerLine();
    detail::forEachPixelBand(layer.height(), layer.width(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            f(reinterpret_cast<QRgb*>(bits + y * stride));
        }
    });
}

// f(QRgb& pixel, int alpha) for every pixel whose alpha is above 0.
template <class F> void forEachVisiblePixel(QImage& layer, F&& f)
{
    const int w = layer.width();
    forEachRow(layer, [&](QRgb* row) {
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(row[x]);
            if (a != 0) {
                f(row[x], a);
            }
        }
    });
}

} // namespace fm
