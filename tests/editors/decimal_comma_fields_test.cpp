// The photo motion panel's seconds fields on a decimal-comma desktop: they show digits and
// a point, take "6.5" as 6.5 s and refuse "7,5", with Qt's default locale German.
#include "panel_test_support.h"
#include "support/decimal_comma.h"
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Edit/MotionTimingControls.h"
#include "Fenmoor/Timeline/Edit/Panel/SecondsSlider.h"
#include "Fenmoor/Timeline/Edit/PhotoMotionViewController.h"
#include "platform/foundation/NumericLocale.h"

namespace {

class DecimalCommaFields : public fmtest::ScratchSettings { };

TEST_F(DecimalCommaFields, ThePhotoTimingFieldsShowAndTakeAPoint)
{
    // The program on such a desktop: the locale the application object takes from LANG,
    // then the numbers put back to C by main. Qt's default locale stays German.
    const fmtest::DecimalCommaScope comma;
    ASSERT_TRUE(comma.active()) << comma.error().toStdString();
    ASSERT_TRUE(fm::keepNumbersInCLocale());
    fmtest::FakeAsker asker;
    fmtest::SpyPanelDelegate spy;
    PhotoMotionViewController panel;
    panel.setODelegate(&spy);
    panel.setServices(EditorUiServices {&asker, nullptr, nullptr});
    panel.resize(270, 200);
    panel.show();
    const std::shared_ptr<PhotoLineItemImage> photo = PhotoLineItem::itemWithSourceImagePath({}, {});
    MotionItem& motion = *photo->oMotionItem();
    motion.setDMaxDuration(12);
    motion.setDUIDuration(5);
    motion.setDUIMotionEndAt(5);
    motion.checkMotionInfo();
    panel.startEdittingPhotoLineItem(photo);
    MotionTimingControls& t = *panel.timing();
    EXPECT_EQ(t.edtDuraion()->text().toStdString(), "5.0S");
    EXPECT_EQ(t.edtFadeOutDuration()->text().toStdString(), "1.0S");

    fmtest::typeInto(t.edtDuraion(), QStringLiteral("6.5"));
    EXPECT_EQ(t.edtDuraion()->text().toStdString(), "6.5S");
    EXPECT_DOUBLE_EQ(t.sldDuration()->seconds(), 6.5);
    fmtest::typeInto(t.edtFadeOutDuration(), QStringLiteral("0.5S"));
    EXPECT_EQ(t.edtFadeOutDuration()->text().toStdString(), "0.5S");
    fmtest::typeInto(t.edtDuraion(), QStringLiteral("7,5"));
    EXPECT_EQ(t.edtDuraion()->text().toStdString(), "6.5S") << "a comma is refused";
    panel.endEditting();
    EXPECT_DOUBLE_EQ(motion.dUIDuration(), 6.5);
    EXPECT_DOUBLE_EQ(motion.dUIFadeOutDuration(), 0.5);
    EXPECT_DOUBLE_EQ(motion.dUIFadeInDuration(), 1.0);
}

} // namespace
