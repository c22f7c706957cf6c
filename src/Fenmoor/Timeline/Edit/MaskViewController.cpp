/*
 * Shows a clip's mask as four pixel texts and writes it back as fractions. The texts are the
 * working state: updateArguments fills them from the item, or with the whole frame for null, and
 * getValueFromInterface reads all four and writes the item through MaskPanelLogic. Both directions
 * use displaySize_, so the texts have to be refilled for a new size before they are written. While
 * a side is zero the write is skipped and the item keeps its fractions.
 */
#include "MaskViewController.h"

#include "MaskItem.h"
#include "Panel/DisplayViews.h"
#include "Panel/PanelControls.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"

#include <QPushButton>

#include <algorithm>

using fm::panel::MaskPanelLogic;

MaskViewController::MaskViewController(QWidget* parent)
    : OptionPanel(fm::editors::PanelKind::Mask, parent)
{
    QWidget* body = vBackgroundView();
    tlkSourceSize_ = panelLabel(MaskPanelLogic::sizeText(displaySize_), body);
    tlkSourceSize_->setAccessibleName(tr("Output size"));
    const char* names[] = {"X", "Y", "Width", "Height"};
    for (int f = 0; f < 4; ++f) {
        labels_[f] = panelLabel(tr(names[f]), body);
        fields_[f] = new PanelField(body);
        fields_[f]->setAccessibleName(tr(names[f]));
        watchNumericField(fields_[f]);
    }
    btnReset_ = new QPushButton(tr("Reset"), body);
    btnReset_->setFont(fm::look::uiFont(11));
    connect(btnReset_, &QPushButton::clicked, this, &MaskViewController::resetArguments);
    updateArguments(nullptr);
    layoutControls();
}

MaskItem* MaskViewController::item() const
{
    return isEditting() ? static_cast<MaskItem*>(editedModel().get()) : nullptr;
}

void MaskViewController::startEdittingMaskItem(const std::shared_ptr<MaskItem>& item)
{
    OptionPanel::startEdittingMaskItem(item);
    if (this->item()) {
        tlkSourceSize_->setText(MaskPanelLogic::sizeText(displaySize_));
        updateArguments(item.get());
    }
}

void MaskViewController::endEditting()
{
    // The texts are written before the base call because item() gives the mask only while the
    // session is open.
    getValueFromInterface();
    OptionPanel::endEditting();
}

void MaskViewController::updateDisplaySize(const QSizeF& size)
{
    OptionPanel::updateDisplaySize(size);
    tlkSourceSize_->setText(MaskPanelLogic::sizeText(displaySize_));
    if (!isEditting()) {
        updateArguments(nullptr);
        return;
    }
    // The item's rectangle in the new size, written back and shown again.
    const auto model = std::static_pointer_cast<MaskItem>(editedModel());
    // The refill must come before endEditting, which writes the texts against the new size. A dX
    // of 0.25 reads 480 at a width of 1920 and 320 at 1280; a 480 left in the field would be
    // stored as 480 / 1280 = 0.375.
    updateArguments(model.get());
    endEditting();
    startEdittingMaskItem(model);
}

void MaskViewController::updateArguments(const MaskItem* item)
{
    showTexts(MaskPanelLogic::textsOf(item, displaySize_));
}

MaskPanelLogic::Texts MaskViewController::texts() const
{
    return {fields_[0]->text(), fields_[1]->text(), fields_[2]->text(), fields_[3]->text()};
}

void MaskViewController::showTexts(const MaskPanelLogic::Texts& texts)
{
    for (int f = 0; f < 4; ++f) {
        fields_[f]->setText(texts[f]);
    }
}

void MaskViewController::getValueFromInterface()
{
    if (MaskItem* mask = item()) {
        MaskPanelLogic::write(*mask, texts(), displaySize_);
    }
}

void MaskViewController::controlTextDidEndEditing(QLineEdit* field, const QString& savedText)
{
    const auto at = std::find(fields_.begin(), fields_.end(), field);
    if (!item() || at == fields_.end()) {
        return;
    }
    const auto f = static_cast<MaskPanelLogic::Field>(at - fields_.begin());
    // endField may change the partner's text as well, so all four texts are shown again before
    // they are read back and written.
    showTexts(MaskPanelLogic::endField(f, texts(), savedText, displaySize_));
    getValueFromInterface();
}

void MaskViewController::resetArguments()
{
    if (!item()) {
        return;
    }
    // Null stands for the whole frame. At 1920 x 1080 the texts 0, 0, 1920 and 1080 are written as
    // 0, 0, 1 and 1, which isMasked() counts as no mask.
    updateArguments(nullptr);
    getValueFromInterface();
}

void MaskViewController::resizeEvent(QResizeEvent* event)
{
    OptionPanel::resizeEvent(event);
    layoutControls();
}

void MaskViewController::layoutControls()
{
    const int w = vBackgroundView()->width();
    constexpr int margin = 12, labelWidth = 46, row = 28;
    const int column = (w - 2 * margin) / 2;
    tlkSourceSize_->setGeometry(margin, 8, w - 2 * margin, 20);
    for (int f = 0; f < 4; ++f) {
        const int x = margin + (f % 2) * column; // x and width on the left
        const int y = 34 + (f / 2) * row;
        labels_[f]->setGeometry(x, y, labelWidth, 22);
        fields_[f]->setGeometry(x + labelWidth, y, column - labelWidth - 8, 22);
    }
    btnReset_->setGeometry(w - margin - 90, 34 + 2 * row + 4, 90, 24);
}
