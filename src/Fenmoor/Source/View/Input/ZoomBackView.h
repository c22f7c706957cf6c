#pragma once
// ZoomBackView: the timeline zoom slider: a drawn track with minus and plus buttons and a
// draggable knob (rules in ZoomSliderLogic). Only changes made with the mouse reach the
// delegate, through changeSlideZoomValue; a drag past either end pins the value at the
// bound and reports it on every move.
//
// Threads: GUI thread only. The delegate is not owned.

#include "ZoomSliderLogic.h"

#include <QWidget>

class ZoomBackViewDelegate {
public:
    virtual ~ZoomBackViewDelegate() = default;
    virtual void changeSlideZoomValue(float value) = 0;
};

class ZoomBackView : public QWidget {
    Q_OBJECT
public:
    explicit ZoomBackView(QWidget* parent = nullptr);

    void setDelegate(ZoomBackViewDelegate* delegate) { delegate_ = delegate; }
    ZoomBackViewDelegate* delegate() const { return delegate_; }

    void setMinValue_(float v);
    void setMaxValue_(float v);
    void setFloatValue_(float v);
    float minValue_() const { return logic_.minValue_(); }
    float maxValue_() const { return logic_.maxValue_(); }
    float floatValue_() const { return logic_.floatValue_(); }

    // Forwards to the delegate, when there is one.
    void changeSlideZoomValue(float value);
    // Maps a track x (view coordinates) to a value and reports it.
    void flushPointX(float x);

    const fm::look::ZoomSliderLogic& logic() const { return logic_; }
    QSize sizeHint() const override { return QSize(143, 20); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    fm::look::ZoomSliderLogic logic_;
    ZoomBackViewDelegate* delegate_ = nullptr;
};
