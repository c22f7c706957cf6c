#pragma once
// PlayControl: the preview clock of the main window and the timeline's one frame source,
// for preview and export alike.
//
// While playing, a 1/30 s timer on the GUI thread's event loop (it keeps firing inside
// drags, menus and modal dialogs, which run nested loops) measures the time on the
// monotonic clock, moves the three audio players (video sound, music, voice-over),
// reports the time to the delegate and asks the serial work thread for the frame at the
// newest time only (LatestFrameRenderer): a slow frame makes the preview skip frames,
// never lag behind. Finished frames come back to the GUI thread by a queued call; the
// GUI thread never waits for the work thread.
//
// For export, the main window passes the exporter's frame requests (on the work thread)
// to getVideoImageAtTime(), which takes the same road from time to frame
// (TimelineFrameRoad) and hands the result over whole through the delegate's
// flushExportImage (flushPlayImage unless the delegate lays the text over in place).
// Preview frames are not requested while an export runs (the export's block set-ups
// would otherwise interleave with the preview's): the main window pauses the preview
// before it sets the converting flag, and a request made while the flag is set does
// nothing.
//
// Threads: everything on the GUI thread, except getImageForTime(), getVideoImageAtTime()
// and getVideoFrameAtTime() (the work thread; the frame the last describes is drawn on
// any thread). The delegate must answer flushExportImage()
// and flushPlayImage() on the work thread during an export.
// Ownership: owns its audio players and shares the frame road with the operations
// rendering on it; the music tracks and the delegate are not owned and must outlive it
// (or be cleared); the photo track's lookups are shared.
// Failure: a time without a block gives a null frame; without a delegate no time is
// reported and playTime() does not move.

#include "Fenmoor/Source/Convert/DeferredFrame.h"
#include "Fenmoor/Source/Play/AudioTimeLinePlayControl.h"
#include "Fenmoor/Source/Play/BlockFramePlayer.h"
#include "Fenmoor/Source/Play/LatestFrameRenderer.h"
#include "Fenmoor/Source/Play/TimelineFrameRoad.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class PlayControl : public AudioTimeLinePlayControlDelegate {
public:
    static constexpr int32_t kStateStopped = 0;
    static constexpr int32_t kStatePlaying = 1;
    static constexpr int32_t kStatePaused = 2;
    // 1/30 s, to the millisecond the timer keeps.
    static constexpr int kTickIntervalMs = 33;

    // `videoPlayControl` renders the blocks (a VideoPlayControl when empty); `opener`
    // opens the audio players' files (the engine's, on a worker, when empty), where
    // `openOn` says.
    explicit PlayControl(std::shared_ptr<BlockFramePlayer> videoPlayControl = {},
        AudioPlayMovie::Opener opener = {}, std::optional<AudioPlayMovie::OpenOn> openOn = {});
    ~PlayControl() override;
    PlayControl(const PlayControl&) = delete;
    PlayControl& operator=(const PlayControl&) = delete;

    // --- wiring ---
    void setPhotoLineViewController(std::shared_ptr<const PhotoTrackBlocks> track);
    void setMusicLineViewController(const IMusicLineViewController* track);
    // The hidden track carrying the sound of video clips.
    void setPhotoMusicLineView(const IMusicLineViewController* track);
    void setRecordAudioLineViewController(const IMusicLineViewController* track);
    void setAudioMute(bool mute) { audioMute_ = mute; }
    // Applied to each preview frame on the work thread, after its render and before its
    // delivery (the main window lays the text track over it there, so the GUI thread never
    // renders text); `playing` tells a tick's frame from one shown while the clock stands.
    // The frame is handed over: laid over in place when nothing else holds it, not copied.
    // Any thread.
    using FrameOverlay = std::function<QImage(QImage frame, float seconds, bool playing)>;
    void setFrameOverlay(FrameOverlay overlay) { frameOverlay_->set(std::move(overlay)); }
    // Run on the work thread after a frame, with the time of the next tick's frame: after
    // one shown while the clock stands (a seek, the frame after an edit; `playing`
    // false), what the overlay needs for the first frames of play is drawn then, before
    // play starts and not by the first ticks; after a tick's frame (`playing` true), it
    // may start drawing what the next ticks need beside the work thread. Any thread.
    using OverlayAhead = std::function<void(float seconds, bool playing)>;
    void setOverlayAhead(OverlayAhead ahead) { overlayAhead_->set(std::move(ahead)); }
    bool audioMute() const { return audioMute_; }
    void setDelegate(PlayControlDelegate* delegate) { delegate_.store(delegate); }
    PlayControlDelegate* delegate() const { return delegate_.load(); }

    // --- the clock ---
    // Starts (or restarts) the timer from the last reported time.
    void play();
    void pause();
    // Does nothing: the main window pauses instead.
    void stop() { }
    // Moves the players and the clock to t (playing on when playing) and asks for its frame.
    void seekPlayTime(float t);
    // Ends the frames for good: nothing more is rendered, delivered, laid over or drawn
    // ahead for this control, also not by a frame rendering now (it finishes unseen) or
    // an operation it has queued behind it. The owner calls it before it lets the work
    // thread's queue run out and lets go of what the frames read; the destructor calls it
    // too.
    void close();
    // The next frame sets its block up afresh (after the project changed, before an export),
    // and nothing the player set up ahead before now is taken.
    void clearPlay();

    float playTime() const { return playTime_; }
    void setPlayTime(float t) { playTime_ = t; }
    int32_t playState() const override { return playState_; }
    void setPlayState(int32_t state) { playState_ = state; }
    float videoConvertedTime() const { return videoConvertedTime_.load(); }
    void setVideoConvertedTime(float t) { videoConvertedTime_.store(t); }

    // --- frames (work thread) ---
    // The photo track's frame at t, null where the track has nothing.
    QImage getImageForTime(double t);
    // The export's frame at t: the photo track's frame through the delegate.
    QImage getVideoImageAtTime(double t);
    // The same frame described: its block set up and its picture and text described
    // here, in time order; drawn (rasterised, sharpened, the text laid over) wherever the
    // result is called, which shares nothing with the frames described after it.
    DeferredFrame getVideoFrameAtTime(double t);

    // --- the steps of a tick ---
    void playProcess();
    void flushPlayTime(float t);
    // Asks the work thread for the frame at t (nothing while an export runs).
    void flushNewThreadPlayImage(float t);
    // The delegate's answer for a finished frame (the frame itself without a delegate).
    QImage flushPlayImage(const QImage& image);

    AudioTimeLinePlayControl& musicPlayControl() { return *musicPlayControl_; }
    AudioTimeLinePlayControl& photoMusicPlayControl() { return *photoMusicPlayControl_; }
    AudioTimeLinePlayControl& recordAudioPlayControl() { return *recordAudioPlayControl_; }
    const LatestFrameRenderer& frameRenderer() const { return *frameRenderer_; }
    LatestFrameRenderer& frameRenderer() { return *frameRenderer_; }
    const std::shared_ptr<TimelineFrameRoad>& frameRoad() const { return frameRoad_; }
    bool timerActive() const { return playTimer_.isActive(); }
    // The clock's timer, whose ticks a watcher may count.
    const QTimer& playTimer() const { return playTimer_; }

private:
    // The three players in the order play() starts them.
    std::array<AudioTimeLinePlayControl*, 3> playersInStartOrder() const;
    // The three players in the order a tick moves them.
    std::array<AudioTimeLinePlayControl*, 3> playersInTickOrder() const;

    const IMusicLineViewController* musicLineViewController_ = nullptr;
    const IMusicLineViewController* photoMusicLineView_ = nullptr;
    const IMusicLineViewController* recordAudioLineViewController_ = nullptr;
    std::unique_ptr<AudioTimeLinePlayControl> musicPlayControl_;
    std::unique_ptr<AudioTimeLinePlayControl> photoMusicPlayControl_;
    std::unique_ptr<AudioTimeLinePlayControl> recordAudioPlayControl_;
    std::shared_ptr<TimelineFrameRoad> frameRoad_;
    std::shared_ptr<LatestFrameRenderer> frameRenderer_;
    std::shared_ptr<fm::Guarded<FrameOverlay>> frameOverlay_ = std::make_shared<fm::Guarded<FrameOverlay>>();
    std::shared_ptr<fm::Guarded<OverlayAhead>> overlayAhead_ = std::make_shared<fm::Guarded<OverlayAhead>>();
    // Whether the clock runs, for the frames rendered on the work thread.
    std::shared_ptr<std::atomic<bool>> playing_ = std::make_shared<std::atomic<bool>>(false);
    QTimer playTimer_;
    uint64_t startTimeMach_ = 0; // monotonic nanoseconds at the last start or seek
    float hadPlayTime_ = 0.0f;
    float playTime_ = 0.0f;
    int32_t playState_ = kStateStopped;
    bool audioMute_ = false;
    std::atomic<float> videoConvertedTime_ {0.0f}; // written by the export on the work thread
    std::atomic<PlayControlDelegate*> delegate_ {nullptr}; // read by the export on the work thread
};
