// The application's end: the delegate, which main() lets go before the application
// object, goes only once the work an export's threads still have under way has ended
// (it draws with what the application object holds), serving the GUI thread's events
// meanwhile, as that work may wait for the GUI thread.
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/WorkUnderWay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

TEST(AppEnd, TheDelegateGoesOnceTheWorkUnderWayHasEnded)
{
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    AppDelegate::Options options;
    options.asker = &asker;
    options.chooser = &chooser;
    options.desktop = &desktop;
    auto delegate = std::make_unique<AppDelegate>(options);

    // A stopped export's last piece of work: it hands something to the GUI thread and
    // waits for it, then still draws a moment.
    const int before = fm::workUnderWay();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    fm::startWorkThread([ended] {
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> answer = answered->get_future();
        fm::dispatch::mainQueue([answered] { answered->set_value(); });
        answer.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended->store(true);
    });
    delegate.reset();
    EXPECT_TRUE(ended->load()) << "the delegate went while the export's work was under way";
    EXPECT_EQ(fm::workUnderWay(), before);
    // Whatever the outcome, nothing of the test outlives it.
    EXPECT_TRUE(fm::waitForWorkUnderWay(std::chrono::seconds(30)));
}
