#pragma once
// AudioEditLogic: the audio editor without its widgets. It holds the clip being edited
// (a music or voice-over clip, shared with its track until the edit ends), plays the
// clip's file with its own AudioPlayControl, and owns the rules: the trims and their
// minimum length, the fades, the volume, the repeat count, play and preview, and the
// texts the editor shows. The strip's rates (AudioTrimStripLogic) follow the trims.
//
// Every change the person makes is written into the clip at once, and only that change:
// opening a clip writes nothing (a fade of 2.5 s is shown at its whole seconds and stays
// 2.5 s until a fade is chosen). The trims are kept in seconds, as the clip holds them;
// the trimmed part is at least min(2.0 s, file length) long and stays inside the file
// when a trim moves. A file that does not open, has no sound or lasts 0.1 s or less is
// not edited: the strip is off, every time shows zero and nothing is written.
//
// Preview plays from the trim start + 0.1 s and stops when the play head reaches the
// right trim, also after a pause; plain play runs to the end of the file. Either end
// pauses the player and puts the play head back at the start.
//
// Threads: GUI thread only (the player reports from its timer on that thread, and hears
// there that the file opened).
// Ownership: owns its player and strip rules; shares the clip.

#include "Fenmoor/Source/Play/AudioPlayControl.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioTrimStripLogic.h"

#include <QString>

#include <functional>
#include <memory>

class MusicItemView;

class AudioEditLogic : public AudioTrimEditViewDelegate, public AudioPlayControlDelegate {
public:
    static constexpr float kMinimumTrimLength = 2.0f;
    static constexpr float kPreviewLead = 0.1f;
    // A file this long or shorter is not edited.
    static constexpr float kShortestLength = 0.1f;
    // The fade pop-ups' entries: entry n is n seconds.
    static constexpr int kFadeEntryCount = 11;
    static constexpr float kMaximumVolume = 2.0f;
    static constexpr int kLeastRepeatCount = 1;
    static constexpr int kMostRepeatCount = 9;
    static inline const QString kRepeatCountAlert = QStringLiteral("Please input 1 - 9 number .");
    static inline const QString kPlayImage = QStringLiteral("Play.png");
    static inline const QString kPauseImage = QStringLiteral("Pause.png");

    // `opener` opens the player's files (the engine's, on a worker, when empty), where
    // `openOn` says.
    explicit AudioEditLogic(
        AudioPlayMovie::Opener opener = {}, std::optional<AudioPlayMovie::OpenOn> openOn = {});
    ~AudioEditLogic() override;
    AudioEditLogic(const AudioEditLogic&) = delete;
    AudioEditLogic& operator=(const AudioEditLogic&) = delete;

    // Called after every change of what the editor shows.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // Loads a clip (null: an empty editor) and opens its file, off the window's thread with
    // the engine's opener: the clip can be edited once it has opened (isOpening() until
    // then). Writes nothing.
    void setEditAudioItem(std::shared_ptr<MusicItemView> clip);
    // Stops playing, redraws the clip on its track and forgets it.
    void endEdit();

    const std::shared_ptr<MusicItemView>& clip() const { return clip_; }
    // A clip whose file opened with sound longer than 0.1 s.
    bool canEdit() const { return canEdit_; }
    // The open file's length, seconds (0 when nothing is edited).
    float audioLength() const { return canEdit_ ? length_ : 0.0f; }
    float minimumTrimLength() const;

    // --- the person's changes ---
    // AudioTrimEditViewDelegate: the strip's drags.
    void seekPlay(float rate) override;
    void setLeftTrim(float rate) override;
    void setRightTrim(float rate) override;
    // The trim buttons: the trim to the play head.
    void leftTrim() { setLeftTrim(strip_.playRate_()); }
    void rightTrim() { setRightTrim(strip_.playRate_()); }
    // A fade pop-up's entry (n seconds).
    void fadeIn(int index);
    void fadeOut(int index);
    // The slider's value, kept within 0 ... 2.
    void changeVolume(float value);
    // The percent field's text: its leading whole number, kept within 0 ... 200.
    void volumeTextDidEndEditing(const QString& text);
    // The repeat-count window's text: true (and the clip made that many trimmed lengths
    // long, up to the next clip) for a whole number 1 ... 9 and nothing else around its
    // spaces; false changes nothing ("1e9", "3x" and "9.9" are refused, not read as 1,
    // 3 and 9).
    bool okAudioLength(const QString& text);
    // Play or pause from the play head.
    void playAudio();
    // The trimmed part from the trim start + 0.1 s.
    void previewAudio();

    // AudioPlayControlDelegate.
    void playTimeForAudio(double position, double audioLength) override;
    void playEndForAudio() override;

    // --- what the editor shows ---
    QString audioName() const { return audioName_; }
    float leftTrimTime() const { return leftTime_; }
    float rightTrimTime() const { return rightTime_; }
    QString leftTrimText() const;
    QString rightTrimText() const;
    QString trimLengthText() const;
    QString playTimeText() const;
    int fadeInIndex() const { return fadeInIndex_; }
    int fadeOutIndex() const { return fadeOutIndex_; }
    float volume() const { return volume_; }
    QString volumeText() const;
    bool isPlaying() const { return player_.isPlay(); }
    bool isPreview() const { return isPreview_; }
    QString playButtonImage() const { return isPlaying() ? kPauseImage : kPlayImage; }

    AudioTrimStripLogic& strip() { return strip_; }
    const AudioTrimStripLogic& strip() const { return strip_; }
    AudioPlayControl& player() { return player_; }
    // True while the clip's file opens.
    bool isOpening() const { return player_.isOpening(); }

    // Whole seconds of a time as a text without hours ("02:05" for 3725 s); what is not
    // a number, or below 0, is 0.
    static QString timeText(double seconds);
    // The leading whole number of a text, as a person types one ("137%" is 137, "abc" 0).
    static int leadingInt(const QString& text);
    // The repeat count a text holds: its digits alone, without sign or anything after
    // them; 0 (refused) otherwise.
    static int repeatCountOf(const QString& text);
    // The entry a fade of that many seconds shows: its whole seconds within the entries.
    static int fadeEntryFor(float seconds);

private:
    // The clip's file has opened (or not): the editor is set up for it.
    void fileOpened(bool opened);
    void clearShown();
    void syncStripTrims();
    void writeTrimStart();
    void writeTrimEnd();
    // The clip's values to the player, the clip redrawn, the editor told.
    void clipChanged();
    void changed();

    AudioPlayControl player_;
    AudioTrimStripLogic strip_;
    std::shared_ptr<MusicItemView> clip_;
    std::function<void()> onChange_;
    bool canEdit_ = false;
    float length_ = 0;
    float leftTime_ = 0;
    float rightTime_ = 0;
    int fadeInIndex_ = 0;
    int fadeOutIndex_ = 0;
    float volume_ = 1.0f;
    bool isPreview_ = false;
    QString audioName_;
};
