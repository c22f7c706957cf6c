/*
 * Turns seconds, rectangles, points and transforms into results without keeping state, except for
 * the running totals behind timeProfileBlock. The rectangle fits share one pattern: a ratio k of
 * rect to box by which the size is divided, so k below 1 enlarges. The perspective sizes each
 * reduce to a quadratic handed to solveQuadratic, where 0 stands for no usable root. Many
 * intermediate values are narrowed to float, so widening them to double can change results in the
 * last digits.
 */
#include "Fenmoor/Source/Control/CommonFunction.h"

#include "Fenmoor/Source/Control/TryBlock.h"
#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <thread>

namespace {

// Whole seconds of a float as printf's %d would need them: truncated, with NaN and
// values beyond int giving 0 rather than undefined behaviour.
int wholeSeconds(float seconds)
{
    // As a float INT_MAX rounds up to 2147483648, so >= already rejects the first value an int
    // cannot hold; converting it would be undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= static_cast<float>(INT_MAX)) {
        return 0;
    }
    return static_cast<int>(seconds);
}

// The pattern must consume exactly two ints; the text is cut at 63 characters.
QString format(const char* pattern, int a, int b)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return QString::fromLatin1(text);
}

bool isUsableBox(const QRectF& box)
{
    return std::isfinite(box.width()) && std::isfinite(box.height()) && box.width() > 0 && box.height() > 0;
}

QRectF emptyAtCentreOf(const QRectF& box)
{
    const QPointF c = box.center();
    return std::isfinite(c.x()) && std::isfinite(c.y()) ? QRectF(c, QSizeF(0, 0)) : QRectF();
}

// The common fitting step of scaleRectIn / scaleRectFull.
QRectF fitRect(const QRectF& rect, const QRectF& box, bool inside)
{
    if (!isUsableBox(box)) {
        return emptyAtCentreOf(box);
    }
    // For a 400 x 200 rect and a 100 x 100 box the ratios are 4 and 2. Inside takes the larger,
    // giving 100 x 50; covering takes the smaller, giving 200 x 100.
    const float sx = static_cast<float>(rect.width() / box.width());
    const float sy = static_cast<float>(rect.height() / box.height());
    float k = inside ? std::max(sx, sy) : std::min(sx, sy);
    // The floor prevents a division by zero for an empty rect and limits enlargement to 100 times,
    // so a very tiny rect may stay smaller than the box.
    k = std::max(k, 0.01f);
    const double w = rect.width() / k;
    const double h = rect.height() / k;
    return QRectF(box.x() + (box.width() - w) / 2, box.y() + (box.height() - h) / 2, w, h);
}

// s with a2 s^2 + a1 s + a0 = 0 as the editors solve it; 0 when there is no real root.
double solveQuadratic(double a2, double a1, double a0)
{
    double s = 0.0;
    if (a2 == 0.0) {
        s = a1 == 0.0 ? 0.0 : -a0 / a1;
    } else {
        const double d = a1 * a1 - 4 * a2 * a0;
        // The callers pass a2 >= 0, and for positive lengths a0 <= 0, so the root with +sqrt is
        // the one that is not negative.
        s = d < 0.0 ? 0.0 : (std::sqrt(d) - a1) / (2 * a2);
    }
    return std::isfinite(s) ? s : 0.0;
}

// Solves for half the side, s. Ends at +s and -s have the divisors m44 + m4 s and m44 - m4 s;
// setting the distance between their projections to length gives this quadratic. Translation is
// not considered. With the identity and length 100, a2 is 0, a1 is 2 and a0 is -100, so s is 50
// and the side 100.
float sideForLength(float length, double m4, double ma, double mb, double m44)
{
    const double a2 = length * m4 * m4;
    const double a1 = 2 * std::sqrt(ma * ma + mb * mb) * m44;
    const double a0 = -length * m44 * m44;
    return static_cast<float>(2 * solveQuadratic(a2, a1, a0));
}

struct ProfileState {
    std::mutex mutex; // guards lastTime, totalUsed and count
    double lastTime = 0.0;
    double totalUsed = 0.0;
    int32_t count = 0;
};

double secondsNow()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

} // namespace

QString CommonFunction::timeStrFromSecond(float seconds)
{
    // 3661.9 becomes 3661 and prints as 01:01:01; hours past 99 simply take more digits.
    const int s = std::max(wholeSeconds(seconds), 0);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
    return QString::fromLatin1(text);
}

QString CommonFunction::shortTimeStrFromSecond(float seconds)
{
    const int s = wholeSeconds(seconds);
    // Minutes are not carried into hours: 3661 seconds give 61:01.
    return format("%02d:%02d", s / 60, s % 60);
}

QRectF CommonFunction::rectForCenter(const QPointF& center, const QSizeF& size)
{
    return QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height());
}

QRectF CommonFunction::rectForPoint(const QPointF& a, const QPointF& b)
{
    // Taking minimum and absolute difference makes the result independent of the order of the two
    // corners.
    const float x = static_cast<float>(std::min(a.x(), b.x()));
    const float y = static_cast<float>(std::min(a.y(), b.y()));
    const float w = static_cast<float>(std::fabs(a.x() - b.x()));
    const float h = static_cast<float>(std::fabs(a.y() - b.y()));
    return QRectF(x, y, w, h);
}

QPointF CommonFunction::centerForRect(const QRectF& rect)
{
    return QPointF(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
}

QRectF CommonFunction::scaleRectIn(const QRectF& rect, const QRectF& box)
{
    return fitRect(rect, box, true);
}

QRectF CommonFunction::scaleRectFull(const QRectF& rect, const QRectF& box)
{
    return fitRect(rect, box, false);
}

QRectF CommonFunction::scaleRectContain(const QRectF& rect, const QRectF& box)
{
    if (!isUsableBox(box)) {
        return rect;
    }
    float k = std::min(
        static_cast<float>(rect.width() / box.width()), static_cast<float>(rect.height() / box.height()));
    k = std::max(k, 0.01f);
    // A ratio of at least 1 means both sides are long enough. Only sizes are compared, so such a
    // rect keeps its place even when it lies off the box. A 50 x 200 rect with a 100 x 100 box has
    // k = 0.5 and becomes 100 x 400.
    if (k >= 1.0f) {
        return rect;
    }
    return rectForCenter(box.center(), QSizeF(rect.width() / k, rect.height() / k));
}

QRectF CommonFunction::scaleRectMinLength(const QRectF& rect, float length)
{
    // A zero or negative length makes the box unusable, and rect then comes back unchanged.
    return scaleRectContain(rect, QRectF(centerForRect(rect), QSizeF(length, length)));
}

float CommonFunction::convertLength(float length, float scale)
{
    return length * scale;
}

QSizeF CommonFunction::convertSize(const QSizeF& size, float scale)
{
    return QSizeF(convertLength(size.width(), scale), convertLength(size.height(), scale));
}

QPointF CommonFunction::convertPoint(const QPointF& point, float scale)
{
    return QPointF(convertLength(point.x(), scale), convertLength(point.y(), scale));
}

QRectF CommonFunction::convertRect(const QRectF& rect, float scale)
{
    return QRectF(convertPoint(rect.topLeft(), scale), convertSize(rect.size(), scale));
}

float CommonFunction::minOfOne(float one, float two, float three, float four)
{
    return std::min({one, two, three, four});
}

float CommonFunction::maxOfOne(float one, float two, float three, float four)
{
    return std::max({one, two, three, four});
}

float CommonFunction::angleForPoint(const QPointF& point)
{
    const float x = static_cast<float>(point.x());
    const float y = static_cast<float>(point.y());
    const float length = std::sqrt(x * x + y * y);
    // Written as a negated comparison so that a NaN length is caught as well.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return 0.0f;
    }
    const float pi = std::numbers::pi_v<float>;
    // asin of the absolute value gives the angle within the first quadrant, which the two mirror
    // steps below move to the right one. For (-1, -1) it goes from pi/4 to 3 pi/4 to 5 pi/4, so
    // their order matters. The min keeps a quotient rounded above 1 from giving NaN.
    float a = std::asin(std::min(std::fabs(y) / length, 1.0f));
    if (x < 0) {
        a = pi - a;
    }
    if (y < 0) {
        a = 2 * pi - a;
    }
    return a;
}

QPointF CommonFunction::pointForLength(float length, float angle)
{
    return QPointF(length * std::cos(angle), length * std::sin(angle));
}

float CommonFunction::lengthForFixed(const QPointF& fixed, const QPointF& oldDrag, const QPointF& drag)
{
    const float a1 = angleForPoint(oldDrag - fixed);
    const float a2 = angleForPoint(drag - fixed);
    const QPointF d = drag - fixed;
    const float s = std::sqrt(static_cast<float>(d.x() * d.x() + d.y() * d.y()));
    // The absolute value drops the direction, so dragging past the fixed point gives a positive
    // length again. With fixed at the origin, an old drag of (1, 0) and a new one of (3, 4), the
    // result is 3.
    return std::fabs(s * std::cos(a2 - a1));
}

QPointF CommonFunction::convertPointFromTransform(const QPointF& p, const Transform3D& t)
{
    // The floor keeps points at or behind the eye from dividing by zero or flipping sign;
    // convertPointToTransform does not undo it, so such points do not map back.
    const float w = std::max(static_cast<float>(p.x() * t.m14 + p.y() * t.m24 + t.m44), 0.01f);
    return QPointF((p.x() * t.m11 + p.y() * t.m21 + t.m41) / w, (p.x() * t.m12 + p.y() * t.m22 + t.m42) / w);
}

QPointF CommonFunction::convertPointToTransform(const QPointF& p, const Transform3D& t)
{
    // Multiplying the projection by its divisor leaves two linear equations, a x + b y = e and c x
    // + d y = f, solved below by Cramer's rule.
    const float a = static_cast<float>(t.m14 * p.x() - t.m11);
    const float b = static_cast<float>(t.m24 * p.x() - t.m21);
    const float e = static_cast<float>(t.m41 - t.m44 * p.x());
    const float c = static_cast<float>(t.m14 * p.y() - t.m12);
    const float d = static_cast<float>(t.m24 * p.y() - t.m22);
    const float f = static_cast<float>(t.m42 - t.m44 * p.y());
    const float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det)) {
        return QPointF();
    }
    return QPointF((e * d - b * f) / det, (a * f - e * c) / det);
}

float CommonFunction::widthForLength(float length, const Transform3D& t)
{
    return sideForLength(length, t.m14, t.m11, t.m12, t.m44);
}

float CommonFunction::heightForLength(float length, const Transform3D& t)
{
    return sideForLength(length, t.m24, t.m21, t.m22, t.m44);
}

QRectF CommonFunction::rectForPointOtherTransform(const QPointF& p, const QPointF& q, const Transform3D& t)
{
    const double dx = p.x() - q.x();
    const double dy = p.y() - q.y();
    const double denominator = t.m11 * dy - t.m12 * dx;
    if (denominator == 0.0) {
        return QRectF();
    }
    // a is the signed width-to-height ratio at which the projected diagonal runs parallel to p -
    // q. The quadratic below then finds the height s whose diagonal, on a rectangle centred on the
    // origin, projects to the distance l2. With the identity and p - q = (40, 30), a is 4/3, qq is
    // 60, s is 30 and the width 40.
    const double a = (t.m22 * dx - t.m21 * dy) / denominator;
    const double b = (t.m14 * a + t.m24) / 2;
    const double g = t.m44;
    const float lx = static_cast<float>(a * t.m11 + t.m21);
    const float ly = static_cast<float>(a * t.m12 + t.m22);
    const float l1 = std::sqrt(lx * lx + ly * ly);
    const float l2 = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    if (!(l1 > 0.0f)) {
        return QRectF();
    }
    const double qq = 2 * l2 / l1;
    const float s = static_cast<float>(solveQuadratic(b * b * qq, 2 * g, -g * g * qq));
    // a is negative when the diagonal slopes the other way, hence the absolute value.
    const double width = std::fabs(a * s);
    if (!std::isfinite(width)) {
        return QRectF();
    }
    return QRectF(-width / 2, -s / 2.0, width, s);
}

QString CommonFunction::shaString(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void CommonFunction::objectPerformSelectorInBackground(std::function<void()> call)
{
    std::thread([call = std::move(call)] {
        // An exception leaving a thread's function would terminate the program, so the call runs
        // inside tryBlock. The thread is detached: nobody can wait for it or learn that it
        // finished.
        tryBlock(QStringLiteral("CommonFunction"), [&] { call(); });
    }).detach();
}

void CommonFunction::timeBlock(const std::function<void()>& block)
{
    QElapsedTimer timer;
    timer.start();
    block();
    char text[64];
    std::snprintf(text, sizeof text, "%f", timer.nsecsElapsed() / 1e9);
    qCInfo(fmLog).noquote() << text;
}

void CommonFunction::timeProfileBlock(const std::function<void()>& block)
{
    static ProfileState state;
    QElapsedTimer timer;
    timer.start();
    block();
    const double used = timer.nsecsElapsed() / 1e9;
    // Locked only after the block has run, so blocks on several threads do not wait for each other
    // and a block may itself call timeProfileBlock.
    std::lock_guard lock(state.mutex);
    state.totalUsed += used;
    ++state.count;
    const double now = secondsNow();
    const double since = now - state.lastTime;
    // Checked only when a call ends, so after a quiet spell the reported interval can be far
    // longer than five seconds.
    if (since > 5.0) {
        char text[128];
        std::snprintf(text, sizeof text, "%f %f %f %d", state.totalUsed / std::max(1, state.count),
            state.count / since, since, state.count);
        qCInfo(fmLog).noquote() << text;
        state.lastTime = now;
        state.totalUsed = 0.0;
        state.count = 0;
    }
}
