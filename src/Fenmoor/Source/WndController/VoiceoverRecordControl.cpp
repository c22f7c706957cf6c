/*
 * Takes a voice-over from the record button to the placed clip by reacting to the recording
 * window's signals instead of waiting inside a call. The first press opens the window, its closing
 * decides whether playback and recording display start, and a later press stops them. The clip
 * comes last: stopAudioRecord leaves the path and start x in waiting_, and recordingFinished takes
 * them out once the file is closed.
 */
#include "Fenmoor/Source/WndController/VoiceoverRecordControl.h"

#include "Fenmoor/Source/WndController/RecordAudioWndController.h"
#include "platform/foundation/Log.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

VoiceoverRecordControl::VoiceoverRecordControl(
    RecordAudioWndController& window, VoiceoverRecordHost& host, VoiceoverTrack& track, fm::Asker& asker)
    : window_(window)
    , host_(host)
    , track_(track)
    , asker_(asker)
{
    // QDialog emits finished for accept and reject alike, so windowClosed asks the recorder
    // whether a recording was started.
    connect(&window_, &QDialog::finished, this, [this] { windowClosed(); });
    connect(&window_, &RecordAudioWndController::recordingFinished, this,
        &VoiceoverRecordControl::recordingFinished);
    connect(
        &window_, &RecordAudioWndController::recordingFailed, this, &VoiceoverRecordControl::recordingFailed);
}

bool VoiceoverRecordControl::isRecordingVoiceover() const
{
    return window_.isRecording();
}

void VoiceoverRecordControl::voiceoverRecordSet()
{
    if (window_.isRecording()) {
        stopAudioRecord();
        return;
    }
    if (windowOpen_) {
        return;
    }
    host_.setRecordButton(kButtonDownImage, kStopToolTip);
    window_.resetVideoAudioDevicePopBtn();
    window_.startGetLevel();
    windowOpen_ = true;
    // Modal to the application, without a nested event loop: the rest follows when the
    // window closes.
    window_.open();
}

void VoiceoverRecordControl::windowClosed()
{
    if (!windowOpen_) {
        return;
    }
    windowOpen_ = false;
    if (window_.isRecording()) {
        startAudioRecord();
    } else {
        host_.setRecordButton(kButtonUpImage, kRecordToolTip);
    }
}

void VoiceoverRecordControl::startAudioRecord()
{
    if (host_.isPlaying()) {
        host_.pausePlay();
    }
    // Muting comes before startPlay, so playback does not begin with the project's sound on.
    if (!window_.isPlayProjectAudio_()) {
        host_.setProjectSoundMuted(true);
    }
    host_.startPlay();
    window_.setStartPointX(host_.getCurrentPointx());
    track_.startRecordVoiceover();
}

void VoiceoverRecordControl::stopAudioRecord()
{
    const QString path = window_.finishRecordPath_();
    window_.stopRecord();
    if (host_.isPlaying()) {
        host_.stopPlay();
    }
    host_.setProjectSoundMuted(false);
    host_.setRecordButton(kButtonUpImage, kRecordToolTip);
    track_.stopRecordVoiceover();
    // An empty path leaves no file to wait for. The start x loses its fraction here: 120.8 is kept
    // as 120.
    if (!path.isEmpty()) {
        // Placed once the writer has finished the file.
        waiting_.insert(path, int(window_.startPointX()));
    }
}

void VoiceoverRecordControl::recordingFailed(const QString& path, const QString& error)
{
    // One message per path: a file that failed may also finish with an error, and
    // recordingFinished checks this set before it speaks.
    if (!told_.contains(path)) {
        told_.insert(path);
        asker_.alert(kFailedMessage, error);
    }
    // The failed file may belong to an earlier recording; comparing paths keeps a newer one
    // running.
    if (window_.isRecording() && window_.finishRecordPath_() == path) {
        stopAudioRecord();
    }
}

void VoiceoverRecordControl::recordingFinished(const QString& path, const QString& error)
{
    const auto it = waiting_.constFind(path);
    if (it == waiting_.constEnd()) {
        return;
    }
    // Copied out first, because erase invalidates the iterator.
    const int x = it.value();
    waiting_.erase(it);
    if (!error.isEmpty() && !told_.contains(path)) {
        asker_.alert(kFailedMessage, error);
    }
    told_.remove(path);
    const QFileInfo file(path);
    // The file on disk decides, not the error: a recording cut short goes on to be placed if it
    // holds any bytes.
    if (!file.isFile() || file.size() == 0) {
        // Nothing was recorded into it: the name it claimed goes too.
        QFile::remove(path);
        return;
    }
    const bool placed = track_.loadAudioItemFromPaths({path}, x);
    // Done whether or not the clip was placed, since the message below sends the person to the
    // recordings.
    host_.addRecordedAudio(path);
    qCInfo(fmLog).noquote() << QStringLiteral("Load Record Audio = %1").arg(path);
    if (!placed) {
        asker_.alert(kNotPlacedMessage, kNotPlacedInformative);
    }
}
