/*
 * Fills the whole rectangle for the requested kind first and then draws the separator lines over
 * it, so the order within a case matters. Line coordinates count upwards from the bottom edge,
 * with h passed along for the conversion: y = h is the top edge and y = 0 the bottom.
 */
#include "BackgroundPainting.h"

#include "Fenmoor/Source/View/Look/LookPaint.h"

namespace fm::look {

void paintBackground(QPainter& p, BackgroundKind kind, double w, double h)
{
    const QRectF all(0, 0, w, h);
    auto line = [&](double x0, double y0, double x1, double y1, const QColor& c) {
        lineYUp(p, h, YPoint {x0, y0}, YPoint {x1, y1}, c);
    };
    const QColor black = Qt::black;
    switch (kind) {
    case BackgroundKind::WndTitle:
        fillVerticalGradient(p, all, grey255(50), grey255(70));
        break;
    case BackgroundKind::MediaSource:
        p.fillRect(all, grey(0.16));
        // Half-point centres make each line cover one whole column: at w = 200 the grey one fills
        // 198 to 199 and the black one 199 to 200.
        line(w - 1.5, h - 1, w - 1.5, 0, grey(0.26));
        line(w - 0.5, h - 1, w - 0.5, 0, black);
        line(0, h, w, h, black);
        break;
    case BackgroundKind::PlayArea:
        p.fillRect(all, grey(0.2));
        line(0, h, w, h, black);
        break;
    case BackgroundKind::TimeLine:
        p.fillRect(all, grey(0.15));
        // Heights are measured from the bottom whatever h is, so resizing the view leaves the rows
        // in place relative to its lower edge.
        for (double y : {14.5, 54.5, 94.5, 134.5, 234.5}) {
            line(0, y, w, y, grey(0.2));
        }
        for (double y : {15.5, 55.5, 95.5, 135.5, 235.5}) {
            line(0, y, w, y, black);
        }
        break;
    case BackgroundKind::MidControl:
        fillVerticalGradient(p, all, grey255(80), grey255(50));
        line(0, h - 0.5, w, h - 0.5, black);
        line(0, 0.5, w, 0.5, black);
        break;
    case BackgroundKind::Bottom:
        fillVerticalGradient(p, all, grey255(70), grey255(50));
        break;
    case BackgroundKind::TopMedia:
        fillVerticalGradient(p, all, grey255(40), grey255(20));
        line(0, h - 0.5, w, h - 0.5, black);
        break;
    }
}

} // namespace fm::look
