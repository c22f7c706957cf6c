#pragma once
// TimelineConverterDelegate: what the timeline export asks of the main window. All three
// are required.
//
// Threads: videoDuration and getMusicItemArrays on the GUI thread, when the export
// starts; getVideoFrameAtTime (or getVideoImageAtTime through it) on the serial work
// thread (OperationThreadQueue::share()), once per frame, in time order; the frame it
// describes is drawn on another thread, several at once. An exception thrown by either,
// or by the drawing, fails the export with its message; it never stops the work thread.

#include "Fenmoor/Source/Convert/DeferredFrame.h"
#include "Fenmoor/Source/Convert/TimelineOutputMusicItem.h"

#include <QImage>

#include <memory>
#include <vector>

class TimelineConverterDelegate {
public:
    using MusicItems = std::vector<std::shared_ptr<TimelineOutputMusicItem>>;

    virtual ~TimelineConverterDelegate() = default;
    // The timeline's length in seconds.
    virtual double videoDuration() = 0;
    // The rendered timeline frame at that time with the text track over it, at the
    // export size; a null image is a frame that could not be made.
    virtual QImage getVideoImageAtTime(double seconds) = 0;
    // The same frame described, to be drawn on another thread; by default the frame
    // drawn at once.
    virtual DeferredFrame getVideoFrameAtTime(double seconds)
    {
        return deferred::ready(getVideoImageAtTime(seconds));
    }
    // Every audio piece of the music, video-sound and voice-over tracks, sorted by start,
    // loops expanded, the last piece of each clip with a fade-out of at least 3 s.
    virtual MusicItems getMusicItemArrays() = 0;
    // For a frame that could not be made: the clip at that time and its file, in words
    // for the person ("photo 3 of the photo track, “beach.jpg”"); empty when unknown. Called
    // on the work thread.
    virtual QString clipAtTime(double /*seconds*/) { return {}; }
};
