#pragma once
// One pan-and-zoom state: the point of the picture shown at the output's centre (in
// half-widths and half-heights of the picture from its centre, y up) and the size of the
// visible frame as a multiple of the reference frame (2 shows twice the reference frame).
//
// A plain value; objects that share one between threads hold it in an fm::Guarded.

struct _MotionStatus_ {
    double dXRatio = 0.0;
    double dYRatio = 0.0;
    double dZoomRatio = 1.0;

    friend bool operator==(const _MotionStatus_&, const _MotionStatus_&) = default;
};
