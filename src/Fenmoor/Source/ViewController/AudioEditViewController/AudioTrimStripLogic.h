#pragma once
// AudioTrimStripLogic: the rules of the audio editor's trim strip, without a widget. The
// strip shows one file as a track: the trimmed part between two handles along the bottom
// edge and the play head along the top edge. Positions are rates, fractions 0..1 of the
// file's length; a rate r stands at x = (W - bw) * r, where W is the strip's width and
// bw x bh the play head's size (the handles are half as wide).
//
// Drawing (y-up, in the strip): the track {bw / 2, bh, W - bw, track height}; the trimmed
// area {bw / 2 + x(left), bh + 1, x(right) - x(left), area height}; the left handle
// {x(left) + 2, 0, bw / 2, bh}; the right handle {bw / 2 + x(right) - 2, 0, bw / 2, bh};
// the play head {x(play), H - bh, bw, bh}.
//
// The mouse, only while editing is allowed: a press above the handle row takes the play
// head and seeks there at once; a press on a handle's zone takes that handle; a drag
// seeks the play head, or moves the handle (never past the other one) and brings the play
// head with it. The moves go to the delegate, which owns the trims' rules.
//
// Threads: GUI thread only. The delegate is not owned.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QSizeF>

// What the strip asks of the editor (rates as fractions of the file's length).
class AudioTrimEditViewDelegate {
public:
    virtual ~AudioTrimEditViewDelegate() = default;
    virtual void seekPlay(float rate) = 0;
    virtual void setLeftTrim(float rate) = 0;
    virtual void setRightTrim(float rate) = 0;
};

class AudioTrimStripLogic {
public:
    enum DragType : int { kDragNone = -1, kDragPlayHead = 0, kDragLeft = 1, kDragRight = 2 };

    struct Sizes {
        QSizeF strip; // W x H
        QSizeF playHead; // bw x bh
        double trackHeight = 0;
        double areaHeight = 0;
    };

    AudioTrimStripLogic() = default;
    explicit AudioTrimStripLogic(const Sizes& sizes);

    void setSizes(const Sizes& sizes) { sizes_ = sizes; }
    const Sizes& sizes() const { return sizes_; }

    // --- the rates (left never above right; each stored within 0..1) ---
    void setLeftTrimRate_(float rate);
    void setRightTrimRate_(float rate);
    void setPlayRate_(float rate);
    float leftTrimRate_() const { return leftTrimRate_v; }
    float rightTrimRate_() const { return rightTrimRate_v; }
    float playRate_() const { return playRate_v; }
    bool canBeEdit_() const { return canBeEdit_v; }
    // Turning editing off ends a drag in progress.
    void setCanBeEdit_(bool editable);
    int dragType_() const { return dragType_v; }

    // --- geometry ---
    double xForRate(double rate) const;
    // The rate of a point's x, clamped to 0..1 (0 on a strip too narrow for the play head).
    float rateForX(double x) const;
    fm::YRect trackRect() const;
    fm::YRect trimAreaRect() const;
    fm::YRect leftHandleRect() const;
    fm::YRect rightHandleRect() const;
    fm::YRect playHeadRect() const;
    // What a press at p would drag.
    DragType hitTest(const fm::YPoint& p) const;

    // --- the mouse ---
    void setDelegate(AudioTrimEditViewDelegate* delegate) { delegate_ = delegate; }
    void mouseDown(const fm::YPoint& p);
    void mouseDragged(const fm::YPoint& p);
    void mouseUp() { dragType_v = kDragNone; }

private:
    Sizes sizes_;
    float leftTrimRate_v = 0.2f;
    float rightTrimRate_v = 0.8f;
    float playRate_v = 0.0f;
    int dragType_v = kDragNone;
    bool canBeEdit_v = true;
    AudioTrimEditViewDelegate* delegate_ = nullptr;
};
