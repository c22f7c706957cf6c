#pragma once
// ColorKernel: a pointwise kernel from a function of one colour, for the colour filters.
//
// The function sees straight (not premultiplied) red, green and blue in 0..1 and changes
// them in place; the kernel clamps the result to 0..1 and premultiplies it again. Alpha
// is never changed and transparent pixels are skipped.
//
// Threads: immutable; any render thread may apply it.

#include "platform/image/ImageKernel.h"

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <memory>

namespace fm {

template <class F> class ColorKernel final : public ImageKernel {
public:
    explicit ColorKernel(F f)
        : f_(std::move(f))
    { }

    bool isPointwise() const override { return true; }

    void apply(QImage& layer, const KernelRegion&) const override
    {
        for (int y = 0; y < layer.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
            for (int x = 0; x < layer.width(); ++x) {
                const int a = qAlpha(row[x]);
                if (a == 0) {
                    continue;
                }
                const float inv = 1.0f / float(a);
                float r = qRed(row[x]) * inv, g = qGreen(row[x]) * inv, b = qBlue(row[x]) * inv;
                f_(r, g, b);
                auto back = [a](float c) { return int(std::clamp(c, 0.0f, 1.0f) * float(a) + 0.5f); };
                row[x] = qRgba(back(r), back(g), back(b), a);
            }
        }
    }

private:
    F f_;
};

template <class F> std::shared_ptr<const ImageKernel> makeColorKernel(F f)
{
    return std::make_shared<ColorKernel<F>>(std::move(f));
}

} // namespace fm
