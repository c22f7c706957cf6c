// The wheel scrolls. Over a pop-up, slider or spin box the person has not clicked, a turn
// of the wheel changes nothing, gives the control no focus and scrolls the area the
// control lies in; once the control has the focus (clicked, or reached by Tab), it takes
// the wheel and the area stays. One rule for the whole application (WheelFocusGuard,
// installed with the look): every kind of such control is tried, the panels' own among
// them, with real wheel events that Qt hands on from the control to its parents.
#include "Fenmoor/Source/View/Input/WheelFocusGuard.h"
#include "Fenmoor/Timeline/Edit/Panel/PanelControls.h"
#include "Fenmoor/Timeline/Edit/Panel/SecondsSlider.h"
#include "support/widgets/wheel.h"
#include "support/widgets/widget_test_support.h"

#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

struct Control {
    const char* kind;
    QWidget* widget;
    std::function<QString()> value;
    // Whether a click gives it the focus (a control that never takes the focus never
    // takes the wheel either).
    bool takesFocus = true;
};

QComboBox* popUp(QWidget* parent, bool editable)
{
    auto* box = new QComboBox(parent);
    box->setEditable(editable);
    box->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    box->setCurrentIndex(1);
    return box;
}

template <class Slider> Slider* middle(Slider* slider)
{
    slider->setRange(0, 100);
    slider->setValue(50);
    return slider;
}

} // namespace

TEST(WheelFocus, AControlNotClickedLetsTheWheelScrollItsAreaAndOneClickedTakesIt)
{
    QScrollArea area;
    area.resize(320, 220);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(160); // each control alone in the view, with room to scroll both ways
    // A field the person typed in last: it has the focus, not the controls.
    auto* field = new QLineEdit(content);
    column->addWidget(field);
    std::vector<Control> controls;
    const auto add = [&](const char* kind, QWidget* w, std::function<QString()> value, bool focus = true) {
        w->setMinimumHeight(28);
        column->addWidget(w);
        controls.push_back({kind, w, std::move(value), focus});
    };
    auto* combo = popUp(content, false);
    add("pop-up", combo, [combo] { return combo->currentText(); });
    auto* editable = popUp(content, true);
    add("editable pop-up", editable, [editable] { return editable->currentText(); });
    auto* spin = new QSpinBox(content);
    spin->setRange(0, 10);
    spin->setValue(5);
    add("spin box", spin, [spin] { return spin->text(); });
    auto* fraction = new QDoubleSpinBox(content);
    fraction->setRange(0, 10);
    fraction->setValue(5);
    add("decimal spin box", fraction, [fraction] { return fraction->text(); });
    auto* slider = middle(new QSlider(Qt::Horizontal, content));
    add("slider", slider, [slider] { return QString::number(slider->value()); });
    auto* dial = middle(new QDial(content));
    add("dial", dial, [dial] { return QString::number(dial->value()); });
    auto* panelSlider = new PanelSlider(10, content);
    panelSlider->setRangeF(0, 10);
    panelSlider->setValueF(5);
    add("panel slider", panelSlider, [panelSlider] { return QString::number(panelSlider->value()); });
    auto* seconds = new SecondsSlider(content);
    seconds->setRangeSeconds(0, 10);
    seconds->setSeconds(5);
    add(
        "seconds slider", seconds, [seconds] { return QString::number(seconds->value()); }, false);
    column->addSpacing(400);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->hasFocus());
    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    for (const Control& c : controls) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(WheelFocusGuard::takesTheWheel(c.widget));
        area.ensureWidgetVisible(c.widget, 0, 80);
        const QString shown = c.value();
        for (const int notches : {-1, 1}) {
            const int scrolled = bar->value();
            fmtest::turnWheel(c.widget, notches);
            // Down (a notch towards the person) scrolls the content up.
            EXPECT_EQ(notches<0, bar->value()> scrolled) << scrolled << " to " << bar->value();
            EXPECT_NE(bar->value(), scrolled);
            area.ensureWidgetVisible(c.widget, 0, 80);
        }
        EXPECT_EQ(c.value(), shown);
        EXPECT_FALSE(c.widget->hasFocus());
    }

    // Clicked (it has the focus), the control takes the wheel; the area stays.
    for (const Control& c : controls) {
        SCOPED_TRACE(c.kind);
        area.ensureWidgetVisible(c.widget, 0, 80);
        // What a click does to the focus.
        if (c.widget->focusPolicy() & Qt::ClickFocus) {
            c.widget->setFocus(Qt::MouseFocusReason);
        }
        ASSERT_EQ(c.widget->hasFocus(), c.takesFocus);
        const int scrolled = bar->value();
        const QString shown = c.value();
        fmtest::turnWheel(c.widget, 1);
        if (c.takesFocus) {
            EXPECT_NE(c.value(), shown);
            EXPECT_EQ(bar->value(), scrolled);
        } else {
            EXPECT_EQ(c.value(), shown);
        }
    }
}
