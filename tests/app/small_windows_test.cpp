// The preferences window (applied on close, stored only when changed) and the import
// progress sheet (its bar, its creeping tick, its end).
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Source/WndController/MainWnd/ImportProgressWndController.h"
#include "Fenmoor/Source/WndController/PreferenceWndController.h"
#include "platform/foundation/SharedState.h"

#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    fmtest::SpyDesktopServices desktop;
    void SetUp() override
    {
        QSettings().remove(PreferenceWndController::kAutoCropPhotoKey);
        fm::SharedState::instance().reset();
        fm::SharedState::instance().g_StrBundleIDPath.set(QStringLiteral("/data/org.fenmoor.Fenmoor"));
    }
    void TearDown() override { QSettings().remove(PreferenceWndController::kAutoCropPhotoKey); }
};

TEST_F(PreferencesTest, NothingStoredMeansAutoCrop)
{
    EXPECT_TRUE(
        PreferenceWndController::preferenceValueForKey(PreferenceWndController::kAutoCropPhotoKey, true)
            .toBool());
    PreferenceWndController window(desktop);
    EXPECT_TRUE(window.cropRow()->isChecked());
    EXPECT_EQ(window.lblShowPath()->text(), "/data/org.fenmoor.Fenmoor");
    window.showSavePath();
    EXPECT_EQ(desktop.revealedFiles, QStringList({"/data/org.fenmoor.Fenmoor"}));
}

TEST_F(PreferencesTest, TheChoiceIsStoredOnCloseOnlyWhenItChanged)
{
    int heard = 0;
    bool keepSource = false;
    PreferenceWndController window(desktop);
    window.setDelegate([&](bool keep) {
        ++heard;
        keepSource = keep;
    });

    // Changed and changed back: nothing stored, nothing heard.
    window.show();
    window.sourceRow()->setChecked(true);
    window.cropRow()->setChecked(true);
    window.close();
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(QSettings().contains(PreferenceWndController::kAutoCropPhotoKey));

    window.initAutoCropMode();
    window.show();
    window.sourceRow()->setChecked(true);
    EXPECT_TRUE(fm::SharedState::instance().g_AutoCrop.load()); // not before closing
    window.close();
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(keepSource);
    EXPECT_FALSE(fm::SharedState::instance().g_AutoCrop.load());
    EXPECT_FALSE(QSettings().value(PreferenceWndController::kAutoCropPhotoKey, true).toBool());

    // Opened again, the row follows the flag; closing unchanged stores nothing new.
    window.initAutoCropMode();
    EXPECT_TRUE(window.sourceRow()->isChecked());
    window.show();
    window.close();
    EXPECT_EQ(heard, 1);
}

TEST(ImportProgressWindow, BarTickAndEnd)
{
    ImportProgressWndController sheet;
    sheet.startProgress(4);
    EXPECT_TRUE(sheet.isStartProgress());
    EXPECT_FALSE(sheet.tickTimer().isActive());
    EXPECT_EQ(sheet.progressBar()->value(), 5); // 0.005 of 1000
    sheet.finishOneItemAdd();
    EXPECT_EQ(sheet.progressBar()->value(), 250);

    sheet.startProgress(-1);
    EXPECT_TRUE(sheet.tickTimer().isActive());
    sheet.startProgress(-1); // replaces the running tick
    EXPECT_TRUE(sheet.tickTimer().isActive());
    EXPECT_EQ(sheet.tickTimer().interval(), 200);
    for (int i = 0; i < 120; ++i) {
        sheet.timerProgress();
    }
    EXPECT_EQ(sheet.progressBar()->value(), 980);

    sheet.endProgress();
    EXPECT_FALSE(sheet.isStartProgress());
    EXPECT_FALSE(sheet.tickTimer().isActive());
    EXPECT_FALSE(sheet.isVisible());
    sheet.endProgress(); // no run: nothing happens

    sheet.startProgress(0);
    EXPECT_EQ(sheet.progressBar()->value(), 1000);
    sheet.endProgress();
}

} // namespace
