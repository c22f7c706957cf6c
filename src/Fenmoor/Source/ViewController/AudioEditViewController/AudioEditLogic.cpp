/*
 * Turns the editor's input into values on the shared clip and keeps the strip, the player and the
 * shown texts in step with them. Loading runs in two stages: setEditAudioItem takes over the
 * clip's values, then fileOpened sets canEdit_, and until then the setters return at once. A
 * change to a trim, a fade or the volume is bounded, kept in a member, written to the clip and
 * spread by clipChanged. In the other direction the player reports to playTimeForAudio, which
 * moves the play head and ends a preview.
 */
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditLogic.h"

#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>

// A clip read from a project holds what this editor makes.
static_assert(AudioEditLogic::kFadeEntryCount - 1 == fm::bounds::kSoundFade.hi);
static_assert(AudioEditLogic::kMaximumVolume == fm::bounds::kVolume.hi && fm::bounds::kVolume.lo == 0.0);

AudioEditLogic::AudioEditLogic(AudioPlayMovie::Opener opener, std::optional<AudioPlayMovie::OpenOn> openOn)
    : player_(std::move(opener), openOn)
{
    player_.setDelegate(this);
    strip_.setDelegate(this);
    clearShown();
}

AudioEditLogic::~AudioEditLogic()
{
    // Detached before the stop, so that a report made while stopping cannot reach an object whose
    // destructor is running.
    player_.setDelegate(nullptr);
    player_.stop();
}

// --- loading ---

void AudioEditLogic::clearShown()
{
    canEdit_ = false;
    length_ = 0;
    leftTime_ = 0;
    rightTime_ = 0;
    fadeInIndex_ = 0;
    fadeOutIndex_ = 0;
    volume_ = 1.0f;
    isPreview_ = false;
    audioName_.clear();
    strip_.setLeftTrimRate_(0);
    strip_.setRightTrimRate_(0);
    strip_.setPlayRate_(0);
    strip_.setCanBeEdit_(false);
}

void AudioEditLogic::setEditAudioItem(std::shared_ptr<MusicItemView> clip)
{
    // Paused while clip_ and canEdit_ still belong together, so a report during the pause does not
    // meet the new clip with the old file's length.
    player_.pause();
    clip_ = std::move(clip);
    clearShown();
    if (!clip_) {
        player_.stop();
        changed();
        return;
    }
    const QString path = clip_->audioPath();
    audioName_ = QFileInfo(path).fileName();
    fadeInIndex_ = fadeEntryFor(clip_->fadeInTime_());
    fadeOutIndex_ = fadeEntryFor(clip_->fadeOutTime_());
    volume_ = clip_->volumeValue();
    leftTime_ = clip_->trimStart_();
    rightTime_ = clip_->trimEnd_();

    if (path.isEmpty()) {
        player_.stop();
        changed();
        return;
    }
    // If the file is no longer opening after this call, the report is left to fileOpened, which
    // ends in changed() on both of its paths.
    player_.openFilePath(path, [this](bool opened) { fileOpened(opened); });
    if (player_.isOpening()) {
        changed(); // the name shows, the strip stays off until the file has opened
    }
}

void AudioEditLogic::fileOpened(bool opened)
{
    const float length = opened ? player_.audioLength() : 0.0f;
    // A file without a usable length would put every rate at infinity or NaN.
    if (!clip_ || !(std::isfinite(length) && length > kShortestLength)) {
        player_.stop();
        changed();
        return;
    }
    // Set together with length_ before the calls below: syncStripTrims divides by length_, and
    // playTimeForAudio returns while canEdit_ is false.
    canEdit_ = true;
    length_ = length;
    strip_.setCanBeEdit_(true);
    syncStripTrims();
    // The player gets the clip's values, not the members: a 2.5 s fade has index 2 here but must
    // play as 2.5 s.
    player_.setTrimLeftTime(clip_->trimStart_(), clip_->fadeInTime_(), clip_->trimEnd_(),
        clip_->fadeOutTime_(), clip_->volumeValue());
    playTimeForAudio(0, length_);
}

void AudioEditLogic::endEdit()
{
    isPreview_ = false;
    player_.pause();
    if (clip_) {
        clip_->redraw();
    }
    clip_.reset();
    player_.stop();
    clearShown();
    changed();
}

float AudioEditLogic::minimumTrimLength() const
{
    // A 10 s file gives 2.0 s and a 1.2 s file gives 1.2 s, so the minimum can always be met
    // inside the file.
    return std::min(kMinimumTrimLength, audioLength());
}

void AudioEditLogic::syncStripTrims()
{
    // Left first at 0, so that neither rate is held back by the other's old value.
    strip_.setLeftTrimRate_(0);
    // Going from 1 ... 3 s to 5 ... 8 s in a 10 s file sets 0, 0.8, then 0.5; with the left first,
    // 0.5 would meet the old right rate of 0.3.
    strip_.setRightTrimRate_(rightTime_ / length_);
    strip_.setLeftTrimRate_(leftTime_ / length_);
}

// --- trims ---

void AudioEditLogic::setLeftTrim(float rate)
{
    if (!canEdit_) {
        return;
    }
    const float minimum = minimumTrimLength();
    // With a 10 s file and the right trim at 5 s, a rate of 0.4 asks for 4 s; that leaves 1 s, so
    // left becomes 5 - 2 = 3 s.
    float left = std::clamp(rate, 0.0f, 1.0f) * length_;
    if (rightTime_ - left < minimum) {
        left = rightTime_ - minimum;
    }
    // Kept inside the file: a right trim too near the start moves out to the minimum.
    if (left < 0) {
        left = 0;
        if (rightTime_ < minimum) {
            rightTime_ = minimum;
            writeTrimEnd();
        }
    }
    leftTime_ = left;
    writeTrimStart();
    clipChanged();
}

void AudioEditLogic::setRightTrim(float rate)
{
    if (!canEdit_) {
        return;
    }
    const float minimum = minimumTrimLength();
    // With a 10 s file and the left trim at 9 s, a rate of 0.95 asks for 9.5 s, is pushed to 11 s,
    // comes back to 10 s and moves the left trim to 8 s.
    float right = std::clamp(rate, 0.0f, 1.0f) * length_;
    if (right - leftTime_ < minimum) {
        right = leftTime_ + minimum;
    }
    // Kept inside the file: a left trim too near the end moves back to the minimum.
    if (right > length_) {
        right = length_;
        if (length_ - leftTime_ < minimum) {
            leftTime_ = length_ - minimum;
            writeTrimStart();
        }
    }
    rightTime_ = right;
    writeTrimEnd();
    clipChanged();
}

void AudioEditLogic::writeTrimStart()
{
    clip_->setTrimStart_(leftTime_);
}

void AudioEditLogic::writeTrimEnd()
{
    clip_->setTrimEnd_(rightTime_);
}

// --- fades, volume, repeat count ---

void AudioEditLogic::fadeIn(int index)
{
    if (!canEdit_ || index < 0 || index >= kFadeEntryCount) {
        return;
    }
    fadeInIndex_ = index;
    // Written even when the entry is the one already shown: choosing entry 2 for a 2.5 s fade
    // makes it 2 s.
    clip_->setFadeInTime_(static_cast<float>(index));
    clipChanged();
}

void AudioEditLogic::fadeOut(int index)
{
    if (!canEdit_ || index < 0 || index >= kFadeEntryCount) {
        return;
    }
    fadeOutIndex_ = index;
    clip_->setFadeOutTime_(static_cast<float>(index));
    clipChanged();
}

void AudioEditLogic::changeVolume(float value)
{
    if (!canEdit_) {
        return;
    }
    // NaN is tested apart because std::clamp would hand it back unchanged.
    volume_ = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, kMaximumVolume);
    clip_->setVolumeValue(volume_);
    clipChanged();
}

void AudioEditLogic::volumeTextDidEndEditing(const QString& text)
{
    const int percent = std::clamp(leadingInt(text), 0, static_cast<int>(kMaximumVolume * 100));
    changeVolume(static_cast<float>(percent) / 100.0f);
    // The field shows the clamped value even when the volume was already that.
    changed();
}

bool AudioEditLogic::okAudioLength(const QString& text)
{
    const int count = repeatCountOf(text);
    if (count < kLeastRepeatCount || count > kMostRepeatCount) {
        return false;
    }
    // The text is judged first, so a valid count returns true even when nothing is edited; it is
    // then not applied.
    if (canEdit_) {
        clip_->flushAudioLengthCount(count);
        clip_->redraw();
        changed();
    }
    return true;
}

// --- playing ---

void AudioEditLogic::seekPlay(float rate)
{
    if (!canEdit_) {
        return;
    }
    // The rate is read back from the strip below, so the player seeks to the position the strip
    // accepted.
    strip_.setPlayRate_(rate);
    // The player reports the new position back (playTimeForAudio).
    player_.setAudioPlayTime(strip_.playRate_() * length_);
    changed();
}

void AudioEditLogic::playAudio()
{
    if (!canEdit_) {
        return;
    }
    if (player_.isPlay()) {
        player_.pause();
    } else {
        player_.play();
    }
    changed();
}

void AudioEditLogic::previewAudio()
{
    if (!canEdit_) {
        return;
    }
    // Set before the seek, because the position report that follows is what tests for the right
    // trim.
    isPreview_ = true;
    player_.setAudioPlayTime(clip_->trimStart_() + kPreviewLead);
    // A start already at or past the right trim has ended the preview.
    if (isPreview_) {
        player_.play();
    }
    changed();
}

void AudioEditLogic::playTimeForAudio(double position, double audioLength)
{
    if (!canEdit_) {
        return;
    }
    const double rate = audioLength > kShortestLength ? position / audioLength : 0.0;
    strip_.setPlayRate_(static_cast<float>(rate));
    if (isPreview_ && strip_.playRate_() >= strip_.rightTrimRate_()) {
        playEndForAudio();
        return;
    }
    changed();
}

void AudioEditLogic::playEndForAudio()
{
    // Cleared before the seek, which makes the player report again; with the right trim at rate 0
    // a preview still set would lead back here without end.
    isPreview_ = false;
    player_.pause();
    seekPlay(0);
    changed();
}

// --- texts ---

QString AudioEditLogic::timeText(double seconds)
{
    if (!(seconds > 0)) {
        return ToolControl::getTimeStringForMin(0);
    }
    // The cap keeps the cast within int64_t, for infinity too. The fraction is dropped: 59.9 s
    // counts as 59.
    return ToolControl::getTimeStringForMin(static_cast<int64_t>(std::min(seconds, 1e15)));
}

int AudioEditLogic::leadingInt(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    long long value = 0;
    // isDigit() also accepts digits of other scripts; the limit to 128 keeps the subtraction of
    // '0' valid.
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        // Capped at each digit, so the next value * 10 + 9 fits in long long however long the text
        // is.
        value = std::min<long long>(value * 10 + (t[i].unicode() - u'0'), INT_MAX);
    }
    return static_cast<int>(negative ? -value : value);
}

int AudioEditLogic::repeatCountOf(const QString& text)
{
    const QString t = text.trimmed();
    // Nine digits at most keep toInt() from overflowing. Leading zeros pass: "007" is 7.
    const bool digits = !t.isEmpty() && t.size() <= 9
        && std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digits ? t.toInt() : 0;
}

int AudioEditLogic::fadeEntryFor(float seconds)
{
    if (!(seconds > 0)) {
        return 0;
    }
    // The minimum is taken before the cast, so 14 s or infinity gives entry 10.
    return static_cast<int>(std::min(seconds, static_cast<float>(kFadeEntryCount - 1)));
}

QString AudioEditLogic::leftTrimText() const
{
    // The member holds the clip's trim while the file is still opening, hence the test.
    return timeText(canEdit_ ? leftTime_ : 0.0);
}

QString AudioEditLogic::rightTrimText() const
{
    return timeText(canEdit_ ? rightTime_ : 0.0);
}

QString AudioEditLogic::trimLengthText() const
{
    // Subtracted before the cut to whole seconds: trims of 1.9 and 4.1 s show a length of 2, not 4
    // - 1 = 3.
    return timeText(canEdit_ ? rightTime_ - leftTime_ : 0.0);
}

QString AudioEditLogic::playTimeText() const
{
    const double length = audioLength();
    return QStringLiteral("%1/%2").arg(timeText(strip_.playRate_() * length), timeText(length));
}

QString AudioEditLogic::volumeText() const
{
    // In single precision, as the clip holds it: 0.29 shows "29%", not "28%".
    const float percent = 100.0f * volume_;
    const int shown = std::isfinite(percent) ? static_cast<int>(std::clamp(percent, -1e9f, 1e9f)) : 0;
    return QString::asprintf("%d%%", shown);
}

// --- change reports ---

void AudioEditLogic::clipChanged()
{
    // The strip is set from the members but the player from the clip, so callers must have stored
    // a new value in both before they come here.
    syncStripTrims();
    player_.setTrimLeftTime(clip_->trimStart_(), clip_->fadeInTime_(), clip_->trimEnd_(),
        clip_->fadeOutTime_(), clip_->volumeValue());
    clip_->redraw();
    changed();
}

void AudioEditLogic::changed()
{
    if (onChange_) {
        onChange_();
    }
}
