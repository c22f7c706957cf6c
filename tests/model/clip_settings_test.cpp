/*
 * Checks the settings objects attached to a clip: how transitions, filters, masks, photo borders
 * and photo backs start out, survive archiving, and pass their values to others. Three starting
 * points are kept apart, because they give different defaults: a newly built object, one read from
 * an archive that lacks keys, and a mask filled from a partial dictionary. The apply-to-all tests
 * go through the notification centre, which is shared by the whole process, so a sender reaches
 * objects it holds no pointer to. Each test therefore builds its own objects as locals and checks
 * both those that must change and those that must not.
 */
#include "Fenmoor/Timeline/Common/ApplyToAll.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/MaskItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBackItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBorderItem.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "model/model_archive_support.h"

#include <limits>
#include <memory>
#include <vector>

using modeltest::readFromKeys;
using modeltest::roundTrip;

namespace {

// A subclass is not "exactly the same class": it must neither receive nor send copies.
class FadingTransitionItem : public TransitionItem { };

} // namespace

// These are the constructor's values, not the ones an archive without keys gives: a new transition
// lasts 3.0 and is used, while MissingKeys expects 0 and false.
TEST(ClipSettings, FreshValues)
{
    TransitionItem t;
    EXPECT_TRUE(t.strTransitionName().isNull());
    EXPECT_DOUBLE_EQ(t.dDuration(), 3.0);
    EXPECT_TRUE(t.bBeUsed());
    FilterItem f;
    EXPECT_DOUBLE_EQ(f.dSaturation(), 1);
    EXPECT_DOUBLE_EQ(f.dBrightness(), 0);
    EXPECT_DOUBLE_EQ(f.dContrast(), 1);
    EXPECT_FALSE(MaskItem().isMasked());
    PhotoBorderItem border;
    EXPECT_FALSE(border.bEnable());
    EXPECT_EQ(border.clColor(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(border.dRatio(), 0.5);
    PhotoBackItem back;
    EXPECT_TRUE(back.bEnable());
    EXPECT_EQ(back.clColor(), QColor(Qt::black));
}

TEST(ClipSettings, EveryClassRoundTrips)
{
    // Every value set in this test differs from the fresh one, so an object that came back with
    // its constructor's values would fail.
    auto t = std::make_shared<TransitionItem>();
    t->setStrTransitionName("Dissolve.qtz");
    t->setDDuration(1.75);
    t->setBBeUsed(false);
    auto t2 = roundTrip(t);
    EXPECT_EQ(t2->strTransitionName(), "Dissolve.qtz");
    EXPECT_DOUBLE_EQ(t2->dDuration(), 1.75);
    EXPECT_FALSE(t2->bBeUsed());

    auto f = std::make_shared<FilterItem>();
    f->setDSaturation(0.25);
    f->setDBrightness(-0.5);
    f->setDContrast(1.5);
    auto f2 = roundTrip(f);
    EXPECT_DOUBLE_EQ(f2->dSaturation(), 0.25);
    EXPECT_DOUBLE_EQ(f2->dBrightness(), -0.5);
    EXPECT_DOUBLE_EQ(f2->dContrast(), 1.5);

    auto m = std::make_shared<MaskItem>();
    m->setDX(0.1);
    m->setDY(0.2);
    m->setDWidth(0.3);
    m->setDHeight(0.4);
    auto m2 = roundTrip(m);
    EXPECT_EQ(m2->makeInfoDictionary(), m->makeInfoDictionary());

    // The fourth colour component, 40, makes the border's colour translucent, so alpha has to
    // survive the archive along with red, green and blue.
    auto border = PhotoBorderItem::photoBorderOf(true, QColor(10, 20, 30, 40), 0.8);
    auto border2 = roundTrip(border);
    EXPECT_TRUE(border2->bEnable());
    EXPECT_EQ(border2->clColor(), QColor(10, 20, 30, 40));
    EXPECT_DOUBLE_EQ(border2->dRatio(), 0.8);

    auto back = PhotoBackItem::photoBackOf(false, QColor(200, 100, 50));
    auto back2 = roundTrip(back);
    EXPECT_FALSE(back2->bEnable());
    EXPECT_EQ(back2->clColor(), QColor(200, 100, 50));
}

TEST(ClipSettings, MissingKeys)
{
    auto noKeys = [](fm::KeyedArchiver&) {};
    auto t = readFromKeys<TransitionItem>(noKeys);
    EXPECT_TRUE(t->strTransitionName().isNull());
    EXPECT_DOUBLE_EQ(t->dDuration(), 0);
    EXPECT_FALSE(t->bBeUsed());

    // A mask or filter without keys would black out or grey the clip: fresh values instead.
    auto m = readFromKeys<MaskItem>([](fm::KeyedArchiver& a) { a.encodeDouble("MI_Width", 0.5); });
    // Only the width was in the archive. The height must come back as 1, not 0, since defaults are
    // filled in key by key and not for the mask as a whole.
    EXPECT_DOUBLE_EQ(m->dX(), 0);
    EXPECT_DOUBLE_EQ(m->dWidth(), 0.5);
    EXPECT_DOUBLE_EQ(m->dHeight(), 1);
    EXPECT_FALSE(readFromKeys<MaskItem>(noKeys)->isMasked());
    auto f = readFromKeys<FilterItem>([](fm::KeyedArchiver& a) { a.encodeDouble("FI_Brightness", 0.2); });
    EXPECT_DOUBLE_EQ(f->dSaturation(), 1);
    EXPECT_DOUBLE_EQ(f->dBrightness(), 0.2);
    EXPECT_DOUBLE_EQ(f->dContrast(), 1);

    // Border and back: flags and ratio read NO / 0, a missing colour its fresh value.
    auto border = readFromKeys<PhotoBorderItem>(noKeys);
    EXPECT_FALSE(border->bEnable());
    EXPECT_DOUBLE_EQ(border->dRatio(), 0);
    EXPECT_EQ(border->clColor(), QColor(Qt::white));
    // A new back is enabled, so false here shows that a missing flag replaces the constructor's
    // value, while a missing colour does not.
    auto back = readFromKeys<PhotoBackItem>(noKeys);
    EXPECT_FALSE(back->bEnable());
    EXPECT_EQ(back->clColor(), QColor(Qt::black));
}

TEST(ClipSettings, MaskIsExactAndNaNCountsAsMasked)
{
    struct Case {
        double x, y, w, h;
        bool masked;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only exactly 0, 0, 1, 1 counts as unmasked. A width of 0.9999999 or an x of 1e-12 would slip
    // through a comparison with tolerance, and NaN compares unequal to everything, 1 included.
    for (const Case& c : {Case {0, 0, 1, 1, false}, Case {0, 0, 0.9999999, 1, true},
             Case {1e-12, 0, 1, 1, true}, Case {0, 0, 1, nan, true}}) {
        MaskItem m;
        m.keepTheSameFrom({{"X", c.x}, {"Y", c.y}, {"Width", c.w}, {"Height", c.h}});
        EXPECT_EQ(m.isMasked(), c.masked) << c.w << " " << c.h;
    }
    MaskItem partial;
    // A key absent from the dictionary reads as 0, unlike one absent from an archive, where the
    // height would stay 1.
    partial.keepTheSameFrom({{"Width", 1.0}});
    EXPECT_DOUBLE_EQ(partial.dHeight(), 0);
}

TEST(ClipSettings, SynchronizeCopiesBorderAndBack)
{
    PhotoBorderItem border;
    border.synchronize(*PhotoBorderItem::photoBorderOf(true, Qt::red, 0.9));
    EXPECT_TRUE(border.bEnable());
    EXPECT_EQ(border.clColor(), QColor(Qt::red));
    EXPECT_DOUBLE_EQ(border.dRatio(), 0.9);
    PhotoBackItem back;
    back.synchronize(*PhotoBackItem::photoBackOf(false, Qt::blue));
    EXPECT_FALSE(back.bEnable());
    EXPECT_EQ(back.clColor(), QColor(Qt::blue));
}

TEST(ApplyToAll, FilterReachesEveryOtherLiveFilterAndTheSenderKeepsItsValues)
{
    std::vector<std::shared_ptr<FilterItem>> filters;
    for (int i = 0; i < 100; ++i) {
        // Each filter gets its own saturation, 0 to 99, so one that the broadcast missed cannot
        // hold the expected 0.5 by chance.
        filters.push_back(std::make_shared<FilterItem>());
        filters.back()->setDSaturation(i);
    }
    // One read back from an archive observes as well.
    auto source = std::make_shared<FilterItem>();
    source->setDSaturation(0.3);
    filters.push_back(roundTrip(source));
    // Dropping the original leaves the copy read from the archive, at index 100, to show that it
    // observes by itself.
    source.reset();
    // A dead one must not be reached.
    filters.push_back(std::make_shared<FilterItem>());
    // The pointer stays in the list as null and is skipped below; what matters is that the
    // broadcast runs after its filter was destroyed.
    filters.back().reset();

    FilterItem& sender = *filters[42];
    sender.setDSaturation(0.5);
    sender.setDBrightness(0.1);
    sender.setDContrast(1.4);
    sender.applyToAll();
    for (const auto& f : filters) {
        if (!f) {
            continue;
        }
        EXPECT_DOUBLE_EQ(f->dSaturation(), 0.5);
        EXPECT_DOUBLE_EQ(f->dBrightness(), 0.1);
        EXPECT_DOUBLE_EQ(f->dContrast(), 1.4);
    }
}

TEST(ApplyToAll, OnlyExactlyTheSameClassCopies)
{
    std::vector<std::unique_ptr<TransitionItem>> items;
    for (int i = 0; i < 100; ++i) {
        // Indexes 0, 10, 20 and so on hold the subclass: 10 objects against 90 plain transitions.
        if (i % 10 == 0) {
            items.push_back(std::make_unique<FadingTransitionItem>());
        } else {
            items.push_back(std::make_unique<TransitionItem>());
        }
        items.back()->setStrTransitionName(QString("T%1").arg(i));
        items.back()->setBBeUsed(i % 2 == 0);
    }
    FilterItem filter;
    filter.setDSaturation(0.2);

    // The filter notification posted by a transition, and one without any object or
    // class, change nothing.
    apply_to_all::post(kNotificationFilterApplyToAll, *items[1]);
    // The object sent here is a filter under the transition's notification name, so a receiver has
    // to check the sender's class before reading transition values from it.
    fm::NotificationCenter::defaultCenter().postNotification(kNotificationTransitionApplyToAll, &filter);
    fm::NotificationCenter::defaultCenter().postNotification(kNotificationTransitionApplyToAll, nullptr);
    EXPECT_DOUBLE_EQ(filter.dSaturation(), 0.2);
    EXPECT_EQ(items[2]->strTransitionName(), "T2");

    // Duration to all: durations only; the subclass's objects only hear each other.
    items[3]->setDDuration(2.0);
    items[3]->applyDurationToAll();
    // Item 10 is of the subclass and sends last, so plain items still at 2.0 show that its 9.0 did
    // not reach them.
    items[10]->setDDuration(9.0);
    items[10]->applyDurationToAll();
    for (int i = 0; i < 100; ++i) {
        const bool subclass = i % 10 == 0;
        EXPECT_DOUBLE_EQ(items[i]->dDuration(), subclass ? 9.0 : 2.0) << i;
        EXPECT_EQ(items[i]->strTransitionName(), QString("T%1").arg(i));
        EXPECT_EQ(items[i]->bBeUsed(), i % 2 == 0);
    }

    items[5]->setStrTransitionName("Dissolve.qtz");
    items[5]->applyToAll();
    items[7]->setBBeUsed(false);
    items[7]->applyBeUsedToAll();
    for (int i = 0; i < 100; ++i) {
        const bool subclass = i % 10 == 0;
        EXPECT_EQ(items[i]->strTransitionName(), subclass ? QString("T%1").arg(i) : QString("Dissolve.qtz"));
        // Multiples of ten are even, so the subclass's objects all began as used and must stay so,
        // while plain even items such as item 2 must turn from true to false.
        EXPECT_EQ(items[i]->bBeUsed(), subclass ? i % 2 == 0 : false);
    }
}
