// The text card's motion panel: the type pop-up ("Custom" only while needed, a choice
// reported on `activated` unless it is the position held), and the timing with no cap
// on the motion end, written into the motion only when editing ends.
#include "panel_test_support.h"

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Edit/MotionTimingControls.h"
#include "Fenmoor/Timeline/Edit/Panel/SecondsSlider.h"
#include "Fenmoor/Timeline/Edit/TextMotionViewController.h"

#include <QComboBox>

namespace {

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// The panel stands alone, without the host, and reports to the spy, which is declared before it
// and so outlives it.
class TextMotionPanel : public ::testing::Test {
protected:
    TextMotionPanel()
    {
        panel.setODelegate(&spy);
        panel.resize(270, 180);
        panel.show();
    }
    // Does what a person's choice does, in the same order: the index moves first, then `activated`
    // is sent. Setting the index alone would not send that signal.
    void choose(int index)
    {
        panel.ppBtnMotionType()->setCurrentIndex(index);
        emit panel.ppBtnMotionType()->activated(index);
    }

    fmtest::SpyPanelDelegate spy;
    TextMotionViewController panel;
    std::shared_ptr<PhotoLineItemText> card = PhotoLineItem::itemWithText(QStringLiteral("Hello"));
};

TEST_F(TextMotionPanel, CustomIsListedOnlyWhileNeededAndChoicesGoUp)
{
    // This name is not one of the two the pop-up offers, so "Custom" is appended at index 2 and
    // selected.
    card->oMotionItem()->setStrMotionName(QStringLiteral("Pan 1.5x"));
    panel.startEdittingPhotoLineItem(card);
    EXPECT_EQ(itemsOf(panel.ppBtnMotionType()), (QStringList {"UpToDown", "DownToUp", "Custom"}));
    EXPECT_EQ(panel.ppBtnMotionType()->currentText(), "Custom");

    choose(2);
    EXPECT_TRUE(spy.textMotions.isEmpty()) << "the position already held reports nothing";
    // A named motion makes "Custom" unnecessary, so it leaves the list. Picking index 1 again
    // below is then the position held, and the count stays at 1.
    choose(1);
    EXPECT_EQ(spy.textMotions, QStringList {"DownToUp"});
    EXPECT_EQ(itemsOf(panel.ppBtnMotionType()), (QStringList {"UpToDown", "DownToUp"}));
    choose(1);
    EXPECT_EQ(spy.textMotions.size(), 1);

    // Moved by hand in the motion editor: "Custom" again; the restart on a named motion
    // shows that name.
    panel.becomeCustomMotion();
    EXPECT_EQ(panel.ppBtnMotionType()->currentText(), "Custom");
    panel.endEditting();
    card->makeMotionUpToDown();
    panel.startEdittingPhotoLineItem(card);
    EXPECT_EQ(panel.ppBtnMotionType()->currentText(), "UpToDown");
    panel.endEditting();
    // The pop-up stood at index 0, so this is a real change of position. The silence therefore
    // comes from having no card, not from the check for the same position.
    choose(1);
    EXPECT_EQ(spy.textMotions.size(), 1) << "no card: nothing reported";
}

// Follows the motion end as the duration shrinks from 15 to 12 to 8 seconds, while the motion
// itself keeps its 15 until editing ends.
TEST_F(TextMotionPanel, TheDurationMovesTheEndWithNoCapAndReachesTheMotionAtTheEnd)
{
    MotionItem& motion = *card->oMotionItem();
    // Starts with duration and motion end equal at 15 seconds, below the maximum of 20, so that
    // shortening the duration has to pull the end along.
    motion.setDMaxDuration(20);
    motion.setDUIDuration(15);
    motion.setDUIMotionEndAt(15);
    motion.checkMotionInfo();
    panel.startEdittingPhotoLineItem(card);
    MotionTimingControls& t = *panel.timing();
    EXPECT_EQ(t.edtMotionEndAt()->text(), "15.0S");

    t.sldDuration()->setValue(SecondsSlider::stepsOf(12));
    EXPECT_EQ(t.edtMotionEndAt()->text(), "12.0S") << "no 5 s cap on a card";
    EXPECT_DOUBLE_EQ(t.sldMotionEndAt()->maximumSeconds(), 12);
    fmtest::typeInto(t.edtDuraion(), QStringLiteral("8"));
    EXPECT_EQ(t.edtMotionEndAt()->text(), "8.0S");
    // The field takes the number with its unit, "2S", as well as the bare "8" typed above.
    fmtest::typeInto(t.edtFadeInDuration(), QStringLiteral("2S"));
    EXPECT_DOUBLE_EQ(motion.dUIDuration(), 15) << "the motion waits for the end of editing";

    panel.endEditting();
    EXPECT_DOUBLE_EQ(motion.dUIDuration(), 8);
    EXPECT_DOUBLE_EQ(motion.dUIMotionEndAt(), 8);
    EXPECT_DOUBLE_EQ(motion.dUIFadeInDuration(), 2);
    EXPECT_DOUBLE_EQ(motion.dDuration(), 8) << "checkMotionInfo ran";
}

} // namespace
