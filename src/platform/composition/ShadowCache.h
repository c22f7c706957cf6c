#pragma once
// ShadowCache: soft drop shadows for rectangular layers (photo cards), made as small
// blurred pictures and kept while their size, softness and colour stay the same, which
// in a theme is every frame of a slot. A shadow is drawn scaled up with the card's own
// transform, so it turns and tilts with the card.
//
// Threads: owned by one renderer, used by one thread at a time.

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <list>

namespace fm::composition {

class ShadowCache {
public:
    // The shadow of a rectangle of `size` (pixels) with a blur radius `blur` (pixels), as
    // a picture covering the rectangle grown by margin(blur) on every side. cornerRadius
    // rounds the rectangle.
    const QImage& shadow(const QSizeF& size, double blur, double cornerRadius, const QColor& color);
    static double margin(double blur) { return 2.0 * blur; }

private:
    struct Entry {
        QSize size;
        int blur;
        int radius;
        QRgb color;
        QImage image;
    };
    static constexpr size_t kMaxEntries = 12;
    std::list<Entry> entries_; // most recently used first
};

} // namespace fm::composition
