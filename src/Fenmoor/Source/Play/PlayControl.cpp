/*
 * Turns elapsed monotonic time into preview time and sends that time two ways: to the audio
 * players and the delegate on the GUI thread, and to the frame renderer, whose render step runs on
 * the work thread. A rendered frame passes through the overlay slot there and comes back through
 * flushPlayImage(). Export calls skip the renderer and the overlay and read the same frame road
 * directly. The render step reaches the overlay slots and the playing flag through shared
 * pointers, so close() must empty the slots before their owner goes.
 */
#include "Fenmoor/Source/Play/PlayControl.h"

#include "Fenmoor/Source/Play/VideoPlayControl.h"
#include "QuorvinMedia/core/lm_time.h"
#include "platform/foundation/SharedState.h"

PlayControl::PlayControl(std::shared_ptr<BlockFramePlayer> videoPlayControl, AudioPlayMovie::Opener opener,
    std::optional<AudioPlayMovie::OpenOn> openOn)
    : musicPlayControl_(std::make_unique<AudioTimeLinePlayControl>(opener, openOn))
    , photoMusicPlayControl_(std::make_unique<AudioTimeLinePlayControl>(opener, openOn))
    , recordAudioPlayControl_(std::make_unique<AudioTimeLinePlayControl>(opener, openOn))
    , frameRoad_(std::make_shared<TimelineFrameRoad>(
          videoPlayControl ? std::move(videoPlayControl) : std::make_shared<VideoPlayControl>()))
{
    for (AudioTimeLinePlayControl* player : playersInStartOrder()) {
        player->setDelegate(this);
    }
    // The render step holds the road, not the play control: a frame still rendering
    // when the play control goes finishes on its own and is not delivered.
    auto render = [road = frameRoad_, overlay = frameOverlay_, ahead = overlayAhead_, playing = playing_,
                      parked = std::make_shared<std::atomic<uint64_t>>(0)](float t) -> std::optional<QImage> {
        // Checked again here because the request may have been queued before the flag was raised.
        // Returning nothing leaves the last preview frame showing, whereas a null image would be
        // delivered.
        if (fm::SharedState::instance().g_isConverting.load()) {
            return std::nullopt;
        }
        QImage frame = road->frameAtTime(t);
        // Read once, so that the overlay and the choice of what to draw ahead agree even when
        // pause() comes in between.
        const bool ticking = playing->load();
        if (const FrameOverlay finish = overlay->get()) {
            frame = finish(std::move(frame), t, ticking);
        }
        // The time one tick later: a frame at 2.0 s prepares for 2.033 s.
        const float next = t + static_cast<float>(kTickIntervalMs) / 1000.0f;
        if (ticking) {
            if (const OverlayAhead draw = ahead->get()) {
                draw(next, true);
            }
        } else {
            // After this frame is on its way, and only for the last frame shown while the
            // clock stands (a seek dragged along draws nothing ahead).
            const uint64_t shown = parked->fetch_add(1) + 1;
            // If two parked frames render before the first one's operation runs, parked stands at
            // 2, so the operation holding 1 draws nothing and the one holding 2 draws. The playing
            // and converting flags are read again because either may have changed while the
            // operation waited.
            OperationThreadQueue::share().addOperationWithBlock([ahead, playing, parked, shown, next] {
                const OverlayAhead draw = ahead->get();
                if (draw && parked->load() == shown && !playing->load()
                    && !fm::SharedState::instance().g_isConverting.load()) {
                    draw(next, false);
                }
            });
        }
        return frame;
    };
    // Deliveries run on the GUI thread, where the destructor detaches the renderer first.
    auto deliver = [this](const QImage& frame, float) { flushPlayImage(frame); };
    frameRenderer_ = LatestFrameRenderer::create(std::move(render), std::move(deliver));
    playTimer_.setInterval(kTickIntervalMs);
    playTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&playTimer_, &QTimer::timeout, &playTimer_, [this] { playProcess(); });
}

PlayControl::~PlayControl()
{
    close();
}

// Runs again from the destructor after an owner's own call, so each step here must stay harmless
// when repeated. Detaching comes first, so a render operation still waiting returns before it
// reaches the emptied slots.
void PlayControl::close()
{
    playTimer_.stop();
    frameRenderer_->detach();
    // A frame rendering now reads these when it ends, and so does the drawing ahead it
    // queues behind itself on the work thread: emptied, they reach nothing of the owner.
    frameOverlay_->set({});
    overlayAhead_->set({});
}

std::array<AudioTimeLinePlayControl*, 3> PlayControl::playersInStartOrder() const
{
    return {photoMusicPlayControl_.get(), musicPlayControl_.get(), recordAudioPlayControl_.get()};
}

std::array<AudioTimeLinePlayControl*, 3> PlayControl::playersInTickOrder() const
{
    return {musicPlayControl_.get(), photoMusicPlayControl_.get(), recordAudioPlayControl_.get()};
}

void PlayControl::setPhotoLineViewController(std::shared_ptr<const PhotoTrackBlocks> track)
{
    frameRoad_->setPhotoTrack(std::move(track));
}

void PlayControl::setMusicLineViewController(const IMusicLineViewController* track)
{
    musicLineViewController_ = track;
    musicPlayControl_->setMusicLineViewController(track);
}

void PlayControl::setPhotoMusicLineView(const IMusicLineViewController* track)
{
    photoMusicLineView_ = track;
    photoMusicPlayControl_->setMusicLineViewController(track);
}

void PlayControl::setRecordAudioLineViewController(const IMusicLineViewController* track)
{
    recordAudioLineViewController_ = track;
    recordAudioPlayControl_->setMusicLineViewController(track);
}

// Resumes from playTime_, the last reported time, which becomes the new base of the clock. Each
// player is stopped and sought before it starts, so that all three begin at that same time; when
// muted they are left alone.
void PlayControl::play()
{
    playTimer_.stop();
    hadPlayTime_ = playTime_;
    if (!audioMute_) {
        for (AudioTimeLinePlayControl* player : playersInStartOrder()) {
            player->stop();
            player->seekPlayTime(hadPlayTime_);
            player->play();
        }
    }
    playState_ = kStatePlaying;
    playing_->store(true);
    // Taken after the players have started, so the time spent starting them does not count as
    // played time.
    startTimeMach_ = lm_wall_absolute_time();
    playTimer_.start();
}

// Leaves playTime_ at the last tick's value, which is where play() picks up. The players are
// paused even when muted, since muting may have come after they started.
void PlayControl::pause()
{
    for (AudioTimeLinePlayControl* player : playersInTickOrder()) {
        player->pause();
    }
    playState_ = kStatePaused;
    playing_->store(false);
    playTimer_.stop();
}

void PlayControl::seekPlayTime(float t)
{
    for (AudioTimeLinePlayControl* player : playersInTickOrder()) {
        player->seekPlayTime(t);
    }
    flushPlayTime(t);
    // The base time and the start stamp must change together. After 4 s of play, a seek to 10 s
    // that kept the old stamp would make the next tick report 14 s. The base is copied from
    // playTime_, so without a delegate it stays where it was.
    hadPlayTime_ = playTime_;
    startTimeMach_ = lm_wall_absolute_time();
    flushNewThreadPlayImage(t);
}

void PlayControl::clearPlay()
{
    if (frameRoad_->player()) {
        frameRoad_->player()->forgetPreparedBlocks();
    }
    frameRoad_->clearPlay();
}

void PlayControl::playProcess()
{
    const uint64_t elapsed = lm_wall_absolute_time() - startTimeMach_;
    // With a base of 2.0 s and 1,500,000,000 ns elapsed, t is 3.5 s. Ticks are not counted, so a
    // late or lost one does not slow the clock.
    const auto t = static_cast<float>(hadPlayTime_ + static_cast<double>(elapsed) * 1.0 / 1e9);
    flushPlayTime(t);
    flushNewThreadPlayImage(t);
}

void PlayControl::flushPlayTime(float t)
{
    PlayControlDelegate* delegate = delegate_.load();
    if (!delegate) {
        return;
    }
    // Set before the delegate is called, so a delegate that reads playTime() from its callback
    // already gets t.
    playTime_ = t;
    if (!audioMute_) {
        for (AudioTimeLinePlayControl* player : playersInTickOrder()) {
            player->flushPlaySource(t);
        }
    }
    delegate->flushPlayTime(t);
}

void PlayControl::flushNewThreadPlayImage(float t)
{
    if (fm::SharedState::instance().g_isConverting.load()) {
        return;
    }
    frameRenderer_->request(t);
}

QImage PlayControl::flushPlayImage(const QImage& image)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the delegate in between.
    PlayControlDelegate* delegate = delegate_.load();
    return delegate ? delegate->flushPlayImage(image) : image;
}

QImage PlayControl::getImageForTime(double t)
{
    return frameRoad_->frameAtTime(t);
}

DeferredFrame PlayControl::getVideoFrameAtTime(double t)
{
    videoConvertedTime_.store(static_cast<float>(t));
    PlayControlDelegate* delegate = delegate_.load();
    std::function<QImage(QImage)> finish
        = delegate ? delegate->exportFinishAtTime(static_cast<float>(t)) : [](QImage frame) { return frame; };
    // An empty function from the delegate means the finishing cannot be put off: the whole frame
    // is made now, on this thread, and returned ready. Without a delegate the function above hands
    // the frame back unchanged, so drawing is still deferred.
    if (!finish) {
        return deferred::ready(getVideoImageAtTime(t));
    }
    fm::EffectImage picture = frameRoad_->getImageForTime(t);
    // The size is read now and captured, so a later change of the shared render size does not
    // affect a frame already described.
    const QSizeF size = fm::SharedState::instance().renderSize();
    return [picture = std::move(picture), size, finish = std::move(finish)] {
        return finish(TimelineFrameRoad::rasterise(picture, size));
    };
}

QImage PlayControl::getVideoImageAtTime(double t)
{
    videoConvertedTime_.store(static_cast<float>(t));
    QImage frame = getImageForTime(t);
    PlayControlDelegate* delegate = delegate_.load();
    return delegate ? delegate->flushExportImage(std::move(frame)) : frame;
}
