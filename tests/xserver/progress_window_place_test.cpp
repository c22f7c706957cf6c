// Progress windows under a window manager (openbox on the virtual X server): each opens
// over the window it belongs to, also when its last showing was taken down at once (an
// export its check refused as Share was pressed, an import of nothing, a busy sheet for a
// moment). Such a window used to be placed by the manager late, while hidden, and its
// next showing opened at the screen's top-left corner.
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "Fenmoor/Source/WndController/BusyWindowSheet.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportProgressWndController.h"
#include "support/widgets/widget_test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

std::string text(const QRect& r)
{
    return QStringLiteral("(%1, %2 %3x%4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

class ProgressWindowPlace : public ::testing::Test {
protected:
    QProcess manager;
    std::unique_ptr<QWidget> owner;

    void SetUp() override
    {
        if (!fmtest::xserverAvailable()) {
            GTEST_SKIP() << "needs an X server";
        }
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            GTEST_SKIP() << "needs the openbox window manager (scripts/install-deps.sh installs it)";
        }
        manager.start(openbox, {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(manager.waitForStarted(10000));
        // The owner, where a person left the main window. The manager takes the windows
        // mapped once it runs (they get its frame): until then the owner is shown again.
        owner = std::make_unique<QWidget>();
        owner->setWindowTitle(QStringLiteral("Owner"));
        bool managed = false;
        for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
            owner->hide();
            owner->setGeometry(300, 200, 800, 600);
            owner->show();
            managed = QTest::qWaitFor([this] { return owner->frameGeometry() != owner->geometry(); }, 1000);
        }
        ASSERT_TRUE(managed) << "the window manager did not take the window";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }

    void TearDown() override
    {
        owner.reset();
        if (manager.state() != QProcess::NotRunning) {
            manager.terminate();
            if (!manager.waitForFinished(10000)) {
                manager.kill();
                manager.waitForFinished(10000);
            }
        }
    }
};

} // namespace

TEST_F(ProgressWindowPlace, EachOpensOverItsOwnerAfterAShowingTakenDownAtOnce)
{
    auto* ownerWindow = owner.get();
    ProgressWndController exporting(ownerWindow);
    ImportProgressWndController importing(ownerWindow);
    BusyWindowSheet busy;
    const struct {
        const char* name;
        QWidget* window;
        std::function<void()> show;
        std::function<void()> hide;
    } cases[] = {
        {"export progress", &exporting,
            [&] {
                exporting.startExport();
                exporting.open();
            },
            [&] { exporting.cancelExport(); }},
        {"import progress", &importing, [&] { importing.startProgress(3); },
            [&] { importing.endProgress(); }},
        {"busy sheet", &busy, [&] { busy.showBusySheet(ownerWindow); }, [&] { busy.hideBusySheet(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Up and down again within one turn, before the manager has placed it; the
            // manager's late answer has come before the next showing.
            c.show();
            c.hide();
            QTest::qWait(500);
            c.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window));
            QTest::qWait(500);
            EXPECT_TRUE(ownerWindow->frameGeometry().contains(c.window->geometry()))
                << text(c.window->geometry()) << " not over " << text(ownerWindow->frameGeometry());
            c.hide();
            QTest::qWait(200);
        }
        // The owner moved: the window follows it.
        ownerWindow->move(ownerWindow->pos() + QPoint(-120, -90));
        QTest::qWait(500);
    }
}
