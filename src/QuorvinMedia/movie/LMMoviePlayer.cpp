/*
 * Drives a preview from a timer tick. While playing, a tick corrects the position, sets the volume
 * and asks for a frame; otherwise it asks only when need_update_ was raised. The frame comes back
 * through a callback that stores it in Shared, lets the next request through and posts a notice
 * that ends at the delegate. Shared stands between the two threads, so replacing it or clearing
 * its player pointer cuts off work still under way.
 */
#include "QuorvinMedia/movie/LMMoviePlayer.h"

#include "platform/foundation/Dispatch.h"

#include <QTimer>
#include <cmath>

namespace {

// Raised before it is read, so numbers start at 1, while a segment's player_id starts at 0: a
// segment nobody has played matches no player.
std::atomic<int32_t> playerCounter {0};

} // namespace

struct LMMoviePlayer::Shared {
    fm::Guarded<LMMovieImage::Ptr> movie_image;
    std::atomic<bool> flushPending {false};
    std::atomic<bool> decoding {false}; // a frame request waits on the decode queue
    LMMoviePlayer* player = nullptr; // read and cleared on the GUI thread only
};

LMMoviePlayer::LMMoviePlayer(QObject* parent)
    : QObject(parent)
    , player_id_(++playerCounter)
    , timer_(new QTimer(this))
    , shared_(std::make_shared<Shared>())
{
    shared_->player = this;
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, [this] { timerUpdateImageMethod(); });
    timer_->start();
}

LMMoviePlayer::~LMMoviePlayer()
{
    timer_->stop();
    // A callback may still hold Shared for a moment after the player is gone; the null pointer
    // keeps a late notice from reaching a destroyed player.
    shared_->player = nullptr;
    delegate_ = nullptr;
}

void LMMoviePlayer::setSegmentMovie(LMSegmentMovie::Ptr segment)
{
    const bool some = segment != nullptr;
    segmentMovie_.set(std::move(segment));
    need_update_.store(true);
    if (some && !timer_->isActive()) {
        timer_->start(); // a player cleared and given a new segment ticks again
    }
}

LMFFMovie::Ptr LMMoviePlayer::ffmovie() const
{
    const LMSegmentMovie::Ptr segment = segmentMovie();
    return segment ? segment->ffmovie() : nullptr;
}

fftime LMMoviePlayer::duration() const
{
    const LMFFMovie::Ptr movie = ffmovie();
    return movie ? movie->duration() : 0;
}

fftime LMMoviePlayer::currentTime() const
{
    const LMFFMovie::Ptr movie = ffmovie();
    return movie ? movie->currentTime() : 0;
}

void LMMoviePlayer::setCurrentTime(fftime t)
{
    if (const LMFFMovie::Ptr movie = ffmovie()) {
        movie->setCurrentTime(t);
    }
    need_update_.store(true);
}

void LMMoviePlayer::play()
{
    const LMSegmentMovie::Ptr segment = segmentMovie();
    if (!segment) {
        return;
    }
    // Takes the segment over from another player sharing it: that player's isPlay turns false, so
    // its ticks stop steering position and volume.
    segment->setPlayer_id(player_id_);
    if (const LMFFMovie::Ptr movie = segment->ffmovie()) {
        movie->play();
    }
}

void LMMoviePlayer::pause()
{
    if (const LMFFMovie::Ptr movie = ffmovie()) {
        movie->pause();
    }
    need_update_.store(true);
}

bool LMMoviePlayer::isPlay() const
{
    const LMSegmentMovie::Ptr segment = segmentMovie();
    const LMFFMovie::Ptr movie = segment ? segment->ffmovie() : nullptr;
    return movie && movie->isPlay() && segment->player_id() == player_id_;
}

LMMovieImage::Ptr LMMoviePlayer::movie_image() const
{
    return shared_->movie_image.get();
}

LMMovieImage::Ptr LMMoviePlayer::currentMovieImage() const
{
    const LMMovieImage::Ptr image = movie_image();
    return image ? image->getReferencedMovieImage() : nullptr;
}

void LMMoviePlayer::clearPlayer()
{
    timer_->stop();
    segmentMovie_.set(nullptr);
    // Requests and notices still under way belong to the old state and find no player.
    shared_->player = nullptr;
    // The new Shared starts with decoding false, so a request still queued for the old one cannot
    // hold back the first frame of the next segment.
    shared_ = std::make_shared<Shared>();
    shared_->player = this;
}

void LMMoviePlayer::imageDidFlushInPlayer()
{
    // Lowered before the delegate runs, so a frame that arrives during its call can post a fresh
    // notice.
    shared_->flushPending.store(false);
    if (delegate_) {
        delegate_->imageDidFlushInPlayer(*this);
    }
}

void LMMoviePlayer::imageDidFlushInPlayerInDecodeQueue(const std::shared_ptr<Shared>& shared)
{
    if (shared->flushPending.exchange(true)) {
        return;
    }
    fm::dispatch::mainQueue([weak = std::weak_ptr<Shared>(shared)] {
        const std::shared_ptr<Shared> s = weak.lock();
        if (!s) {
            return;
        }
        if (s->player) {
            s->player->imageDidFlushInPlayer();
        } else {
            s->flushPending.store(false);
        }
    });
}

void LMMoviePlayer::timerUpdateImageMethod()
{
    if (isPlay()) {
        // The position is corrected first: a jump back raises need_update_, and updateCurrentImage
        // picks that up in this same tick.
        updatePlayerPlaySegment();
        updatePlayerVolume();
        updateCurrentImage();
    } else if (need_update_.load()) {
        updateCurrentImage();
    }
}

void LMMoviePlayer::updateCurrentImage()
{
    // Read and lowered in one step, so a request raised after this point is kept for the next
    // tick.
    const bool wanted = need_update_.exchange(false);
    const LMFFMovie::Ptr movie = ffmovie();
    if (!movie || !movie->hasVideo()) {
        shared_->movie_image.set(nullptr);
        imageDidFlushInPlayer();
        return;
    }
    if (movie->isExportMovie()) {
        return; // a movie set up for export decodes no preview frames
    }
    if (shared_->decoding.exchange(true)) {
        // The last request is still queued: ask again on the next tick.
        if (wanted) {
            need_update_.store(true);
        }
        return;
    }
    std::weak_ptr<Shared> weak = shared_;
    movie->decodeImageAtTime(
        kLMCurrentTime,
        [weak](const LMMovieImage::Ptr& frame) {
            const std::shared_ptr<Shared> s = weak.lock();
            if (!s) {
                return;
            }
            // A null frame leaves the last picture in place, yet decoding is still lowered below;
            // otherwise no later request would get through.
            if (frame) {
                s->movie_image.set(frame);
            }
            s->decoding.store(false);
            imageDidFlushInPlayerInDecodeQueue(s);
        },
        false);
    if (wanted) {
        imageDidFlushInPlayer();
    }
}

void LMMoviePlayer::updatePlayerPlaySegment()
{
    const LMSegmentMovie::Ptr segment = segmentMovie();
    const LMFFMovie::Ptr movie = segment ? segment->ffmovie() : nullptr;
    if (!movie) {
        return;
    }
    const fftime t = movie->currentTime();
    if (isApplyEffect()) {
        // With start at 2000000 (2 s), a position of 1950000 stays and 1850000 goes back to
        // 2000000. A position equal to stop is still accepted.
        if (t > segment->stop()) {
            playerIsAfterPreviewTime();
        } else if (t < segment->start() - kBeforeStartTolerance) {
            playerIsBeforePreviewTime();
        }
    } else if (t > movie->duration()) {
        playerTimeIsToEnd();
    }
}

void LMMoviePlayer::updatePlayerVolume()
{
    const LMSegmentMovie::Ptr segment = segmentMovie();
    const LMFFMovie::Ptr movie = segment ? segment->ffmovie() : nullptr;
    if (!movie) {
        return;
    }
    double volume = 1.0;
    if (isApplyEffect()) {
        const float v = segment->audioVolumeAtTime(movie->currentTime());
        // The not-a-number test has to come first: clamp only compares, and such comparisons are
        // false, so it would not turn the value into a usable volume.
        volume = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), 0.0, 1.0);
    }
    movie->setPlayVolume(volume);
}

void LMMoviePlayer::playerTimeIsToEnd()
{
    setCurrentTime(0);
}

void LMMoviePlayer::playerIsAfterPreviewTime()
{
    backToSegmentStart();
}

void LMMoviePlayer::playerIsBeforePreviewTime()
{
    backToSegmentStart();
}

void LMMoviePlayer::backToSegmentStart()
{
    // Only the position changes and the movie is not paused, so a preview that runs past stop
    // loops.
    if (const LMSegmentMovie::Ptr segment = segmentMovie()) {
        setCurrentTime(segment->start());
    }
}
