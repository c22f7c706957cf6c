// The main window as the voice-over sequence's host, over the real recording window on a
// fake input: the record button starts the preview muted, seeks are ignored while
// recording, a pause stops the recording and the clip lands where it began; quitting while
// recording stops it, writes the file whole and asks before closing.
#include "app/app_fakes.h"
#include "support/widgets/ui_fakes.h"
#include "voiceover/voiceover_support.h"

#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndController.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture around a real MainWndController whose dialogs, file chooser, tracks and microphones are
// fakes. The window keeps pointers to these members and a track factory that captures this, so it
// is declared last and must not outlive them.
class VoiceoverHost : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    apptest::SpyTracks spies;
    std::shared_ptr<recordtest::FakeAudioInputBackend> backend = voicetest::twoMicrophones();
    std::unique_ptr<MainWndController> window;

    void SetUp() override
    {
        fm::SharedState::instance().reset();
        fm::SharedState::instance().g_TempPath.set(scratch.path());
        MainWndController::Services services;
        services.asker = &asker;
        services.chooser = &chooser;
        services.tracks = [this](TimelineTrackDelegate& d) { return spies.make(d); };
        services.projectsFolder = scratch.filePath("ProjectInfo");
        services.audioInput = backend;
        window = std::make_unique<MainWndController>(services);
        window->show();
        window->windowDidLoad();
        // Waits out the project store's start-up work, so that it cannot mix with what a test does
        // next. If the wait fails, gtest skips the test body.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->projectStore().isBusy(); }, 5000));
        spies.photo->seconds = 20;
        // By the scale the seek test uses (800 px is 16 s, so 50 px a second), this puts the play
        // position at 2 s of the 20 s set above, leaving room to record.
        spies.slider->setPlayPixel_(100);
    }
    // Ends the window while the fakes and the scratch folder are still there.
    void TearDown() override { window.reset(); }

    // Takes two clicks: the main window's button only opens the recording window, whose own start
    // button begins the recording.
    void startRecording()
    {
        window->btnVoiceoverRecord()->click();
        ASSERT_TRUE(window->recordAudioWnd().isVisible());
        window->recordAudioWnd().startButton()->click();
        ASSERT_TRUE(window->isRecordingVoiceover());
    }
};

} // namespace

TEST_F(VoiceoverHost, APauseStopsTheRecordingAndItsClipLandsWhereItBegan)
{
    startRecording();
    EXPECT_TRUE(window->isPlayingPreview());
    EXPECT_TRUE(window->playControl().audioMute());
    EXPECT_EQ(window->btnVoiceoverRecord()->toolTip(), VoiceoverRecordControl::kStopToolTip);
    EXPECT_EQ(spies.log.count("voiceover.startRecord"), 1);

    const float before = window->playControl().playTime();
    window->playVideoOnPixel(800); // 16 s: ignored while recording
    // An obeyed seek would jump from about 2 s to 16 s. The 5 s margin allows for the preview
    // moving on by itself.
    EXPECT_LT(window->playControl().playTime(), before + 5.0f);

    voicetest::deliver(*backend, 0.4f, 40);
    const QString path = window->recordAudioWnd().finishRecordPath_();
    window->playMovie(); // the Play button pauses
    EXPECT_FALSE(window->isRecordingVoiceover());
    EXPECT_FALSE(window->isPlayingPreview());
    EXPECT_FALSE(window->playControl().audioMute());
    EXPECT_EQ(window->btnVoiceoverRecord()->toolTip(), VoiceoverRecordControl::kRecordToolTip);
    ASSERT_TRUE(voicetest::waitFor([&] { return !spies.recording.loads.empty(); }));
    EXPECT_EQ(spies.recording.loads[0].first, QStringList {path});
    // The clip lands at the 100 px set in SetUp, not where the preview had got to at the pause.
    EXPECT_EQ(spies.recording.loads[0].second, 100);
}

TEST_F(VoiceoverHost, QuittingWhileRecordingWritesTheFileAndAsks)
{
    startRecording();
    voicetest::deliver(*backend, 0.4f, 40);
    const QString path = window->recordAudioWnd().finishRecordPath_();
    // The answer and the signal spy are both set up before requestQuit, since the question and the
    // approval may come within that call.
    asker.answers = {QStringLiteral("Don't Save")};
    QSignalSpy approved(window.get(), &MainWndController::closeApproved);
    window->requestQuit();
    EXPECT_FALSE(window->isRecordingVoiceover());
    // Checked with no wait after requestQuit, so the file has to be complete when that call
    // returns.
    EXPECT_GT(QFileInfo(path).size(), 1000); // written whole before anything else
    ASSERT_TRUE(QTest::qWaitFor([&] { return approved.count() == 1; }, 5000));
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].message, MainWndController::kCloseMessage);
}
