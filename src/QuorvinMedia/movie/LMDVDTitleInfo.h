#pragma once
// LMDVDTitleInfo: what a movie needs to know about a DVD title it plays, beyond being a
// DVD (LMMediaSource::isDVD): the display aspect of the title set ("4:3", "16:9"). A DVD
// title source implements it beside LMMediaSource; the segment movie asks for it to
// choose the DVD frame size.
//
// Threads: any thread; the answer does not change once the source is open.

#include <QString>

class LMDVDTitleInfo {
public:
    virtual ~LMDVDTitleInfo() = default;
    // The title set's display aspect ratio, as the IFO gives it ("4:3" or "16:9").
    virtual QString displayAspectRatio() const = 0;
};
