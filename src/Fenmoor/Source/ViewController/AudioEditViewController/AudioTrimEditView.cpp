/*
 * Paints the trim strip and translates mouse events for the rules object, which holds the rates,
 * the drag state and the geometry. The drawing functions are registered by name at static
 * initialization; painting then fetches each image by that name and stretches it into a rectangle
 * asked of the rules. The view keeps no position of its own: it reports the widget and image sizes
 * to the rules, passes presses and moves on in y-up coordinates, and repaints from whatever the
 * rules then say. The sizes must be reported before any rectangle is read, so painting does it
 * again first.
 */
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioTrimEditView.h"

#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kHandle(251, 207, 15);
const QColor kHandleEdge(120, 90, 0);

// The play head: a light tab whose point reaches down to the track.
void drawPlayHead(QPainter& p, const QSizeF& s)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tab;
    const double w = s.width();
    const double h = s.height();
    tab.moveTo(1, 1);
    tab.lineTo(w - 1, 1);
    tab.lineTo(w - 1, h * 0.55);
    // The tip stops half a unit above the bottom, leaving room for half the width of the outline
    // pen.
    tab.lineTo(w / 2, h - 0.5);
    tab.lineTo(1, h * 0.55);
    tab.closeSubpath();
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, fm::look::grey(0.95));
    fill.setColorAt(1, fm::look::grey(0.62));
    p.setBrush(fill);
    p.setPen(QPen(fm::look::grey(0.1), 1));
    p.drawPath(tab);
    p.setPen(QPen(fm::look::grey(0.35), 1));
    p.drawLine(QPointF(w / 2, 4), QPointF(w / 2, h * 0.55));
}

// A trim handle: a yellow flag whose raised corner points up at the trimmed edge.
void drawHandle(QPainter& p, const QSizeF& s, bool left)
{
    p.setRenderHint(QPainter::Antialiasing);
    const double w = s.width();
    const double h = s.height();
    QPainterPath flag;
    // The left and right flags mirror each other: the tall side of each faces the trimmed part,
    // and the outer side starts at 35% of the height, 5.6 down in a 16-high image.
    if (left) {
        flag.moveTo(w - 0.5, 0.5);
        flag.lineTo(w - 0.5, h - 0.5);
        flag.lineTo(0.5, h - 0.5);
        flag.lineTo(0.5, h * 0.35);
    } else {
        flag.moveTo(0.5, 0.5);
        flag.lineTo(w - 0.5, h * 0.35);
        flag.lineTo(w - 0.5, h - 0.5);
        flag.lineTo(0.5, h - 0.5);
    }
    flag.closeSubpath();
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, kHandle.lighter(120));
    fill.setColorAt(1, kHandle.darker(130));
    p.setBrush(fill);
    p.setPen(QPen(kHandleEdge, 1));
    p.drawPath(flag);
}

// The track: a sunken dark groove.
void drawTrack(QPainter& p, const QSizeF& s)
{
    const QRectF r(QPointF(0, 0), s);
    fm::look::fillVerticalGradient(p, r, fm::look::grey(0.06), fm::look::grey(0.2));
    // A dark line along the top and a light one along the bottom make the groove look sunken. The
    // 0.5 offsets centre a one-wide pen on a pixel row.
    p.setPen(QPen(fm::look::grey(0.0, 0.8), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(s.width(), 0.5));
    p.setPen(QPen(fm::look::grey(0.42), 1));
    p.drawLine(QPointF(0, s.height() - 0.5), QPointF(s.width(), s.height() - 0.5));
}

// The trimmed part: the music clips' green, lit from above.
void drawTrimArea(QPainter& p, const QSizeF& s)
{
    fm::look::fillVerticalGradient(p, QRectF(QPointF(0, 0), s), QColor(210, 230, 40), QColor(66, 113, 2));
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(s.width(), 0.5));
}

// Initializing this constant is what registers the images, before any view exists. The && chain
// runs in order and stops at the first registration that returns false. The lambdas fix the side,
// because a registered function takes just a painter and a size.
const bool kImagesRegistered
    = fm::look::registerImage(AudioTrimEditView::kPlayHeadImage, QSizeF(12, 16), drawPlayHead)
    && fm::look::registerImage(AudioTrimEditView::kLeftTrimImage, QSizeF(6, 16),
        [](QPainter& p, const QSizeF& s) { drawHandle(p, s, true); })
    && fm::look::registerImage(AudioTrimEditView::kRightTrimImage, QSizeF(6, 16),
        [](QPainter& p, const QSizeF& s) { drawHandle(p, s, false); })
    && fm::look::registerImage(AudioTrimEditView::kTrackImage, QSizeF(120, 10), drawTrack)
    && fm::look::registerImage(AudioTrimEditView::kTrimAreaImage, QSizeF(120, 8), drawTrimArea);

} // namespace

AudioTrimEditView::AudioTrimEditView(AudioTrimStripLogic& logic, QWidget* parent)
    : QWidget(parent)
    , logic_(logic)
{
    (void)kImagesRegistered;
    setAccessibleName(QStringLiteral("Trim strip"));
    setFixedHeight(kStripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The rules get real sizes at once, so their geometry can be asked before the first resize
    // event.
    updateSizes();
}

void AudioTrimEditView::updateSizes()
{
    // The play head gives both its dimensions, since the handles and the margins of the track
    // derive from them. The track and the area give their heights alone; their widths come from
    // the strip and the rates.
    AudioTrimStripLogic::Sizes sizes;
    sizes.strip = QSizeF(size());
    sizes.playHead = fm::look::imageSize(kPlayHeadImage);
    sizes.trackHeight = fm::look::imageSize(kTrackImage).height();
    sizes.areaHeight = fm::look::imageSize(kTrimAreaImage).height();
    logic_.setSizes(sizes);
}

void AudioTrimEditView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateSizes();
}

void AudioTrimEditView::paintEvent(QPaintEvent*)
{
    // The sizes follow the widget (a strip drawn before it was ever resized, in a grab).
    updateSizes();
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    const double h = height();
    // The rules place rectangles from the bottom up while QPainter counts from the top, hence the
    // height passed to the conversion. In a strip 42 high, a play head 16 high has y = 42 - 16 =
    // 26 in the rules and is painted at the top of the widget. A missing image or an empty
    // rectangle draws nothing.
    const auto draw = [&](const QString& name, const fm::YRect& rect) {
        const QImage image = fm::look::image(name, ratio);
        if (!image.isNull() && !rect.isEmpty()) {
            p.drawImage(fm::toQt(rect, h), image);
        }
    };
    if (!logic_.canBeEdit_()) {
        p.setOpacity(0.5);
        draw(kTrackImage, logic_.trackRect());
        return;
    }
    // The area must follow the track because it lies on top of it: with the registered sizes the
    // track spans heights 16 to 26 and the area 17 to 25.
    draw(kTrackImage, logic_.trackRect());
    draw(kTrimAreaImage, logic_.trimAreaRect());
    draw(kLeftTrimImage, logic_.leftHandleRect());
    draw(kRightTrimImage, logic_.rightHandleRect());
    draw(kPlayHeadImage, logic_.playHeadRect());
}

void AudioTrimEditView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    logic_.mouseDown(fm::fromQt(event->position(), height()));
    event->accept();
    // The rules send no change signal, so the strip repaints after every press and move in case
    // the delegate has changed a rate.
    update();
}

void AudioTrimEditView::mouseMoveEvent(QMouseEvent* event)
{
    // A move with another button held also arrives here and must not continue a drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    logic_.mouseDragged(fm::fromQt(event->position(), height()));
    event->accept();
    update();
}

void AudioTrimEditView::mouseReleaseEvent(QMouseEvent* event)
{
    // The moves have already delivered their rates, so the release just clears the drag state and
    // needs no repaint.
    logic_.mouseUp();
    event->accept();
}
