#pragma once
// Rectangles, sizes and points as text, in the brace form that settings are stored in
// by key: a rectangle "{{x, y}, {w, h}}", a size "{w, h}", a point "{x, y}". Numbers are
// written in their shortest form that reads back to the same double ("1920", "0.5").
//
// Reading is lenient, as the stored strings may come from older or hand-edited files:
// the numbers are taken in order wherever they stand, and missing ones are 0. So "" or
// any text without numbers reads as the zero rectangle, "{3, 4}" as a rectangle at
// (3, 4) with no size. Numbers that do not fit in a double (overflowing exponents) read
// as 0.
//
// Pure functions of their arguments: any thread.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace lm {

QString stringFromRect(const QRectF& rect);
QRectF rectFromString(const QString& text);

QString stringFromSize(const QSizeF& size);
QSizeF sizeFromString(const QString& text);

QString stringFromPoint(const QPointF& point);
QPointF pointFromString(const QString& text);

} // namespace lm
