// Progress windows under a window manager (openbox on the virtual X server): each opens
// over the window it belongs to, also when its last showing was taken down at once (an
// export its check refused as Share was pressed, an import of nothing, a busy sheet for a
// moment). Such a window used to be placed by the manager late, while hidden, and its
// next showing opened at the screen's top-left corner.
#include "xserver/managed_screen.h"

#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "Fenmoor/Source/WndController/BusyWindowSheet.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportProgressWndController.h"

#include <functional>
#include <memory>

namespace {

using fmtest::text;

class ProgressWindowPlace : public fmtest::OwnedScreen {
protected:
    ProgressWindowPlace()
        : OwnedScreen({300, 200, 800, 600})
    { }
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
