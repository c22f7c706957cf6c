#pragma once
// MotionEditView: the transparent overlay of the motion editor over the clip's picture.
// It shows the start (green) and end (red) frames of the clip's pan and zoom at the
// output's aspect, dims everything outside the selected one, and lets the person select,
// move and resize a frame with the mouse, or with = / - and the arrow keys. The rules
// are MotionFrames'; this widget converts events (y-up) and paints.
//
// MotionTopBackView: the dark gradient bar the editor uses behind its controls.
//
// Threads: GUI thread only. The delegate is not owned.

#include "Fenmoor/Motion/MotionFrames.h"

#include <QColor>
#include <QWidget>

class MotionEditViewDelegate {
public:
    virtual ~MotionEditViewDelegate() = default;
    // The person began to change a standard motion (or reset it).
    virtual void didChangeToCustomStatus() = 0;
    // The frames have their values for now: write them into the clip.
    virtual void updateMotionStatusInfomation() = 0;
};

class MotionEditView : public QWidget {
    Q_OBJECT
public:
    explicit MotionEditView(QWidget* parent = nullptr);

    fm::MotionFrames& frames() { return frames_; }
    const fm::MotionFrames& frames() const { return frames_; }

    QSizeF szDisplaySize() const { return frames_.szDisplaySize; }
    void setSzDisplaySize(const QSizeF& size) { frames_.szDisplaySize = size; }
    const fm::YRect& rctStartFrame() const { return frames_.rctStartFrame; }
    const fm::YRect& rctEndFrame() const { return frames_.rctEndFrame; }
    const fm::YRect& rctWatchedFrame() const { return frames_.rctWatchedFrame; }
    void setRctWatchedFrame(const fm::YRect& r) { frames_.rctWatchedFrame = r; }
    void setBSmall(bool small) { frames_.bSmall = small; }
    bool bIsCustomStatus() const { return frames_.bIsCustomStatus; }
    void setBIsCustomStatus(bool custom) { frames_.bIsCustomStatus = custom; }
    QColor clStartColor() const { return clStartColor_; }
    void setClStartColor(const QColor& c) { clStartColor_ = c; }
    QColor clEndColor() const { return clEndColor_; }
    void setClEndColor(const QColor& c) { clEndColor_ = c; }
    void setODelegate(MotionEditViewDelegate* d) { oDelegate_ = d; }

    void updateDisplaySize(const QSizeF& size);
    void updateWithMotionStatus(const _MotionStatus_& start, const _MotionStatus_& end);
    void makeArrowVector();
    void reset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    fm::YPoint local(const QMouseEvent* event) const;
    void report(const fm::MotionFrames::Reports& reports);
    void customizeCursors(const fm::YPoint& p);
    void drawMotionFrameOf(QPainter& p, int which) const;
    void drawDegree90CurveAt(QPainter& p, fm::YPoint at, int dx, int dy) const;

    fm::MotionFrames frames_;
    fm::YPoint lastPoint_; // of the gesture's last event
    QColor clStartColor_ = QColor(0, 255, 0);
    QColor clEndColor_ = QColor(255, 0, 0);
    MotionEditViewDelegate* oDelegate_ = nullptr;
};

class MotionTopBackView : public QWidget {
    Q_OBJECT
public:
    explicit MotionTopBackView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
