/*
 * Shows a zoom slider and passes its value changes to a delegate. The background and two knob
 * images are registered as painting functions during static initialisation, and paintEvent fetches
 * them by name. Mouse positions go to logic_ in y-up coordinates, and a value it returns is handed
 * on through changeSlideZoomValue. The setters update logic_ and repaint without calling the
 * delegate, so a delegate can set the value without being called back.
 */
#include "ZoomBackView.h"

#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

using fm::look::grey;

// The slider's images: the background with its buttons and groove, and the knob.
const bool kImagesRegistered = [] {
    fm::look::registerImage(
        QStringLiteral("ZoomBackImage.png"), QSizeF(143, 20), [](QPainter& p, const QSizeF& s) {
            // The glyph centres follow from the rectangles: x is 7 + 8 = 15 and 120 + 8 = 128, and
            // 9 up from the bottom becomes h - 9 from the top, 11 at a height of 20.
            const double h = s.height();
            // Glyphs centred in the y-up button rectangles (7, 1, 16, 16) and (120, 1, 16, 16).
            const QPointF minus(15, h - 9), plus(128, h - 9);
            const QColor glyph = grey(0.78);
            p.fillRect(QRectF(minus.x() - 4.5, minus.y() - 1, 9, 2), grey(0.0, 0.5));
            p.fillRect(QRectF(minus.x() - 4.5, minus.y() - 1.5, 9, 2), glyph);
            // The first pass draws both bars as a shadow half a point lower, the second the bright
            // glyph, so no shadow falls across the finished plus.
            for (double dy : {0.5, 0.0}) {
                const QColor c = dy > 0 ? grey(0.0, 0.5) : glyph;
                p.fillRect(QRectF(plus.x() - 4.5, plus.y() - 1.5 + dy, 9, 2), c);
                p.fillRect(QRectF(plus.x() - 1, plus.y() - 5.5 + dy, 2, 9), c);
            }
            // The groove along the knob's travel.
            QPainterPath groove;
            groove.addRoundedRect(QRectF(29, h / 2 - 2, 87, 4), 2, 2);
            // The light copy, one point lower, shows below the dark groove as a bright lower rim.
            p.fillPath(groove.translated(0, 1), grey(1.0, 0.12));
            p.fillPath(groove, grey(0.0, 0.55));
            p.setPen(QPen(grey(0.0, 0.8), 1.0));
            p.drawPath(groove);
        });
    for (const bool dragging : {false, true}) {
        fm::look::registerImage(
            dragging ? QStringLiteral("ZoonProgressBtn2.png") : QStringLiteral("ZoonProgressBtn.png"),
            QSizeF(12, 12), [dragging](QPainter& p, const QSizeF& s) {
                // The inset of one point leaves room for the outline, half of which falls outside
                // the ellipse.
                const QRectF knob = QRectF(QPointF(0, 0), s).adjusted(1, 1, -1, -1);
                QLinearGradient g(knob.topLeft(), knob.bottomLeft());
                g.setColorAt(0, grey(dragging ? 1.0 : 0.92));
                g.setColorAt(1, grey(dragging ? 0.78 : 0.62));
                p.setPen(QPen(grey(0.0, 0.85), 1.0));
                p.setBrush(g);
                p.drawEllipse(knob);
            });
    }
    return true;
}();

} // namespace

ZoomBackView::ZoomBackView(QWidget* parent)
    : QWidget(parent)
{
    (void)kImagesRegistered;
    setAccessibleName(QStringLiteral("Timeline zoom"));
    resize(sizeHint());
}

void ZoomBackView::setMinValue_(float v)
{
    logic_.setMinValue_(v);
    update();
}

void ZoomBackView::setMaxValue_(float v)
{
    logic_.setMaxValue_(v);
    update();
}

void ZoomBackView::setFloatValue_(float v)
{
    logic_.setFloatValue_(v);
    update();
}

void ZoomBackView::changeSlideZoomValue(float value)
{
    if (delegate_) {
        delegate_->changeSlideZoomValue(value);
    }
}

void ZoomBackView::flushPointX(float x)
{
    // Reports on each call, whereas the mouse handlers report only when logic_ returns a value.
    changeSlideZoomValue(logic_.flushPointX(x));
    update();
}

void ZoomBackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = devicePixelRatioF();
    const QImage back = fm::look::image(QStringLiteral("ZoomBackImage.png"), dpr);
    if (!back.isNull()) {
        p.drawImage(QRectF(rect()), back);
    }
    const QImage knob = fm::look::image(QString::fromLatin1(logic_.knobImageName()), dpr);
    if (!knob.isNull()) {
        const QSizeF ks = fm::look::pointSize(knob);
        const float centre = logic_.knobCentreX();
        // Sits one point left of true centring: a 12-point knob with its centre at 60 starts at 60
        // - 7 = 53.
        const double left = centre - (ks.width() / 2 + 1);
        // Centred vertically, then flipped for Qt: at a height of 20, a 12-point knob has its
        // bottom at 4 and its top at 20 - 4 - 12 = 4.
        const double bottomYUp = (height() - ks.height()) / 2;
        p.drawImage(QPointF(left, height() - bottomYUp - ks.height()), knob);
    }
}

void ZoomBackView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (auto v = logic_.mouseDown(fm::fromQt(event->position(), height()))) {
        changeSlideZoomValue(*v);
    }
    // Runs even when no value came back, since the press may have changed the state that picks the
    // knob image.
    update();
}

void ZoomBackView::mouseMoveEvent(QMouseEvent* event)
{
    // A move event's button() is Qt::NoButton, so the held buttons have to be tested instead.
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    if (auto v = logic_.mouseDragged(fm::fromQt(event->position(), height()))) {
        changeSlideZoomValue(*v);
        update();
    }
}

void ZoomBackView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Ends the drag before the repaint is requested; the release itself sends no value to the
    // delegate.
    logic_.mouseUp();
    update();
}
