/*
 * Hands out one reusable surface per nesting depth, growing on demand, replacing a surface whose
 * size changed and otherwise zeroing only the requested rectangle.
 */
#include "platform/composition/ScratchPool.h"

#include <cstring>

namespace fm::composition {

QImage& ScratchPool::acquire(int depth, const QSize& size, const QRect& clear)
{
    if (static_cast<int>(surfaces_.size()) <= depth) {
        surfaces_.resize(static_cast<size_t>(depth) + 1);
    }
    QImage& s = surfaces_[static_cast<size_t>(depth)];
    if (s.size() != size) {
        s = QImage(size, QImage::Format_ARGB32_Premultiplied);
        s.fill(Qt::transparent);
        return s;
    }
    // Clipping keeps the writes inside the buffer at 4 bytes per pixel; a rectangle wholly outside
    // clears nothing.
    const QRect r = clear.intersected(s.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::memset(
            s.scanLine(y) + static_cast<ptrdiff_t>(r.left()) * 4, 0, static_cast<size_t>(r.width()) * 4);
    }
    return s;
}

} // namespace fm::composition
