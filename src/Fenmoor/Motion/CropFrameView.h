#pragma once
// CropFrameView: the crop rectangle over a photo in the crop editor, with round handles
// on its corners, a centre mark and dashed guides. Dragging inside moves it, dragging
// the 12-pt band resizes it about the opposite corner; the arrow keys move it by 1 pt.
// Every change made by the person is reported to the delegate, which writes the crop.
// The rules are CropFrame's; this widget converts events (y-up, in its parent) and
// paints. Its geometry is the frame (the crop grown by 6 pt), rounded to pixels.
//
// CropDisplayView: dims its parent's area outside the watched crop frame's crop.
//
// Threads: GUI thread only. Delegate and watched view are not owned.

#include "Fenmoor/Motion/CropFrame.h"
#include "Fenmoor/Motion/LimitedDraggingView.h"

class CropFrameViewDelegate {
public:
    virtual ~CropFrameViewDelegate() = default;
    // The crop rectangle changed: write it into the crop item.
    virtual void updateCropRatioRectInformation() = 0;
    virtual void setCropRectDisplayOnSuperview() { }
};

class CropFrameView : public LimitedDraggingView {
    Q_OBJECT
public:
    explicit CropFrameView(QWidget* parent = nullptr);

    fm::CropFrame& crop() { return crop_; }
    const fm::CropFrame& crop() const { return crop_; }

    void setLimitedRect(const fm::YRect& picture) override;
    void setDisplayRect(const fm::YRect& crop);
    fm::YRect getDisplayRect() const { return crop_.getDisplayRect(); }
    void updateDisplayForFree();
    void updateDisplayForRatio(double ratio);
    void clear();
    void setODelegate(CropFrameViewDelegate* d) { oDelegate_ = d; }

signals:
    // The frame moved or changed size (the dimming follows).
    void frameChanged();

protected:
    void dragMouseDown(QMouseEvent* event) override;
    void dragMouseDragged(QMouseEvent* event) override;
    void dragMouseUp(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    fm::YPoint parentPoint(const QMouseEvent* event) const;
    void syncGeometry();
    void tellDelegate();
    void customizedCursorsLocation(const fm::YPoint& parentPoint);

    fm::CropFrame crop_;
    CropFrameViewDelegate* oDelegate_ = nullptr;
};

class CropDisplayView : public QWidget {
    Q_OBJECT
public:
    explicit CropDisplayView(QWidget* parent = nullptr);
    void setVWatchedCropFrameView(CropFrameView* view);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CropFrameView* watched_ = nullptr;
};
