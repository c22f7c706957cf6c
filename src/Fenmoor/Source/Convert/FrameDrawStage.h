#pragma once
// FrameDrawStage: the export's parallel drawing stage. Frames are handed in in time
// order, drawn on several threads at once, and handed on in the order they came in,
// whichever finishes first: a frame that is done waits for the frames before it.
//
// What is held is bounded by memory, not by a count: every frame carries its cost in
// bytes from the moment it is handed in until it has been drawn, then its picture's
// bytes (VCMovieImage::pictureBytes) until it has been handed on, and submit() waits
// while the frames held would pass the budget (one frame is always let in). Drawing
// threads are started as frames are held side by side, up to the cores this process may
// use and to the frames in drawing the budget holds, so no more threads draw (and keep
// their own allocations) than the budget holds. When that is half the cores or more (a
// DVD's frames), each thread keeps its frame's pixel work to itself
// (fm::BandsOnThisThread): the frames side by side already fill the cores, and the band
// workers would only take turns with them and with the encoder.
//
// Threads: submit() and waitUntilIdle() from one thread at a time (the serial work
// thread); draws and deliveries on the stage's own threads, one delivery at a time, in
// order. Ownership: the threads share the stage's state and end on their own once the
// stage is gone and their work is done, so the stage may be let go on any thread, also
// inside a delivery. Each frame counts as work under way (fm::WorkUnderWay) from its
// hand-in until it has been handed on, so that the program's end waits for the frames a
// cancelled export still draws.
// Failure: a draw that throws hands on a failed frame with the exception's message. When
// the stage itself can draw no more (no thread can be started for it, or one of its
// threads is stopped by an exception outside a draw), every frame it holds and every
// frame handed in later is handed on failed with the reason, so that nothing waits for
// a frame that will not come.

#include "Fenmoor/Source/Convert/VCMovieImage.h"

#include <QSize>

#include <cstddef>
#include <functional>
#include <memory>

class FrameDrawStage {
public:
    using Draw = std::function<VCMovieImage::Ptr()>;
    using Deliver = std::function<void(const VCMovieImage::Ptr&)>;

    // The frames held by the export's stage: about this many bytes of drawing (one frame
    // at 1920x1080, two at 1280x720, six at the DVD's size).
    static constexpr std::size_t kExportBudgetBytes = 64u * 1024u * 1024u;
    // A frame in drawing holds its picture and the working layers of its render (the
    // two sides of a transition, the sharpening's input, the text): about six of its size.
    static constexpr std::size_t kLayersPerFrame = 6;

    // Up to `threads` drawing threads (at least 1), started as frames come and no more
    // than the frames held at once; frames held up to `budgetBytes`.
    FrameDrawStage(int threads, std::size_t budgetBytes);
    ~FrameDrawStage();
    FrameDrawStage(const FrameDrawStage&) = delete;
    FrameDrawStage& operator=(const FrameDrawStage&) = delete;

    // The cost of drawing one frame of that size.
    static std::size_t frameCost(const QSize& size);
    // The export's drawing threads: the usable cores, at most 8.
    static int exportThreads();

    // Draws the frame on a stage thread, then hands it to `deliver` after every frame
    // submitted before it. Waits while the budget is full.
    void submit(Draw draw, Deliver deliver, std::size_t bytes);
    // Returns once every frame submitted so far has been handed on.
    void waitUntilIdle();
    // Frames held now (submitted, not yet handed on), and the most held at once.
    int held() const;
    int mostHeld() const;

private:
    struct State;
    static void work(const std::shared_ptr<State>& state);
    static void drawFrames(State& s);
    static void abandon(State& s, const QString& reason);
    std::shared_ptr<State> state_;
    const int mostThreads_;
};
