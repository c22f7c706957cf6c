/*
 * Works out the red region's frame from the play head, dropping fractions of x.
 */
#include "Fenmoor/Source/ViewController/RecordAudioLineViewController/RecordingRegion.h"

#include <algorithm>
#include <cmath>

void RecordingRegion::start(float playHeadX)
{
    frame_.x = std::trunc(double(playHeadX));
    frame_.width = 0;
    attached_ = true;
}

void RecordingRegion::grow(float playHeadX)
{
    if (attached_) {
        // Started at 120.7, x is 120: a head at 135.2 gives width 15, one gone back to 110 gives
        // 0.
        frame_.width = std::max(0.0, std::trunc(double(playHeadX) - frame_.x));
    }
}

void RecordingRegion::stop(double trackHeight)
{
    attached_ = false;
    frame_ = fm::YRect {0, 2, 0, trackHeight - 4};
}

void RecordingRegion::setTrackHeight(double trackHeight)
{
    frame_.y = 2;
    frame_.height = trackHeight - 4;
}
