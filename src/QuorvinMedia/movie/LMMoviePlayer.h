#pragma once
// LMMoviePlayer: previews one segment movie. It starts and pauses the segment's movie,
// keeps the current frame up to date with a 0.05 s timer of its own, keeps playback
// inside the segment, applies the segment's volume envelope, and tells its delegate on
// the GUI thread when a new frame is ready. Several players may share one segment; only
// the one that started playback last counts as playing (players are numbered).
//
// Each tick (isPlay): the position is kept inside the segment (with isApplyEffect: past
// stop, or more than 0.1 s before start, goes back to start; without: past the movie's
// end goes to 0), the volume follows the envelope (clamped to 0..1, not-a-number 0),
// and a frame is asked for. A paused player asks only when need_update is set. Frames
// are decoded on the movie's decode queue without waiting (at most one request at a
// time); the request holds the player weakly and posts at most one notice to the GUI
// thread, however many frames arrive before it runs. Frames are immutable copies that
// the decoder never touches again.
//
// Threads: the GUI thread (the thread with the application's event loop), except the
// frame request, which runs on the decode queue.
// Ownership: the player owns its timer (stopped by clearPlayer and the destructor) and
// shares the segment; the delegate is not owned.
// Failure: without a segment or a movie the player does nothing.

#include "QuorvinMedia/movie/LMSegmentMovie.h"

#include <QObject>

#include <atomic>
#include <memory>

class QTimer;
class LMMoviePlayer;

class LMMoviePlayerDelegate {
public:
    virtual ~LMMoviePlayerDelegate() = default;
    virtual void imageDidFlushInPlayer(LMMoviePlayer& player) = 0;
};

class LMMoviePlayer : public QObject {
public:
    static constexpr int kTickMs = 50;
    static constexpr fftime kBeforeStartTolerance = 100000; // 0.1 s

    explicit LMMoviePlayer(QObject* parent = nullptr);
    ~LMMoviePlayer() override;

    LMMoviePlayerDelegate* delegate() const { return delegate_; }
    void setDelegate(LMMoviePlayerDelegate* delegate) { delegate_ = delegate; }
    LMSegmentMovie::Ptr segmentMovie() const { return segmentMovie_.get(); }
    void setSegmentMovie(LMSegmentMovie::Ptr segment);
    bool isApplyEffect() const { return isApplyEffect_.load(); }
    void setIsApplyEffect(bool v) { isApplyEffect_.store(v); }
    // Frames are always private copies; the flag is kept for callers that set it.
    bool copy_movie_image_data() const { return copy_movie_image_data_.load(); }
    void setCopy_movie_image_data(bool v) { copy_movie_image_data_.store(v); }
    int32_t player_id() const { return player_id_; }
    QTimer* timer() const { return timer_; }

    LMFFMovie::Ptr ffmovie() const;
    fftime duration() const;
    fftime currentTime() const;
    void setCurrentTime(fftime t);
    void play();
    void pause();
    bool isPlay() const;
    void need_update_image() { need_update_.store(true); }
    bool need_update() const { return need_update_.load(); }

    // The frame held now, as a new movie image (null before the first frame).
    LMMovieImage::Ptr movie_image() const;
    LMMovieImage::Ptr currentMovieImage() const;
    // Releases the segment and the frame and stops the timer; a frame still being
    // decoded, or a notice not yet delivered, is dropped.
    void clearPlayer();
    void clearPlayerObjs() { clearPlayer(); }

    // The GUI-thread notice: the delegate hears of the new frame.
    void imageDidFlushInPlayer();

    // The tick and its steps.
    void timerUpdateImageMethod();
    void updateCurrentImage();
    void updatePlayerPlaySegment();
    void updatePlayerVolume();
    void playerTimeIsToEnd();
    void playerIsAfterPreviewTime();
    void playerIsBeforePreviewTime();

    // What the decode queue shares with the player; the frame request holds it weakly.
    struct Shared;
    // The decode queue's side of a new frame: posts a notice unless one is pending.
    static void imageDidFlushInPlayerInDecodeQueue(const std::shared_ptr<Shared>& shared);

private:
    void backToSegmentStart();

    LMMoviePlayerDelegate* delegate_ = nullptr;
    fm::Guarded<LMSegmentMovie::Ptr> segmentMovie_;
    std::atomic<bool> isApplyEffect_ {false};
    std::atomic<bool> copy_movie_image_data_ {true};
    std::atomic<bool> need_update_ {false};
    const int32_t player_id_;
    QTimer* timer_ = nullptr; // child of the player
    std::shared_ptr<Shared> shared_;
};
