/*
 * Maps doubles onto an integer slider and gives the panels' labels, check boxes and fields one
 * small font. The slider remembers the exact number it was given beside its rounded step, and
 * hands it back while it stays on that step.
 */
#include "PanelControls.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"

#include <cmath>

PanelSlider::PanelSlider(int steps, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , steps_(std::max(1, steps))
{ }

void PanelSlider::setRangeF(double min, double max)
{
    setRange(positionOf(min), positionOf(max));
}

int PanelSlider::positionOf(double value) const
{
    return static_cast<int>(std::lround(value * steps_));
}

double PanelSlider::valueF() const
{
    // With 10 steps per unit, 3.27 sits on step 33 and reads back as 3.27; once moved to step 34
    // the slider reads 3.4.
    if (givenPosition_ && value() == *givenPosition_) {
        return given_;
    }
    return value() / double(steps_);
}

void PanelSlider::setValueF(double value)
{
    // Set before the slider moves, so that its valueChanged already reads the given value.
    const int position = positionOf(value);
    given_ = value;
    givenPosition_
        = position >= minimum() && position <= maximum() ? std::optional<int>(position) : std::nullopt;
    setValue(position);
}

PanelField::PanelField(QWidget* parent)
    : QLineEdit(parent)
{
    setFont(fm::look::uiFont(11));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

namespace {

void whiteText(QWidget* w)
{
    QPalette pal = w->palette();
    // This sets the role for every colour group, so the disabled grey has to come after it.
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    w->setPalette(pal);
    w->setFont(fm::look::uiFont(11));
}

} // namespace

QLabel* panelLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    whiteText(label);
    return label;
}

QCheckBox* panelCheckBox(const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    whiteText(box);
    return box;
}
