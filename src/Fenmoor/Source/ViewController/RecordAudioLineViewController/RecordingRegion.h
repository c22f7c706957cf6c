#pragma once
// RecordingRegion: where the voice-over track's red region stands, in the track's y-up
// coordinates. Idle it is detached at (0, 2) with width 0 and the track's height less
// 4; a recording attaches it at the play head's x (truncated) and each tick widens it
// to the play head (truncated; never below 0, should the play head go back).
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/YUpGeometry.h"

class RecordingRegion {
public:
    explicit RecordingRegion(double trackHeight) { stop(trackHeight); }

    void start(float playHeadX);
    void grow(float playHeadX);
    void stop(double trackHeight);
    // The track's height changed: the region keeps 2 points above and below.
    void setTrackHeight(double trackHeight);

    bool isAttached() const { return attached_; }
    fm::YRect frame() const { return frame_; }

private:
    bool attached_ = false;
    fm::YRect frame_;
};
