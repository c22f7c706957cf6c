#pragma once
// CropFrame: the rules of the crop frame view, kept apart from the widget so they can be
// tested without a window. The frame is the crop rectangle grown by a 6-pt margin (the
// handles sit on the crop's corners); the limit is the picture grown by the same margin,
// so the crop never leaves the picture. A press inside the inner area moves the frame,
// a press in the 12-pt band resizes it about the diagonally opposite corner, freely or
// locked to a ratio; the frame is never smaller than 36 pt (a crop of 24) where the
// limit leaves room.
//
// All rectangles and points are y-up in the coordinates of the view's parent (the
// parent is not scaled against the window, so they differ from window coordinates by a
// constant only).
//
// Threads: plain values; used on the GUI thread by CropFrameView.

#include "Fenmoor/Motion/LimitedDragging.h"
#include "Fenmoor/Source/Control/YUpGeometry.h"

namespace fm {

class CropFrame {
public:
    static constexpr double kMargin = 6; // frame = crop grown by this
    static constexpr double kBand = 12; // the resize band inside the frame's edge
    static constexpr double kMinFrame = 36; // a crop of 24

    enum DragType { kMove = 0, kResize = 1 };
    enum ResizeType { kCorner = 0, kLeftRight = 1, kBottomTop = 2 };
    enum Fixed { kBottomLeft = 0, kTopLeft = 1, kTopRight = 2, kBottomRight = 3 };
    enum class Zone { None, ResizeL, ResizeR, HorizontalBand, VerticalBand, Inside, Moving };

    int enumMouseDragType = kMove;
    int enumResizeType = kCorner;
    int enumStationaryPointType = kBottomLeft;
    double dCropRatio = 1.0;
    bool bCustomized = true;
    bool bIsDragging = false;
    bool bCanDrawCenterLines = false;
    bool bCanDrawDiagonals = false;
    bool bCanDrawTrisectionLines = false;
    YPoint pntLastPoint; // mouse-down point
    YRect rctLastSelfFrame; // the frame at mouse-down
    YPoint pntOffsetToBoundary; // from the mouse-down point to the grabbed corner or edge

    const YRect& frame() const { return frame_; }
    void setFrame(const YRect& f) { frame_ = f; }
    const YRect& limit() const { return drag_.rctLimitedRect; }

    // The limit becomes the picture R grown by the margin.
    void setLimitedRect(const YRect& picture);
    // The crop C shown (no clamping); its aspect becomes the lock ratio.
    void setDisplayRect(const YRect& crop);
    YRect getDisplayRect() const { return frame_.insetBy(kMargin, kMargin); }
    void updateDisplayForFree() { bCustomized = true; }
    // Locks to the ratio and refits the crop about its centre.
    void updateDisplayForRatio(double ratio);
    void clear();

    // The gesture is fixed at the press: a move inside the inner area, else a resize.
    void mouseDown(const YPoint& p);
    // True when the frame changed (the owner writes the crop and repaints).
    bool mouseDragged(const YPoint& p);
    // A move follows the pointer to the release point; true when that changed the frame.
    bool mouseUp(const YPoint& p);
    // An arrow-key move by (dx, dy), clamped into the limit; true when it moved.
    bool moveBy(double dx, double dy);

    // The frame a resize by (dx, dy) from the frame at mouse-down gives.
    YRect resizedFrame(double dx, double dy) const;
    // The refit of the crop to the lock ratio about its centre, clamped into the limit.
    void resizeSelfWithNewRatio();

    // The cursor over a point of the view's own bounds (y-up, origin bottom-left).
    Zone cursorZone(const YPoint& local) const;
    // The fixed corner in the view's own coordinates.
    YPoint fixedCorner() const;
    // Whether the centre lines show: by flag, or while the crop's centre is within 1 pt
    // (strictly) of the picture's on that axis.
    bool showsVerticalCentreLine() const;
    bool showsHorizontalCentreLine() const;

private:
    double ratioDyFromDx(double dx, double dy) const;
    double ratioDxFromDy(double dx, double dy) const;

    YRect frame_;
    LimitedDragging drag_;
};

} // namespace fm
