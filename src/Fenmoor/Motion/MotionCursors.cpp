/*
 * Draws the two diagonal arrows in code and registers them by name with the look while static
 * objects are initialised. A cursor request then fetches its picture by that name at the
 * application's device pixel ratio and builds a fresh QCursor from it; nothing is cached here.
 */
#include "Fenmoor/Motion/MotionCursors.h"

#include "Fenmoor/Source/View/Look/LookImages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace fm::motion {

namespace {

constexpr QSizeF kCursorSize {16, 16};

// A double-headed arrow from `a` to `b` (y-down points of a 16-pt square), white with a
// black outline so it shows on any picture.
void drawDiagonal(QPainter& p, QPointF a, QPointF b)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF d = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
    const QPointF n(-d.y(), d.x());
    auto head = [&](QPointF tip, QPointF dir) {
        QPainterPath path;
        path.moveTo(tip);
        path.lineTo(tip + dir * 5.5 + n * 3.5);
        path.lineTo(tip + dir * 5.5 - n * 3.5);
        path.closeSubpath();
        return path;
    };
    QPainterPath arrow = head(a, d).united(head(b, -d));
    // Black goes first with the wider pen, then white on top: (3.5 - 1.5) / 2 leaves a one-point
    // black rim. The shaft stops 3 points short of each tip, inside the 5.5-point heads, so its
    // ends cannot blunt them.
    for (const auto& [pen, fill] : {std::pair {QPen(Qt::black, 3.5), QColor(Qt::black)},
             std::pair {QPen(Qt::white, 1.5), QColor(Qt::white)}}) {
        p.setPen(pen);
        p.setBrush(fill);
        p.drawLine(a + d * 3, b - d * 3);
        p.drawPath(arrow);
    }
}

// The && stops at a first failure, so R is registered only once L has been.
const bool kCursorsRegistered
    = fm::look::registerImage(QStringLiteral("Crop_Resize_Cursor_L.png"), kCursorSize,
          [](QPainter& p, const QSizeF&) {
              drawDiagonal(p, {2.5, 13.5}, {13.5, 2.5});
          })
    && fm::look::registerImage(
        QStringLiteral("Crop_Resize_Cursor_R.png"), kCursorSize, [](QPainter& p, const QSizeF&) {
            drawDiagonal(p, {2.5, 2.5}, {13.5, 13.5});
        });

QCursor imageCursor(const QString& name)
{
    (void)kCursorsRegistered;
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    const QImage img = fm::look::image(name, dpr);
    if (img.isNull()) {
        return QCursor(Qt::SizeAllCursor);
    }
    const QPixmap pm = QPixmap::fromImage(img);
    const QSizeF points = fm::look::imageSize(name);
    // The hot spot is counted in points, not pixels: 16 by 16 gives (8, 8) at any pixel ratio.
    return QCursor(pm, qRound(points.width() / 2), qRound(points.height() / 2));
}

} // namespace

QCursor resizeCursorL()
{
    return imageCursor(QStringLiteral("Crop_Resize_Cursor_L.png"));
}

QCursor resizeCursorR()
{
    return imageCursor(QStringLiteral("Crop_Resize_Cursor_R.png"));
}

} // namespace fm::motion
