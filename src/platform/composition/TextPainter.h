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

    // The start of line i's baseline: each line is centred on the block's centre.
    QPointF baselineOf(int line) const;
};

// How a text layer shapes its block, beyond the text, font and size.
struct TextStyle {
    bool bold = false;
    bool italic = false;
    double letterSpacing = 0; // ems
    double lineSpacing = 1; // times the font's line height
};

class TextPainter {
public:
    // Where and how large a title stands on a frame (pixels, y down): `points` at a
    // 720-line frame scaled to the frame's height, the block centred on the point at
    // fractions `at` of the frame (y up). The one rule of a title's size and place: text
    // layers are laid out with it, and the title editor draws its box with it, so the
    // box a person drags is where the title lands.
    static TextLayout layoutTitle(const QString& content, const QString& family, double points,
        const QPointF& at, const QRectF& frame, const TextStyle& style = {});

    // frame: the surface's frame (pixels); the size scales with its height.
    static TextLayout layout(const TextDesc& desc, const EvalScope& scope, const QString& content,
        const QString& family, const QRectF& frame);

    // variables: the scope's array, whose c and cn entries are set per character.
    static void draw(QPainter& painter, const TextLayout& layout, const TextDesc& desc, double* variables,
        const EvalScope& scope, const QTransform& toSurface, double opacity);
};

} // namespace fm::composition
