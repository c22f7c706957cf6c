/*
 * Draws clips with QPainter from the look each clip reports. paintClip goes through
 * drawViewItemInRect and then adds the accept frame, so a caller that uses drawViewItemInRect
 * directly gets the clip without that frame. The icons are painted by code, registered by name
 * when the program's statics are set up, and fetched by the name in the clip's look. Heights are
 * worked out y-up and flipped with the rectangle's height just before painting. Painter state
 * changed for a clip or a missing mark is put back before returning.
 */
#include "ClipPainting.h"

#include "ClipItemView.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineLook.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

using fm::look::grey;

const QSizeF kIcon(clippaint::kIconSize, clippaint::kIconSize);

// The icons stand on the clip's dark stripe: light marks with a soft dark edge.
QColor iconInk()
{
    return QColor::fromRgbF(1.0, 1.0, 0.94, 0.92);
}

// The 1.5-wide stroke is centred on the path and the fill comes second, covering its inner half:
// about 0.75 of dark edge stays visible outside the shape. Filling first would let the stroke eat
// into the mark.
void strokeAndFill(QPainter& p, const QPainterPath& path)
{
    p.setPen(QPen(grey(0.0, 0.35), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(iconInk());
    p.drawPath(path);
}

// Two beamed eighth notes.
void drawMusicLogo(QPainter& p, const QSizeF&)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addEllipse(QRectF(4.5, 17.5, 7.0, 5.2));
    path.addEllipse(QRectF(15.5, 15.0, 7.0, 5.2));
    path.addRect(QRectF(9.9, 5.5, 1.6, 14.5));
    path.addRect(QRectF(20.9, 3.0, 1.6, 14.5));
    QPainterPath beam;
    beam.moveTo(9.9, 5.5);
    beam.lineTo(22.5, 3.0);
    beam.lineTo(22.5, 6.6);
    beam.lineTo(9.9, 9.1);
    beam.closeSubpath();
    strokeAndFill(p, path.united(beam));
}

// A microphone on its stand.
void drawRecordLogo(QPainter& p, const QSizeF&)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath head;
    head.addRoundedRect(QRectF(9.5, 3.0, 8.0, 13.5), 4.0, 4.0);
    QPainterPath stand;
    stand.moveTo(6.5, 12.5);
    stand.cubicTo(6.5, 21.5, 20.5, 21.5, 20.5, 12.5);
    stand.moveTo(13.5, 19.5);
    stand.lineTo(13.5, 23.5);
    stand.moveTo(9.0, 23.8);
    stand.lineTo(18.0, 23.8);
    // The stand is made of open lines, so it cannot be filled. Its dark edge is a wider stroke
    // laid underneath: 3.6 under 1.8 leaves 0.9 on each side.
    p.setPen(QPen(grey(0.0, 0.35), 3.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stand);
    p.setPen(QPen(iconInk(), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stand);
    strokeAndFill(p, head);
    p.setPen(QPen(grey(0.0, 0.25), 0.8));
    for (double y = 6.0; y <= 12.0; y += 3.0) {
        p.drawLine(QPointF(11.0, y), QPointF(16.0, y));
    }
}

// A capital T in a rounded frame.
void drawTextLogo(QPainter& p, const QSizeF& s)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(2.5, 2.5, s.width() - 5, s.height() - 5);
    p.setPen(QPen(grey(0.0, 0.35), 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 4, 4);
    p.setPen(QPen(iconInk(), 1.6));
    p.drawRoundedRect(box, 4, 4);
    QPainterPath t;
    t.addRect(QRectF(7.5, 7.0, 12.0, 2.8));
    t.addRect(QRectF(12.1, 7.0, 2.8, 13.0));
    strokeAndFill(p, t.simplified());
}

// Runs during static initialisation, in order of definition, so kIcon must stay above it. The &&
// chain stops at the first registration that returns false.
const bool kImagesRegistered = fm::look::registerImage(QStringLiteral("MusicLogo.png"), kIcon, drawMusicLogo)
    && fm::look::registerImage(QStringLiteral("RecordLogo.png"), kIcon, drawRecordLogo)
    && fm::look::registerImage(QStringLiteral("TextLogo.png"), kIcon, drawTextLogo);

// The clip's outline, used both for the gradient fill and for the chosen frame. That frame's
// 3-wide pen reaches 1.5 beyond the outline, so with the inset of 1 the last 0.5 is cut off by the
// clip rectangle.
QPainterPath barPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(1, 1, -1, -1), 4, 4);
    return path;
}

} // namespace

namespace clippaint {

// Truncating first gives whole pixels, and the added half puts the line in the middle of a pixel
// row. A height of 32 gives 16 - 4 + 0.5 = 12.5, and 33 gives the same.
double middleLineY(double height)
{
    return std::trunc(height / 2) - 4 + 0.5;
}

void paintMissingMark(QPainter& p, const QRectF& rect)
{
    // Written as a negated comparison so that a NaN size is turned away too. It returns before
    // save(), which keeps save and restore paired.
    if (!(rect.width() > 3) || !(rect.height() > 3)) {
        return;
    }
    p.save();
    // Intersecting narrows the clip already set on the painter; replacing it would let the
    // hatching spill over what the caller had masked.
    p.setClipRect(rect, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect, QColor(120, 0, 0, 110));
    p.fillRect(rect, QBrush(QColor(200, 30, 30, 170), Qt::BDiagPattern));
    // For a 32-high clip the mark's rectangle is 28 high, so d is min(18, 24) = 18. Below a width
    // of 4 * 18 = 72 the disc is centred across; from 72 on it stands 3 in from the right edge.
    const double d = std::min(18.0, rect.height() - 4);
    // At the right end of a bar; in the middle of a tile.
    const double x = rect.width() < 4 * d ? rect.center().x() - d / 2 : rect.right() - d - 3;
    const QRectF disc(x, rect.top() + (rect.height() - d) / 2, d, d);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(215, 25, 25));
    p.drawEllipse(disc);
    QFont font = fm::look::uiFont(fm::look::kStoredTitleFamily, 11);
    // The pixel size replaces the 11 points asked for above, so the "!" scales with the disc: 18 *
    // 0.75 gives 13 after the cast. The floor of 6 keeps the size valid for a tiny disc.
    font.setPixelSize(std::max(6, static_cast<int>(d * 0.75)));
    font.setBold(true);
    p.setFont(font);
    p.drawText(disc, Qt::AlignCenter, QStringLiteral("!"));
    p.restore();
}

// Paints back to front: bar, lines, icon, title, missing mark, chosen frame. After the translate,
// everything is relative to the rectangle's top left corner, so the same code serves a widget and
// a place inside a larger image.
void drawViewItemInRect(QPainter& p, const ClipItemView& clip, const QRectF& rect)
{
    (void)kImagesRegistered;
    if (!(rect.width() > 3) || !(rect.height() > 3)) {
        return;
    }
    const ClipLook look = clip.look();
    const double h = rect.height();
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.translate(rect.topLeft());
    const QRectF bounds(QPointF(0, 0), rect.size());

    // The bar.
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath bar = barPath(bounds);
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, look.top);
    gradient.setColorAt(1, look.bottom);
    p.fillPath(bar, gradient);
    // Off for the two straight lines, so that they fill whole pixels instead of blurring over two.
    p.setRenderHint(QPainter::Antialiasing, false);

    // The lines.
    const QColor line = QColor::fromRgbF(0, 0, 0, 0.7);
    const double m = middleLineY(h);
    fm::look::lineYUp(p, h, {35, m}, {bounds.width(), m}, line);
    fm::look::lineYUp(p, h, {kLineX, 0}, {kLineX, h}, line);

    // The icon.
    const QImage icon = fm::look::image(look.icon, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    // A look whose icon name yields no image still gets its bar, lines and title.
    if (!icon.isNull()) {
        const fm::YRect at {4, (h - kIconSize) / 2, kIconSize, kIconSize};
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(fm::toQt(at, h), icon);
    }

    // The title: its line box stands on m + 4.
    if (!look.title.isEmpty()) {
        const QFont font = fm::look::uiFont(fm::look::kStoredTitleFamily, 11);
        const double lineHeight = QFontMetricsF(font).height();
        const QPointF topLeft(kTitleX, h - (m + 4) - lineHeight);
        fm::look::drawShadowedText(
            p, topLeft, look.title, font, Qt::white, QPointF(0, -0.5), 3.0, QColor(Qt::black));
    }

    if (look.missing) {
        // Starts one pixel right of the vertical line, leaving the icon clear. The mark's width is
        // the clip's less 38.5, so at 41.5 or narrower paintMissingMark returns without drawing.
        paintMissingMark(p, bounds.adjusted(kLineX + 1, 2, -2, -2));
    }

    // Last, so that neither the gradient nor the missing mark covers the frame.
    if (clip.isChoose_()) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(fm::timeline::chosenColour(), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bar);
    }
    p.restore();
}

void paintClip(QPainter& p, const ClipItemView& clip, const QSizeF& bounds)
{
    const QRectF rect(QPointF(0, 0), bounds);
    drawViewItemInRect(p, clip, rect);
    // Drawn after the call above has restored the painter, so its clip no longer applies. The pen
    // is centred on the bounds themselves: 2.5 of its 5 falls inside them.
    if (clip.isAccept_()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::red, 5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect, 4, 4);
        p.restore();
    }
}

} // namespace clippaint
