/*
 * Draws a single window into the movie frames by asking the X display for its bounds at each frame
 * and grabbing that area of the screen. startScreenRecord passes on the bounds found at the start
 * as the rectangle to record, and transform fits later sizes into the frame. A display connection
 * that is not valid is opened again at the next start.
 */
#include "QuorvinARecord/screen/SingleWindowRecorderInternal.h"

#include "QuorvinARecord/screen/X11Display.h"

SingleWindowRecorderInternal::SingleWindowRecorderInternal()
    : display_(std::make_unique<arecord::X11Display>())
{ }

SingleWindowRecorderInternal::~SingleWindowRecorderInternal()
{
    // The capture thread reads the display: it stops before the display goes.
    if (isStart()) {
        stopScreenRecord();
    }
}

bool SingleWindowRecorderInternal::canCapture(QString& why)
{
    if (!GerneralScreenRecorder::canCapture(why)) {
        return false;
    }
    if (!display_->isValid()) {
        display_ = std::make_unique<arecord::X11Display>();
    }
    return true;
}

bool SingleWindowRecorderInternal::startScreenRecord(const QString& path, const QRectF&, float scalingRate)
{
    // Done before windowRect(), which needs a working connection to find the bounds.
    if (!display_->isValid()) {
        display_ = std::make_unique<arecord::X11Display>();
    }
    return GerneralScreenRecorder::startScreenRecord(path, windowRect(), scalingRate);
}

QRect SingleWindowRecorderInternal::upperLeftBounds() const
{
    return display_->windowBounds(windowID());
}

QRectF SingleWindowRecorderInternal::windowRectFromScreenCGRect(const QRectF& display) const
{
    return arecord::flipRect(display, display_->screenSize().height());
}

QRectF SingleWindowRecorderInternal::windowRect() const
{
    const QRect bounds = upperLeftBounds();
    return bounds.isEmpty() ? QRectF() : windowRectFromScreenCGRect(bounds);
}

QTransform SingleWindowRecorderInternal::transform(const QSizeF& window, const QSizeF& background)
{
    // An 800x600 window in a 400x400 frame gives s = max(2, 1.5) = 2: it is drawn 400x300 and
    // moved down by (400 - 300) / 2 = 50. A window smaller than the frame both ways gives s below
    // 1 and is enlarged.
    const float s = std::max(float(window.width()) / float(background.width()),
        float(window.height()) / float(background.height()));
    if (!(s > 0)) {
        return {};
    }
    QTransform t;
    t.translate(
        (background.width() - window.width() / s) * 0.5, (background.height() - window.height() / s) * 0.5);
    t.scale(1.0 / s, 1.0 / s);
    return t;
}

bool SingleWindowRecorderInternal::generateImageInContext(QImage& context, const QRectF&)
{
    context.fill(Qt::black);
    const QRect bounds = upperLeftBounds();
    if (!bounds.isEmpty()) {
        // Qt applies the left factor first: the window's corner moves to the origin, then the fit
        // is applied.
        const QTransform t
            = QTransform::fromTranslate(-bounds.x(), -bounds.y()) * transform(bounds.size(), context.size());
        drawScreen(context, bounds, t);
    }
    drawCursorInContext(context);
    return true;
}
