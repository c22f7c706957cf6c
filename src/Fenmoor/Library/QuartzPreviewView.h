#pragma once
// QuartzPreviewView: one template tile: the template's thumbnail with its name below.
// While the mouse rests on a previewable tile the tile plays a live preview: its 1/30 s
// timer moves the tile's clock and asks the delegate for one frame at a time, which the
// delegate renders on the work thread and hands back. A tile is also the drag source
// that carries its template onto the timeline (fm::drag's template payload).
//
// The tile knows nothing of templates: the delegate (the library panel) starts and stops
// its preview, renders its frames and gives the drag's payload. A tile that may not
// preview (bCanPreview off) reports no hover, changes no cursor and starts no drag; a
// tile that may not be dragged (the chooser's) still previews. Leaving a previewable
// tile reports an exit even when no enter was reported.
//
// Geometry is y-up (QuartzTileGeometry) in the tile's bounds: the library gives its
// tiles fractional frames (94 x 98.7), the widget takes the whole pixels around them.
//
// Threads: GUI thread, except the "can render" gate (QuartzPreviewClock), which the
// frame's work opens. Ownership: the delegate is not owned.

#include "Fenmoor/Library/QuartzPreviewClock.h"
#include "Fenmoor/Library/QuartzTileGeometry.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class QMimeData;
class QuartzPreviewView;

// What a tile asks of its delegate; every method has a default that does nothing.
class QuartzPreviewViewDelegate {
public:
    virtual ~QuartzPreviewViewDelegate() = default;
    virtual void didEnterQuartzPreview(QuartzPreviewView*) { }
    virtual void didExitQuartzPreview(QuartzPreviewView*) { }
    // A tick with no frame outstanding: render the frame for `time` (seconds for a
    // theme, a fraction of the loop otherwise), hand it to the tile and open its gate.
    virtual void makeQuartzRendererImageOf(QuartzPreviewView*, double /*time*/) { }
    // The drag payload: the template's dictionary as fm::drag encodes it; empty: no drag.
    virtual QByteArray getQuartzInformationOf(QuartzPreviewView*) { return {}; }
};

class QuartzPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit QuartzPreviewView(QWidget* parent = nullptr);
    ~QuartzPreviewView() override;

    static QSizeF viewSizeWithTitleOrNot(bool withTitle)
    {
        return fm::library::QuartzTileGeometry::viewSizeWithTitleOrNot(withTitle);
    }

    // The tile's frame, y-up in its parent of height `parentHeight`: the widget takes the
    // whole pixels around it and lays out in the exact size.
    void setFrameYUp(const fm::YRect& frame, double parentHeight);
    fm::YRect frameYUp() const { return frame_; }

    // initInterfaceWithTitle: with its name band; initInterfaceWithoutTitle: without.
    // Call once the tile's frame is final.
    void initInterfaceWithTitle(const QString& name);
    void initInterfaceWithoutTitle();
    // makeDraggedImageOfAlpha: the thumbnail at that opacity (0..1); a thumbnail smaller
    // than 1 x 1 leaves the dragged image as it was. The picture itself is drawn when it
    // is first asked for (most tiles are never dragged).
    void makeDraggedImageOfAlpha(double alpha);

    void startPreviewing();
    void stopPreviewing();
    bool isPreviewing() const { return tTimer_ != nullptr; }
    // One timer tick (the timer calls it; tests call it directly).
    void updateRenderingImage();

    // The drag's data as a drag from this tile carries it; null without a payload.
    std::unique_ptr<QMimeData> makeDragMimeData();

    // --- properties ---
    int32_t enumQuartzType() const { return clock_.enumQuartzType; }
    void setEnumQuartzType(int32_t type) { clock_.enumQuartzType = type; }
    const QImage& imgThumbnailImage() const { return imgThumbnailImage_; }
    void setImgThumbnailImage(const QImage& image) { imgThumbnailImage_ = image; }
    const QImage& imgDraggedImage() const;
    const QImage& imgRenderingImage() const { return imgRenderingImage_; }
    void setImgRenderingImage(const QImage& image) { imgRenderingImage_ = image; }
    const QString& strTitle() const { return strTitle_; }
    void setStrTitle(const QString& title) { strTitle_ = title; }
    double dBestDuration() const { return clock_.dBestDuration; }
    void setDBestDuration(double seconds) { clock_.dBestDuration = seconds; }
    double dTimeRatio() const { return clock_.dTimeRatio; }
    void setDTimeRatio(double ratio) { clock_.dTimeRatio = ratio; }
    double dCurrentTime() const { return clock_.dCurrentTime; }
    bool bCanRender() const { return clock_.bCanRender(); }
    // The gate a frame's work opens when it is done.
    const std::shared_ptr<std::atomic<bool>>& renderGate() const { return clock_.gate(); }
    bool bWithTitle() const { return bWithTitle_; }
    bool bCanBeDragged() const { return bCanBeDragged_; }
    void setBCanBeDragged(bool can) { bCanBeDragged_ = can; }
    bool bCanPreview() const { return bCanPreview_; }
    void setBCanPreview(bool can);
    bool bDidEnter() const { return bDidEnter_; }
    QuartzPreviewViewDelegate* oDelegate() const { return oDelegate_; }
    void setODelegate(QuartzPreviewViewDelegate* delegate) { oDelegate_ = delegate; }
    fm::YRect rctImageRect() const { return rctImageRect_; }
    fm::YRect rctNameRect() const { return rctNameRect_; }

    QSize sizeHint() const override;

signals:
    // A drag from this tile has ended (after the drop, or its refusal).
    void dragFinished(Qt::DropAction action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QSizeF boundsSize() const;
    void initImageAndNameRect(bool withTitle);
    bool handsOn() const { return bCanBeDragged_ && bCanPreview_; }
    void startDrag(const QPointF& qtPosition);

    fm::library::QuartzPreviewClock clock_;
    QImage imgThumbnailImage_;
    mutable QImage imgDraggedImage_;
    // The thumbnail and opacity the dragged image is still to be drawn from.
    mutable QImage draggedSource_;
    double draggedAlpha_ = 1.0;
    QImage imgRenderingImage_;
    QString strTitle_;
    QString abStrTitle_; // the title as drawn: the name without its extension
    bool bWithTitle_ = true;
    bool bCanBeDragged_ = true;
    bool bCanPreview_ = false;
    bool bDidEnter_ = false;
    bool bPressed_ = false;
    QuartzPreviewViewDelegate* oDelegate_ = nullptr;
    QTimer* tTimer_ = nullptr;
    fm::YRect frame_;
    bool hasFrame_ = false;
    fm::YRect rctImageRect_;
    fm::YRect rctNameRect_;
    fm::YPoint pntTempPoint_;
};
