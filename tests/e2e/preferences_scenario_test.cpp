// The preferences window over an open project, as a person meets it: the application is
// started with or without a stored "AutoCropPhotoKey", on a project saved with auto-crop
// on or off, and the window is opened from the menu and closed again. Closed without a
// change it leaves the project unedited and the setting as it was; a change marks the
// project and stores the new choice; a change taken back is no change.
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Source/WndController/PreferenceWndController.h"
#include "platform/foundation/SharedState.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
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

class PreferencesOverAProject : public ::testing::TestWithParam<Case> {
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

} // namespace
