// The rate window: its settings keys and its buttons' actions, with a desktop spy.
#include "Fenmoor/Source/WndController/TipWndCtr.h"
#include "support/widgets/ui_fakes.h"
#include "support/widgets/widget_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {

class RateWindow : public ::testing::Test {
protected:
    // Sends the settings to a folder of this test's own. The path must be set before a QSettings
    // is made, as it does not affect existing ones; the clearing then makes each test start from
    // the defaults.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
    }
    QTemporaryDir dir_;
    fmtest::SpyDesktopServices desktop_;
};

// Finds the first button with exactly this text, or null when there is none, so callers check
// before clicking.
QPushButton* button(QWidget& w, const QString& text)
{
    for (auto* b : w.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

TEST_F(RateWindow, SettingsKeysWithDefaults)
{
    EXPECT_EQ(TipWndCtr::usedCount(), 0);
    EXPECT_EQ(TipWndCtr::nonotShowRate(), 0);
    TipWndCtr::setUsedCount(7);
    // Read with a QSettings of its own, which ties the setter to the stored key's exact name.
    EXPECT_EQ(QSettings().value(QStringLiteral("UsedTheAppCount3")).toInt(), 7);
    EXPECT_EQ(TipWndCtr::preferenceValueForKey(QStringLiteral("Missing"), 42).toInt(), 42);
    // The entry point shows nothing.
    const auto before = QApplication::topLevelWidgets().size();
    // Compared with the count before, since other top-level widgets may exist.
    TipWndCtr::showRateApplicationWindow();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST_F(RateWindow, ButtonsStoreOpenAndClose)
{
    TipWndCtr window(desktop_);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor::fromRgbF(0.7, 0.7, 0.7));
    window.show();
    window.doNotAskBox()->click();
    // Stored by the click itself, while the window is still open.
    EXPECT_EQ(TipWndCtr::nonotShowRate(), 1);
    window.doNotAskBox()->click();
    EXPECT_EQ(TipWndCtr::nonotShowRate(), 0);

    QPushButton* yes = button(window, QStringLiteral("Rate It Now"));
    ASSERT_NE(yes, nullptr);
    yes->click();
    ASSERT_EQ(desktop_.openedUrls.size(), 1u);
    EXPECT_EQ(desktop_.openedUrls[0], TipWndCtr::storePage());
    EXPECT_FALSE(window.isVisible());

    window.show();
    QPushButton* no = button(window, QStringLiteral("No, Thanks"));
    ASSERT_NE(no, nullptr);
    no->click();
    EXPECT_FALSE(window.isVisible());
    // Still the one address from the first button: declining opens nothing.
    EXPECT_EQ(desktop_.openedUrls.size(), 1u);
}

} // namespace
