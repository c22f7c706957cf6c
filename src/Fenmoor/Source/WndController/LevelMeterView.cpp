/*
 * Draws a level as a row of coloured segments in a rounded well. setValue stores the level and
 * asks for a repaint; paintEvent then takes the number of lit segments from litSegments.
 */
#include "Fenmoor/Source/WndController/LevelMeterView.h"

#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

LevelMeterView::LevelMeterView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Input level"));
    setMinimumSize(120, 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeterView::setValue(double value)
{
    if (value != value_) {
        value_ = value;
        update();
    }
}

int LevelMeterView::litSegments() const
{
    // Written as a negation so that a NaN maximum also gives 0, as do zero and negative ones.
    if (!(maxValue_ > 0.0) || !std::isfinite(value_)) {
        return 0;
    }
    // Rounds to the nearest segment: 0.5 of 1.0 lights 12 of 24, and 0.02 lights none.
    const double fraction = std::clamp(value_ / maxValue_, 0.0, 1.0);
    return int(std::lround(fraction * kSegments));
}

void LevelMeterView::paintEvent(QPaintEvent*)
{
    using fm::look::grey;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath well;
    well.addRoundedRect(frame, 3, 3);
    p.fillPath(well, grey(0.08));
    p.setPen(QPen(grey(0.35), 1));
    p.drawPath(well);

    const QRectF inner = frame.adjusted(2, 2, -2, -2);
    const double step = inner.width() / kSegments;
    const int lit = litSegments();
    for (int i = 0; i < kSegments; ++i) {
        // The segment's left edge picks the colour: segment 16 (0.667) is green, 17 (0.708)
        // yellow, 22 (0.917) red.
        const double at = double(i) / kSegments;
        QColor colour = at < 0.7 ? QColor(70, 200, 60)
            : at < 0.9           ? QColor(235, 200, 40)
                                 : QColor(230, 50, 40);
        if (i >= lit) {
            colour = colour.darker(420);
        }
        // Half a pixel off each side leaves a one-pixel gap between neighbours.
        const QRectF segment(inner.left() + i * step + 0.5, inner.top(), step - 1.0, inner.height());
        p.fillRect(segment, colour);
    }
}
