#pragma once
// TextPainter: lays out and draws the text of a text layer: lines centred on the layer's
// "at" point, the font size in points at a 720-line frame scaled to the surface, an
// optional outline and hard shadow, and optional per-character animation (each
// character evaluated with the variables c and cn).
//
// Threads: QPainter text on a QImage is safe on any thread; one call at a time per painter.

#include "platform/composition/CompositionModel.h"

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QStringList>

#include <vector>

namespace fm::composition {

struct TextLayout {
    QFont font;
    QStringList lines;
    std::vector<double> lineWidths;
    double lineHeight = 0;
    double ascent = 0;
    double em = 0; // the font's pixel size
    QRectF bounds; // the block, in surface pixels before the layer's transform
};

class TextPainter {
public:
    // frame: the surface's frame (pixels); the size scales with its height.
    static TextLayout layout(const TextDesc& desc, const EvalScope& scope, const QString& content,
        const QString& family, const QRectF& frame);

    // variables: the scope's array, whose c and cn entries are set per character.
    static void draw(QPainter& painter, const TextLayout& layout, const TextDesc& desc, double* variables,
        const EvalScope& scope, const QTransform& toSurface, double opacity);
};

} // namespace fm::composition
