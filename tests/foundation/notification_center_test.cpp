/*
 * Checks which observers a posted notification reaches, and that giving up an observer's token
 * ends its delivery, even during a post or against another thread. Each test keeps the tokens from
 * addObserver in locals, because a registration lasts only as long as its token. Handlers count
 * their calls for the checks that follow.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using fm::Notification;
using fm::NotificationCenter;
using fm::ObserverToken;

TEST(NotificationCenter, DeliversByNameAndSenderSynchronously)
{
    NotificationCenter center;
    int a = 0, b = 0, any = 0;
    // Only the addresses matter: the values are equal, but two objects give two distinct senders.
    const int senderA = 0, senderB = 0;
    QVariantMap lastInfo;
    auto t1 = center.addObserver("N", &senderA, [&](const Notification& n) {
        ++a;
        lastInfo = n.userInfo;
    });
    auto t2 = center.addObserver("N", &senderB, [&](const Notification&) { ++b; });
    auto t3 = center.addObserver("N", nullptr, [&](const Notification&) { ++any; });
    auto other = center.addObserver("Other", nullptr, [&](const Notification&) { ADD_FAILURE(); });

    center.postNotification("N", &senderA, {{"NewProjectPath", "/p"}});
    // No event loop runs in between, so the count is 1 only if the handler ran inside
    // postNotification.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(any, 1);
    EXPECT_EQ(lastInfo.value("NewProjectPath").toString(), "/p");
}

TEST(NotificationCenter, DroppedTokenStopsDeliveryEvenFromInsideAHandler)
{
    NotificationCenter center;
    int first = 0, second = 0;
    ObserverToken t2;
    auto t1 = center.addObserver("N", nullptr, [&](const Notification&) {
        ++first;
        t2.reset(); // the second observer goes away during this delivery
    });
    // Registered second, so the first handler has reset this token before its turn comes.
    t2 = center.addObserver("N", nullptr, [&](const Notification&) { ++second; });
    center.postNotification("N", nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    ObserverToken self;
    int selfCount = 0;
    self = center.addObserver("S", nullptr, [&](const Notification&) {
        ++selfCount;
        self.reset();
    });
    center.postNotification("S", nullptr);
    center.postNotification("S", nullptr);
    EXPECT_EQ(selfCount, 1);
}

TEST(NotificationCenter, NoDeliveryReachesAnObserverAfterItsTokenIsGone)
{
    NotificationCenter center;
    std::atomic<bool> stop {false};
    std::thread poster([&] {
        while (!stop) {
            center.postNotification("N", nullptr);
        }
    });
    int late = 0;
    for (int i = 0; i < 2000; ++i) {
        auto count = std::make_shared<std::atomic<int>>(0);
        auto token = center.addObserver("N", nullptr, [count](const Notification&) { ++*count; });
        token.reset();
        // The poster may deliver before the reset, so the count can already be above 0; only a
        // rise after this reading is late.
        const int afterReset = count->load();
        center.postNotification("N", nullptr);
        std::this_thread::yield();
        late += count->load() - afterReset;
    }
    stop = true;
    poster.join();
    EXPECT_EQ(late, 0);
}
