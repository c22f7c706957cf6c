#pragma once
// YUpGeometry: the one point and rectangle type of the views' rules. The rules are
// written y-up (origin at the bottom-left, y grows upward), as the look and the editors
// are measured; Qt's widgets are y-down. Events are converted once where they come in
// (fromQt) and drawing once where it goes out (toQt), always against the height of the
// view that owns the coordinates.
//
// The one hit-test rule: a rectangle contains a point when min x <= px < max x and
// min y <= py < max y (the left and bottom edges inside, the right and top edges
// outside). A rectangle with a negative or zero width or height contains nothing.
// (QRect::contains counts the right and bottom edges; never use it for these rules.)
//
// Threads: plain values; any thread.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace fm {

struct YPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const YPoint&, const YPoint&) = default;
};

struct YRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return !(width > 0) || !(height > 0); }

    // Min edges inside, max edges outside; empty (and negative) rectangles contain nothing.
    bool contains(const YPoint& p) const
    {
        return !isEmpty() && p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    bool contains(double px, double py) const { return contains(YPoint {px, py}); }

    YRect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    YRect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }

    friend bool operator==(const YRect&, const YRect&) = default;
};

// A y-down point of a view of the given height, in y-up coordinates, and back.
inline YPoint fromQt(const QPointF& p, double viewHeight)
{
    return {p.x(), viewHeight - p.y()};
}
inline QPointF toQt(const YPoint& p, double viewHeight)
{
    return {p.x, viewHeight - p.y};
}

// A y-up rectangle as Qt's y-down rectangle of the same area, and back.
inline QRectF toQt(const YRect& r, double viewHeight)
{
    return QRectF(r.x, viewHeight - r.y - r.height, r.width, r.height);
}
inline YRect fromQt(const QRectF& r, double viewHeight)
{
    return {r.x(), viewHeight - r.y() - r.height(), r.width(), r.height()};
}

inline YRect yRectFrom(const QRectF& yUpValues) // a QRectF already holding y-up values
{
    return {yUpValues.x(), yUpValues.y(), yUpValues.width(), yUpValues.height()};
}

} // namespace fm
