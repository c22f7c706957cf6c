#include "PlayShowWidget.h"

#include "platform/foundation/Dispatch.h"

#include <QPainter>
#include <QPointer>

PlayShowWidget::PlayShowWidget(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Preview"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayShowWidget::setImageShow(const QImage& image)
{
    const uint64_t number = view_.setImageShow(image);
    const QSizeF bounds = QSizeF(size());
    const qreal ratio = devicePixelRatioF();
    if (!PlayShowView::worthFitting(image, PlayShowView::deviceSize(bounds, ratio))) {
        update();
        return;
    }
    // Scaled to the area on a thread of the global queue; shown when it comes back, if
    // this is still the frame to show.
    QPointer<PlayShowWidget> self(this);
    fm::dispatch::globalQueue([self, number, image, bounds, ratio] {
        QImage fitted = PlayShowView::fittedFrame(image, bounds, ratio);
        fm::dispatch::mainQueue([self, number, fitted = std::move(fitted)] {
            if (self) {
                self->fittedFrameArrived(number, fitted);
            }
        });
    });
}

void PlayShowWidget::fittedFrameArrived(uint64_t number, const QImage& fitted)
{
    // A late picture of an earlier frame is dropped; the area is painted all the same,
    // so a frame is shown even when every fit were to come late.
    view_.fittedFrameArrived(number, fitted);
    update();
}

void PlayShowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    view_.drawRect(painter, QRectF(rect()));
}
