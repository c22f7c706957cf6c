// The preferences window (applied on close, stored only when changed, its data folder
// named where no file manager shows it), the import progress sheet (its bar, its creeping
// tick, its end) and the Help menu's pages where no browser opens them.
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/Control/WhereItIs.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportProgressWndController.h"
#include "Fenmoor/Source/WndController/PreferenceWndController.h"
#include "platform/foundation/SharedState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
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

// A desktop with no file manager to show the data folder, at once or later: its path is
// said, and can be copied.
TEST_F(PreferencesTest, WithoutAFileManagerTheDataFoldersPathIsSaid)
{
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "later" : "at once");
        fmtest::FakeAsker asker;
        asker.answers = {fm::kCopyPath};
        desktop = fmtest::SpyDesktopServices {};
        desktop.succeed = later;
        desktop.failLater = later;
        PreferenceWndController window(desktop);
        window.setAsker(&asker);
        QGuiApplication::clipboard()->clear();
        window.showSavePath();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asker.asked.empty(); }, 2000));
        EXPECT_EQ(asker.asked[0].message, fm::kFolderNotOpened);
        EXPECT_EQ(
            asker.asked[0].informative, fm::kOpenFolder.arg(QStringLiteral("/data/org.fenmoor.Fenmoor")));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/data/org.fenmoor.Fenmoor"));
    }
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

// Within an item that takes long (a long recording read through), the bar moves with the
// reading, within that item's share and never back; Cancel (or Escape) asks the import to
// stop while a run is up, and the sheet stays until the import ends the run.
TEST(ImportProgressWindow, ALongItemMovesTheBarAndCancelAsksTheImportToStop)
{
    ImportProgressWndController sheet;
    QSignalSpy cancelled(&sheet, &ImportProgressWndController::cancelled);
    sheet.startProgress(4);
    sheet.finishOneItemAdd();
    const struct {
        double fraction;
        int bar;
    } steps[] = {{0.2, 300}, {0.6, 400}, {0.4, 400}, {1.0, 500}, {1.7, 500}};
    for (const auto& step : steps) {
        sheet.itemProgress(step.fraction);
        EXPECT_EQ(sheet.progressBar()->value(), step.bar) << step.fraction;
    }
    sheet.finishOneItemAdd();
    EXPECT_EQ(sheet.progressBar()->value(), 500);

    sheet.cancelButton()->click();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(sheet.isStartProgress());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 2);
    sheet.endProgress();
    sheet.cancelButton()->click();
    EXPECT_EQ(cancelled.count(), 2) << "a Cancel with no import under way";

    // An open count creeps by itself: a reading's fraction does not move it.
    sheet.startProgress(-1);
    sheet.itemProgress(0.9);
    EXPECT_EQ(sheet.progressBar()->value(), 5);
    sheet.endProgress();
}

} // namespace

// The Help menu's pages on a desktop with no browser, refused at once or failing later:
// each page's address is said.
TEST(HelpPages, APageNoBrowserOpensIsNamedByItsAddress)
{
    const QList<QUrl> pages = AppDelegate::helpUrls();
    ASSERT_FALSE(pages.isEmpty());
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "later" : "at once");
        fmtest::FakeAsker asker;
        fmtest::FakeFileChooser chooser;
        fmtest::SpyDesktopServices desktop;
        desktop.succeed = later;
        desktop.failLater = later;
        AppDelegate::Options options;
        options.asker = &asker;
        options.chooser = &chooser;
        options.desktop = &desktop;
        AppDelegate app(options);
        for (int i = 0; i < pages.size(); ++i) {
            app.openHelpUrl(i);
        }
        EXPECT_EQ(desktop.openedUrls, std::vector<QUrl>(pages.begin(), pages.end()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return asker.asked.size() >= size_t(pages.size()); }, 2000));
        ASSERT_EQ(asker.asked.size(), size_t(pages.size()));
        for (int i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(asker.asked[size_t(i)].message, fm::kPageNotOpened);
            EXPECT_EQ(asker.asked[size_t(i)].informative, fm::kOpenAddress.arg(pages[i].toString()));
        }
    }
}
