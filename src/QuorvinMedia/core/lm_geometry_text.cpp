/*
 * Writes rectangles, sizes and points as brace text and reads them back. Writing builds a
 * rectangle from its point and size texts; reading ignores the braces and takes the first two or
 * four numbers in order.
 */
#include "QuorvinMedia/core/lm_geometry_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace lm {

namespace {

QString number(qreal v)
{
    // "-0" would read back the same, but nobody wants to see it.
    return QString::number(v == 0 ? 0.0 : v, 'g', QLocale::FloatingPointShortest);
}

// The first N numbers of the text, in order; 0 for the missing ones.
template <std::size_t N> std::array<qreal, N> numbers(const QString& text)
{
    // The sign belongs to the number, and digits may be missing on one side of the point: "-3",
    // "5." and ".5" all match.
    static const QRegularExpression kNumber(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    std::array<qreal, N> out {};
    std::size_t i = 0;
    for (auto it = kNumber.globalMatch(text); it.hasNext() && i < N; ++i) {
        bool ok = false;
        const double v = it.next().captured(0).toDouble(&ok);
        // A number that overflows, such as "1e999", becomes 0 but still uses up its place, so the
        // numbers after it keep their meaning.
        out[i] = ok && std::isfinite(v) ? v : 0;
    }
    return out;
}

} // namespace

QString stringFromRect(const QRectF& rect)
{
    return QStringLiteral("{%1, %2}").arg(stringFromPoint(rect.topLeft()), stringFromSize(rect.size()));
}

QRectF rectFromString(const QString& text)
{
    const auto n = numbers<4>(text);
    return QRectF(n[0], n[1], n[2], n[3]);
}

QString stringFromSize(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(number(size.width()), number(size.height()));
}

QSizeF sizeFromString(const QString& text)
{
    const auto n = numbers<2>(text);
    return QSizeF(n[0], n[1]);
}

QString stringFromPoint(const QPointF& point)
{
    return QStringLiteral("{%1, %2}").arg(number(point.x()), number(point.y()));
}

QPointF pointFromString(const QString& text)
{
    const auto n = numbers<2>(text);
    return QPointF(n[0], n[1]);
}

} // namespace lm
