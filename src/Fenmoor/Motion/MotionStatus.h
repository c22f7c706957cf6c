#pragma once
// One pan-and-zoom state: the point of the picture shown at the output's centre (in
// half-widths and half-heights of the picture from its centre, y up) and the size of the
// visible frame as a multiple of the reference frame (2 shows twice the reference frame).
//
// A plain value; objects that share one between threads hold it in an fm::Guarded.

#include "platform/foundation/ModelEdits.h"

struct _MotionStatus_ {
    double dXRatio = 0.0;
    double dYRatio = 0.0;
    double dZoomRatio = 1.0;

    friend bool operator==(const _MotionStatus_&, const _MotionStatus_&) = default;
};

// The same state but for rounding (fm::ModelEdits): a state taken through the motion
// editor's frames and back.
inline bool sameModelValue(const _MotionStatus_& a, const _MotionStatus_& b)
{
    return fm::ModelEdits::same(a.dXRatio, b.dXRatio) && fm::ModelEdits::same(a.dYRatio, b.dYRatio)
        && fm::ModelEdits::same(a.dZoomRatio, b.dZoomRatio);
}
