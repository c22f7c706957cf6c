// The busy sheet's count: nested starts and ends from any thread, in call order, and a
// start for another window that its end balances.
#include "Fenmoor/Source/WndController/BusyWindowController.h"
#include "store/store_fixtures.h"

#include <gtest/gtest.h>

#include <thread>

using namespace storetest;

namespace {

class RecordingSheet : public BusyWindowPresenter {
public:
    QStringList calls;
    QObject* on = nullptr;
    void showBusySheet(QObject* window) override
    {
        calls << "show " + window->objectName();
        on = window;
    }
    void hideBusySheet() override
    {
        calls << "hide";
        on = nullptr;
    }
};

// Runs fn on another thread and waits for it (the steps it queues are not run yet).
void fromThread(const std::function<void()>& fn)
{
    std::thread t(fn);
    t.join();
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(BusyWindow, TwoStartsAndTwoEndsShowOnceAndHideAtTheSecondEnd)
{
    BusyWindowController busy;
    RecordingSheet sheet;
    busy.setPresenter(&sheet);
    QObject main;
    main.setObjectName("main");

    fromThread([&] {
        busy.startShowingBusyWindow(&main);
        busy.startShowingBusyWindow(&main);
    });
    EXPECT_TRUE(sheet.calls.isEmpty()); // queued to the GUI thread, not run on the caller
    settle();
    EXPECT_EQ(sheet.calls, QStringList({"show main"}));
    EXPECT_EQ(busy.iModal(), 2);
    EXPECT_EQ(busy.tempWindow(), &main);

    fromThread([&] { busy.endShowingBusyWindow(); });
    settle();
    EXPECT_EQ(sheet.calls, QStringList({"show main"}));
    EXPECT_TRUE(busy.isShowing());

    busy.endShowingBusyWindow();
    settle();
    EXPECT_EQ(sheet.calls, QStringList({"show main", "hide"}));
    EXPECT_EQ(busy.iModal(), 0);
    EXPECT_EQ(busy.tempWindow(), nullptr);

    // An end with nothing up changes nothing.
    busy.endShowingBusyWindow();
    settle();
    EXPECT_EQ(busy.iModal(), 0);
    EXPECT_EQ(sheet.calls.size(), 2);
}

TEST(BusyWindow, AStartForAnotherWindowIsBalancedByItsEnd)
{
    BusyWindowController busy;
    RecordingSheet sheet;
    busy.setPresenter(&sheet);
    QObject first;
    first.setObjectName("first");
    QObject second;
    second.setObjectName("second");

    busy.startShowingBusyWindow(&first);
    busy.startShowingBusyWindow(&second); // shows nothing, but counts
    busy.endShowingBusyWindow(); // the second's end
    settle();
    // The first window's work goes on: its sheet stays.
    EXPECT_EQ(sheet.calls, QStringList({"show first"}));
    EXPECT_EQ(sheet.on, &first);
    busy.endShowingBusyWindow();
    settle();
    EXPECT_EQ(sheet.calls, QStringList({"show first", "hide"}));

    // Calls from several threads keep each thread's order and balance out.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int n = 0; n < 50; ++n) {
                busy.startShowingBusyWindow(&first);
                busy.endShowingBusyWindow();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    settle();
    EXPECT_EQ(busy.iModal(), 0);
    EXPECT_EQ(sheet.calls.count("hide"), sheet.calls.count("show first"));
    EXPECT_FALSE(busy.isShowing());
    busy.startShowingBusyWindow(nullptr); // refused, logged
    settle();
    EXPECT_EQ(busy.iModal(), 0);
}
