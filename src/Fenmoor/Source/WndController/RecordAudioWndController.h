#pragma once
// RecordAudioWndController: the voice-over recording window. It owns the AudioRecorder
// for its whole life: the input-device pop-up (re-listed before each show, the choice
// kept by title), the recording volume slider with its percentage, "play the project's
// sound while recording", a level meter ticking every 0.02 s, Start and Cancel. Start
// names the file in the temporary folder ("yyyy-MM-dd HH:mm:ss.m4a", "_0", "_1", ... while
// taken), starts the recorder and closes the window; the main window's voice-over
// sequence (VoiceoverRecordControl) does the rest.
//
// The window loads on first use: the pop-up is filled and its first device opened then,
// not when the window is made, so the microphone stays closed until the person first
// asks to record. From then on the chosen device stays open and its level is measured.
//
// With no input device, or one that does not open, Start says so and makes no file.
//
// Threads: GUI thread only. The recorder's file reports arrive from its writer thread
// and are passed on as the signals below, on the GUI thread.
// Ownership: the asker is the caller's and must outlive the window.

#include "Fenmoor/Source/Control/Asker.h"
#include "QuorvinARecord/audio/AudioRecorder.h"

#include <QDateTime>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

class LevelMeterView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class RecordAudioWndController : public QDialog, private AudioRecorderDelegate {
    Q_OBJECT
public:
    static inline const QString kWindowTitle = QStringLiteral("Record a Voiceover");
    static inline const QString kNoDeviceMessage = QStringLiteral("No Audio Input Device");
    static inline const QString kNoDeviceInformative
        = QStringLiteral("Connect a microphone or another audio input, then try again.");
    static inline const QString kCannotOpenMessage = QStringLiteral("The Audio Input Cannot Be Opened");
    static inline const QString kCannotRecordMessage = QStringLiteral("The Voiceover Cannot Be Recorded");

    explicit RecordAudioWndController(fm::Asker& asker,
        std::shared_ptr<AudioInputBackend> backend = AudioInputBackend::shared(), QWidget* parent = nullptr);
    ~RecordAudioWndController() override;

    AudioRecorder* audioRecorder() const { return audioRecorder_.get(); }

    // Fills the pop-up and opens its first device; runs once, on first use.
    void windowDidLoad();
    bool isWindowLoaded() const { return loaded_; }
    // Re-lists the devices, keeps the chosen title, and opens the chosen device.
    void resetVideoAudioDevicePopBtn();
    // The pop-up's action: opens the selected device.
    void chooseAudioDevice();
    // Opens the device at that index of the list shown; an index beyond it does nothing.
    void configAudioDevice(int index);
    // The slider's action.
    void setRecordVolume();
    // The Start button: names the file, starts the recorder and closes the window.
    void startRecord(QObject* sender);
    // The Cancel button (and Escape, and closing the window): the meter stops, the window
    // closes.
    void cancelRecord(QObject* sender);
    // Names the output file and gives it to the recorder; false (said to the person)
    // when no file can be made in the temporary folder.
    bool configRecordForExportPath();
    bool startRecord();
    bool stopRecord();
    bool isRecording() const;
    // The file being recorded; read it before stopRecord, which forgets it.
    QString finishRecordPath_() const;
    bool isPlayProjectAudio_() const;
    float startPointX() const { return startPointX_; }
    void setStartPointX(float x) { startPointX_ = x; }

    // The level meter's timer.
    void startGetLevel();
    void endGetLevel();
    void showLevelTimer();
    bool isGettingLevel() const { return timerLevel_.isActive(); }

    // The clock that names files (tests set it).
    void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }

    QComboBox* popAudioDevices() const { return popAudioDevices_; }
    QSlider* slideVolume() const { return slideVolume_; }
    QLabel* lblShowVolume() const { return lblShowVolume_; }
    QCheckBox* btnChoosePlayVolume() const { return btnChoosePlayVolume_; }
    LevelMeterView* audioLevel() const { return audioLevel_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

signals:
    // The recorder cannot make or write its file (GUI thread).
    void recordingFailed(const QString& path, const QString& error);
    // A recorded file is finished and closed; `error` is empty when it is whole.
    void recordingFinished(const QString& path, const QString& error);

protected:
    void showEvent(QShowEvent* event) override;
    // Cancel, Escape and the window's close button end here: the meter stops unless a
    // recording goes on.
    void reject() override;

private:
    void loadWindowIfNeeded();
    void fillDevices(const QVariantList& devices);
    void audioRecordDidFail(AudioRecorder* recorder, const QString& path, const QString& error) override;
    void audioRecordDidFinishFile(
        AudioRecorder* recorder, const QString& path, const QString& error) override;

    fm::Asker& asker_;
    std::unique_ptr<AudioRecorder> audioRecorder_;
    QTimer timerLevel_;
    float startPointX_ = 0.0f;
    bool loaded_ = false;
    QVariantList aryInputAudioDevice_;
    QString claimedPath_;
    std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };

    QComboBox* popAudioDevices_ = nullptr;
    QSlider* slideVolume_ = nullptr;
    QLabel* lblShowVolume_ = nullptr;
    QCheckBox* btnChoosePlayVolume_ = nullptr;
    LevelMeterView* audioLevel_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
