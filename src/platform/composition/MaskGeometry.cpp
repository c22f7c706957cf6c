/*
 * Turns a mask description, evaluated at one moment, into a verdict of nothing or everything, a
 * clip path, or a gradient brush. The static build() hands the work to a temporary Builder, which
 * reads progress and feather, settles the finished and unstarted cases, and dispatches on the mask
 * type. The type methods work in reference pixels and finish through hard() for a path or soft()
 * for a brush, the two places besides whole() where inversion or the result kind is settled. Only
 * then is the partial result carried to the surface by the transform.
 */
#include "platform/composition/MaskGeometry.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace fm::composition {

namespace {

using Coverage = MaskGeometry::Coverage;

// Fractions count up from the bottom edge while pixels count down, hence the subtraction: (0.5,
// 0.25) in a 1000 x 500 rectangle at the origin becomes (500, 375).
QPointF fractionToPixels(const QRectF& r, const QPointF& f)
{
    return {r.left() + f.x() * r.width(), r.bottom() - f.y() * r.height()};
}

// The y-up top edge, f.y() + f.height(), becomes the pixel top. In a 1000 x 500 rectangle at the
// origin, x 0.1, y 0.2, width 0.5, height 0.4 gives left 100, top 500 - 0.6 * 500 = 200, and a
// size of 500 x 200.
QRectF fractionRectToPixels(const QRectF& r, const QRectF& f)
{
    return {r.left() + f.x() * r.width(), r.bottom() - (f.y() + f.height()) * r.height(),
        f.width() * r.width(), f.height() * r.height()};
}

std::array<QPointF, 4> cornersOf(const QRectF& r)
{
    return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
}

// A soft edge as gradient stops: coverage `alpha(t)` sampled where it bends. Stops are
// given as (position, coverage); inversion flips the coverage.
QGradientStops stopsOf(std::initializer_list<std::pair<double, double>> points, bool invert)
{
    QGradientStops stops;
    for (auto [pos, alpha] : points) {
        const double a = std::clamp(invert ? 1.0 - alpha : alpha, 0.0, 1.0);
        // Only the alpha carries coverage, so the colour stays black. Qt takes stop positions from
        // 0 to 1 only, and callers may pass one beyond that range, such as a clock sweep longer
        // than a full turn.
        stops.push_back({std::clamp(pos, 0.0, 1.0), QColor(0, 0, 0, static_cast<int>(std::lround(a * 255)))});
    }
    return stops;
}

// The part of the plane on the near side of a line, as a polygon far larger than any
// surface: points p with dot(p, dir) <= limit.
QPolygonF halfPlane(const QPointF& dir, double limit, const QRectF& reference)
{
    // The extra 1 keeps the polygon from collapsing when the reference is empty.
    const double big = 4.0 * (reference.width() + reference.height()) + 1.0;
    const QPointF c = reference.center();
    const double along = QPointF::dotProduct(c, dir);
    // Slides the centre along dir until its projection equals limit. This holds only while dir has
    // length 1, as sweepOf() makes it.
    const QPointF base = c + dir * (limit - along);
    const QPointF n(-dir.y(), dir.x());
    return QPolygonF(
        {base + n * big, base - n * big, base - n * big - dir * big, base + n * big - dir * big});
}

// The strip of points p with from <= dot(p, dir) <= to, built like halfPlane() with dir of length
// 1 and running far past the reference on both sides. The centre is moved along dir to each limit,
// then spread along the normal.
QPolygonF band(const QPointF& dir, double from, double to, const QRectF& reference)
{
    const double big = 4.0 * (reference.width() + reference.height()) + 1.0;
    const QPointF c = reference.center();
    const double along = QPointF::dotProduct(c, dir);
    const QPointF a = c + dir * (from - along);
    const QPointF b = c + dir * (to - along);
    const QPointF n(-dir.y(), dir.x());
    return QPolygonF({a + n * big, b + n * big, b - n * big, a - n * big});
}

// The shapes sit around the origin within -1 to 1, with y pointing down, so that iris() can place
// them with one scale and one translation. The origin lies inside each of them, which coverScale()
// needs to find a scale that reaches the corners.
QPainterPath unitShape(MaskDesc::Shape shape)
{
    QPainterPath p;
    switch (shape) {
    case MaskDesc::Shape::Circle:
        p.addEllipse(QPointF(0, 0), 1.0, 1.0);
        break;
    case MaskDesc::Shape::Diamond:
        p.addPolygon(QPolygonF({{0, -1}, {1, 0}, {0, 1}, {-1, 0}}));
        p.closeSubpath();
        break;
    case MaskDesc::Shape::Square:
        p.addRect(QRectF(-1, -1, 2, 2));
        break;
    case MaskDesc::Shape::Star: {
        QPolygonF star;
        for (int k = 0; k < 10; ++k) {
            // Ten vertices 36 degrees apart, starting straight up because y points down; even ones
            // lie on the outer radius and odd ones on the inner, which makes five points.
            const double a = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
            const double r = k % 2 == 0 ? 1.0 : 0.45;
            star << QPointF(r * std::cos(a), r * std::sin(a));
        }
        p.addPolygon(star);
        p.closeSubpath();
        break;
    }
    case MaskDesc::Shape::Heart:
        p.moveTo(0, 0.9);
        p.cubicTo(-0.3, 0.6, -1.0, 0.2, -1.0, -0.35);
        p.cubicTo(-1.0, -0.85, -0.35, -1.0, 0, -0.55);
        p.cubicTo(0.35, -1.0, 1.0, -0.85, 1.0, -0.35);
        p.cubicTo(1.0, 0.2, 0.3, 0.6, 0, 0.9);
        p.closeSubpath();
        break;
    }
    return p;
}

// The smallest scale at which the shape, centred on `c`, covers the whole reference.
double coverScale(const QPainterPath& unit, const QPointF& c, const QRectF& reference)
{
    const auto corners = cornersOf(reference);
    // Scales the corners down into unit space instead of scaling the path up. s must not be 0; the
    // bisection below tests only midpoints above 0.
    auto covers = [&](double s) {
        return std::all_of(
            corners.begin(), corners.end(), [&](const QPointF& p) { return unit.contains((p - c) / s); });
    };
    double lo = 0.0;
    double hi = 1.0 + reference.width() + reference.height();
    // A centre far outside the reference can need more than the first guess, so the upper bound
    // doubles until it covers.
    while (!covers(hi)) {
        hi *= 2.0;
    }
    // Bisection keeps hi at a scale that covers, so returning hi errs towards slightly too large
    // and leaves no corner out.
    for (int k = 0; k < 40; ++k) {
        const double mid = (lo + hi) / 2.0;
        (covers(mid) ? hi : lo) = mid;
    }
    return hi;
}

struct Sweep {
    QPointF dir; // unit direction of travel, surface pixels (y down)
    double start; // projections of the reference's corners
    double length;
};

// Projects the four corners on the direction of travel to find where a sweep enters and leaves the
// reference. For 1920 x 1080 at the origin, angle 0 gives start 0 and length 1920; angle 90 points
// up, so start is -1080 and length 1080.
Sweep sweepOf(double angleDegrees, const QRectF& reference)
{
    const double a = angleDegrees * std::numbers::pi / 180.0;
    Sweep s;
    s.dir = QPointF(std::cos(a), -std::sin(a)); // y-up angle in y-down pixels
    double lo = 1e300;
    double hi = -1e300;
    for (const QPointF& p : cornersOf(reference)) {
        const double d = QPointF::dotProduct(p, s.dir);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    s.start = lo;
    // Stays above 0 for an empty reference, so that a positive feather still gives a positive ramp
    // width to divide by in split().
    s.length = std::max(hi - lo, 1e-9);
    return s;
}

// The point on the line through the reference's centre along s.dir that has the given projection.
// Gradient ends are placed with it, so the gradient runs exactly in the direction of travel.
QPointF pointAt(const Sweep& s, const QRectF& reference, double projection)
{
    const QPointF c = reference.center();
    return c + s.dir * (projection - QPointF::dotProduct(c, s.dir));
}

// Holds the description and scope by reference, so both must outlive it; MaskGeometry::build()
// uses it as a temporary within one statement.
class Builder {
public:
    Builder(const MaskDesc& desc, const EvalScope& scope, const QRectF& reference)
        : desc_(desc)
        , scope_(scope)
        , ref_(reference)
    { }

    MaskGeometry build()
    {
        const double progress = desc_.progress.scalar(scope_);
        // Rectangles and ellipses are static windows: progress and feather have no effect on them.
        const bool sweeping = desc_.type != MaskDesc::Type::Rect && desc_.type != MaskDesc::Type::Ellipse;
        // The ends are settled before any geometry is made, so the type methods can count on
        // progress strictly between 0 and 1. That keeps the radius in iris() and the half width in
        // split() above 0 where they are divisors.
        if (sweeping && progress <= 0.0) {
            return whole(false);
        }
        if (sweeping && progress >= 1.0) {
            return whole(true);
        }
        const double feather = std::max(0.0, desc_.feather.scalar(scope_));
        switch (desc_.type) {
        case MaskDesc::Type::Rect:
        case MaskDesc::Type::Ellipse:
            return rectOrEllipse();
        case MaskDesc::Type::Wipe:
            return wipe(progress, feather);
        case MaskDesc::Type::Split:
            return split(progress, feather);
        case MaskDesc::Type::Iris:
            return iris(progress, feather);
        case MaskDesc::Type::Clock:
            return clock(progress, feather);
        case MaskDesc::Type::Blinds:
            return blinds(progress, feather);
        case MaskDesc::Type::Checker:
            return checker(progress);
        }
        return whole(true);
    }

private:
    MaskGeometry whole(bool visible) const
    {
        MaskGeometry m;
        // Inversion swaps the two verdicts: an inverted wipe at progress 0 yields Everything.
        m.coverage = (visible != desc_.invert) ? Coverage::Everything : Coverage::Nothing;
        return m;
    }
    // Wraps a path in reference pixels as a partial mask. Inversion is done here for hard masks,
    // while soft ones get it from stopsOf().
    MaskGeometry hard(QPainterPath path) const
    {
        MaskGeometry m;
        m.coverage = Coverage::Partial;
        if (desc_.invert) {
            const double big = 4.0 * (ref_.width() + ref_.height()) + 1.0;
            QPainterPath inverted;
            inverted.setFillRule(Qt::OddEvenFill);
            inverted.addRect(ref_.adjusted(-big, -big, big, big));
            // Under odd-even filling the path punches a hole in the big rectangle. It is
            // simplified first because overlapping pieces, such as the checker cells, would
            // otherwise cancel and turn visible again inside the hole.
            inverted.addPath(path.simplified());
            path = inverted;
        }
        m.path = path;
        return m;
    }
    // The stops must already be inverted if the mask is, since nothing here looks at desc_.invert.
    // The caller's gradient is changed by setting its spread.
    MaskGeometry soft(QGradient& gradient, QGradient::Spread spread = QGradient::PadSpread) const
    {
        MaskGeometry m;
        m.coverage = Coverage::Partial;
        m.soft = true;
        gradient.setSpread(spread);
        m.brush = QBrush(gradient);
        return m;
    }

    MaskGeometry rectOrEllipse() const
    {
        const QRectF r = fractionRectToPixels(ref_, desc_.rect.rect(scope_));
        // The corner radius is a fraction of the reference height: 0.05 on 1080 lines is 54
        // pixels.
        const double radius = std::max(0.0, desc_.cornerRadius.scalar(scope_)) * ref_.height();
        QPainterPath p;
        if (desc_.type == MaskDesc::Type::Ellipse) {
            p.addEllipse(r);
        } else if (radius > 0) {
            p.addRoundedRect(r, radius, radius);
        } else {
            p.addRect(r);
        }
        return hard(p);
    }

    MaskGeometry wipe(double progress, double feather) const
    {
        const Sweep s = sweepOf(desc_.angle.scalar(scope_), ref_);
        const double f = feather * s.length;
        // The edge travels the length plus the feather, so the soft ramp behind it has also left
        // the reference at progress 1. With length 100 and feather 0.2, progress 0.5 puts the edge
        // at 60: full coverage up to 40, fading to none at 60.
        const double edge = s.start + progress * (s.length + f);
        if (f <= 0) {
            QPainterPath p;
            p.addPolygon(halfPlane(s.dir, edge, ref_));
            return hard(p);
        }
        QLinearGradient g(pointAt(s, ref_, edge - f), pointAt(s, ref_, edge));
        g.setStops(stopsOf({{0.0, 1.0}, {1.0, 0.0}}, desc_.invert));
        return soft(g);
    }

    // Opens from the middle line outwards in both directions. The feather is taken from half the
    // length, as each side travels only that far.
    MaskGeometry split(double progress, double feather) const
    {
        const Sweep s = sweepOf(desc_.angle.scalar(scope_), ref_);
        const double f = feather * s.length / 2.0;
        const double mid = s.start + s.length / 2.0;
        const double half = progress * (s.length / 2.0 + f);
        if (f <= 0) {
            QPainterPath p;
            p.addPolygon(band(s.dir, mid - half, mid + half, ref_));
            return hard(p);
        }
        QLinearGradient g(pointAt(s, ref_, mid - half), pointAt(s, ref_, mid + half));
        // While the opening is narrower than the two ramps, they meet in the middle below full
        // coverage. With length 100 and feather 0.2, f is 10; progress 0.1 gives half 6 and a peak
        // of 0.6, progress 0.5 gives half 30 and full coverage from 30 to 70.
        if (half <= f) {
            g.setStops(stopsOf({{0.0, 0.0}, {0.5, half / f}, {1.0, 0.0}}, desc_.invert));
        } else {
            const double t = f / (2.0 * half);
            g.setStops(stopsOf({{0.0, 0.0}, {t, 1.0}, {1.0 - t, 1.0}, {1.0, 0.0}}, desc_.invert));
        }
        return soft(g);
    }

    MaskGeometry iris(double progress, double feather) const
    {
        const QPointF c = fractionToPixels(ref_, desc_.center.point(scope_));
        const QPainterPath unit = unitShape(desc_.shape);
        const double cover = coverScale(unit, c, ref_);
        // Only the circle can be softened, because a radial gradient has round contours; the other
        // shapes keep a hard edge whatever the feather.
        if (desc_.shape != MaskDesc::Shape::Circle || feather <= 0) {
            const double s = progress * cover;
            return hard(QTransform::fromTranslate(c.x(), c.y()).scale(s, s).map(unit));
        }
        const double f = feather * cover;
        const double r = progress * (cover + f);
        QRadialGradient g(c, r);
        // Until the radius exceeds the feather, the centre itself is only partly covered. With
        // cover 100 and feather 0.2, progress 0.1 gives r 12 and a centre of 0.6, while progress
        // 0.5 gives r 60, solid out to 40.
        if (r <= f) {
            g.setStops(stopsOf({{0.0, r / f}, {1.0, 0.0}}, desc_.invert));
        } else {
            g.setStops(stopsOf({{0.0, 1.0}, {(r - f) / r, 1.0}, {1.0, 0.0}}, desc_.invert));
        }
        return soft(g);
    }

    MaskGeometry clock(double progress, double feather) const
    {
        const QPointF c = fractionToPixels(ref_, desc_.center.point(scope_));
        const double startAngle = desc_.angle.scalar(scope_);
        // The feather is in degrees here, not a fraction of the travel as in wipe().
        const double f = std::clamp(feather, 0.0, 180.0);
        const double sweep = progress * (360.0 + f);
        if (f <= 0) {
            const double r = 2.0 * (ref_.width() + ref_.height());
            QPainterPath p;
            p.moveTo(c);
            // Qt measures arc angles counter-clockwise from three o'clock, so a clockwise sweep is
            // a negative one.
            p.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), startAngle, desc_.clockwise ? -sweep : sweep);
            p.closeSubpath();
            return hard(p);
        }
        QConicalGradient g(c, startAngle);
        const double s = sweep / 360.0;
        const double fs = f / 360.0;
        // The conical gradient runs counter-clockwise from its angle; a clockwise sweep is
        // read from the other end. Coverage at the start line comes from the sweep's own
        // ramp when the sweep is still shorter than the feather.
        const double atStart = std::min(1.0, s / fs);
        if (desc_.clockwise) {
            g.setStops(
                stopsOf({{0.0, 0.0}, {1.0 - s, 0.0}, {1.0 - std::max(0.0, s - fs), atStart}, {1.0, atStart}},
                    desc_.invert));
        } else {
            // With f 36 and progress 0.5 the sweep is 198 degrees, so s is 0.55 and fs 0.1: full
            // coverage up to 0.45 of the turn, none from 0.55.
            g.setStops(stopsOf(
                {{0.0, atStart}, {std::max(0.0, s - fs), atStart}, {s, 0.0}, {1.0, 0.0}}, desc_.invert));
        }
        return soft(g);
    }

    // Divides the travel into n equal slats that all open together from their own starting edge.
    // The hard version draws one band per slat; the soft version describes a single slat and
    // repeats it.
    MaskGeometry blinds(double progress, double feather) const
    {
        const Sweep s = sweepOf(desc_.angle.scalar(scope_), ref_);
        const int n = std::clamp(static_cast<int>(std::lround(desc_.count.scalar(scope_))), 1, 512);
        const double period = s.length / n;
        if (feather <= 0) {
            QPainterPath p;
            p.setFillRule(Qt::WindingFill);
            for (int k = 0; k < n; ++k) {
                const double from = s.start + k * period;
                p.addPolygon(band(s.dir, from, from + progress * period, ref_));
                p.closeSubpath();
            }
            return hard(p);
        }
        // Edge and feather are fractions of one slat. Progress 0.5 with feather 0.25 gives edge
        // 0.625: full coverage up to 0.375 of the slat, none from 0.625.
        const double edge = progress * (1.0 + feather);
        QLinearGradient g(pointAt(s, ref_, s.start), pointAt(s, ref_, s.start + period));
        const double atStart = std::min(1.0, edge / feather);
        g.setStops(stopsOf({{0.0, atStart}, {std::max(0.0, edge - feather), atStart},
                               {std::min(1.0, edge), 0.0}, {1.0, 0.0}},
            desc_.invert));
        return soft(g, QGradient::RepeatSpread);
    }

    MaskGeometry checker(double progress) const
    {
        const int cols = std::clamp(static_cast<int>(std::lround(desc_.columns.scalar(scope_))), 1, 256);
        const int rows = std::clamp(static_cast<int>(std::lround(desc_.rows.scalar(scope_))), 1, 256);
        const double w = ref_.width() / cols;
        const double h = ref_.height() / rows;
        QPainterPath p;
        p.setFillRule(Qt::WindingFill); // overlapping cells must add up, not cancel
        for (int r = 0; r < rows; ++r) {
            for (int col = 0; col < cols; ++col) {
                // Cells with an even row plus column open in the first half of the progress, the
                // odd ones in the second, from left to right. At progress 0.75 the even cells are
                // whole (1.5 clamped to 1) and the odd ones half open.
                const double q = std::clamp(progress * 2.0 - ((r + col) % 2), 0.0, 1.0);
                if (q > 0) {
                    // Cells overlap by a hair so that no seam shows between neighbours.
                    p.addRect(QRectF(ref_.left() + col * w, ref_.top() + r * h, q * w + 0.5, h + 0.5));
                }
            }
        }
        return hard(p);
    }

    const MaskDesc& desc_;
    const EvalScope& scope_;
    QRectF ref_;
};

} // namespace

MaskGeometry MaskGeometry::build(
    const MaskDesc& desc, const EvalScope& scope, const QRectF& reference, const QTransform& toSurface)
{
    MaskGeometry m = Builder(desc, scope, reference).build();
    // Nothing and Everything carry no geometry, so there is nothing to transform.
    if (m.coverage != Coverage::Partial) {
        return m;
    }
    if (m.soft) {
        // The gradient's points are in reference pixels; the brush transform carries them over
        // without rebuilding the gradient.
        m.brush.setTransform(toSurface);
    } else if (!toSurface.isIdentity()) {
        m.path = toSurface.map(m.path);
    }
    return m;
}

} // namespace fm::composition
