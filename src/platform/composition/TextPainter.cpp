/*
 * Lays out centred lines of text at a size tied to the frame height and paints them with optional
 * shadow and outline. A layout is made first, in frame pixels, and draw() then takes it together
 * with the transform to the surface. Text without per-character settings is painted a line at a
 * time; otherwise each grapheme gets its own position, transform and opacity, with its index and
 * the total written to the shared variables before its expressions are evaluated.
 */
#include "platform/composition/TextPainter.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace fm::composition {

namespace {

// The height of the frame that font sizes are written for: a 60-point title covers the
// same share of a 100-line preview as of a 1080-line export.
constexpr double kReferenceLines = 720.0;

// Splits at user-perceived characters, so a letter followed by a combining accent stays one piece
// and is animated as one.
QStringList graphemesOf(const QString& line)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int start = 0;
    while (finder.toNextBoundary() != -1) {
        const int end = finder.position();
        if (end > start) {
            out << line.mid(start, end - start);
        }
        start = end;
    }
    return out;
}

struct Ink {
    QColor color;
    QColor outline;
    double outlineWidth = 0; // pixels
    QColor shadow;
    QPointF shadowOffset; // pixels, y down
};

// Paints from back to front: shadow, outline, fill. The painter must already carry the same font,
// because drawText() uses the painter's while the outline path uses the argument.
void drawRun(
    QPainter& painter, const QFont& font, const QPointF& baseline, const QString& text, const Ink& ink)
{
    if (ink.shadow.alpha() > 0) {
        painter.setPen(ink.shadow);
        painter.drawText(baseline + ink.shadowOffset, text);
    }
    if (ink.outlineWidth > 0 && ink.outline.alpha() > 0) {
        QPainterPath path;
        path.addText(baseline, font, text);
        // The stroke is centred on the glyph's contour and the fill then covers its inner half, so
        // the pen is twice the wanted width: an outline of 3 pixels needs a pen of 6.
        painter.strokePath(
            path, QPen(ink.outline, 2.0 * ink.outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, ink.color);
        return;
    }
    painter.setPen(ink.color);
    painter.drawText(baseline, text);
}

} // namespace

QPointF TextLayout::baselineOf(int line) const
{
    // Centres the line on its own width within the block. The index must be a valid line, as it is
    // not checked.
    return {bounds.center().x() - lineWidths[static_cast<size_t>(line)] / 2,
        bounds.top() + line * lineHeight + ascent};
}

TextLayout TextPainter::layoutTitle(const QString& content, const QString& family, double points,
    const QPointF& at, const QRectF& frame, const TextStyle& style)
{
    TextLayout l;
    // Beyond a few frame heights a font size is a mistake, and it must fit an int.
    l.em = std::max(1.0, std::clamp(points, 1.0, 10000.0) * frame.height() / kReferenceLines);
    l.font = QFont(family.isEmpty() ? QStringLiteral("DejaVu Sans") : family);
    l.font.setPixelSize(std::max(1, static_cast<int>(std::lround(l.em))));
    l.font.setBold(style.bold);
    l.font.setItalic(style.italic);
    // Hinting snaps outlines to the pixel grid, which makes scaled and moving text wobble.
    l.font.setHintingPreference(QFont::PreferNoHinting);
    l.font.setStyleStrategy(QFont::PreferAntialias);
    const double spacing = style.letterSpacing * l.em;
    if (spacing != 0) {
        l.font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    }
    const QFontMetricsF fm(l.font);
    // Empty lines are kept, and empty content still gives one line, so the height below never
    // counts fewer than one.
    l.lines = content.split(u'\n');
    l.lineHeight = fm.height() * std::max(0.1, style.lineSpacing);
    l.ascent = fm.ascent();
    double width = 0;
    for (const QString& line : l.lines) {
        l.lineWidths.push_back(fm.horizontalAdvance(line));
        width = std::max(width, l.lineWidths.back());
    }
    const QPointF centre(frame.left() + at.x() * frame.width(), frame.bottom() - at.y() * frame.height());
    // Line spacing applies between lines only; the last one adds its plain font height. Three
    // lines of height 100 at spacing 1.5 make 2 * 150 + 100 = 400.
    const double height = l.lineHeight * (l.lines.size() - 1) + fm.height();
    l.bounds = QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
    return l;
}

// Evaluates the description's expressions at the scope's moment and leaves the measuring to
// layoutTitle().
TextLayout TextPainter::layout(const TextDesc& desc, const EvalScope& scope, const QString& content,
    const QString& family, const QRectF& frame)
{
    TextStyle style;
    style.bold = desc.bold;
    style.italic = desc.italic;
    style.letterSpacing = desc.letterSpacing.scalar(scope);
    style.lineSpacing = desc.lineSpacing.scalar(scope);
    return layoutTitle(content, family, desc.size.scalar(scope), desc.at.point(scope), frame, style);
}

// Replaces the painter's transform and opacity and leaves them changed, along with font, pen and
// brush, so a caller that needs the old state must save it. toSurface has to be the whole
// transform from layout pixels.
void TextPainter::draw(QPainter& painter, const TextLayout& layout, const TextDesc& desc, double* variables,
    const EvalScope& scope, const QTransform& toSurface, double opacity)
{
    Ink ink;
    ink.color = desc.color.color(scope);
    if (desc.outlineWidth.isSet()) {
        ink.outline = desc.outlineColor.color(scope);
        // Outline width and shadow offset are given in ems, so they grow with the text.
        ink.outlineWidth = std::max(0.0, desc.outlineWidth.scalar(scope)) * layout.em;
    }
    if (desc.shadowOffset.isSet()) {
        ink.shadow = desc.shadowColor.color(scope);
        const QPointF o = desc.shadowOffset.point(scope) * layout.em;
        // The offset is written y-up and painted y-down.
        ink.shadowOffset = QPointF(o.x(), -o.y());
    }
    painter.setFont(layout.font);
    painter.setBrush(Qt::NoBrush);
    const bool perCharacter = desc.perCharacter();
    if (!perCharacter) {
        painter.setTransform(toSurface);
        painter.setOpacity(opacity);
        for (int i = 0; i < layout.lines.size(); ++i) {
            drawRun(painter, layout.font, layout.baselineOf(i), layout.lines[i], ink);
        }
        return;
    }
    // All lines are split before anything is drawn, because the total must be known when the first
    // character's expressions are evaluated.
    std::vector<QStringList> graphemes;
    int total = 0;
    for (const QString& line : layout.lines) {
        graphemes.push_back(graphemesOf(line));
        total += static_cast<int>(graphemes.back().size());
    }
    const QFontMetricsF fm(layout.font);
    // The array belongs to the caller, so both entries are put back after the loop.
    const double savedIndex = variables[kVarCharIndex];
    const double savedCount = variables[kVarCharCount];
    variables[kVarCharCount] = total;
    int index = 0;
    for (int i = 0; i < layout.lines.size(); ++i) {
        const double lineLeft = layout.baselineOf(i).x();
        const double baselineY = layout.baselineOf(i).y();
        QString prefix;
        for (const QString& g : graphemes[static_cast<size_t>(i)]) {
            // Measuring the whole prefix, rather than adding up single advances, keeps the kerning
            // between the characters before this one.
            const double x = lineLeft + fm.horizontalAdvance(prefix);
            prefix += g;
            // Counted before the skip below, so spaces and hidden characters also take a number:
            // in "a b" the b has index 2.
            variables[kVarCharIndex] = index++;
            const double alpha
                = desc.charOpacity.isSet() ? std::clamp(desc.charOpacity.scalar(scope), 0.0, 1.0) : 1.0;
            if (alpha <= 0.0 || g.trimmed().isEmpty()) {
                continue;
            }
            const QPointF offset
                = desc.charOffset.isSet() ? desc.charOffset.point(scope) * layout.em : QPointF();
            const QPointF scale = desc.charScale.isSet() ? desc.charScale.point(scope) : QPointF(1, 1);
            const double rotation = desc.charRotation.isSet() ? desc.charRotation.scalar(scope) : 0.0;
            // The middle of the character's advance and of its ascent-to-descent height. With
            // ascent 80 and descent 20 that is 30 pixels above the baseline.
            const QPointF pivot(
                x + fm.horizontalAdvance(g) / 2, baselineY - layout.ascent / 2 + fm.descent() / 2);
            QTransform t;
            // Qt applies these calls to a point in reverse: pivot to the origin, scale, rotate,
            // then back to the pivot plus the offset. The minus signs make positive offsets go up
            // and positive angles turn counter-clockwise.
            t.translate(pivot.x() + offset.x(), pivot.y() - offset.y());
            t.rotate(-rotation);
            t.scale(scale.x(), scale.y());
            t.translate(-pivot.x(), -pivot.y());
            // The character's own transform comes first and the surface's second, so offsets and
            // pivots stay in layout pixels.
            painter.setTransform(t * toSurface);
            painter.setOpacity(opacity * alpha);
            drawRun(painter, layout.font, QPointF(x, baselineY), g, ink);
        }
    }
    variables[kVarCharIndex] = savedIndex;
    variables[kVarCharCount] = savedCount;
}

} // namespace fm::composition
