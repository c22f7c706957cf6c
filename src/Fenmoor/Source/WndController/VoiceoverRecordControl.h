#pragma once
// VoiceoverRecordControl: the main window's voice-over sequence around its record
// button, owned by the main window.
//
// voiceoverRecordSet (the record button): when nothing is being recorded it shows the
// button pressed ("VoiceoverRecordDown.png", "Stop Record Voiceover"), re-lists the
// window's devices, starts its meter and opens the window modally; when the window
// closes without a recording the button comes back ("VoiceoverRecordUp.png", "Record a
// Voiceover"), and with one startAudioRecord runs: playback is restarted from the play
// head (the project's sound muted unless the window says to play it), the start x is
// kept and the voice-over track shows its growing region. While recording, the button
// runs stopAudioRecord: the recording is stopped, playback stopped and unmuted, the
// button and the track restored. When the recorder has finished the file, it becomes a
// voice-over clip at the x where the recording began, and the media panel's recordings
// get it.
//
// A recording that cannot be made or written (a full disk) is stopped and the person is
// told why; what was written is still placed. A finished recording that the track does
// not place (shorter than half a second, or starting at or past the slideshow's end) is
// said to the person; the file stays among the recordings.
//
// Threads: GUI thread only. Ownership: every reference is the caller's and outlives this.

#include "Fenmoor/Source/Control/Asker.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class RecordAudioWndController;

// What the voice-over sequence asks of the main window.
class VoiceoverRecordHost {
public:
    virtual ~VoiceoverRecordHost() = default;
    // The preview.
    virtual bool isPlaying() = 0;
    virtual void pausePlay() = 0;
    virtual void startPlay() = 0;
    virtual void stopPlay() = 0;
    virtual void setProjectSoundMuted(bool muted) = 0;
    // The play head's x on the tracks.
    virtual float getCurrentPointx() = 0;
    // The record button's image (by name) and tool tip.
    virtual void setRecordButton(const QString& imageName, const QString& toolTip) = 0;
    // A finished recording for the media panel's recordings.
    virtual void addRecordedAudio(const QString& path) = 0;
};

// What the voice-over sequence asks of the voice-over track.
class VoiceoverTrack {
public:
    virtual ~VoiceoverTrack() = default;
    virtual void startRecordVoiceover() = 0;
    virtual void stopRecordVoiceover() = 0;
    // Adds the files as clips from x; false when none was added.
    virtual bool loadAudioItemFromPaths(const QStringList& paths, int x) = 0;
};

class VoiceoverRecordControl : public QObject {
    Q_OBJECT
public:
    static inline const QString kButtonDownImage = QStringLiteral("VoiceoverRecordDown.png");
    static inline const QString kButtonUpImage = QStringLiteral("VoiceoverRecordUp.png");
    static inline const QString kStopToolTip = QStringLiteral("Stop Record Voiceover");
    static inline const QString kRecordToolTip = QStringLiteral("Record a Voiceover");
    static inline const QString kNotPlacedMessage = QStringLiteral("The Voiceover Was Not Placed");
    static inline const QString kNotPlacedInformative = QStringLiteral(
        "The recording is shorter than half a second, or it begins at or after the end of the slideshow. "
        "It is kept in the recordings of the media panel.");
    static inline const QString kFailedMessage = QStringLiteral("The Voiceover Cannot Be Recorded");

    VoiceoverRecordControl(
        RecordAudioWndController& window, VoiceoverRecordHost& host, VoiceoverTrack& track, fm::Asker& asker);

    // The record button's action.
    void voiceoverRecordSet();
    void startAudioRecord();
    void stopAudioRecord();
    // Whether a voice-over is being recorded (the main window then keeps the play head
    // where it is, and a pause stops the recording).
    bool isRecordingVoiceover() const;

private:
    void windowClosed();
    void recordingFinished(const QString& path, const QString& error);
    void recordingFailed(const QString& path, const QString& error);

    RecordAudioWndController& window_;
    VoiceoverRecordHost& host_;
    VoiceoverTrack& track_;
    fm::Asker& asker_;
    // Stopped recordings waiting for their file to be finished: path → start x.
    QHash<QString, int> waiting_;
    // Recordings whose failure the person has been told already.
    QSet<QString> told_;
    bool windowOpen_ = false;
};
