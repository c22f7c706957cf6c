/*
 * Keeps one audio player matched to the clip under the preview time. flushPlaySource stays with
 * the current clip and loops its segment, or drops the clip and goes through seekPlayTime to find
 * the next. playAudioItem then loads or only seeks, depending on whether the clip is already
 * currentMusicItem_, so that pointer must be cleared whenever the player lets its file go.
 */
#include "Fenmoor/Source/Play/AudioTimeLinePlayControl.h"

#include <algorithm>
#include <cmath>

AudioTimeLinePlayControl::AudioTimeLinePlayControl(
    AudioPlayMovie::Opener opener, std::optional<AudioPlayMovie::OpenOn> openOn)
    : audioPlayControl_(std::make_unique<AudioPlayControl>(std::move(opener), openOn))
{ }

void AudioTimeLinePlayControl::stop()
{
    audioPlayControl_->stop();
    // Were the clip kept, the next seek into it would only move the clock of a player without a
    // movie.
    currentMusicItem_ = nullptr;
}

int32_t AudioTimeLinePlayControl::playState() const
{
    return delegate_ ? delegate_->playState() : 0;
}

bool AudioTimeLinePlayControl::contains(const IMusicItemView& item, float t)
{
    // Both ends count as inside, so where two clips touch, seekPlayTime takes the one listed
    // first.
    return item.itemStartTime_() <= t && t <= item.itemEndTime_();
}

float AudioTimeLinePlayControl::filePositionForTime(const IMusicItemView& item, float t)
{
    const float o = t - item.itemStartTime_();
    const float length = item.audioLength_();
    // Written as a negation so that a NaN length also lands here.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return std::min(item.trimStart_() + o, item.trimEnd_());
    }
    // The pass count stays a float: o / length may not fit an integer.
    const float k = std::trunc(o / length);
    // Example: a clip starting at 2 s with trimStart_ 1 and length 4, asked for t = 12, has o = 10
    // and k = 2, which gives file position 3.
    return item.trimStart_() + (o - k * length);
}

void AudioTimeLinePlayControl::seekPlayTime(float t)
{
    if (!musicLineViewController_) {
        return;
    }
    for (const auto& item : musicLineViewController_->aryMusicItems()) {
        if (item && contains(*item, t)) {
            playAudioItem(item, filePositionForTime(*item, t));
            return;
        }
    }
}

void AudioTimeLinePlayControl::playAudioItem(const std::shared_ptr<IMusicItemView>& item, float s)
{
    if (!item) {
        return;
    }
    const float target = s + kSeekLead;
    // The same clip is only moved; its trim, fades and volume are not read again until it is
    // loaded anew.
    if (item == currentMusicItem_) {
        audioPlayControl_->setAudioPlayTime(target);
    } else {
        audioPlayControl_->pause();
        currentMusicItem_ = item;
        // Must precede the seek below, because opening discards any position recorded earlier.
        audioPlayControl_->openFilePath(item->audioPath());
        audioPlayControl_->setTrimLeftTime(item->trimStart_(), item->fadeInTime_(), item->trimEnd_(),
            item->fadeOutTime_(), item->volumeValue());
        audioPlayControl_->setAudioPlayTime(target);
    }
    if (playState() == 1) {
        audioPlayControl_->play();
    }
}

void AudioTimeLinePlayControl::flushPlaySource(float t)
{
    if (currentMusicItem_ && contains(*currentMusicItem_, t)) {
        const float length = currentMusicItem_->audioLength_();
        const float trimStart = currentMusicItem_->trimStart_();
        // A segment without length has nothing to repeat.
        if (length > 0.0f && audioPlayControl_->playTime() - trimStart > length - kLoopMargin) {
            audioPlayControl_->setAudioPlayTime(trimStart + kLoopMargin);
        }
        return;
    }
    if (currentMusicItem_) {
        if (audioPlayControl_->isPlay()) {
            audioPlayControl_->pause();
        }
        // Forgetting the clip makes a later return to it open the file again with its current
        // settings.
        currentMusicItem_ = nullptr;
    }
    seekPlayTime(t);
}
