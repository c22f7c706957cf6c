/*
 * Paints the main window's round button images in code and hands each painting function, with its
 * name and size, to the look library. Every glyph first calls plate() for the disc, then draws its
 * symbol on top, so the order of the calls matters. Shapes are placed as fractions of the given
 * size, while pen widths are fixed.
 */
#include "MainWndImages.h"

#include "Fenmoor/Source/View/Look/LookImages.h"

#include <QPainter>
#include <QPainterPath>

namespace fm::mainwnd {

namespace {

constexpr double kSide = 24.0;
const QColor kGlyph(230, 230, 230);
const QColor kPlate(60, 60, 60);
const QColor kPlateDown(30, 30, 30);
const QColor kRecord(210, 40, 40);

void plate(QPainter& p, const QSizeF& s, const QColor& colour)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(colour);
    // Inset by half the pen's width so the outline stays inside the image: at 24 the ellipse runs
    // from 0.5 to 23.5 and its stroke from 0 to 24.
    p.drawEllipse(QRectF(QPointF(0.5, 0.5), s - QSizeF(1, 1)));
}

void playGlyph(QPainter& p, const QSizeF& s)
{
    plate(p, s, kPlate);
    QPainterPath triangle;
    // The corners' x values average (0.38 + 0.74 + 0.38) / 3 = 0.5, so the triangle's centre of
    // mass sits on the disc's centre.
    triangle.moveTo(s.width() * 0.38, s.height() * 0.28);
    triangle.lineTo(s.width() * 0.74, s.height() * 0.5);
    triangle.lineTo(s.width() * 0.38, s.height() * 0.72);
    triangle.closeSubpath();
    // plate() leaves its black pen set, which would outline the symbol.
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawPath(triangle);
}

void pauseGlyph(QPainter& p, const QSizeF& s)
{
    plate(p, s, kPlate);
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    // The bars span 0.33 to 0.46 and 0.54 to 0.67 of the width, mirrored about the middle.
    const double w = s.width() * 0.13;
    p.drawRect(QRectF(s.width() * 0.33, s.height() * 0.28, w, s.height() * 0.44));
    p.drawRect(QRectF(s.width() * 0.54, s.height() * 0.28, w, s.height() * 0.44));
}

void editGlyph(QPainter& p, const QSizeF& s, bool down)
{
    plate(p, s, down ? kPlateDown : kPlate);
    p.setPen(QPen(down ? QColor(251, 207, 15) : kGlyph, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s.width() * 0.3, s.height() * 0.7), QPointF(s.width() * 0.7, s.height() * 0.3));
    p.drawLine(QPointF(s.width() * 0.3, s.height() * 0.7), QPointF(s.width() * 0.42, s.height() * 0.7));
}

void recordGlyph(QPainter& p, const QSizeF& s, bool down)
{
    plate(p, s, down ? kPlateDown : kPlate);
    p.setPen(Qt::NoPen);
    p.setBrush(down ? kRecord.lighter(130) : kRecord);
    // At 24 the dot's radius is 4.32 up and 5.28 down.
    const double r = s.width() * (down ? 0.22 : 0.18);
    p.drawEllipse(QPointF(s.width() / 2, s.height() / 2), r, r);
}

} // namespace

void registerImages()
{
    // The static's initializer runs once, on the first call; the value itself carries nothing.
    static const bool registered = [] {
        const QSizeF size(kSide, kSide);
        fm::look::registerImage(QStringLiteral("Play.png"), size, playGlyph);
        fm::look::registerImage(QStringLiteral("Pause.png"), size, pauseGlyph);
        fm::look::registerImage(QStringLiteral("EditImage.png"), size,
            [](QPainter& p, const QSizeF& s) { editGlyph(p, s, false); });
        fm::look::registerImage(QStringLiteral("EditImageDown.png"), size,
            [](QPainter& p, const QSizeF& s) { editGlyph(p, s, true); });
        fm::look::registerImage(QStringLiteral("VoiceoverRecordUp.png"), size,
            [](QPainter& p, const QSizeF& s) { recordGlyph(p, s, false); });
        fm::look::registerImage(QStringLiteral("VoiceoverRecordDown.png"), size,
            [](QPainter& p, const QSizeF& s) { recordGlyph(p, s, true); });
        return true;
    }();
    (void)registered;
}

} // namespace fm::mainwnd
