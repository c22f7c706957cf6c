// The filter and mask panels: typed percentages and plain positions, the position to
// value curves, reset and apply-to-all behind the asker; the mask's pixel fields
// keeping the rectangle inside the frame, following a change of output size, and
// writing nothing over a frame with a zero side. A panel with no item does nothing.
#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/FilterPanelLogic.h"
#include "Fenmoor/Timeline/Edit/FilterViewController.h"
#include "Fenmoor/Timeline/Edit/MaskItem.h"
#include "Fenmoor/Timeline/Edit/MaskViewController.h"
#include "Fenmoor/Timeline/Edit/Panel/PanelControls.h"
#include "support/widgets/ui_fakes.h"
#include "support/widgets/widget_test_support.h"

#include <QPushButton>

// Drives the two panels as real widgets: keys go to a field, positions to a slider and clicks to a
// button, and the result is read back from the item, the field texts and the report counter. Each
// fixture hands a default item to its panel in the constructor, so a test begins with editing
// under way. A test that sets values on the item directly starts editing again afterwards, because
// that is when the panel reads them. After endEditting the panel has no item, and the same
// gestures must then leave the old one alone.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using fm::panel::FilterPanelLogic;
using fm::panel::MaskPanelLogic;

// Counts the reports, so a test can tell one write from none and from several.
class FilterSpy : public ItemEditorDelegate {
public:
    int reports = 0;
    void filterDidChange() override { ++reports; }
};

// What a person does: replace the text, then Return.
void type(QLineEdit* field, const QString& text)
{
    // Backspace on the selection empties the field first. With an empty `text` keyClicks sends
    // nothing, so this step is what lets Return commit an empty field.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The item is built by its member initialiser before the constructor body runs, so
// startEdittingFilterItem already gets a live one.
class Filter : public ::testing::Test {
protected:
    Filter()
    {
        panel.setODelegate(&spy);
        // Only the asker is supplied; the other two services stay null.
        panel.setServices({&asker, nullptr, nullptr});
        panel.resize(260, 144);
        panel.show();
        panel.startEdittingFilterItem(item);
    }
    PanelField* field(int c) const { return panel.field(c); }

    // The panel is given the addresses of the spy and the asker. Both are declared before it and
    // so are destroyed after it.
    FilterSpy spy;
    fmtest::FakeAsker asker;
    FilterViewController panel;
    std::shared_ptr<FilterItem> item = std::make_shared<FilterItem>();
};

// A text ending in % is divided by 100, a plain number is taken as the position itself, and
// anything refused brings back the text shown before.
TEST_F(Filter, TypedTextsEndAsWholePercentagesOrComeBack)
{
    struct Case {
        const char* typed;
        // Null marks a text that must be refused.
        const char* shown;
        double saturation; // 0 when refused: the item keeps its value
    };
    // "150.6%" shows that only the text is rounded: the field says 151% while the item holds
    // 1.506. "3" is above the top position and ends at 2.0, but "-1" is refused, not raised to 0.
    const Case cases[] = {{"150%", "150%", 1.5}, {"150.6%", "151%", 1.506}, {"1.5", "150%", 1.5},
        {"3", "200%", 2.0}, {"0.25", "25%", 0.25}, {"%50", nullptr, 0}, {"5%0", nullptr, 0},
        {"abc", nullptr, 0}, {"-1", nullptr, 0}};
    for (const Case& c : cases) {
        // Back to 0.8 before each case, so a refused text has a known 80% to return to and not the
        // result of the case before.
        item->setDSaturation(0.8);
        panel.startEdittingFilterItem(item);
        // Zeroed after editing starts, so the count covers the typing alone.
        spy.reports = 0;
        type(field(0), QString::fromLatin1(c.typed));
        if (c.shown) {
            EXPECT_EQ(field(0)->text(), QString::fromLatin1(c.shown)) << c.typed;
            EXPECT_DOUBLE_EQ(item->dSaturation(), c.saturation) << c.typed;
            // Saturation is its own position, so the slider can be compared with the item's value
            // directly.
            EXPECT_DOUBLE_EQ(panel.slider(0)->valueF(), c.saturation) << c.typed;
            EXPECT_EQ(spy.reports, 1) << c.typed;
        } else {
            EXPECT_EQ(field(0)->text(), QStringLiteral("80%")) << c.typed;
            EXPECT_DOUBLE_EQ(item->dSaturation(), 0.8) << c.typed;
            EXPECT_EQ(spy.reports, 0) << c.typed;
        }
    }
}

TEST_F(Filter, SliderPositionsMapToTheFilterValues)
{
    struct Case {
        int control;
        double position;
        double value;
        const char* shown;
    };
    // Saturation equals the position. Brightness is the position less 1: 0.5 gives -0.5. Contrast
    // equals the position up to 1 and then climbs three times as fast: 1.5 gives 1 + 3 x 0.5 =
    // 2.5, and 2.0 gives 4.0. The field shows the position, not the value.
    const Case cases[]
        = {{FilterPanelLogic::Saturation, 0.3, 0.3, "30%"}, {FilterPanelLogic::Brightness, 0.5, -0.5, "50%"},
            {FilterPanelLogic::Brightness, 2.0, 1.0, "200%"}, {FilterPanelLogic::Contrast, 0.5, 0.5, "50%"},
            {FilterPanelLogic::Contrast, 2.0, 4.0, "200%"}, {FilterPanelLogic::Contrast, 1.5, 2.5, "150%"}};
    for (const Case& c : cases) {
        panel.startEdittingFilterItem(std::make_shared<FilterItem>());
        // The cast needs no check, since the model being edited is the FilterItem passed in on the
        // line before.
        const auto fresh = std::static_pointer_cast<FilterItem>(panel.editedModel());
        spy.reports = 0;
        panel.slider(c.control)->setValueF(c.position);
        // The order must match the control numbers, because c.control indexes this array.
        const double values[] = {fresh->dSaturation(), fresh->dBrightness(), fresh->dContrast()};
        EXPECT_DOUBLE_EQ(values[c.control], c.value) << c.control << " at " << c.position;
        EXPECT_EQ(field(c.control)->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(spy.reports, 1);
    }
    // And back: an item's values place the sliders.
    item->setDSaturation(0.4);
    // The inverse curves: -0.25 + 1 puts the brightness slider at 0.75, and a contrast of 2.5
    // gives 1 + 1.5 / 3 = 1.5.
    item->setDBrightness(-0.25);
    item->setDContrast(2.5);
    panel.startEdittingFilterItem(item);
    EXPECT_DOUBLE_EQ(panel.slider(0)->valueF(), 0.4);
    EXPECT_DOUBLE_EQ(panel.slider(1)->valueF(), 0.75);
    EXPECT_DOUBLE_EQ(panel.slider(2)->valueF(), 1.5);
    EXPECT_EQ(field(2)->text(), QStringLiteral("150%"));
}

// The neutral values differ (1, 0 and 1), but each lies at position 1, so all three fields read
// 100%.
TEST_F(Filter, ResetWritesTheNeutralValuesWithOneReport)
{
    item->setDSaturation(0.2);
    item->setDBrightness(0.6);
    item->setDContrast(3.0);
    panel.startEdittingFilterItem(item);
    panel.btnReset()->click();
    EXPECT_DOUBLE_EQ(item->dSaturation(), 1.0);
    EXPECT_DOUBLE_EQ(item->dBrightness(), 0.0);
    EXPECT_DOUBLE_EQ(item->dContrast(), 1.0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(field(c)->text(), QStringLiteral("100%"));
    }
    // One report for three changed values. The counter is not zeroed in this test, so 1 also shows
    // that starting to edit reports nothing.
    EXPECT_EQ(spy.reports, 1);
}

TEST_F(Filter, ApplyToAllCopiesOnlyOnOk)
{
    // Never handed to the panel: apply-to-all has to reach it by itself, so it must be alive when
    // the button is clicked.
    FilterItem other;
    panel.slider(0)->setValueF(0.0);
    // The answer is set before the click, because the question is asked and answered within it.
    asker.answers = {QStringLiteral("Cancel")};
    panel.btnApplyToAll()->click();
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), QStringLiteral("Would you like to apply the filter effect to all?"));
    EXPECT_EQ(asker.asked.back().buttons, (QStringList {QStringLiteral("OK"), QStringLiteral("Cancel")}));
    // Still the default, although the edited item is already at 0.
    EXPECT_DOUBLE_EQ(other.dSaturation(), 1.0);
    asker.answers = {QStringLiteral("OK")};
    panel.btnApplyToAll()->click();
    EXPECT_DOUBLE_EQ(other.dSaturation(), 0.0);

    // A value still being typed is taken before the question.
    field(0)->selectAll();
    // No Return here. click() does not move the focus either, so the button's own handling has to
    // take the pending 30%.
    QTest::keyClicks(field(0), QStringLiteral("30%"));
    asker.answers = {QStringLiteral("OK")};
    panel.btnApplyToAll()->click();
    EXPECT_DOUBLE_EQ(item->dSaturation(), 0.3);
    EXPECT_DOUBLE_EQ(other.dSaturation(), 0.3);
}

TEST_F(Filter, APanelWithoutItsItemDoesNothing)
{
    // From here the panel has no item, while the test still holds the old one and can see whether
    // it was touched.
    panel.endEditting();
    spy.reports = 0;
    const QString before = field(1)->text();
    panel.slider(1)->setValueF(0.2);
    type(field(1), QStringLiteral("40%"));
    panel.btnReset()->click();
    panel.btnApplyToAll()->click();
    EXPECT_EQ(spy.reports, 0);
    // Apply-to-all must stop before the question, not merely ignore its answer.
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_DOUBLE_EQ(item->dBrightness(), 0.0);
}

// A window closing with a half-typed field ends that field's editing while the panel is
// already being destroyed: the panel must not act on it any more.
TEST(PanelTeardown, AFieldStillBeingEditedIsLeftAloneWhenThePanelGoes)
{
    // Held here as well, so both items can be read after the panels are gone.
    auto filter = std::make_shared<FilterItem>();
    auto mask = std::make_shared<MaskItem>();
    {
        // On the heap, so that the test picks the moment of destruction.
        auto* panel = new FilterViewController;
        panel->startEdittingFilterItem(filter);
        panel->show();
        panel->activateWindow();
        panel->field(0)->setFocus();
        // Editing ends when the focus is lost, so the field must really have it before the panel
        // is deleted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->field(0)->hasFocus(); }, 2000));
        panel->field(0)->selectAll();
        // Left without Return: the 50% is still pending at the delete.
        QTest::keyClicks(panel->field(0), QStringLiteral("50%"));
        delete panel;
    }
    {
        auto* panel = new MaskViewController;
        // Without a frame size nothing would be written anyway, and the check below would prove
        // nothing.
        panel->updateDisplaySize(QSizeF(1280, 720));
        panel->startEdittingMaskItem(mask);
        panel->show();
        panel->activateWindow();
        PanelField* x = panel->field(MaskPanelLogic::X);
        x->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return x->hasFocus(); }, 2000));
        x->setText(QStringLiteral("640"));
        delete panel;
    }
    // Had the pending texts been taken, the saturation would be 0.5, and x = 640 of 1280 would
    // have made both x and the width 0.5.
    EXPECT_DOUBLE_EQ(filter->dSaturation(), 1.0);
    EXPECT_DOUBLE_EQ(mask->dX(), 0.0);
    EXPECT_DOUBLE_EQ(mask->dWidth(), 1.0);
}

class Mask : public ::testing::Test {
protected:
    Mask()
    {
        panel.resize(260, 150);
        panel.show();
        // The size comes first, as the pixel fields are the item's fractions multiplied by it.
        panel.updateDisplaySize(QSizeF(1280, 720));
        panel.startEdittingMaskItem(item);
    }
    // The texts in field order 0 to 3: x, y, width, height. The expected lists below rely on that
    // order.
    QStringList fields() const
    {
        QStringList texts;
        for (int f = 0; f < 4; ++f) {
            texts << panel.field(static_cast<MaskPanelLogic::Field>(f))->text();
        }
        return texts;
    }
    void typeIn(MaskPanelLogic::Field f, const char* text)
    {
        type(panel.field(f), QString::fromLatin1(text));
    }

    MaskViewController panel;
    std::shared_ptr<MaskItem> item = std::make_shared<MaskItem>();
};

TEST_F(Mask, ANewMaskShowsTheWholeFrame)
{
    EXPECT_EQ(panel.tlkSourceSize()->text(), QStringLiteral("1280 x 720"));
    EXPECT_EQ(fields(), (QStringList {"0", "0", "1280", "720"}));
}

// The steps build on each other: each starts from the rectangle the one before left, so they
// cannot be reordered.
TEST_F(Mask, EditingAFieldKeepsTheRectangleInsideTheFrame)
{
    struct Step {
        MaskPanelLogic::Field field;
        const char* typed;
        QStringList after; // x, y, width, height
    };
    // X 1000 leaves 1280 - 1000 = 280 for the width. Width 2000 is cut to 1280, which forces x
    // back to 0. Y 700.4 is rounded to 700 and leaves 20 rows; Height 100 then pulls y up to 620.
    // In the last step y returns to 0 but the height stays 100: a size that was cut does not grow
    // back.
    const Step steps[] = {
        {MaskPanelLogic::X, "1000", {"1000", "0", "280", "720"}}, // the position shrinks the size
        {MaskPanelLogic::Width, "2000", {"0", "0", "1280", "720"}}, // the size moves the position
        {MaskPanelLogic::Y, "700.4", {"0", "700", "1280", "20"}},
        {MaskPanelLogic::Height, "100", {"0", "620", "1280", "100"}},
        {MaskPanelLogic::X, "640", {"640", "620", "640", "100"}},
        {MaskPanelLogic::Width, "12a", {"640", "620", "640", "100"}}, // refused: partner alone
        {MaskPanelLogic::Y, "", {"640", "0", "640", "100"}}, // empty is 0
    };
    for (const Step& s : steps) {
        typeIn(s.field, s.typed);
        EXPECT_EQ(fields(), s.after) << s.typed;
        EXPECT_DOUBLE_EQ(item->dX(), s.after[0].toDouble() / 1280) << s.typed;
        // y counts from the top; the item keeps the bottom edge.
        const double bottom = 720 - s.after[1].toDouble() - s.after[3].toDouble();
        EXPECT_DOUBLE_EQ(item->dY(), bottom / 720) << s.typed;
        EXPECT_DOUBLE_EQ(item->dWidth(), s.after[2].toDouble() / 1280) << s.typed;
        EXPECT_DOUBLE_EQ(item->dHeight(), s.after[3].toDouble() / 720) << s.typed;
    }
}

TEST_F(Mask, TheFieldsCountFromTheTopLeftWhileTheItemKeepsItsBottomEdge)
{
    // The top is 720 x (1 - y - height): for the first case 720 x (1 - 0.5 - 0.25) = 180.
    struct Case {
        double x, y, width, height; // the item's fractions, y from the bottom
        QStringList fields; // x, y from the top, width, height
    } cases[] = {
        {0.25, 0.5, 0.5, 0.25, {"320", "180", "640", "180"}},
        {0, 0, 1, 0.5, {"0", "360", "1280", "360"}}, // the bottom half
        {0, 0.5, 1, 0.5, {"0", "0", "1280", "360"}}, // the top half
        {0.15625, 0.16666666666666666, 0.625, 0.69444444444444442, {"200", "100", "800", "500"}},
    };
    for (const Case& c : cases) {
        item->setDX(c.x);
        item->setDY(c.y);
        item->setDWidth(c.width);
        item->setDHeight(c.height);
        panel.startEdittingMaskItem(item);
        EXPECT_EQ(fields(), c.fields) << c.y;
        panel.endEditting(); // writes the fields back: the same rectangle
        // Near, not equal, since the fraction has gone to pixels and back.
        EXPECT_NEAR(item->dY(), c.y, 1e-12) << c.y;
        EXPECT_NEAR(item->dHeight(), c.height, 1e-12) << c.y;
    }
    // Typed from the top: X 200, Y 100, W 800, H 500 is rows 100 to 599 of 720.
    panel.startEdittingMaskItem(item);
    typeIn(MaskPanelLogic::X, "200");
    typeIn(MaskPanelLogic::Width, "800");
    typeIn(MaskPanelLogic::Height, "500");
    typeIn(MaskPanelLogic::Y, "100");
    EXPECT_EQ(fields(), (QStringList {"200", "100", "800", "500"}));
    // 720 - 100 - 500 leaves 120 rows below the rectangle.
    EXPECT_DOUBLE_EQ(item->dY() * 720, 120.0);
    EXPECT_DOUBLE_EQ((1 - item->dY() - item->dHeight()) * 720, 100.0);
}

// The new pixels come from the item's fractions, not from the old fields: 0.77 of 720 was shown as
// 554, which scaled by 1.5 would give 831, while 0.77 x 1080 = 831.6 gives 832.
TEST_F(Mask, AnOutputSizeChangeKeepsTheFractionsToThePixel)
{
    item->setDX(0.3333);
    item->setDY(0.1);
    item->setDWidth(0.5);
    item->setDHeight(0.77);
    panel.startEdittingMaskItem(item);
    panel.updateDisplaySize(QSizeF(1920, 1080));
    EXPECT_EQ(panel.tlkSourceSize()->text(), QStringLiteral("1920 x 1080"));
    EXPECT_EQ(fields(), (QStringList {"640", "140", "960", "832"})); // top: 1080 x (1 - 0.1 - 0.77)
    // Rounding to whole pixels may shift a fraction by half a pixel of the new size: x becomes 640
    // / 1920 = 0.33333.
    EXPECT_NEAR(item->dX(), 0.3333, 0.5 / 1920);
    EXPECT_NEAR(item->dY(), 0.1, 0.5 / 1080);
    EXPECT_NEAR(item->dWidth(), 0.5, 0.5 / 1920);
    EXPECT_NEAR(item->dHeight(), 0.77, 0.5 / 1080);
    EXPECT_TRUE(panel.isEditting());
}

TEST_F(Mask, AZeroSideWritesNothing)
{
    // Not the default, so that a reset or a write of the fields would show.
    item->setDX(0.25);
    panel.startEdittingMaskItem(item);
    // Each side in turn, since a pixel is turned into a fraction by dividing by its side.
    for (const QSizeF size : {QSizeF(0, 720), QSizeF(1280, 0)}) {
        panel.updateDisplaySize(size);
        typeIn(MaskPanelLogic::Width, "100");
        panel.btnReset()->click();
        panel.endEditting();
        EXPECT_DOUBLE_EQ(item->dX(), 0.25);
        EXPECT_DOUBLE_EQ(item->dWidth(), 1.0);
        // endEditting has let go of the item, so the next size needs it attached again.
        panel.startEdittingMaskItem(item);
    }
}

TEST_F(Mask, ResetShowsAndWritesTheWholeFrameAndNoItemMeansNoWrite)
{
    typeIn(MaskPanelLogic::X, "100");
    panel.btnReset()->click();
    EXPECT_EQ(fields(), (QStringList {"0", "0", "1280", "720"}));
    EXPECT_DOUBLE_EQ(item->dX(), 0.0);
    EXPECT_DOUBLE_EQ(item->dWidth(), 1.0);
    panel.endEditting();
    // Set behind the panel's back after editing ended. A late write would replace it with 300 /
    // 1280, or with 0 from the reset.
    item->setDX(0.5);
    typeIn(MaskPanelLogic::X, "300");
    panel.btnReset()->click();
    panel.updateDisplaySize(QSizeF(640, 480));
    panel.endEditting();
    EXPECT_DOUBLE_EQ(item->dX(), 0.5);
}

} // namespace
