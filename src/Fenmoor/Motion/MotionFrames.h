#pragma once
// MotionFrames: the rules of the motion frame view, kept apart from the widget so they
// can be tested without a window. The start and end frames of a clip's pan and zoom,
// both at the output's aspect, in the view's y-up coordinates: which one is selected,
// how a mouse gesture or a key moves or resizes it, how the frames map to and from the
// model's states, and which cursor each part of the selected frame shows.
//
// The mapping: the picture is shown in the watched rectangle W; the base frame B is the
// largest output-shaped rectangle inside W (bSmall) or the smallest one around it. A
// state's offsets are in half-widths and half-heights of W, its zoom relative to B.
//
// Threads: plain values; used on the GUI thread by MotionEditView.

#include "Fenmoor/Motion/MotionStatus.h"
#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QSizeF>

namespace fm {

class MotionFrames {
public:
    static constexpr double kHitMargin = 6; // the selected frame is grabbed this far outside
    static constexpr double kBand = 12; // edge band and corner-mark arm
    static constexpr double kMinSide = 12; // shorter side at least
    static constexpr double kStayInView = 6; // this much of a frame stays inside the view
    static constexpr double kArrowLength = 5;

    enum Frame { kStart = 0, kEnd = 1 };
    enum DragType { kMove = 0, kResizeHorizontal = 1, kResizeVertical = 2 };
    enum class Zone { None, ResizeL, ResizeR, HorizontalBand, VerticalBand };

    // What a gesture or key asks the owner to do.
    struct Reports {
        bool customStatus = false; // didChangeToCustomStatus
        bool updateStatus = false; // updateMotionStatusInfomation
    };

    QSizeF szDisplaySize {16, 9};
    YRect rctStartFrame;
    YRect rctEndFrame;
    YRect rctWatchedFrame;
    YPoint szArrowVector {-kArrowLength, 0};
    int enumMotionFrameType = kStart;
    int enumDragFrameType = kMove;
    bool bIsValidAction = false;
    bool bIsOverlapPart = false;
    bool bHavingDragged = false;
    bool bIsCustomStatus = true;
    YPoint pntTempPoint;
    YRect rctTempFrame;
    YPoint pntTempCenter;
    bool bSmall = true;
    // The view's size (the stay-in-view rule keeps frames inside it).
    double viewWidth = 0;
    double viewHeight = 0;

    // Width / height of the output; 1 for a degenerate size.
    double ratio() const;
    // B from W: inside (small) or around W at ratio r; empty for a degenerate W or r.
    static YRect baseFrame(const YRect& watched, double ratio, bool small);
    static YRect frameFromStatus(const _MotionStatus_& s, const YRect& watched, const YRect& base);
    // The inverse; only meaningful when W and B have sides > 0 (see canMapStatus).
    static _MotionStatus_ statusFromFrame(const YRect& frame, const YRect& watched, const YRect& base);
    // True when W and B have finite sides > 0, so the frames can be written as states.
    static bool canMapStatus(const YRect& watched, const YRect& base);
    YRect baseFrame() const { return baseFrame(rctWatchedFrame, ratio(), bSmall); }

    const YRect& selectedFrame() const { return enumMotionFrameType == kStart ? rctStartFrame : rctEndFrame; }
    void setSelectedFrame(const YRect& f)
    {
        (enumMotionFrameType == kStart ? rctStartFrame : rctEndFrame) = f;
    }

    // Places both frames from the model (no rule applied).
    void updateWithMotionStatus(const _MotionStatus_& start, const _MotionStatus_& end);
    // A new output size: both frames refit to its ratio (shrunk inside when bSmall, else
    // grown around).
    void updateDisplaySize(const QSizeF& size);
    // Both frames on the base frame; the owner is told of a hand edit.
    Reports reset();
    void makeArrowVector();

    void mouseDown(const YPoint& p);
    Reports mouseDragged(const YPoint& p);
    Reports mouseUp();
    enum class Key { Equal, Minus, Left, Right, Down, Up };
    Reports keyDown(Key key);

    YRect makeOriginValidOfFrame(const YRect& f) const;
    YRect makeSizeValidOfFrame(const YRect& f) const;

    // The cursor over p: the corner squares and side bands of the selected frame.
    Zone cursorZone(const YPoint& p) const;

private:
    // The frame resized about its centre to w x h.
    static YRect resizedAboutCentre(const YRect& f, double w, double h);
};

} // namespace fm
