// The voice-over window: its rules (file names, the volume label, the meter), its device
// pop-up over a fake input, and Start with and without an input device.
#include "Fenmoor/Source/WndController/LevelMeterView.h"
#include "Fenmoor/Source/WndController/RecordAudioWndLogic.h"
#include "voiceover/voiceover_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <gtest/gtest.h>

using namespace voicetest;

TEST(RecordAudioWndLogic, VolumeLabelTruncatesThePercentage)
{
    // 0.999 must give 99%, so nothing is rounded up. 0.29 is the delicate case: in double
    // arithmetic 0.29 * 100 falls just below 29, and simply cutting that product would show 28%.
    const std::pair<double, const char*> cases[] = {{0.5, "50%"}, {0.999, "99%"}, {0.29, "29%"}, {0.0, "0%"},
        {1.0, "100%"}, {2.0, "200%"}, {0.0049, "0%"}};
    for (const auto& [gain, label] : cases) {
        EXPECT_EQ(RecordAudioWndLogic::volumeLabel(gain).toStdString(), label) << gain;
    }
}

TEST(RecordAudioWndLogic, FileNamesTakeASuffixWhileTaken)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7, 800));
    QSet<QString> taken;
    // Looks at the growing set by reference, so each path handed out is taken for the next round.
    // The bare name comes first, then _0, then _1; the 800 milliseconds are dropped, not rounded
    // up.
    const auto exists = [&](const QString& path) { return taken.contains(path); };
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString path = RecordAudioWndLogic::outputFilePath(QStringLiteral("/tmp/fm"), now, exists);
        taken.insert(path);
        names << QFileInfo(path).fileName();
        EXPECT_EQ(QFileInfo(path).path(), QStringLiteral("/tmp/fm"));
    }
    EXPECT_EQ(names,
        (QStringList {QStringLiteral("2026-03-04 05:06:07.m4a"), QStringLiteral("2026-03-04 05:06:07_0.m4a"),
            QStringLiteral("2026-03-04 05:06:07_1.m4a")}));
}

TEST(RecordAudioWndLogic, MeterWeighsTheLastFiveLevels)
{
    // The history belongs to no object and outlives a test, so it is emptied before and after use.
    RecordAudioWndLogic::resetMeterHistory();
    const double a = 0.2;
    // Running sums of the weights 0.5, 0.2, 0.15, 0.1 and 0.05, newest level first, as a steady
    // input fills an empty history. The repeated 1.0 shows that a sixth level adds nothing. With
    // the factor 3, an input of 0.2 climbs from 0.3 to 0.6.
    const float expected[] = {0.5f, 0.7f, 0.85f, 0.95f, 1.0f, 1.0f};
    for (float e : expected) {
        EXPECT_NEAR(RecordAudioWndLogic::nextMeterFraction(a), e * 3 * a, 1e-6);
    }
    // No clamp: a loud input passes the full scale.
    EXPECT_GT(RecordAudioWndLogic::nextMeterFraction(0.9), 1.0f);
    RecordAudioWndLogic::resetMeterHistory();
}

namespace {

// Tests create their window as a local variable, so it is gone before the asker and the backend it
// was given. The meter history is shared by all windows and is reset around each test.
class RecordWindow : public ::testing::Test {
protected:
    void SetUp() override { RecordAudioWndLogic::resetMeterHistory(); }
    void TearDown() override { RecordAudioWndLogic::resetMeterHistory(); }

    TempFolder temp;
    fmtest::FakeAsker asker;
    std::shared_ptr<recordtest::FakeAudioInputBackend> backend = twoMicrophones();
};

} // namespace

TEST_F(RecordWindow, OpensNoInputUntilFirstUsedThenKeepsTheChoiceByTitle)
{
    RecordAudioWndController window(asker, backend);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(backend->opened.isEmpty()) << "the microphone stays closed until the window is used";

    window.resetVideoAudioDevicePopBtn();
    ASSERT_EQ(window.popAudioDevices()->count(), 2);
    EXPECT_EQ(window.popAudioDevices()->itemText(1), QStringLiteral("Mic B"));
    // The backend notes the title of the device it opened last; filling the pop-up opens the first
    // one.
    EXPECT_EQ(backend->opened, QStringLiteral("Mic A"));

    window.popAudioDevices()->setCurrentIndex(1);
    // Qt sends activated only when a user picks an entry, so the test has to send it after
    // changing the index itself.
    emit window.popAudioDevices()->activated(1);
    EXPECT_EQ(backend->opened, QStringLiteral("Mic B"));

    // The list changes order between two shows: the title chosen stays chosen.
    std::swap(backend->devices[0], backend->devices[1]);
    // Emptied so that the title found below proves a new opening and is not left over from the
    // choice above.
    backend->opened.clear();
    window.resetVideoAudioDevicePopBtn();
    EXPECT_EQ(window.popAudioDevices()->currentText(), QStringLiteral("Mic B"));
    EXPECT_EQ(window.popAudioDevices()->currentIndex(), 0);
    EXPECT_EQ(backend->opened, QStringLiteral("Mic B"));

    backend->opened.clear();
    // Two devices have the indices 0 and 1, so 2 is the first one past the end.
    window.configAudioDevice(2);
    EXPECT_TRUE(backend->opened.isEmpty()) << "an index beyond the list does nothing";
}

TEST_F(RecordWindow, SliderSetsTheGainAndLabel)
{
    RecordAudioWndController window(asker, backend);
    EXPECT_EQ(window.lblShowVolume()->text(), QStringLiteral("100%"));
    EXPECT_DOUBLE_EQ(window.audioRecorder()->recordVolume(), 1.0);
    // The slider counts in thousandths of the gain, so 999 is 0.999, and the label cuts it to 99%.
    window.slideVolume()->setValue(999);
    EXPECT_EQ(window.lblShowVolume()->text(), QStringLiteral("99%"));
    EXPECT_DOUBLE_EQ(window.audioRecorder()->recordVolume(), 0.999);
    window.slideVolume()->setValue(window.slideVolume()->maximum());
    EXPECT_EQ(window.lblShowVolume()->text(), QStringLiteral("200%"));
}

TEST_F(RecordWindow, MeterFollowsTheInputLevel)
{
    RecordAudioWndController window(asker, backend);
    window.startGetLevel();
    EXPECT_TRUE(window.isGettingLevel());
    deliver(*backend, 0.25f, 1);
    const double fractions[] = {0.5, 0.7, 0.85, 0.95, 1.0};
    for (double f : fractions) {
        // Called by hand in place of waiting for the timer, so each call adds exactly one level to
        // the history.
        window.showLevelTimer();
        EXPECT_NEAR(window.audioLevel()->value(), f * 3 * 0.25, 1e-6);
    }
    // The fifth step reaches 1.0 * 3 * 0.25 = 0.75. Multiplying before dividing keeps the integer
    // result from losing segments.
    EXPECT_EQ(window.audioLevel()->litSegments(), LevelMeterView::kSegments * 3 / 4) << "0.75 of full scale";
    window.cancelRecord(nullptr);
    EXPECT_FALSE(window.isGettingLevel());
}

TEST_F(RecordWindow, StartWithoutAnInputSaysSoAndMakesNoFile)
{
    backend->devices.clear();
    RecordAudioWndController window(asker, backend);
    window.resetVideoAudioDevicePopBtn();
    // The meter is started first so that the check below shows a refused start stopping it as
    // well.
    window.startGetLevel();
    window.open();
    window.startButton()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isRecording());
    EXPECT_FALSE(window.isGettingLevel());
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), RecordAudioWndController::kNoDeviceMessage);
    // Waits for any pending writing, so that a file made late would still be found by the next
    // check.
    window.audioRecorder()->audioRecorder()->waitUntilWritten(10000);
    EXPECT_TRUE(temp.files().isEmpty()) << temp.files().join(", ").toStdString();
}

TEST_F(RecordWindow, RecordingsInOneSecondTakeSuffixes)
{
    RecordAudioWndController window(asker, backend);
    const QDateTime now(QDate(2026, 5, 6), QTime(7, 8, 9, 100));
    // A fixed clock puts all three recordings in the same second, which forces the suffixes.
    window.setNow([now] { return now; });
    QStringList recorded;
    for (int i = 0; i < 3; ++i) {
        window.resetVideoAudioDevicePopBtn();
        window.startGetLevel();
        window.open();
        window.startButton()->click();
        ASSERT_TRUE(window.isRecording());
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.isGettingLevel()) << "the meter keeps running while recording";
        deliver(*backend, 0.3f, 5);
        // The path is read while the recording is still running, before stopRecord ends it.
        recorded << QFileInfo(window.finishRecordPath_()).fileName();
        window.stopRecord();
    }
    // Files may still be in writing after stopRecord returns, so the folder is only listed once
    // this wait succeeds.
    ASSERT_TRUE(window.audioRecorder()->audioRecorder()->waitUntilWritten(10000));
    EXPECT_EQ(recorded,
        (QStringList {QStringLiteral("2026-05-06 07:08:09.m4a"), QStringLiteral("2026-05-06 07:08:09_0.m4a"),
            QStringLiteral("2026-05-06 07:08:09_1.m4a")}));
    EXPECT_EQ(temp.files(), recorded);
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(RecordWindow, AnInputThatDoesNotOpenIsSaid)
{
    RecordAudioWndController window(asker, backend);
    window.resetVideoAudioDevicePopBtn();
    // The device went away after it was listed.
    backend->devices.erase(backend->devices.begin());
    // The pop-up was not refilled, so index 0 still stands for the removed device: the index is
    // valid but opening fails. This gives a different message from having no device at all.
    window.configAudioDevice(0);
    window.startRecord(nullptr);
    EXPECT_FALSE(window.isRecording());
    EXPECT_EQ(asker.lastMessage(), RecordAudioWndController::kCannotOpenMessage);
    EXPECT_TRUE(temp.files().isEmpty());
}
