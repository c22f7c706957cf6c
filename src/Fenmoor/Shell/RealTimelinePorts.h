#pragma once
// The application's tracks behind the main window's ports: the photo/video track, the
// text track, the music, voice-over and hidden video-sound tracks, the ruler and the
// play-head slider, each with the main window as its delegate. A track not yet built is
// left empty, and the window shows a placeholder in its place.
//
// Threads: GUI thread.

#include "TimelinePorts.h"
#include "platform/foundation/RandomSource.h"

// `random`: where the photo track's new blocks draw their motion and transition (empty:
// Qt's global generator).
TimelinePorts makeRealTimelinePorts(TimelineTrackDelegate& delegate, fm::RandomSource random = {});

// The ruler and the play-head slider alone (windows built with other tracks use them too).
std::unique_ptr<RulerPort> makeRulerPort(TimelineTrackDelegate& delegate);
std::unique_ptr<SliderPort> makeSliderPort(TimelineTrackDelegate& delegate);
