/*
 * Converts rectangles between the y-up and y-down systems, fits one rectangle into or over
 * another, and maps page points to even picture pixels. The two fitting functions differ only in
 * the scale they choose and share centred() for the placement.
 */
#include "QuorvinDVDMake/DVDGeometry.h"

#include <algorithm>
#include <cmath>

namespace dvd {

namespace {

// A ratio of two lengths in single precision; 0 where it is not a number.
float ratio(double a, double b)
{
    // 0/0 becomes 0, which the callers then raise to 0.01; a NaN would upset their comparisons.
    const float r = static_cast<float>(a / b);
    return std::isnan(r) ? 0.0f : r;
}

QRectF centred(const QRectF& source, const QRectF& target, float scale)
{
    const double w = source.width() / scale;
    const double h = source.height() / scale;
    return {target.x() + (target.width() - w) / 2, target.y() + (target.height() - h) / 2, w, h};
}

// Toward zero to an integer, then to an even number toward zero.
int evenTowardZero(double v)
{
    // 7.9 becomes 7, then 6; -7 becomes -6, because % keeps the sign of the dividend.
    const auto i = static_cast<long long>(v);
    return static_cast<int>(i - i % 2);
}

} // namespace

QRectF flipRect(const QRectF& rect, double height)
{
    return {rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()};
}

QRect flipRect(const QRect& rect, int height)
{
    return {rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()};
}

QRectF scaleRectIn(const QRectF& source, const QRectF& target)
{
    // The scale divides, so the larger ratio fits: 1600x900 into 800x600 has ratios 2 and 1.5,
    // giving 800x450 placed 75 down. scaleRectFull takes 1.5, giving about 1067x600 that overhangs
    // on both sides.
    const float scale
        = std::max({ratio(source.width(), target.width()), ratio(source.height(), target.height()), 0.01f});
    return centred(source, target, scale);
}

QRectF scaleRectFull(const QRectF& source, const QRectF& target)
{
    const float scale = std::max(
        std::min(ratio(source.width(), target.width()), ratio(source.height(), target.height())), 0.01f);
    return centred(source, target, scale);
}

QRect scaleRectFitSize(const QRectF& rect, const QSizeF& pageSize, const QSizeF& targetSize)
{
    const float sx = static_cast<float>(targetSize.width() / std::max(1.0, pageSize.width()));
    const float sy = static_cast<float>(targetSize.height() / std::max(1.0, pageSize.height()));
    const double x = rect.x() * sx;
    const double y = rect.y() * sy;
    const double w = rect.width() * sx;
    const double h = rect.height() * sy;
    // Written as a negation so that NaN is refused too.
    if (!(w > 0) || !(h > 0)) {
        return {};
    }
    // Outward to whole pixels, then inside the picture.
    const double x0 = std::max(std::floor(x), 0.0);
    const double y0 = std::max(std::floor(y), 0.0);
    const double x1 = std::min(std::ceil(x + w), targetSize.width());
    const double y1 = std::min(std::ceil(y + h), targetSize.height());
    if (!(x1 > x0) || !(y1 > y0)) {
        return {};
    }
    // Position and size are cut separately. With an 800x600 page and a 720x480 picture, (102, 50,
    // 98, 101) spans 91 to 180 and 40 to 121, giving (90, 40, 88, 80).
    return {evenTowardZero(x0), evenTowardZero(y0), evenTowardZero(x1 - x0), evenTowardZero(y1 - y0)};
}

} // namespace dvd
