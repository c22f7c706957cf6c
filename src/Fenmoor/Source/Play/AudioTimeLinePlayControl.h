#pragma once
// AudioTimeLinePlayControl: the preview player of one music-type track (music, voice-over
// or the hidden track carrying the sound of video clips). It finds the clip under the
// preview time, opens its file at the matching place with the clip's trim, fades and
// volume, repeats the clip's segment while the clip lasts on the timeline, and moves on
// when the time leaves the clip. The preview clock drives it on every tick and seek.
//
// A clip whose segment has no length (audioLength_ of 0 or less, or not a number: the
// editor never makes one, a foreign or damaged project may) is not repeated: the file
// plays from trimStart_ + the time into the clip, at most trimEnd_.
//
// The clip's file opens off the window's thread (AudioPlayControl): the player holds the
// clip at once, and its sound starts when the file has opened.
//
// Threads: GUI thread only.
// Ownership: owns its AudioPlayControl; holds the clip it is playing; the track and the
// delegate are not owned and must outlive the player (or be cleared).
// Failure: a clip whose file cannot be opened is silent; nothing is reported.

#include "Fenmoor/Source/Play/AudioPlayControl.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What a track player asks of the preview clock.
class AudioTimeLinePlayControlDelegate {
public:
    virtual ~AudioTimeLinePlayControlDelegate() = default;
    // 0 stopped, 1 playing, 2 paused.
    virtual int32_t playState() const = 0;
};

class AudioTimeLinePlayControl {
public:
    // Seconds added to a seek target, and the margin before a segment's end at which it
    // starts again.
    static constexpr float kSeekLead = 0.1f;
    static constexpr float kLoopMargin = 0.1f;

    explicit AudioTimeLinePlayControl(
        AudioPlayMovie::Opener opener = {}, std::optional<AudioPlayMovie::OpenOn> openOn = {});

    void setMusicLineViewController(const IMusicLineViewController* track)
    {
        musicLineViewController_ = track;
    }
    const IMusicLineViewController* musicLineViewController() const { return musicLineViewController_; }
    AudioTimeLinePlayControlDelegate* delegate() const { return delegate_; }
    void setDelegate(AudioTimeLinePlayControlDelegate* delegate) { delegate_ = delegate; }

    void play() { audioPlayControl_->play(); }
    void pause() { audioPlayControl_->pause(); }
    // Stops the player (letting its file go) and forgets the clip.
    void stop();
    int32_t playState() const;

    // Loads the first clip holding t at the matching file position (and starts it when
    // the preview plays); a time between clips leaves the player as it is.
    void seekPlayTime(float t);
    // Every preview tick: inside the current clip, starts the segment again near its end;
    // outside it, drops the clip and seeks.
    void flushPlaySource(float t);
    // Puts `item` in the player at file position s (plus the seek lead).
    void playAudioItem(const std::shared_ptr<IMusicItemView>& item, float s);

    // The file position for timeline time t inside `item`.
    static float filePositionForTime(const IMusicItemView& item, float t);

    const std::shared_ptr<IMusicItemView>& currentMusicItem() const { return currentMusicItem_; }
    AudioPlayControl& audioPlayControl() { return *audioPlayControl_; }
    const std::vector<std::shared_ptr<IMusicItemView>>& audioTrackItems() const { return _audioTrackItems; }
    void setAudioTrackItems(std::vector<std::shared_ptr<IMusicItemView>> items)
    {
        _audioTrackItems = std::move(items);
    }

private:
    static bool contains(const IMusicItemView& item, float t);

    const IMusicLineViewController* musicLineViewController_ = nullptr;
    std::unique_ptr<AudioPlayControl> audioPlayControl_;
    std::shared_ptr<IMusicItemView> currentMusicItem_;
    AudioTimeLinePlayControlDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<IMusicItemView>> _audioTrackItems;
};
