#include "RulerViews.h"

#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Source/Control/YUpGeometry.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ruler {

namespace {

using fm::look::grey;

// The play head: a bright line with a darker rim, 3 points wide.
const bool kPlayLineRegistered = fm::look::registerImage(
    QStringLiteral("PlayLine.png"), QSizeF(3, 64), [](QPainter& p, const QSizeF& s) {
        p.fillRect(QRectF(0, 0, 3, s.height()), QColor(120, 20, 10, 160));
        p.fillRect(QRectF(1, 0, 1, s.height()), QColor(255, 70, 40));
    });

// The track icons of the label column, drawn as simple line pictures.
void icon(const QString& name, std::function<void(QPainter&, const QRectF&)> draw)
{
    fm::look::registerImage(name, QSizeF(32, 32), [draw](QPainter& p, const QSizeF& s) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(grey(0.78), 2));
        p.setBrush(Qt::NoBrush);
        draw(p, QRectF(QPointF(0, 0), s).adjusted(4, 4, -4, -4));
    });
}

const bool kIconsRegistered = [] {
    icon(QStringLiteral("RecordAudioTrack.png"), [](QPainter& p, const QRectF& r) {
        p.drawRoundedRect(QRectF(r.center().x() - 4, r.top(), 8, r.height() * 0.6), 4, 4);
        p.drawArc(QRectF(r.center().x() - 8, r.top() + 4, 16, r.height() * 0.6), 180 * 16, 180 * 16);
        p.drawLine(QPointF(r.center().x(), r.bottom() - 4), QPointF(r.center().x(), r.bottom()));
    });
    icon(QStringLiteral("ImportAudioTrack.png"), [](QPainter& p, const QRectF& r) {
        p.drawEllipse(QRectF(r.left(), r.bottom() - 8, 9, 8));
        p.drawLine(QPointF(r.left() + 9, r.bottom() - 4), QPointF(r.left() + 9, r.top()));
        p.drawLine(QPointF(r.left() + 9, r.top()), QPointF(r.right(), r.top() + 5));
    });
    icon(QStringLiteral("TextTrack.png"), [](QPainter& p, const QRectF& r) {
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    });
    icon(QStringLiteral("VideoTrack.png"), [](QPainter& p, const QRectF& r) {
        const QRectF frame(r.left(), r.top() + 4, r.width(), r.height() - 8);
        p.drawRect(frame);
        p.drawLine(QPointF(frame.left() + 6, frame.top()), QPointF(frame.left() + 6, frame.bottom()));
        p.drawLine(QPointF(frame.right() - 6, frame.top()), QPointF(frame.right() - 6, frame.bottom()));
    });
    return true;
}();

} // namespace

// --- the ruler ---

TimeLineScaleView::TimeLineScaleView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Time ruler"));
    setFocusPolicy(Qt::ClickFocus);
}

void TimeLineScaleView::flushDrawLine(const std::vector<float>& seconds)
{
    aryDrawTimeLines_ = seconds;
    update();
}

float TimeLineScaleView::getScalePixelForTime(float seconds) const
{
    return delegate_ ? delegate_->getScalePixelForTime(seconds) : 0.0f;
}

float TimeLineScaleView::getTimeForScalePixel(float x) const
{
    return delegate_ ? delegate_->getTimeForScalePixel(x) : 0.0f;
}

void TimeLineScaleView::paintEvent(QPaintEvent* event)
{
    const QRect dirty = event->rect();
    const double h = height();
    const double bandHeight = h - kBandBottom;
    if (dirty.width() <= 1 || bandHeight <= 1) {
        return;
    }
    QPainter p(this);
    // The band: y-up from 221.5 to the top, lighter at the top.
    fm::look::fillVerticalGradient(
        p, QRectF(dirty.x(), 0, dirty.width(), bandHeight), grey(0.17), grey(0.14));

    const QFont font = fm::look::uiFont(fm::look::kStoredTitleFamily, 12);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(grey(0.5));
    for (const float t : aryDrawTimeLines_) {
        // The line on x - 0.5 covers pixel column int(x) - 1.
        const int column = static_cast<int>(getScalePixelForTime(t)) - 1;
        const QString label = ToolControl::getTimeStringForLineScale(t);
        // y-up (x + 2, H - text height - 4): the text's top 4 below the view's top.
        const QPointF origin(column + 0.5 + 2, 4 + metrics.ascent());
        // A line is drawn when it or its label meets the dirty area: the play head passing
        // over a label repaints part of it, and that part is painted whole again (the
        // painter clips to the area), never left as band.
        const QRectF reach
            = QRectF(column, 0, 1, h)
                  .united(metrics.boundingRect(label).translated(origin).adjusted(-1, -1, 1, 1));
        if (!reach.intersects(dirty)) {
            continue;
        }
        p.fillRect(QRectF(column, 0, 1, h), grey(0.25));
        p.drawText(origin, label);
    }
}

// --- the play head ---

SliderBarView::SliderBarView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Play head"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

QRect SliderBarView::playLineStrip(float x) const
{
    // The line covers [x, x + 3); a pixel either side takes any rounding of its edges.
    const int left = static_cast<int>(std::floor(x)) - 1;
    return QRect(left, 0, kPlayLineWidth + 3, height());
}

void SliderBarView::setPlayPixel_(float x)
{
    const float v = std::isnan(x) ? kLeastPlayPixel : std::max(x, kLeastPlayPixel);
    if (v != playPixel_value_) {
        // Only the strips the line leaves and enters: the head sits over the whole
        // timeline, and everything under a repainted area is painted again with it.
        update(playLineStrip(playPixel_value_));
        playPixel_value_ = v;
        update(playLineStrip(playPixel_value_));
    }
}

void SliderBarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage line = fm::look::image(QStringLiteral("PlayLine.png"), devicePixelRatioF());
    if (!line.isNull()) {
        p.drawImage(QRectF(playPixel_value_, 0, kPlayLineWidth, height()), line);
    }
}

void SliderBarView::mousePressEvent(QMouseEvent* event)
{
    const fm::YPoint at = fm::fromQt(event->position(), height());
    const fm::YRect band {0, kHotBandBottom, static_cast<double>(width()), height() - kHotBandBottom};
    if (event->button() == Qt::LeftButton && band.contains(at)) {
        canMouseDrag_value_ = true;
        emit playVideoOnPixel(static_cast<float>(at.x - 1));
    }
}

void SliderBarView::mouseMoveEvent(QMouseEvent* event)
{
    if (canMouseDrag_value_) {
        emit playVideoOnPixel(static_cast<float>(event->position().x() - 1));
    }
}

void SliderBarView::mouseReleaseEvent(QMouseEvent*)
{
    canMouseDrag_value_ = false;
}

SliderBarViewController::SliderBarViewController(QWidget* parent)
    : sliderBarView_(new SliderBarView(parent))
{
    connect(
        sliderBarView_, &SliderBarView::playVideoOnPixel, this, &SliderBarViewController::playVideoOnPixel);
}

void SliderBarViewController::playVideoOnPixel(float x)
{
    if (delegate_) {
        delegate_->playVideoOnPixel(x);
    }
}

// --- the label column ---

const TimeLeftSortBackView::Band TimeLeftSortBackView::kBands[4] = {{15, 40, "RecordAudioTrack.png"},
    {55, 40, "ImportAudioTrack.png"}, {95, 40, "TextTrack.png"}, {135, 100, "VideoTrack.png"}};

TimeLeftSortBackView::TimeLeftSortBackView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Track labels"));
}

void TimeLeftSortBackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double w = width(), h = height();
    fm::look::lineYUp(p, h, {w - 0.5, 0}, {w - 0.5, h}, Qt::black);
    fm::look::lineYUp(p, h, {w - 1.5, 0}, {w - 1.5, h}, grey(0.2));
    const double side = w - 22;
    if (side <= 0) {
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Band& band : kBands) {
        const QImage image = fm::look::image(QString::fromLatin1(band.image), devicePixelRatioF());
        if (image.isNull()) {
            continue;
        }
        const QRectF square
            = ToolControl::sizeInMidSourceRect(QRectF(0, band.y, w, band.height), QSizeF(side, side));
        p.drawImage(fm::toQt(fm::yRectFrom(square), h), image);
    }
}

} // namespace ruler
