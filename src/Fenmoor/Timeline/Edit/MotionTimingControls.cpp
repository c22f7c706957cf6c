/*
 * Builds the duration, fade and motion end controls and keeps them in step with a
 * MotionTimingLogic. A slider move goes to the logic, and showValues then reads all the values
 * back, so a change that affects other values reaches their controls too. No field signal is
 * connected here; fieldOf tells a caller which value an edit stands for. The widgets are children
 * of the given parent, not of this object.
 */
#include "MotionTimingControls.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Timeline/Edit/Panel/SecondsSlider.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace fm::panel {

QLabel* makeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(fm::look::uiFont(11));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, fm::look::grey(0.85));
    label->setPalette(pal);
    return label;
}

QLineEdit* makeField(QWidget* parent, const QString& name)
{
    auto* field = new QLineEdit(parent);
    field->setFont(fm::look::uiFont(11));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setAccessibleName(name);
    return field;
}

QPushButton* makeAllButton(const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(QObject::tr("All"), parent);
    fm::look::setVariant(button, fm::look::SheerVariant::Button2);
    button->setToolTip(tip);
    // The visible text is just "All" on each button, so the tip also serves as the name that tells
    // them apart.
    button->setAccessibleName(tip);
    // A click leaves the keyboard focus where it is, so it does not by itself end the editing of a
    // field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace fm::panel

using namespace fm::panel;

MotionTimingControls::MotionTimingControls(MotionTimingLogic& logic, QWidget* parent)
    : QObject(parent)
    , logic_(logic)
    , lblDuration_(makeLabel(tr("Duration"), parent))
    , sldDuration_(new SecondsSlider(parent))
    , edtDuraion_(makeField(parent, tr("Duration")))
    , lblFadeIn_(makeLabel(tr("Fade In"), parent))
    , edtFadeInDuration_(makeField(parent, tr("Fade In")))
    , lblFadeOut_(makeLabel(tr("Fade Out"), parent))
    , edtFadeOutDuration_(makeField(parent, tr("Fade Out")))
    , lblMotionEnd_(makeLabel(tr("Motion End"), parent))
    , sldMotionEndAt_(new SecondsSlider(parent))
    , edtMotionEndAt_(makeField(parent, tr("Motion End")))
{
    sldDuration_->setAccessibleName(tr("Duration"));
    sldMotionEndAt_->setAccessibleName(tr("Motion End"));
    connect(sldDuration_, &SecondsSlider::secondsChanged, this, [this](double seconds) {
        logic_.durationChange(seconds);
        showValues();
        // Sent after showValues, so a listener finds the controls already up to date.
        emit durationMoved();
    });
    connect(sldMotionEndAt_, &SecondsSlider::secondsChanged, this, [this](double seconds) {
        logic_.motionEndAtChange(seconds);
        showValues();
    });
}

// Compares the pointer with the four edits. For another edit it returns false and leaves *field
// untouched, so the result must be checked before *field is used.
bool MotionTimingControls::fieldOf(const QLineEdit* edit, MotionTimeField* field) const
{
    if (edit == edtDuraion_) {
        *field = MotionTimeField::Duration;
    } else if (edit == edtFadeInDuration_) {
        *field = MotionTimeField::FadeIn;
    } else if (edit == edtFadeOutDuration_) {
        *field = MotionTimeField::FadeOut;
    } else if (edit == edtMotionEndAt_) {
        *field = MotionTimeField::MotionEnd;
    } else {
        return false;
    }
    return true;
}

void MotionTimingControls::showValues()
{
    const MotionTiming& v = logic_.values();
    // Each range is set before its value, so the value is placed within the new limits and not the
    // old ones.
    sldDuration_->setRangeSeconds(v.durationMin, v.durationMax);
    sldDuration_->setSeconds(v.duration);
    sldMotionEndAt_->setRangeSeconds(0, v.endMax);
    sldMotionEndAt_->setSeconds(v.end);
    const auto show = [](QLineEdit* field, const QString& text) {
        // setText moves the cursor to the end and drops the selection and undo history, so a field
        // whose text is unchanged is left alone.
        if (field->text() != text) {
            field->setText(text);
        }
    };
    show(edtDuraion_, v.durationText);
    show(edtFadeInDuration_, v.fadeInText);
    show(edtFadeOutDuration_, v.fadeOutText);
    show(edtMotionEndAt_, v.endText);
}

// Places three rows and returns the y where the last one ends. trailing is the space kept free at
// the right of the two slider rows: with 40, their fields end 40 before the right end while the
// fade out field still reaches it.
int MotionTimingControls::layoutRows(int left, int top, int width, int trailing)
{
    const int step = kRowHeight + kRowSpacing;
    const int sliderLeft = left + kLabelWidth;
    const auto sliderRow = [&](QLabel* label, SecondsSlider* slider, QLineEdit* field, int y, int keep) {
        label->setGeometry(left, y, kLabelWidth, kRowHeight);
        const int fieldLeft = left + width - keep - kFieldWidth;
        slider->setGeometry(sliderLeft, y, std::max(20, fieldLeft - 6 - sliderLeft), kRowHeight);
        field->setGeometry(fieldLeft, y, kFieldWidth, kRowHeight);
    };
    sliderRow(lblDuration_, sldDuration_, edtDuraion_, top, trailing);
    // The fades have no "All": their row runs to the right end.
    const int fadeY = top + step;
    const int fadeOutField = left + width - kFieldWidth;
    const int fadeOutLabel = left + kLabelWidth + kFieldWidth + 10;
    lblFadeIn_->setGeometry(left, fadeY, kLabelWidth, kRowHeight);
    edtFadeInDuration_->setGeometry(left + kLabelWidth, fadeY, kFieldWidth, kRowHeight);
    lblFadeOut_->setGeometry(fadeOutLabel, fadeY, std::max(20, fadeOutField - 4 - fadeOutLabel), kRowHeight);
    edtFadeOutDuration_->setGeometry(fadeOutField, fadeY, kFieldWidth, kRowHeight);
    sliderRow(lblMotionEnd_, sldMotionEndAt_, edtMotionEndAt_, top + 2 * step, trailing);
    return top + 2 * step + kRowHeight;
}

void MotionTimingControls::setEnabled(bool enabled)
{
    // The labels are left out, so they are not dimmed along with their controls.
    for (QWidget* w : std::initializer_list<QWidget*> {sldDuration_, edtDuraion_, edtFadeInDuration_,
             edtFadeOutDuration_, sldMotionEndAt_, edtMotionEndAt_}) {
        w->setEnabled(enabled);
    }
}
