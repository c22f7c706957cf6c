// The main window's voice-over sequence over the real recording window (on a fake input)
// and the real voice-over track, with the main window as a fake: a recording from the
// record button to its clip at the start x, a cancelled window, a recording the track does
// not place, and a recording whose file fails while it runs.
#include "Fenmoor/Source/ViewController/RecordAudioLineViewController/RecordAudioLineViewController.h"
#include "support/widgets/timeline_fakes.h"
#include "voiceover/voiceover_support.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace voicetest;

namespace {

class VoiceoverSequence : public ::testing::Test {
protected:
    TempFolder temp;
    fmtest::FakeAsker asker;
    std::shared_ptr<recordtest::FakeAudioInputBackend> backend = twoMicrophones();
    RecordAudioWndController window {asker, backend};
    FakeHost host;
    // The timeline: 10 px a second, a photo track of 60 s.
    fmtest::FakeTimelineTrackDelegate timeline;
    MusicLineBackView view;
    RecordAudioLineViewController track {view};
    VoiceoverRecordControl control {window, host, track, asker};

    void SetUp() override
    {
        timeline.trackLength = 600;
        view.resize(800, 40);
        track.setDelegate(&timeline);
    }

    // Record button, then Start in the window.
    void startRecording()
    {
        control.voiceoverRecordSet();
        ASSERT_TRUE(window.isVisible());
        window.startButton()->click();
        ASSERT_TRUE(window.isRecording());
    }
};

} // namespace

TEST_F(VoiceoverSequence, ARecordingBecomesAClipWhereItBegan)
{
    host.playing = true;
    host.playHead = 123.7f;
    timeline.playHeadX = 123.7f;
    control.voiceoverRecordSet();
    EXPECT_EQ(host.buttonImage, VoiceoverRecordControl::kButtonDownImage);
    EXPECT_EQ(host.buttonToolTip, VoiceoverRecordControl::kStopToolTip);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isModal());
    EXPECT_TRUE(window.isGettingLevel());
    EXPECT_EQ(backend->opened, QStringLiteral("Mic A"));

    window.startButton()->click();
    ASSERT_TRUE(control.isRecordingVoiceover());
    EXPECT_EQ(host.calls, (QStringList {"pause", "mute", "play"}));
    EXPECT_FLOAT_EQ(window.startPointX(), 123.7f);
    EXPECT_TRUE(track.isGrowing());
    EXPECT_DOUBLE_EQ(track.region().frame().x, 123);

    deliver(*backend, 0.4f, 40); // about 0.9 s
    const QString path = window.finishRecordPath_();
    EXPECT_EQ(QFileInfo(path).path(), temp.path());
    control.voiceoverRecordSet();
    EXPECT_FALSE(control.isRecordingVoiceover());
    EXPECT_EQ(host.calls, (QStringList {"pause", "mute", "play", "stop", "unmute"}));
    EXPECT_EQ(host.buttonImage, VoiceoverRecordControl::kButtonUpImage);
    EXPECT_EQ(host.buttonToolTip, VoiceoverRecordControl::kRecordToolTip);
    EXPECT_FALSE(track.isGrowing());
    EXPECT_FALSE(track.region().isAttached());

    // The clip comes once the file is finished: a voice-over clip at the start x, as long
    // as the recording, playing its own copy of the file.
    ASSERT_TRUE(waitFor([&] { return !host.recordings.isEmpty() && track.pendingImports() == 0; }));
    ASSERT_EQ(track.musicItems().size(), 1u);
    const auto clip = track.musicItems()[0];
    EXPECT_DOUBLE_EQ(clip->frame().x, 123);
    EXPECT_TRUE(clip->isRecordViewControl());
    EXPECT_NEAR(clip->trimEnd_(), 0.93, 0.15);
    EXPECT_NE(clip->audioPath(), path);
    EXPECT_EQ(QFileInfo(clip->audioPath()).size(), QFileInfo(path).size());
    EXPECT_EQ(host.recordings, QStringList {path});
    EXPECT_GT(QFileInfo(path).size(), 1000);
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(VoiceoverSequence, PlayingTheProjectSoundLeavesItUnmuted)
{
    control.voiceoverRecordSet();
    window.btnChoosePlayVolume()->setChecked(true);
    window.startButton()->click();
    EXPECT_EQ(host.calls, QStringList {"play"});
    control.voiceoverRecordSet();
}

TEST_F(VoiceoverSequence, CancelRecordsNothing)
{
    control.voiceoverRecordSet();
    window.cancelButton()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isGettingLevel());
    EXPECT_EQ(host.buttonImage, VoiceoverRecordControl::kButtonUpImage);
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_FALSE(track.isGrowing());
    EXPECT_TRUE(track.items().empty());
    EXPECT_TRUE(temp.files().isEmpty());
}

TEST_F(VoiceoverSequence, ARecordingTheTrackDoesNotPlaceIsSaid)
{
    timeline.trackLength = 0; // no photo track: nothing to lay a voice-over under
    startRecording();
    deliver(*backend, 0.4f, 30);
    const QString path = window.finishRecordPath_();
    control.voiceoverRecordSet();
    ASSERT_TRUE(waitFor([&] { return !asker.asked.empty(); }));
    EXPECT_TRUE(track.items().empty());
    EXPECT_EQ(asker.lastMessage(), VoiceoverRecordControl::kNotPlacedMessage);
    EXPECT_EQ(host.recordings, QStringList {path}) << "the file stays among the recordings";
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(VoiceoverSequence, AFileThatFailsWhileRecordingStopsAndIsSaid)
{
    startRecording();
    const QString path = window.finishRecordPath_();
    // The header fits, not one second of sound.
    recordtest::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    deliver(*backend, 0.4f, 90);
    const bool stopped = waitFor([&] { return !control.isRecordingVoiceover(); });
    limit.lift();
    ASSERT_TRUE(stopped) << "the failure stops the recording";
    EXPECT_EQ(asker.lastMessage(), VoiceoverRecordControl::kFailedMessage);
    EXPECT_FALSE(asker.asked.back().informative.isEmpty());
    EXPECT_FALSE(track.isGrowing());
    EXPECT_FALSE(track.region().isAttached());
    EXPECT_EQ(host.buttonImage, VoiceoverRecordControl::kButtonUpImage);
    // What was written is handed on; the person is told once.
    ASSERT_TRUE(waitFor([&] { return !host.recordings.isEmpty() || !QFileInfo::exists(path); }));
    EXPECT_EQ(asker.asked.size(), 1u);
}
