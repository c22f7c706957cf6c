// The transition panel: the duration field's rules, every change written at once, the
// three apply-to-all actions behind their question (the typed duration taken first), the
// thumbnail flush of the template's, and the template pick reported every time.
#include "panel_test_support.h"
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"
#include "Fenmoor/Timeline/Edit/Panel/SecondsSlider.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "Fenmoor/Timeline/Edit/TransitionViewController.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace {

// Common setup for the panel tests: a shown panel whose delegate is a spy and whose questions go
// to a scripted asker. The constructor gives no item to the panel, so each test decides when
// editing starts by calling startEdittingTransitionItem.
class TransitionPanel : public ::testing::Test {
protected:
    TransitionPanel()
    {
        panel.setODelegate(&spy);
        panel.setServices(EditorUiServices {&asker, nullptr, nullptr});
        panel.resize(270, 176);
        panel.show();
        edited->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
        edited->setDDuration(3.0);
    }

    // The asker and the spy are declared before the panel, which holds pointers to them, so they
    // are built first and destroyed after it. Keep this order.
    fmtest::FakeAsker asker;
    fmtest::SpyPanelDelegate spy;
    TransitionViewController panel;
    std::shared_ptr<TransitionItem> edited = std::make_shared<TransitionItem>();
    // This item is never handed to the panel. The apply-to-all test expects it to change all the
    // same, which shows that those actions reach beyond the item being edited.
    std::shared_ptr<TransitionItem> other = std::make_shared<TransitionItem>();
};

TEST_F(TransitionPanel, TheDurationFieldNormalisesOrBringsTheOldTextBack)
{
    struct Case {
        const char* typed;
        const char* shown;
        double duration;
    };
    // A typed number may carry a capital S or none, and is stored as rounded: 4.04 leaves 4.0 in
    // the item too, not just in the field. A lower-case s or a minus sign is refused, so the 3.0
    // from before stays. 25 is held to 10.0, and a lone S ends at 0.1.
    for (const Case& c : {Case {"4", "4.0S", 4.0}, Case {"4S", "4.0S", 4.0}, Case {"4.04S", "4.0S", 4.0},
             Case {"4s", "3.0S", 3.0}, Case {"-1", "3.0S", 3.0}, Case {"25", "10.0S", 10.0},
             Case {"S", "0.1S", 0.1}}) {
        // The duration must be reset before editing starts, because the panel fills its field from
        // the item at that moment. The refused inputs expect exactly this 3.0 back.
        edited->setDDuration(3.0);
        panel.startEdittingTransitionItem(edited);
        ASSERT_EQ(panel.edtDuration()->text(), "3.0S");
        fmtest::typeInto(panel.edtDuration(), QString::fromLatin1(c.typed));
        EXPECT_EQ(panel.edtDuration()->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_DOUBLE_EQ(edited->dDuration(), c.duration) << c.typed;
        // The slider counts in steps rather than seconds, so its reading is compared with a
        // tolerance, while the item's value has to match.
        EXPECT_NEAR(panel.sldDuration()->seconds(), c.duration, 1e-3) << c.typed;
        panel.endEditting();
    }
}

// Each value is checked before endEditting is called, so a panel that saved its changes up until
// the end would fail here.
TEST_F(TransitionPanel, SliderAndBoxWriteAtOnceAndNothingWaitsForTheEnd)
{
    panel.startEdittingTransitionItem(edited);
    EXPECT_TRUE(panel.btnUsingTransition()->isChecked());
    panel.sldDuration()->setValue(SecondsSlider::stepsOf(1.5));
    EXPECT_DOUBLE_EQ(edited->dDuration(), 1.5);
    EXPECT_EQ(panel.edtDuration()->text(), "1.5S");
    // 2.25 shows that the slider is finer than the field: the item takes it whole, where a typed
    // duration is rounded to tenths.
    panel.sldDuration()->setValue(SecondsSlider::stepsOf(2.25));
    EXPECT_DOUBLE_EQ(edited->dDuration(), 2.25);
    panel.btnUsingTransition()->click();
    EXPECT_FALSE(edited->bBeUsed());
    panel.endEditting();

    // Without its item the panel changes nothing and asks nothing.
    panel.sldDuration()->setValue(SecondsSlider::stepsOf(5));
    panel.btnUsingTransition()->click();
    for (QPushButton* all :
        {panel.btnApplyToAll(), panel.btnApplyDurationToAll(), panel.btnApplyBeUsedToAll()}) {
        // click() does nothing on a disabled button, so this passes whether the panel disables its
        // buttons or ignores them. What counts is that no question is asked.
        all->click();
    }
    // These are the values from before endEditting. A panel that still held the item would have
    // written 5 and switched the box back on.
    EXPECT_DOUBLE_EQ(edited->dDuration(), 2.25);
    EXPECT_FALSE(edited->bBeUsed());
    EXPECT_TRUE(asker.asked.empty());
}

// The two items differ in name, duration and use, so each of the three actions leaves its own
// trace on the other item. The steps build on each other: the values left by one block are the
// starting point of the next.
TEST_F(TransitionPanel, ApplyToAllActsOnOkOnlyAndTakesTheTypedDuration)
{
    int flushes = 0;
    QVariantMap flushed;
    auto token = fm::NotificationCenter::defaultCenter().addObserver(
        kNotificationFlushTransitionThumbnails, &panel, [&](const fm::Notification& n) {
            ++flushes;
            // Each notification replaces the map, so after the second flush it holds only what
            // that one carried.
            flushed = n.userInfo;
        });
    QImage thumbnail(68, 51, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::cyan);
    QVariantMap askedFor;
    // The lambda captures by reference and returns whatever the local image holds at the time of
    // the call. Emptying that image later in the test is therefore enough to simulate a template
    // without a thumbnail.
    panel.setThumbnailer([&](const QVariantMap& info) {
        askedFor = info;
        return thumbnail;
    });
    other->setStrTransitionName(QStringLiteral("Circle Close.qtz"));
    other->setDDuration(1.0);
    other->setBBeUsed(true);
    panel.startEdittingTransitionItem(edited);

    // Cancel changes nothing, for each of the three.
    asker.answers = {"Cancel", "Cancel", "Cancel"};
    // The click writes to the edited item at once and asks nothing. It makes the edited item
    // unused while the other is still used; without that difference, the last action could not be
    // seen to work.
    panel.btnUsingTransition()->click();
    panel.applyToAll();
    panel.applyDurationToAll();
    panel.applyBeUsedToAll();
    EXPECT_EQ(other->strTransitionName(), "Circle Close.qtz");
    EXPECT_DOUBLE_EQ(other->dDuration(), 1.0);
    EXPECT_TRUE(other->bBeUsed());
    EXPECT_EQ(flushes, 0);
    // This has to be an ASSERT, since the lines below index into the list. The entries follow the
    // order of the three calls: template, duration, use.
    ASSERT_EQ(asker.asked.size(), 3u);
    EXPECT_EQ(asker.asked[1].message, "Would you like to apply the transition duration to all?");
    EXPECT_EQ(asker.asked[2].message, "Would you like to apply the transition permission to all?");
    EXPECT_EQ(asker.asked[0].buttons, (QStringList {"OK", "Cancel"}));

    // The duration typed and not yet confirmed is the one applied.
    fmtest::typeInto(panel.edtDuration(), QStringLiteral("6"), false);
    asker.answers = {"OK"};
    // The edited item still holds 3.0 here. The action must first take the 6 from the field, which
    // also rewrites it as 6.0S, and then spread it; otherwise the other item would get 3.0.
    panel.btnApplyDurationToAll()->click();
    EXPECT_EQ(panel.edtDuration()->text(), "6.0S");
    EXPECT_DOUBLE_EQ(edited->dDuration(), 6.0);
    EXPECT_DOUBLE_EQ(other->dDuration(), 6.0);
    EXPECT_EQ(other->strTransitionName(), "Circle Close.qtz");
    asker.answers = {"OK"};
    panel.applyBeUsedToAll();
    EXPECT_FALSE(other->bBeUsed());
    EXPECT_EQ(flushes, 0) << "only the template's apply-to-all refreshes the thumbnails";

    asker.answers = {"OK"};
    panel.applyToAll();
    EXPECT_EQ(other->strTransitionName(), "Dissolve.qtz");
    // The thumbnailer is asked by type and name, and the name is that of the edited item's
    // template.
    EXPECT_EQ(
        askedFor, (QVariantMap {{"QuartzType", "QuartzType_Transition"}, {"QuartzName", "Dissolve.qtz"}}));
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(flushed.value(kKeyTransitionThumbnail).value<QImage>(), thumbnail);

    // No thumbnail for the template: the flush leaves the key out.
    thumbnail = QImage();
    asker.answers = {"OK"};
    panel.applyToAll();
    EXPECT_EQ(flushes, 2);
    EXPECT_FALSE(flushed.contains(kKeyTransitionThumbnail));
}

TEST_F(TransitionPanel, EveryTemplatePickIsReportedAlsoTheSameOne)
{
    QuartzPreviewController library(
        std::make_shared<RenderController>(QStringLiteral(FENMOOR_SOURCE_DIR "/resources")));
    panel.setOQuartzPreviewController(&library);
    QComboBox* templates = panel.vCtrlSinglePreviewController()->ppBtnQuartzItems();
    ASSERT_GT(templates->count(), 1);
    // The signal is emitted directly because activated stands for a user's pick and also comes
    // when the choice stays the same. Setting the current index would not report a repeated pick.
    emit templates->activated(1);
    EXPECT_TRUE(spy.transitions.isEmpty()) << "no item: nothing to report";
    panel.startEdittingTransitionItem(edited);
    emit templates->activated(1);
    emit templates->activated(1);
    ASSERT_EQ(spy.transitions.size(), 2);
    EXPECT_EQ(spy.transitions[0], spy.transitions[1]);
    EXPECT_TRUE(spy.transitions[0].endsWith(".qtz"));

    // Without a thumbnailer of its own, the library's catalogue makes the thumbnail.
    int flushes = 0;
    bool keyed = false;
    auto token = fm::NotificationCenter::defaultCenter().addObserver(
        kNotificationFlushTransitionThumbnails, &panel, [&](const fm::Notification& n) {
            ++flushes;
            keyed = n.userInfo.contains(kKeyTransitionThumbnail);
        });
    // The item takes a name that the library itself listed, so that the catalogue has a template
    // to draw. Only the presence of the thumbnail is checked, not its pixels.
    edited->setStrTransitionName(spy.transitions[0]);
    asker.answers = {"OK"};
    panel.applyToAll();
    EXPECT_EQ(flushes, 1);
    EXPECT_TRUE(keyed);
}

} // namespace
