/*
 * Checks lookups of a block or text clip by time, actions that apply one setting to everything
 * after a question, and the rules for ending a preview and announcing a saved project. The fakes
 * give fixed answers, so each expected value follows from numbers in the test itself. Lookups work
 * on a list that was published beforehand. Results that arrive as notifications are caught in
 * locals through an observer, and the last test also has to turn the event loop until its
 * notification has come.
 */
#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

class FakeBlock : public IPhotoTemplateView {
public:
    explicit FakeBlock(float duration)
        : duration_(duration)
    { }
    bool isSinglePhotoTemplate_() const override { return true; }
    fm::ArchivablePtr playData_() const override { return nullptr; }
    float fSlideDuration_() const override { return duration_; }

private:
    float duration_;
};

class FakeTextClip : public ITextItemView {
public:
    FakeTextClip(float start, float end)
        : start_(start)
        , end_(end)
    { }
    fm::ArchivablePtr textLineItem() const override { return nullptr; }
    float startTime_() const override { return start_; }
    float endTime_() const override { return end_; }

private:
    float start_, end_;
};

// Gives the same preset answer each time and keeps the questions, so a test can check the wording
// and that the user was asked just once.
class FakeConfirmation : public Confirmation {
public:
    explicit FakeConfirmation(bool answer)
        : answer_(answer)
    { }
    bool confirm(const QString& question) override
    {
        questions.push_back(question);
        return answer_;
    }
    QStringList questions;

private:
    bool answer_;
};

// Publishes one block for each duration, in the order given, and returns the views so that a test
// can compare lookup results with them by pointer.
std::vector<std::shared_ptr<FakeBlock>> publishBlocks(
    PhotoTrackBlocks& track, std::initializer_list<float> durations)
{
    std::vector<std::shared_ptr<FakeBlock>> views;
    std::vector<PhotoTrackBlocks::Block> blocks;
    for (float d : durations) {
        views.push_back(std::make_shared<FakeBlock>(d));
        blocks.push_back({views.back(), views.back()->fSlideDuration_()});
    }
    track.publish(std::move(blocks));
    return views;
}

} // namespace

TEST(TimelineServices, BlockUnderThePlayHead)
{
    PhotoTrackBlocks track;
    EXPECT_EQ(track.getPhotoTemplateForTime(0), nullptr) << "empty track";
    const auto views = publishBlocks(track, {5, 3, 4});
    struct Case {
        float t;
        int block; // -1: none
        float inBlock;
    };
    // The blocks cover 0 to 5, 5 to 8 and 8 to 12 seconds. A time on a border belongs to the
    // earlier block, so 5 is the end of block 0 and 8 is 3 seconds into block 1. A negative time
    // counts as the start of block 0, while a time past 12 or NaN finds nothing and gives 0.
    const Case cases[] = {{0, 0, 0}, {5, 0, 5}, {5.5f, 1, 0.5f}, {8, 1, 3}, {12, 2, 4}, {12.01f, -1, 0},
        {100, -1, 0}, {-1, 0, 0}, {NAN, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const auto hit = track.getPhotoTemplateForTime(c.t);
        EXPECT_EQ(hit, c.block < 0 ? nullptr : views[c.block]);
        EXPECT_NEAR(track.getTimeForTemplateTime(c.t), c.inBlock, 1e-5);
    }
    EXPECT_EQ(track.getPreTemplateItemForItem(views[0].get()), nullptr);
    EXPECT_EQ(track.getPreTemplateItemForItem(views[2].get()), views[1]);
    // This block was never published, so it has no neighbours, even though the track is not empty.
    FakeBlock stranger(1);
    EXPECT_EQ(track.getPreTemplateItemForItem(&stranger), nullptr);
    EXPECT_EQ(track.getNextTemplateItemForItem(views[0].get()), views[1]);
    EXPECT_EQ(track.getNextTemplateItemForItem(views[2].get()), nullptr);
    EXPECT_EQ(track.getNextTemplateItemForItem(&stranger), nullptr);

    // A snapshot taken before an edit stays whole; lookups see the new list.
    const auto before = track.snapshot();
    // Publishing replaces the whole list: 2 seconds lay in the old block of 5 seconds but is past
    // the end of the new one of 1 second.
    publishBlocks(track, {1});
    EXPECT_EQ(before->size(), 3u);
    EXPECT_EQ(track.getPhotoTemplateForTime(2), nullptr);
}

TEST(TimelineServices, TextClipAtATimeFirstInTrackOrderWins)
{
    TextTrackItems track;
    auto a = std::make_shared<FakeTextClip>(0, 4);
    auto b = std::make_shared<FakeTextClip>(2, 6);
    auto c = std::make_shared<FakeTextClip>(10, 12);
    // The first two clips overlap from 2 to 4, where the earlier entry wins. Ends are inclusive,
    // so 4 still finds the first clip and 12 the last, while 8 falls in the gap.
    track.publish({{a, 0, 4}, {b, 2, 6}, {c, 10, 12}});
    EXPECT_EQ(track.getTextItemForAtTime(3), a);
    EXPECT_EQ(track.getTextItemForAtTime(4), a);
    EXPECT_EQ(track.getTextItemForAtTime(5), b);
    EXPECT_EQ(track.getTextItemForAtTime(8), nullptr);
    EXPECT_EQ(track.getTextItemForAtTime(12), c);
    // The search stops at the first clip that starts after t, even if a later one holds t.
    track.publish({{c, 10, 12}, {a, 0, 4}});
    EXPECT_EQ(track.getTextItemForAtTime(1), nullptr);
}

TEST(EditorServices, MotionDurationToAllTakesThePanelValuesFirstAndCancelAppliesNothing)
{
    for (bool answer : {false, true}) {
        for (bool isVideo : {false, true}) {
            MotionItem edited;
            // These are the panel's values, not yet the item's. With a duration of 3 and a fade-in
            // of 2, the typed fade-out of 2 must come out as 1, and that holds after a cancel too.
            edited.setDUIDuration(3);
            edited.setDUIMotionEndAt(4);
            edited.setDUIFadeInDuration(2);
            edited.setDUIFadeOutDuration(2);
            FakeConfirmation ask(answer);
            // Stays at -1 if the callback never runs. Otherwise it holds the duration the item had
            // at that moment, which shows that the panel's values were taken over before anything
            // was applied.
            double durationWhenApplied = -1;
            const bool applied = applyMotionDurationToAllConfirmed(
                edited, isVideo, ask, [&] { durationWhenApplied = edited.dDuration(); });
            EXPECT_EQ(applied, answer);
            EXPECT_DOUBLE_EQ(edited.dDuration(), 3);
            EXPECT_DOUBLE_EQ(edited.dFadeOutDuration(), 1);
            EXPECT_DOUBLE_EQ(durationWhenApplied, answer ? 3 : -1);
            ASSERT_EQ(ask.questions.size(), 1);
            EXPECT_EQ(ask.questions.first(),
                QString("Would you like to apply the motion duration to all ")
                    + (isVideo ? "videos?" : "photos?"));
        }
    }
}

TEST(EditorServices, TransitionToAllCopiesTheNameAndFlushesThumbnails)
{
    // The second item is not handed to the function, yet its name must change: the action has to
    // reach items that merely exist.
    TransitionItem edited, other;
    edited.setStrTransitionName("Dissolve.qtz");
    // Only the address matters: it is the sender given both to the observer and to the action.
    const int panel = 0;
    int flushes = 0;
    QImage shown;
    auto token = fm::NotificationCenter::defaultCenter().addObserver(
        kNotificationFlushTransitionThumbnails, &panel, [&](const fm::Notification& n) {
            ++flushes;
            shown = n.userInfo.value(kKeyTransitionThumbnail).value<QImage>();
        });
    QVariantMap askedFor;
    auto thumbnail = [&](const QVariantMap& info) {
        askedFor = info;
        QImage image(68, 51, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::cyan);
        return image;
    };

    FakeConfirmation cancel(false);
    EXPECT_FALSE(applyTransitionToAllConfirmed(edited, cancel, &panel, thumbnail));
    EXPECT_TRUE(other.strTransitionName().isNull());
    EXPECT_EQ(flushes, 0);
    EXPECT_EQ(cancel.questions, QStringList {"Would you like to apply the transition to all?"});

    FakeConfirmation ok(true);
    EXPECT_TRUE(applyTransitionToAllConfirmed(edited, ok, &panel, thumbnail));
    EXPECT_EQ(other.strTransitionName(), "Dissolve.qtz");
    EXPECT_EQ(
        askedFor, (QVariantMap {{"QuartzType", "QuartzType_Transition"}, {"QuartzName", "Dissolve.qtz"}}));
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(shown.size(), QSize(68, 51));
}

TEST(ShellServices, PreviewStopsNearTheEndOnlyForTimelinesOfATenthOfASecondOrMore)
{
    struct Case {
        double time, length;
        bool stop;
    };
    // At 9.95 of 10 only 0.05 seconds are left, so the preview stops; at 9.85 it goes on. A
    // timeline of exactly 0.1 stops at its very start, but one of 0.05 does not stop even at its
    // end.
    for (const Case& c : {Case {9.95, 10, true}, Case {9.85, 10, false}, Case {10, 10, true},
             Case {0.0, 0.1, true}, Case {0.05, 0.05, false}, Case {0, 0, false}}) {
        EXPECT_EQ(shouldStopPreviewAtTime(c.time, c.length), c.stop) << c.time << " of " << c.length;
    }
}

TEST(ShellServices, PostSaveProjectFromAnotherThreadArrivesOnTheGuiThread)
{
    QString folder;
    std::thread::id deliveredOn;
    auto token = fm::NotificationCenter::defaultCenter().addObserver(
        kSavingProjectNotification, nullptr, [&](const fm::Notification& n) {
            folder = n.userInfo.value(kNewProjectPathKey).toString();
            deliveredOn = std::this_thread::get_id();
        });
    // The thread is joined before the locals are read, so the worker can no longer touch them. A
    // delivery made directly on it would show as a different thread id below.
    std::thread([] { postSaveProject("/projects/trip"); }).join();
    QElapsedTimer timer;
    timer.start();
    // Delivery needs this thread's event loop, which the test turns by hand. The limit of 5
    // seconds makes a lost notification fail the checks below instead of hanging the run.
    while (folder.isEmpty() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(folder, "/projects/trip");
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}
