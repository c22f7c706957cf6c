#pragma once
// SingleWindowRecorderInternal: records one window. Its bounds are read anew for every
// frame, so the recording follows the window as it moves; the movie's frame size is
// fixed at the start from the window's size then, and a window that grows or shrinks
// later is fitted into it, keeping its aspect ratio, centred on black. A window that
// has gone away gives black frames.
//
// Threads: as GerneralScreenRecorder; the window number may be set from the caller.

#include "QuorvinARecord/screen/GerneralScreenRecorder.h"

#include <QColor>
#include <QImage>
#include <QTransform>

#include <memory>

namespace arecord {
class X11Display;
}
class SingleWindowChooseController;

class SingleWindowRecorderInternal : public GerneralScreenRecorder {
public:
    SingleWindowRecorderInternal();
    ~SingleWindowRecorderInternal() override;

    // The rectangle is replaced by the window's.
    bool startScreenRecord(const QString& path, const QRectF& rect, float scalingRate) override;
    bool generateImageInContext(QImage& context, const QRectF& cropRect) override;

    uint32_t windowID() const { return windowID_.load(); }
    void setWindowID(uint32_t id) { windowID_.store(id); }
    // The window's bounds in display coordinates (top-left origin); empty when none.
    QRect upperLeftBounds() const;
    QRectF windowRectFromScreenCGRect(const QRectF& display) const;
    // The window's screen rectangle (bottom-left origin, y up).
    QRectF windowRect() const;
    // Fits a window of size `window` into a frame of size `frame`: the larger of the
    // two ratios, computed in single precision, scales it down, and it is centred.
    static QTransform transform(const QSizeF& window, const QSizeF& background);

    // The X connection the window list and bounds come from.
    arecord::X11Display& display() const { return *display_; }

    SingleWindowChooseController* singleWindowChooseController() const { return chooser_; }
    void setSingleWindowChooseController(SingleWindowChooseController* chooser) { chooser_ = chooser; }
    // Kept for a caller, never drawn.
    QImage image() const { return image_.get(); }
    void setImage(const QImage& image) { image_.set(image); }
    QColor color() const { return color_.get(); }
    void setColor(const QColor& color) { color_.set(color); }

protected:
    bool canCapture(QString& why) override;

private:
    std::unique_ptr<arecord::X11Display> display_;
    std::atomic<uint32_t> windowID_ {0};
    SingleWindowChooseController* chooser_ = nullptr; // owned by the facade
    fm::Guarded<QImage> image_;
    fm::Guarded<QColor> color_;
};
