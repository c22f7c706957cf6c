#pragma once
// CommonFunction: stateless helpers shared by the application: time texts, rectangle
// fitting, drag geometry and the perspective solvers of the crop and motion editors,
// the SHA-256 name of a media file, timing probes, and running a call on a new thread.
//
// Rectangles are y-up (origin x, origin y, width, height). Where the results are
// compared with the editors' own, ratios are computed in single precision as the
// editors do. No function returns NaN or an infinity for an empty rectangle, a zero
// vector or a singular transform: they give an empty rectangle, a zero angle or the
// origin instead.
//
// Threads: every function may be called from any thread; timeProfileBlock's
// accumulators are shared and locked.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

// A 4 x 4 transform with row vectors: a point (x, y) is taken as (x, y, 0, 1).
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
};

class CommonFunction {
public:
    // "%02d:%02d:%02d" of the whole seconds; negative, NaN and infinite values count as 0.
    static QString timeStrFromSecond(float seconds);
    // "%02d:%02d" of minutes and seconds of the whole seconds (not clamped: -125 gives
    // "-2:-5"); NaN and infinities count as 0.
    static QString shortTimeStrFromSecond(float seconds);

    static QRectF rectForCenter(const QPointF& center, const QSizeF& size);
    static QRectF rectForPoint(const QPointF& a, const QPointF& b);
    static QPointF centerForRect(const QRectF& rect);
    // r's size fitted into the box keeping its aspect, centred in the box (r's origin is
    // ignored). An empty box gives an empty rectangle at its centre.
    static QRectF scaleRectIn(const QRectF& rect, const QRectF& box);
    // r's size scaled to cover the box keeping its aspect, centred on it.
    static QRectF scaleRectFull(const QRectF& rect, const QRectF& box);
    // r enlarged, never shrunk, until it covers the box, centred on it; r unchanged for an
    // empty box or when r already covers it.
    static QRectF scaleRectContain(const QRectF& rect, const QRectF& box);
    // scaleRectContain of r and the length x length square whose origin is r's centre.
    static QRectF scaleRectMinLength(const QRectF& rect, float length);
    static float convertLength(float length, float scale);
    static QSizeF convertSize(const QSizeF& size, float scale);
    static QPointF convertPoint(const QPointF& point, float scale);
    static QRectF convertRect(const QRectF& rect, float scale);
    static float minOfOne(float one, float two, float three, float four);
    static float maxOfOne(float one, float two, float three, float four);
    // The direction of the vector, 0 to 2 pi; 0 for the zero vector.
    static float angleForPoint(const QPointF& point);
    static QPointF pointForLength(float length, float angle);
    // The length of the new drag D - F projected on the old drag's direction O - F.
    static float lengthForFixed(const QPointF& fixed, const QPointF& oldDrag, const QPointF& drag);

    // Perspective: projection of a point, its inverse on the plane z = 0 (the origin for
    // a singular system), and the sizes the crop editor solves for (0 when unsolvable).
    static QPointF convertPointFromTransform(const QPointF& point, const Transform3D& t);
    static QPointF convertPointToTransform(const QPointF& point, const Transform3D& t);
    static float widthForLength(float length, const Transform3D& t);
    static float heightForLength(float length, const Transform3D& t);
    static QRectF rectForPointOtherTransform(const QPointF& p, const QPointF& q, const Transform3D& t);

    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
    static QString shaString(const QString& text);
    // Returns at once; runs `call` on a new thread of its own. The call holds whatever it
    // needs alive (capture a shared_ptr); an exception in it is logged, not raised.
    static void objectPerformSelectorInBackground(std::function<void()> call);
    // Runs the block and logs its duration in seconds ("%f").
    static void timeBlock(const std::function<void()>& block);
    // Runs the block and, every 5 s, logs "%f %f %f %d": mean seconds per call, calls per
    // second, the seconds since the last report, and the number of calls.
    static void timeProfileBlock(const std::function<void()>& block);
};
