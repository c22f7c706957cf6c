/*
 * Paints one template tile and turns mouse events on it into hover reports, cursor changes and a
 * drag. An init call lays out the picture and title rectangles from boundsSize(), and paintEvent()
 * draws from them, so a new frame needs a new init call. Hovering is reported to the delegate,
 * which can call startPreviewing(); timer ticks then ask it for frames through
 * updateRenderingImage(). A press records its point, a long enough move calls startDrag(), and the
 * same point places the drag image under the cursor.
 */
#include "Fenmoor/Library/QuartzPreviewView.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Timeline/Quartz/QuartzItem.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QDrag>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using fm::library::QuartzTileGeometry;

namespace {

// Measuring in initInterfaceWithTitle() and drawing in paintEvent() share this font; with two
// different ones the centred rectangle would not fit the text.
QFont titleFont()
{
    return fm::look::uiFont(9.0);
}

} // namespace

QuartzPreviewView::QuartzPreviewView(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(QStringLiteral("Template"));
}

QuartzPreviewView::~QuartzPreviewView()
{
    stopPreviewing();
    oDelegate_ = nullptr;
}

void QuartzPreviewView::setFrameYUp(const fm::YRect& frame, double parentHeight)
{
    // The exact frame is kept for layout: a height of 98.7 stays 98.7 in boundsSize(), though the
    // widget itself covers whole pixels.
    frame_ = frame;
    hasFrame_ = true;
    setGeometry(fm::toQt(frame, parentHeight).toAlignedRect());
}

QSizeF QuartzPreviewView::boundsSize() const
{
    return hasFrame_ ? QSizeF(frame_.width, frame_.height) : QSizeF(size());
}

QSize QuartzPreviewView::sizeHint() const
{
    return viewSizeWithTitleOrNot(bWithTitle_).toSize();
}

void QuartzPreviewView::initImageAndNameRect(bool withTitle)
{
    const fm::library::TileRects rects = QuartzTileGeometry::imageAndNameRect(boundsSize(), withTitle);
    rctImageRect_ = rects.image;
    rctNameRect_ = rects.name;
}

void QuartzPreviewView::initInterfaceWithTitle(const QString& name)
{
    bWithTitle_ = true;
    strTitle_ = name;
    abStrTitle_ = QuartzItem::displayName(name);
    setAccessibleName(abStrTitle_);
    initImageAndNameRect(true);
    if (!abStrTitle_.isEmpty()) {
        // The band shrinks to the text's own size: in a band of 94 x 24.7 a title of 40 x 11 lands
        // at x 27, y 6.85. An empty title keeps the whole band.
        const QSizeF textSize = QFontMetricsF(titleFont()).size(Qt::TextSingleLine, abStrTitle_);
        rctNameRect_ = QuartzTileGeometry::centredNameRect(rctNameRect_, textSize);
    }
    update();
}

void QuartzPreviewView::initInterfaceWithoutTitle()
{
    bWithTitle_ = false;
    abStrTitle_.clear();
    initImageAndNameRect(false);
    rctNameRect_ = {};
    update();
}

void QuartzPreviewView::makeDraggedImageOfAlpha(double alpha)
{
    const QSize s = imgThumbnailImage_.size();
    if (s.width() < 1 || s.height() < 1) {
        return;
    }
    draggedSource_ = imgThumbnailImage_;
    draggedAlpha_ = std::clamp(alpha, 0.0, 1.0);
}

const QImage& QuartzPreviewView::imgDraggedImage() const
{
    if (!draggedSource_.isNull()) {
        QImage dragged(draggedSource_.size(), QImage::Format_ARGB32_Premultiplied);
        dragged.fill(Qt::transparent);
        QPainter p(&dragged);
        p.setOpacity(draggedAlpha_);
        p.drawImage(QPoint(0, 0), draggedSource_);
        p.end();
        imgDraggedImage_ = dragged;
        // An empty source marks the image as drawn, so further calls return the stored one until
        // makeDraggedImageOfAlpha() sets a new source.
        draggedSource_ = QImage();
    }
    return imgDraggedImage_;
}

void QuartzPreviewView::setBCanPreview(bool can)
{
    bCanPreview_ = can;
    if (!handsOn()) {
        unsetCursor();
    }
}

void QuartzPreviewView::startPreviewing()
{
    // A new preview starts its loop from 0 with a fresh timer.
    stopPreviewing();
    clock_.reset();
    tTimer_ = new QTimer(this);
    tTimer_->setTimerType(Qt::PreciseTimer);
    tTimer_->setInterval(static_cast<int>(std::lround(fm::library::kPreviewTick * 1000)));
    connect(tTimer_, &QTimer::timeout, this, &QuartzPreviewView::updateRenderingImage);
    tTimer_->start();
}

void QuartzPreviewView::stopPreviewing()
{
    // The null pointer is what isPreviewing() reads, and it lets a second stop pass, as when the
    // destructor follows an earlier one.
    if (tTimer_) {
        tTimer_->stop();
        delete tTimer_;
        tTimer_ = nullptr;
    }
    // The thumbnail comes back.
    update();
}

void QuartzPreviewView::updateRenderingImage()
{
    if (const std::optional<double> time = clock_.tick()) {
        if (oDelegate_) {
            oDelegate_->makeQuartzRendererImageOf(this, *time);
        } else {
            // With no delegate no frame work will open the gate, so it is opened here; otherwise
            // the clock would go on waiting.
            clock_.gate()->store(true);
        }
    }
}

std::unique_ptr<QMimeData> QuartzPreviewView::makeDragMimeData()
{
    const QByteArray payload = oDelegate_ ? oDelegate_->getQuartzInformationOf(this) : QByteArray();
    if (payload.isEmpty()) {
        return nullptr;
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(fm::drag::kTemplateMimeType, payload);
    return data;
}

void QuartzPreviewView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The y-up rectangles were laid out in the exact height, so they are flipped with it too; the
    // widget's pixel height would shift them by the rounding.
    const double h = boundsSize().height();
    const QRectF picture = fm::toQt(rctImageRect_, h);
    p.fillRect(picture, Qt::black);
    // Until the first frame arrives a running preview still shows the thumbnail.
    const QImage& shown
        = isPreviewing() && !imgRenderingImage_.isNull() ? imgRenderingImage_ : imgThumbnailImage_;
    if (!shown.isNull()) {
        p.drawImage(picture, shown);
    }
    if (bWithTitle_ && !abStrTitle_.isEmpty()) {
        p.setFont(titleFont());
        p.setPen(Qt::white);
        p.drawText(fm::toQt(rctNameRect_, h),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, abStrTitle_);
    }
}

void QuartzPreviewView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (!bCanPreview_) {
        return;
    }
    if (handsOn()) {
        setCursor(Qt::OpenHandCursor);
    }
    if (!bDidEnter_) {
        bDidEnter_ = true;
        if (oDelegate_) {
            oDelegate_->didEnterQuartzPreview(this);
        }
    }
}

void QuartzPreviewView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!bCanPreview_) {
        return;
    }
    bDidEnter_ = false;
    if (oDelegate_) {
        oDelegate_->didExitQuartzPreview(this);
    }
    if (bCanBeDragged_) {
        setCursor(Qt::ArrowCursor);
    }
}

void QuartzPreviewView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !handsOn()) {
        return;
    }
    bPressed_ = true;
    pntTempPoint_ = fm::fromQt(event->position(), boundsSize().height());
    setCursor(Qt::ClosedHandCursor);
}

void QuartzPreviewView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    bPressed_ = false;
    if (handsOn()) {
        pntTempPoint_ = {};
        setCursor(Qt::OpenHandCursor);
    }
}

void QuartzPreviewView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // Mouse tracking is on, so moves arrive with no button down as well; the flag and the button
    // state let through those of a press begun on this tile.
    if (!bPressed_ || !(event->buttons() & Qt::LeftButton) || !handsOn()) {
        return;
    }
    const QPointF down = fm::toQt(pntTempPoint_, boundsSize().height());
    if ((event->position() - down).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    // exec() in startDrag() runs its own event loop; with the flag still set a later move could
    // start a second drag.
    bPressed_ = false;
    startDrag(event->position());
}

void QuartzPreviewView::startDrag(const QPointF& qtPosition)
{
    std::unique_ptr<QMimeData> data = makeDragMimeData();
    if (!data) {
        return;
    }
    // Decoded now because release() below gives the data to the drag, and the notification after
    // exec() still needs the content.
    const std::optional<QVariantMap> information = fm::drag::templateOf(*data);
    const double h = boundsSize().height();
    // The tile can be deleted while exec() runs its event loop, or by a receiver of the
    // notification, so this pointer is tested after each before a member is touched.
    QPointer<QuartzPreviewView> self(this);
    auto* drag = new QDrag(this);
    const QImage& dragImage = imgDraggedImage();
    if (!dragImage.isNull()) {
        // The grab point keeps its place inside the image, which has the thumbnail's size.
        const QSizeF imageSize = dragImage.size();
        const fm::YPoint now = fm::fromQt(qtPosition, h);
        // The mouse position cancels out of the hot spot: a press a quarter of the way in and up
        // the picture, with an image of 200 x 100, gives (50, 75) wherever the mouse is now.
        const fm::YPoint origin
            = QuartzTileGeometry::dragImageOrigin(rctImageRect_, pntTempPoint_, now, imageSize);
        // The hot spot is the cursor inside the image, y-down from the image's top.
        const QPointF hotSpot(now.x - origin.x, imageSize.height() - (now.y - origin.y));
        drag->setPixmap(QPixmap::fromImage(dragImage));
        drag->setHotSpot(hotSpot.toPoint());
    }
    drag->setMimeData(data.release());
    const Qt::DropAction action
        = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    if (!self) {
        return;
    }
    if (information) {
        fm::NotificationCenter::defaultCenter().postNotification(fm::drag::kTemplateDragEndedNotification,
            this, {{fm::drag::kTemplateDragEndedTemplateKey, *information}});
    }
    if (!self) {
        return;
    }
    pntTempPoint_ = {};
    if (handsOn()) {
        setCursor(underMouse() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
    emit dragFinished(action);
}
