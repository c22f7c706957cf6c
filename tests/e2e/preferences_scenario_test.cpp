// The preferences window over an open project, as a person meets it: the application is
// started with or without a stored "AutoCropPhotoKey", on a project saved with auto-crop
// on or off, and the window is opened from the menu and closed again. Closed without a
// change it leaves the project unedited and the setting as it was; a change marks the
// project and stores the new choice; a change taken back is no change. The choice shown
// is the one a new project takes and keeps, and the window is application-modal.
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Source/WndController/PreferenceWndController.h"
#include "platform/foundation/SharedState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTime>
#include <QWindow>
#include <gtest/gtest.h>

#include <optional>

namespace {

enum class Action { None, ChooseKeep, ChooseCrop, ChooseKeepThenCrop };

struct Case {
    const char* name;
    std::optional<bool> storedAtLaunch; // the setting before the start; none: nothing stored
    bool projectAutoCrop; // the open project's own choice
    Action action;
    bool closeWithDone; // else the window's close button
    bool edited;
    std::optional<bool> storedAfter;
};

const Case kCases[] = {
    {"NothingStoredNothingChanged", std::nullopt, true, Action::None, true, false, std::nullopt},
    {"ProjectDiffersFromTheStoredChoice", false, true, Action::None, false, false, false},
    {"ProjectDiffersFromTheDefault", std::nullopt, false, Action::None, true, false, std::nullopt},
    {"ChangedToKeepTheProportion", std::nullopt, true, Action::ChooseKeep, true, true, false},
    {"ChangedToAutoCrop", false, false, Action::ChooseCrop, false, true, true},
    {"ChangedAndTakenBack", std::nullopt, true, Action::ChooseKeepThenCrop, true, false, std::nullopt},
};

// The row's name in the test's output.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The application in a scratch home, with settings of its own and nothing stored.
class ScratchSettings : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        const QString config = scratch.filePath(".config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings().remove(PreferenceWndController::kAutoCropPhotoKey);
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    MainWndController& window() const { return show.window(); }
};

class PreferencesOverAProject : public ScratchSettings, public ::testing::WithParamInterface<Case> {
protected:
    std::optional<bool> stored() const
    {
        QSettings settings;
        return settings.contains(PreferenceWndController::kAutoCropPhotoKey)
            ? std::optional<bool>(settings.value(PreferenceWndController::kAutoCropPhotoKey).toBool())
            : std::nullopt;
    }
};

TEST_P(PreferencesOverAProject, ClosingMarksAndStoresOnlyAChange)
{
    const Case c = GetParam();

    // A project saved with its own choice.
    ASSERT_TRUE(show.launch());
    auto record = window().projectStore().oCurrentProjectInfoItem();
    ASSERT_TRUE(record);
    record->setBKeepStandardRatio(c.projectAutoCrop);
    window().projectStore().updateCurrentProject();
    QSignalSpy quit(&show.app(), &AppDelegate::applicationShouldTerminate);
    window().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit.count() == 1; }, 30000));

    // Started again over it, with the setting as the case has it.
    if (c.storedAtLaunch) {
        PreferenceWndController::setPreferenceValue(
            *c.storedAtLaunch, PreferenceWndController::kAutoCropPhotoKey);
    } else {
        QSettings().remove(PreferenceWndController::kAutoCropPhotoKey);
    }
    ASSERT_TRUE(show.launch());
    ASSERT_EQ(fm::SharedState::instance().g_AutoCrop.load(), c.projectAutoCrop);
    ASSERT_FALSE(window().isWindowModified());

    show.app().openPreferencesWnd();
    PreferenceWndController* prefs = show.app().preferenceWndController();
    ASSERT_TRUE(prefs && prefs->isVisible());
    EXPECT_EQ(prefs->cropRow()->isChecked(), c.projectAutoCrop) << "the window shows the project's choice";
    switch (c.action) {
    case Action::None:
        break;
    case Action::ChooseKeep:
        prefs->sourceRow()->click();
        break;
    case Action::ChooseCrop:
        prefs->cropRow()->click();
        break;
    case Action::ChooseKeepThenCrop:
        prefs->sourceRow()->click();
        prefs->cropRow()->click();
        break;
    }
    if (c.closeWithDone) {
        QPushButton* done = nullptr;
        for (QPushButton* b : prefs->findChildren<QPushButton*>()) {
            done = b->accessibleName() == QStringLiteral("Done") ? b : done;
        }
        ASSERT_TRUE(done);
        done->click();
    } else {
        prefs->close();
    }
    ASSERT_FALSE(prefs->isVisible());

    fmtest::spinFor(MainWndController::kChangeQuietMs + 100);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window().pendingChanges() == 0; }, 5000));
    EXPECT_EQ(window().isWindowModified(), c.edited);
    EXPECT_EQ(stored(), c.storedAfter);
}

INSTANTIATE_TEST_SUITE_P(EveryWayOfClosing, PreferencesOverAProject, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class PreferencesWindow : public ScratchSettings {
protected:
    PreferenceWndController& prefs() const { return *show.app().preferenceWndController(); }
    bool idle() const
    {
        return fmtest::spinUntil(
            [this] { return show.storeIdle() && window().pendingChanges() == 0; }, 30000);
    }
    // The open project's record as its folder holds it.
    std::shared_ptr<ProjectInfoItem> storedRecord() const
    {
        QFile file(
            QDir(window().projectStore().currentProjectFolder()).filePath(QStringLiteral("ProjectInfo")));
        return file.open(QIODevice::ReadOnly) ? ProjectInfoItem::fromArchivedData(file.readAll()) : nullptr;
    }
    // Opens the window from the menu, chooses the row, and closes it with Done.
    void choose(bool autoCrop)
    {
        show.app().openPreferencesWnd();
        ASSERT_TRUE(prefs().isVisible());
        (autoCrop ? prefs().cropRow() : prefs().sourceRow())->click();
        QPushButton* done = nullptr;
        for (QPushButton* b : prefs().findChildren<QPushButton*>()) {
            done = b->accessibleName() == QStringLiteral("Done") ? b : done;
        }
        ASSERT_TRUE(done);
        done->click();
        ASSERT_FALSE(prefs().isVisible());
        // The change marks the open project once its quiet time has passed.
        fmtest::spinFor(MainWndController::kChangeQuietMs + 100);
        ASSERT_TRUE(idle());
    }
    // What the window shows when it opens; closed again without a change.
    std::optional<bool> shown()
    {
        show.app().openPreferencesWnd();
        if (!prefs().isVisible() || prefs().cropRow()->isChecked() == prefs().sourceRow()->isChecked()) {
            return std::nullopt;
        }
        const bool autoCrop = prefs().cropRow()->isChecked();
        prefs().close();
        return autoCrop;
    }
};

class TheChoiceInForce : public PreferencesWindow, public ::testing::WithParamInterface<bool> { };

} // namespace

// The choice made in the window is the one a new project takes: stored in its record,
// in force through an import of photos and a save, and shown. A choice made while a
// project is open is that project's; each project opened again brings its own choice
// into force and into the window, also after a restart.
TEST_P(TheChoiceInForce, ANewProjectTakesItAndKeepsItThroughImportReopenAndRestart)
{
    const QStringList photos
        = fmtest::makePhotos(scratch.filePath(QStringLiteral("media")), 2, QSize(320, 240));
    ASSERT_EQ(photos.size(), 2);
    auto& shared = fm::SharedState::instance();
    const bool chosen = GetParam();
    const auto inForce = [&](bool autoCrop) {
        EXPECT_EQ(shared.g_AutoCrop.load(), autoCrop) << "the flag the import and the render use";
        EXPECT_EQ(shown(), std::optional<bool>(autoCrop)) << "the window shows it";
    };
    const auto open = [&](const std::shared_ptr<ProjectInfoItem>& record) {
        return window().projectStore().willOpenProjectItem(record) && idle();
    };

    // The first project, made at the launch, takes the stored choice.
    PreferenceWndController::setPreferenceValue(!chosen, PreferenceWndController::kAutoCropPhotoKey);
    ASSERT_TRUE(show.launch());
    const auto first = window().projectStore().oCurrentProjectInfoItem();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bKeepStandardRatio(), !chosen);
    inForce(!chosen);

    // The other choice made in the window, then New: the new project takes it.
    choose(chosen);
    EXPECT_EQ(QSettings().value(PreferenceWndController::kAutoCropPhotoKey).toBool(), chosen);
    window().createProject();
    ASSERT_TRUE(idle());
    const auto made = window().projectStore().oCurrentProjectInfoItem();
    ASSERT_TRUE(made && made != first);
    EXPECT_EQ(made->bKeepStandardRatio(), chosen);
    ASSERT_TRUE(storedRecord());
    EXPECT_EQ(storedRecord()->bKeepStandardRatio(), chosen);
    inForce(chosen);
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.save());
    EXPECT_EQ(storedRecord()->bKeepStandardRatio(), chosen);
    inForce(chosen);

    // The first project again (saved with the choice made while it was open), given the
    // first choice back; the new project then opens with its own.
    ASSERT_TRUE(open(first));
    inForce(chosen);
    choose(!chosen);
    ASSERT_TRUE(open(made));
    inForce(chosen);
    ASSERT_TRUE(open(first));
    inForce(!chosen);
    ASSERT_TRUE(open(made));
    inForce(chosen);

    // Quit and start again: the new project, saved last, opens with its choice. A record
    // keeps its dates to the second, so the save waits for a second later than the first
    // project's, saved as the new one was opened.
    QThread::msleep(1010 - QTime::currentTime().msec());
    ASSERT_TRUE(show.save());
    ASSERT_TRUE(show.launch());
    ASSERT_EQ(window().projectStore().oCurrentProjectInfoItem()->strProjectCreationDate(),
        made->strProjectCreationDate());
    EXPECT_EQ(show.photoBlocks(), 2);
    inForce(chosen);
}

INSTANTIATE_TEST_SUITE_P(
    BothChoices, TheChoiceInForce, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
        return std::string(info.param ? "AutoCrop" : "SourceProportion");
    });

// The window is application-modal: a click on the main window does nothing while it is
// up, and the menu's Preferences… brings it to the front as it is, with the choice the
// person has made in it so far.
TEST_F(PreferencesWindow, ItIsApplicationModalAndTheMenuBringsItBackAsItIs)
{
    ASSERT_TRUE(show.launch());
    QWindow* main = window().windowHandle();
    ASSERT_TRUE(main);
    QPushButton* button = window().btnExport();
    ASSERT_TRUE(button && button->isVisible());
    const QPoint at = button->mapTo(&window(), button->rect().center());
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    show.app().openPreferencesWnd();
    ASSERT_TRUE(prefs().isVisible());
    EXPECT_EQ(prefs().windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &prefs());
    // A click on the main window, as the window system delivers it, is not taken.
    QTest::mouseClick(main, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(prefs().isVisible());

    // A choice made, not yet closed; the menu again: the same window, the choice kept.
    const bool before = prefs().cropRow()->isChecked();
    (before ? prefs().sourceRow() : prefs().cropRow())->click();
    show.app().openPreferencesWnd();
    EXPECT_TRUE(prefs().isVisible());
    EXPECT_EQ(prefs().cropRow()->isChecked(), !before);
    EXPECT_EQ(QApplication::activeModalWidget(), &prefs());

    // Closed, the main window takes the same click.
    prefs().close();
    ASSERT_FALSE(prefs().isVisible());
    EXPECT_EQ(fm::SharedState::instance().g_AutoCrop.load(), !before);
    QTest::mouseClick(main, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked.count(), 1);
}
