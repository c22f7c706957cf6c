/*
 * Carries a clip's saturation, brightness and contrast between its FilterItem and three slider and
 * field pairs. The slider positions are the working state: a move, an accepted text and a reset
 * each end in filterDidChange, which converts all three positions, writes them to the item and
 * tells the delegate. In the other direction showPositions sets the controls, with showing_ raised
 * so that its own changes are not taken for the user's. Writes go through item(), which is null
 * outside an editing session, so the controls then change no item.
 */
#include "FilterViewController.h"

#include "FilterItem.h"
#include "FilterPanelLogic.h"
#include "Panel/PanelControls.h"

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"

#include <QPushButton>

#include <algorithm>

using fm::panel::FilterPanelLogic;

namespace {

const QString kAskApplyFilterToAll = QStringLiteral("Would you like to apply the filter effect to all?");
constexpr int kSliderSteps = 1000;

} // namespace

FilterViewController::FilterViewController(QWidget* parent)
    : OptionPanel(fm::editors::PanelKind::Filter, parent)
{
    QWidget* body = vBackgroundView();
    const char* names[] = {"Saturation", "Brightness", "Contrast"};
    for (int c = 0; c < 3; ++c) {
        labels_[c] = panelLabel(tr(names[c]), body);
        sliders_[c] = new PanelSlider(kSliderSteps, body);
        sliders_[c]->setRangeF(FilterPanelLogic::kMinPosition, FilterPanelLogic::kMaxPosition);
        sliders_[c]->setAccessibleName(tr(names[c]));
        fields_[c] = new PanelField(body);
        fields_[c]->setAccessibleName(tr(names[c]));
        // The index is captured by value, so each slider reports its own control. Moves made by
        // the panel itself arrive here too and are dropped while showing_ is set.
        connect(sliders_[c], &QSlider::valueChanged, this, [this, c] {
            if (!showing_) {
                sliderChange(c);
            }
        });
        watchNumericField(fields_[c]);
    }
    btnReset_ = new QPushButton(tr("Reset"), body);
    btnApplyToAll_ = new QPushButton(tr("Apply to All"), body);
    for (QPushButton* b : {btnReset_, btnApplyToAll_}) {
        b->setFont(fm::look::uiFont(11));
    }
    connect(btnReset_, &QPushButton::clicked, this, &FilterViewController::resetArguments);
    connect(btnApplyToAll_, &QPushButton::clicked, this, &FilterViewController::applyToAll);
    showPositions({1.0, 1.0, 1.0});
    layoutControls();
}

FilterItem* FilterViewController::item() const
{
    // The cast is unchecked: it relies on the edited model being the FilterItem given to
    // startEdittingFilterItem.
    return isEditting() ? static_cast<FilterItem*>(editedModel().get()) : nullptr;
}

void FilterViewController::startEdittingFilterItem(const std::shared_ptr<FilterItem>& item)
{
    // The base call comes first because item() depends on the state of the editing session.
    OptionPanel::startEdittingFilterItem(item);
    if (this->item()) {
        showPositions(FilterPanelLogic::positionsOf(*item));
    }
}

void FilterViewController::endEditting()
{
    // This runs before the base call because item() needs the session still open. It writes the
    // sliders once more without telling the delegate.
    if (FilterItem* filter = item()) {
        FilterPanelLogic::write(
            *filter, {sliders_[0]->valueF(), sliders_[1]->valueF(), sliders_[2]->valueF()});
    }
    OptionPanel::endEditting();
}

void FilterViewController::showPositions(const std::array<double, 3>& positions)
{
    // Without the flag, setting the first slider would run sliderChange, and filterDidChange would
    // write all three positions while the other two sliders still held their old values.
    showing_ = true;
    for (int c = 0; c < 3; ++c) {
        sliders_[c]->setValueF(positions[c]);
        fields_[c]->setText(FilterPanelLogic::textOfPosition(positions[c]));
    }
    showing_ = false;
}

void FilterViewController::sliderChange(int control)
{
    if (!item()) {
        return;
    }
    fields_[control]->setText(FilterPanelLogic::textOfPosition(sliders_[control]->valueF()));
    filterDidChange();
}

void FilterViewController::controlTextDidEndEditing(QLineEdit* field, const QString& savedText)
{
    const auto at = std::find(fields_.begin(), fields_.end(), field);
    if (!item() || at == fields_.end()) {
        return;
    }
    const int control = static_cast<int>(at - fields_.begin());
    const std::optional<double> position = FilterPanelLogic::positionOfText(field->text());
    if (!position) {
        field->setText(savedText);
        return;
    }
    field->setText(FilterPanelLogic::textOfPosition(*position));
    // The slider must take the position too, because filterDidChange reads the sliders and not the
    // texts. A typed "150%" is position 1.5, which the item gets as saturation 1.5, brightness 0.5
    // or contrast 1 + 3 x 0.5 = 2.5.
    showing_ = true;
    sliders_[control]->setValueF(*position);
    showing_ = false;
    filterDidChange();
}

void FilterViewController::resetArguments()
{
    if (!item()) {
        return;
    }
    showPositions(FilterPanelLogic::resetPositions());
    filterDidChange();
}

void FilterViewController::applyToAll()
{
    FilterItem* filter = item();
    if (!filter) {
        return;
    }
    endFieldEditing(); // a value still being typed is taken first
    confirmAndApply(confirmation(), kAskApplyFilterToAll, [filter] { filter->applyToAll(); });
}

void FilterViewController::filterDidChange()
{
    FilterItem* filter = item();
    if (!filter) {
        return;
    }
    // The item is written before the delegate is told, so a delegate that reads the item finds the
    // new values.
    FilterPanelLogic::write(*filter, {sliders_[0]->valueF(), sliders_[1]->valueF(), sliders_[2]->valueF()});
    if (oDelegate()) {
        oDelegate()->filterDidChange();
    }
}

void FilterViewController::resizeEvent(QResizeEvent* event)
{
    OptionPanel::resizeEvent(event);
    layoutControls();
}

void FilterViewController::layoutControls()
{
    const int w = vBackgroundView()->width();
    constexpr int margin = 12, labelWidth = 72, fieldWidth = 52, row = 26;
    for (int c = 0; c < 3; ++c) {
        const int y = 10 + c * row;
        labels_[c]->setGeometry(margin, y, labelWidth, 22);
        // At a width of 300 the slider starts at 84 and is 300 - 24 - 72 - 52 - 6 = 146 wide,
        // ending 6 short of the field at 236.
        sliders_[c]->setGeometry(
            margin + labelWidth, y, std::max(40, w - 2 * margin - labelWidth - fieldWidth - 6), 22);
        fields_[c]->setGeometry(w - margin - fieldWidth, y, fieldWidth, 22);
    }
    const int buttonWidth = (w - 2 * margin - 8) / 2;
    btnReset_->setGeometry(margin, 10 + 3 * row + 4, buttonWidth, 24);
    btnApplyToAll_->setGeometry(w - margin - buttonWidth, 10 + 3 * row + 4, buttonWidth, 24);
}
