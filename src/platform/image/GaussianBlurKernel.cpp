#include "platform/image/GaussianBlurKernel.h"

#include <QRgb>

#include <cmath>
#include <cstring>
#include <vector>

namespace fm {

namespace {

// 2^24 / width: dividing a sum of at most 255 * width by the width with one multiply.
quint32 reciprocal(int radius)
{
    return (quint32(1) << 24) / quint32(2 * radius + 1);
}

inline quint8 scaled(quint32 sum, quint32 inv)
{
    return quint8((sum * inv + (quint32(1) << 23)) >> 24);
}

// One box pass along rows: each pixel becomes the mean of the 2r + 1 pixels around it,
// with transparent pixels beyond the row's ends.
void boxRows(QImage& image, int r)
{
    const int w = image.width();
    const quint32 inv = reciprocal(r);
    std::vector<quint8> src(std::size_t(w) * 4);
    for (int y = 0; y < image.height(); ++y) {
        quint8* row = image.scanLine(y);
        std::memcpy(src.data(), row, src.size());
        quint32 sum[4] = {};
        for (int x = 0; x <= std::min(r, w - 1); ++x) {
            for (int c = 0; c < 4; ++c) {
                sum[c] += src[std::size_t(x) * 4 + c];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                row[std::size_t(x) * 4 + c] = scaled(sum[c], inv);
            }
            if (x + r + 1 < w) {
                for (int c = 0; c < 4; ++c) {
                    sum[c] += src[std::size_t(x + r + 1) * 4 + c];
                }
            }
            if (x - r >= 0) {
                for (int c = 0; c < 4; ++c) {
                    sum[c] -= src[std::size_t(x - r) * 4 + c];
                }
            }
        }
    }
}

// The same along columns, keeping one running sum per column so rows are read in order.
void boxColumns(QImage& image, int r)
{
    const int w = image.width(), h = image.height();
    const quint32 inv = reciprocal(r);
    const QImage src = image.copy();
    const std::size_t n = std::size_t(w) * 4;
    std::vector<quint32> sum(n, 0);
    auto addRow = [&](int y, bool subtract) {
        const quint8* row = src.constScanLine(y);
        for (std::size_t i = 0; i < n; ++i) {
            sum[i] = subtract ? sum[i] - row[i] : sum[i] + row[i];
        }
    };
    for (int y = 0; y <= std::min(r, h - 1); ++y) {
        addRow(y, false);
    }
    for (int y = 0; y < h; ++y) {
        quint8* out = image.scanLine(y);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = scaled(sum[i], inv);
        }
        if (y + r + 1 < h) {
            addRow(y + r + 1, false);
        }
        if (y - r >= 0) {
            addRow(y - r, true);
        }
    }
}

} // namespace

GaussianBlurKernel::GaussianBlurKernel(double sigma)
{
    // Box widths for three passes with the variance of the Gaussian: n boxes of width
    // wl or wl + 2 (odd), m of them the smaller one.
    constexpr int n = 3;
    const double s2 = sigma > 0 ? sigma * sigma : 0;
    const double ideal = std::sqrt(12 * s2 / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) {
        --wl;
    }
    wl = std::max(wl, 1);
    const int m = int(std::lround((12 * s2 - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4)));
    for (int i = 0; i < n; ++i) {
        radii_[std::size_t(i)] = ((i < m ? wl : wl + 2) - 1) / 2;
    }
    if (s2 == 0) {
        radii_ = {};
    }
}

QRectF GaussianBlurKernel::outputExtent(const QRectF& input) const
{
    const int m = margin();
    return input.adjusted(-m, -m, m, m);
}

void GaussianBlurKernel::apply(QImage& layer, const KernelRegion&) const
{
    for (int r : radii_) {
        if (r > 0) {
            boxRows(layer, r);
        }
    }
    for (int r : radii_) {
        if (r > 0) {
            boxColumns(layer, r);
        }
    }
}

} // namespace fm
