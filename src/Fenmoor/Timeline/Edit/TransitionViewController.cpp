/*
 * Connects the transition panel's widgets to TransitionPanelLogic. A slider move, a click on the
 * box or the end of field editing goes into the logic, and showValues then copies the logic's
 * state back to all three controls, so they agree after each change. The "All" buttons pass the
 * panel's confirmation to the logic, and the controls are placed by hand on construction and on
 * each resize.
 */
#include "TransitionViewController.h"

#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"
#include "Fenmoor/Timeline/Edit/MotionTimingControls.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Edit/Panel/SecondsSlider.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace fm::panel;

TransitionViewController::TransitionViewController(QWidget* parent)
    : OptionPanel(fm::editors::PanelKind::Transition, parent)
{
    QWidget* body = vBackgroundView();
    // The slider below gets the same two limits, so the logic's clamp and the slider's ends agree.
    logic_.setDurationRange(kMinDuration, kMaxDuration);
    lblDuration_ = makeLabel(tr("Duration"), body);
    sldDuration_ = new SecondsSlider(body);
    sldDuration_->setAccessibleName(tr("Duration"));
    sldDuration_->setRangeSeconds(kMinDuration, kMaxDuration);
    edtDuration_ = makeField(body, tr("Duration"));
    btnUsingTransition_ = new QCheckBox(tr("Use transition"), body);
    fm::look::setVariant(btnUsingTransition_, fm::look::SheerVariant::Checkbox);
    btnUsingTransition_->setFocusPolicy(Qt::NoFocus);
    btnApplyToAll_ = makeAllButton(kAskApplyTransitionToAll, body);
    btnApplyDurationToAll_ = makeAllButton(kAskApplyTransitionDurationToAll, body);
    btnApplyBeUsedToAll_ = makeAllButton(kAskApplyTransitionPermissionToAll, body);
    watchNumericField(edtDuration_);

    connect(sldDuration_, &SecondsSlider::secondsChanged, this, [this](double seconds) {
        logic_.durationChange(seconds);
        showValues();
    });
    // Uses clicked rather than toggled: setChecked in showValues emits toggled but not clicked, so
    // refreshing the box doesn't come back here as a user's change.
    connect(btnUsingTransition_, &QCheckBox::clicked, this, [this](bool on) {
        logic_.permissionChange(on);
        showValues();
    });
    connect(btnApplyToAll_, &QPushButton::clicked, this, &TransitionViewController::applyToAll);
    connect(
        btnApplyDurationToAll_, &QPushButton::clicked, this, &TransitionViewController::applyDurationToAll);
    connect(btnApplyBeUsedToAll_, &QPushButton::clicked, this, &TransitionViewController::applyBeUsedToAll);
    showValues();
    layoutControls();
}

void TransitionViewController::startEdittingTransitionItem(const std::shared_ptr<TransitionItem>& item)
{
    OptionPanel::startEdittingTransitionItem(item);
    // The base panel decides first whether editing has started. If it hasn't, the logic gets null
    // and ignores the changes that follow.
    logic_.startEditting(isEditting() ? item : nullptr);
    showValues();
}

void TransitionViewController::endEditting()
{
    logic_.endEditting();
    OptionPanel::endEditting();
}

void TransitionViewController::showValues()
{
    sldDuration_->setSeconds(logic_.duration());
    // QLineEdit::setText moves the cursor to the end and drops the selection, so the field is left
    // alone when its text is already right.
    if (edtDuration_->text() != logic_.durationText()) {
        edtDuration_->setText(logic_.durationText());
    }
    btnUsingTransition_->setChecked(logic_.used());
}

void TransitionViewController::controlTextDidEndEditing(QLineEdit* field, const QString& savedText)
{
    if (field != edtDuration_ || !logic_.isEditting()) {
        return;
    }
    // The result isn't needed: accepted or refused, the logic now holds the text to show, and
    // showValues puts it in the field.
    logic_.durationTextDidEndEditing(field->text(), savedText);
    showValues();
}

// A thumbnailer that has been set wins. Otherwise the chooser, its library panel and that panel's
// render controller are followed in turn, and a null at one of these steps gives an empty image.
QImage TransitionViewController::thumbnailWithInformation(const QVariantMap& information) const
{
    if (thumbnailer_) {
        return thumbnailer_(information);
    }
    const QuartzPreviewController* library = vCtrlSinglePreviewController()
        ? vCtrlSinglePreviewController()->oQuartzPreviewController()
        : nullptr;
    const RenderController* render = library ? library->oRenderController() : nullptr;
    return render ? render->thumbnailWithInformation(information) : QImage();
}

void TransitionViewController::applyToAll()
{
    logic_.applyToAll(confirmation(), this,
        [this](const QVariantMap& information) { return thumbnailWithInformation(information); });
}

void TransitionViewController::applyDurationToAll()
{
    // Must come before the question: the logic posts the length stored in the item, and typed text
    // gets there only through controlTextDidEndEditing.
    endFieldEditing();
    logic_.applyDurationToAll(confirmation());
}

void TransitionViewController::applyBeUsedToAll()
{
    endFieldEditing();
    logic_.applyBeUsedToAll(confirmation());
}

void TransitionViewController::resizeEvent(QResizeEvent* event)
{
    OptionPanel::resizeEvent(event);
    layoutControls();
}

void TransitionViewController::layoutControls()
{
    // The template's "All" under the chooser's pop-up (beside the tile's top, 24 high), in
    // the column of the other two.
    const QRect area = bodyContentRect();
    // QRect::right() is the last pixel inside the rectangle, so an area that starts at 10 and is
    // 300 wide reports 309; the added 1 gives the true edge, 310.
    const int right = area.right() + 1;
    if (SinglePreviewController* chooser = vCtrlSinglePreviewController()) {
        // With the chooser at y = 30 the button's top is at 64: 24 for the pop-up and 10 of space.
        btnApplyToAll_->setGeometry(
            right - kAllButtonWidth, chooser->y() + 24 + 10, kAllButtonWidth, kRowHeight);
    }
    int y = area.top();
    lblDuration_->setGeometry(area.left(), y, kLabelWidth, kRowHeight);
    // The columns are measured from the right edge: button, 6 pixels of space, field, 6 more, then
    // the slider. Button, field and label have fixed widths, so the slider takes up all the change
    // when the panel is resized.
    const int fieldLeft = right - kAllButtonWidth - 6 - kFieldWidth;
    sldDuration_->setGeometry(
        area.left() + kLabelWidth, y, fieldLeft - 6 - area.left() - kLabelWidth, kRowHeight);
    edtDuration_->setGeometry(fieldLeft, y, kFieldWidth, kRowHeight);
    btnApplyDurationToAll_->setGeometry(right - kAllButtonWidth, y, kAllButtonWidth, kRowHeight);
    y += kRowHeight + kRowSpacing;
    // The box spans the label and slider columns and stops where the field begins.
    btnUsingTransition_->setGeometry(area.left(), y, fieldLeft - area.left(), kRowHeight);
    btnApplyBeUsedToAll_->setGeometry(right - kAllButtonWidth, y, kAllButtonWidth, kRowHeight);
}
