#pragma once
// RasterSource: the pixels behind a raster EffectImage, shared by every image made from
// it, and the one place where a raster is resampled onto a render target.
//
// It keeps, next to the picture, reduced copies for large downscales (area filter,
// powers of two per axis), made on first need and kept for later frames: a slideshow
// that zooms a 4000 x 3000 photo into a 1280 x 720 frame reduces the photo once, not 25
// times a second. The cache holds a few sizes and drops the least recently used.
//
// Threads: immutable apart from the cache, which its own mutex guards; any thread may
// draw the same source at once. Owned through shared pointers by the images using it.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>

#include <mutex>
#include <vector>

namespace fm::detail {

class RasterSource {
public:
    // image must be Format_ARGB32_Premultiplied. `cached` says whether reduced copies are
    // worth keeping (false for one-off intermediate layers).
    RasterSource(QImage image, bool cached);
    // Other threads may have drawn from the picture: their reads come before a reuse of
    // its buffer (LayerPool::letGo).
    ~RasterSource();

    const QImage& image() const { return image_; }

    // Paints the raster source-over with `pixelToDevice` mapping its pixel coordinates
    // (y-down, QImage's) to the painter's device pixels; only pixels inside `clip` are
    // needed. The painter's transform must be the identity; it is left so.
    void draw(QPainter& painter, const QRect& clip, const QTransform& pixelToDevice) const;

    // The picture reduced by 2^log2x x 2^log2y (for tests and the benchmark: whether the
    // reduction was kept).
    QImage reduced(int log2x, int log2y) const;
    int cachedReductions() const;

private:
    struct Reduction {
        int log2x;
        int log2y;
        QImage image;
    };
    static constexpr std::size_t kMaxReductions = 4;

    QImage image_;
    bool cached_;
    mutable std::mutex cacheMutex_; // guards reductions_
    mutable std::vector<Reduction> reductions_; // least recently used first
};

} // namespace fm::detail
