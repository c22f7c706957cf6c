#pragma once
// AudioEditViewController: the editor of one music or voice-over clip, in the media
// panel's place while the clip is edited (the preview stays visible). It shows the file's
// name, the trim strip with the trim times and the trimmed length, play and preview with
// the play position, the fade pop-ups (entry n = n seconds), the volume (slider and
// percent field, 0 - 200 %), the repeat-count window and Done. Every change goes into the
// clip at once through AudioEditLogic, which owns the rules; this widget only lays out,
// forwards and shows.
//
// The main window opens it with startAudioEditWithItem and closes it with endAudioEdit,
// which hides it, reports changeTheProject once, stops the player, redraws the clip and
// lets it go. Done asks the main window to end editing (ItemEditorDelegate::audioEdit),
// as its Edit button does. Without a clip, or with a file that cannot be played, the
// editor is empty and its controls are off.
//
// Threads: GUI thread only. The delegate and the asker are not owned.

#include "Fenmoor/Editors/PlayAreaEditors.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditLogic.h"

#include <QWidget>

class AudioLengthWindow;
class AudioTrimEditView;
class ItemEditorDelegate;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace fm {
class Asker;
}

class AudioEditViewController : public QWidget, public AudioClipEditor {
    Q_OBJECT
public:
    // The slider's steps per unit of volume.
    static constexpr int kVolumeSteps = 1000;

    // `opener` opens the player's files (the engine's when empty).
    explicit AudioEditViewController(QWidget* parent = nullptr, AudioPlayMovie::Opener opener = {},
        std::optional<AudioPlayMovie::OpenOn> openOn = {});
    ~AudioEditViewController() override;

    void setDelegate(ItemEditorDelegate* delegate) { delegate_ = delegate; }
    void setAsker(fm::Asker* asker);

    // --- AudioClipEditor ---
    void startAudioEditWithItem(const std::shared_ptr<IMusicItemView>& clip) override;
    void endAudioEdit() override;

    // --- the controls' actions ---
    void leftTrim();
    void rightTrim();
    void fadeIn(int index);
    void fadeOut(int index);
    void changeVolume();
    void controlTextDidEndEditing();
    void playAudio();
    void previewAudio();
    // Runs the repeat-count window modally.
    void setAudioLengthShow();
    void done();

    AudioEditLogic& logic() { return logic_; }
    AudioTrimEditView* audioTrimEditView_() const { return strip_; }
    QLabel* lblEditAudioName_() const { return name_; }
    QLabel* lblLeftTrimTime_() const { return leftTime_; }
    QLabel* lblRightTrimTime_() const { return rightTime_; }
    QLabel* lblTrimAudiolength_() const { return trimLength_; }
    QLabel* lblPlayTime_() const { return playTime_; }
    // Says why a clip's file cannot be edited; hidden otherwise.
    // Says that the file is opening, or that it has no sound.
    QLabel* lblNoSound() const { return noSound_; }
    static QString noSoundText();
    static QString openingText();
    QPushButton* btnPlay_() const { return play_; }
    QPushButton* btnPreview() const { return preview_; }
    QPushButton* btnLeftTrim() const { return leftTrimButton_; }
    QPushButton* btnRightTrim() const { return rightTrimButton_; }
    QPushButton* btnSetLength() const { return setLength_; }
    QPushButton* btnDone() const { return done_; }
    QComboBox* popFadeInTime_() const { return fadeIn_; }
    QComboBox* popFadeOutTime_() const { return fadeOut_; }
    QSlider* sldVolume_() const { return volumeSlider_; }
    QLineEdit* editVolume_() const { return volumeField_; }
    AudioLengthWindow* wndSetLength_() const { return lengthWindow_; }
    // The image the play button shows ("Play.png" or "Pause.png").
    const QString& playButtonImage() const { return playImage_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLayout();
    // Everything shown, from the logic.
    void refresh();

    AudioEditLogic logic_;
    ItemEditorDelegate* delegate_ = nullptr;
    bool refreshing_ = false;
    QString playImage_;

    QLabel* name_ = nullptr;
    AudioTrimEditView* strip_ = nullptr;
    QLabel* leftTime_ = nullptr;
    QLabel* rightTime_ = nullptr;
    QLabel* trimLength_ = nullptr;
    QLabel* playTime_ = nullptr;
    QLabel* noSound_ = nullptr;
    QPushButton* leftTrimButton_ = nullptr;
    QPushButton* rightTrimButton_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* preview_ = nullptr;
    QComboBox* fadeIn_ = nullptr;
    QComboBox* fadeOut_ = nullptr;
    QSlider* volumeSlider_ = nullptr;
    QLineEdit* volumeField_ = nullptr;
    QPushButton* setLength_ = nullptr;
    QPushButton* done_ = nullptr;
    AudioLengthWindow* lengthWindow_ = nullptr;
};
