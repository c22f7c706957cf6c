/*
 * Connects the duration and border controls to the slideshow item being edited. Opening an item
 * loads its values into the controls; after that, border changes go to the item at once and are
 * reported to the delegate, while the duration lives in the slider and field until endEditting
 * stores it. The showing_ flag is raised while the panel sets its sliders itself, so that their
 * signals are not taken for a person's changes.
 */
#include "SlideshowViewController.h"

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include "Panel/ColorWell.h"
#include "Panel/DisplayViews.h"
#include "Panel/PanelControls.h"
#include "SlideshowItem.h"
#include "SlideshowPanelLogic.h"

#include "Fenmoor/Timeline/Common/ValueBounds.h"

using fm::panel::SlideshowDuration;

namespace {
constexpr int kDurationSteps = 100;
constexpr int kRatioSteps = 100;
} // namespace

SlideshowViewController::SlideshowViewController(QWidget* parent)
    : OptionPanel(fm::editors::PanelKind::Slideshow, parent)
{
    QWidget* body = vBackgroundView();
    lblDuration_ = panelLabel(tr("Duration"), body);
    sldDuration_ = new PanelSlider(kDurationSteps, body);
    sldDuration_->setAccessibleName(tr("Duration"));
    sldDuration_->setRangeF(SlideshowDuration::kMinDuration, fm::bounds::kLongestStill);
    edtDuration_ = new PanelField(body);
    edtDuration_->setAccessibleName(tr("Duration"));
    btnBorder_ = panelCheckBox(tr("Border"), body);
    clwlBorder_ = new ColorWell(body);
    clwlBorder_->setAccessibleName(tr("Border Color"));
    lblBorderRatio_ = panelLabel(tr("Width"), body);
    sldBorder_ = new PanelSlider(kRatioSteps, body);
    sldBorder_->setAccessibleName(tr("Border Width"));
    // The range a ratio read from a project is held to.
    sldBorder_->setRangeF(fm::bounds::kBorderRatio.lo, fm::bounds::kBorderRatio.hi);

    // Moves the panel makes itself can also emit valueChanged; showing_ filters them out here and
    // for the border slider below.
    connect(sldDuration_, &QSlider::valueChanged, this, [this] {
        if (!showing_) {
            durationChange();
        }
    });
    watchNumericField(edtDuration_);
    connect(btnBorder_, &QCheckBox::clicked, this, &SlideshowViewController::enableBorder);
    connect(clwlBorder_, &ColorWell::colorChanged, this, &SlideshowViewController::changeBorderColor);
    connect(sldBorder_, &QSlider::valueChanged, this, [this] {
        if (!showing_) {
            changeBorderRatio();
        }
    });
    // Until an item is opened the controls show a new item's values: 5.0 seconds, a white border
    // colour and a ratio of 0.5.
    const SlideshowItem fresh;
    showing_ = true;
    sldDuration_->setValueF(fresh.dDuration());
    edtDuration_->setText(SlideshowDuration::text(fresh.dDuration()));
    clwlBorder_->setColor(fresh.clBorderColor());
    sldBorder_->setValueF(fresh.dBorderRatio());
    showing_ = false;
    enableBorderUI(false);
    layoutControls();
}

SlideshowItem* SlideshowViewController::item() const
{
    // The cast is unchecked, so the edited model of this panel must be a SlideshowItem. Actions
    // that arrive while nothing is being edited get null and change nothing.
    return isEditting() ? static_cast<SlideshowItem*>(editedModel().get()) : nullptr;
}

void SlideshowViewController::setServices(const EditorUiServices& services)
{
    OptionPanel::setServices(services);
    clwlBorder_->setChooser(services.colors);
}

void SlideshowViewController::startEdittingSlideshowItem(const std::shared_ptr<SlideshowItem>& item)
{
    OptionPanel::startEdittingSlideshowItem(item);
    if (!this->item()) {
        return;
    }
    showing_ = true;
    // The range is set before the value, so that the value is placed within this item's limits and
    // not the previous ones. The inner max keeps the upper end from falling below the lower: a
    // dMaxDuration of 0, as read from a missing key, gives 1.0 to 1.0.
    sldDuration_->setRangeF(
        SlideshowDuration::kMinDuration, std::max(SlideshowDuration::kMinDuration, item->dMaxDuration()));
    sldDuration_->setValueF(item->dDuration());
    edtDuration_->setText(SlideshowDuration::text(item->dDuration()));
    // The button is wired to clicked, which setChecked does not emit, so loading the state does
    // not run enableBorder and write to the item.
    btnBorder_->setChecked(item->bBorderEnable());
    clwlBorder_->setColor(item->clBorderColor());
    sldBorder_->setValueF(item->dBorderRatio());
    showing_ = false;
    enableBorderUI(item->bBorderEnable());
}

void SlideshowViewController::endEditting()
{
    // Stored before the base call, because the item is reachable only while the edit is still
    // open.
    if (SlideshowItem* slideshow = item()) {
        slideshow->setDDuration(sldDuration_->valueF());
    }
    OptionPanel::endEditting();
}

void SlideshowViewController::durationChange()
{
    // Only the field follows the slider here; the item keeps its old duration until endEditting.
    if (item()) {
        edtDuration_->setText(SlideshowDuration::text(sldDuration_->valueF()));
    }
}

void SlideshowViewController::controlTextDidEndEditing(QLineEdit* field, const QString& savedText)
{
    if (!item() || field != edtDuration_) {
        return;
    }
    const SlideshowDuration::Ended ended = SlideshowDuration::endText(
        edtDuration_->text(), savedText, sldDuration_->minimumF(), sldDuration_->maximumF());
    edtDuration_->setText(ended.text);
    // Without the flag, valueChanged would run durationChange and replace the text just set with
    // one made from the slider's position.
    showing_ = true;
    sldDuration_->setValueF(ended.seconds);
    showing_ = false;
}

void SlideshowViewController::enableBorder(bool on)
{
    if (SlideshowItem* slideshow = item()) {
        slideshow->setBBorderEnable(on);
        enableBorderUI(on);
        borderDidChange();
    }
}

void SlideshowViewController::borderDidChange()
{
    if (oDelegate()) {
        oDelegate()->updateSlideshowBorder();
    }
}

void SlideshowViewController::enableBorderUI(bool on)
{
    clwlBorder_->setEnabled(on);
    sldBorder_->setEnabled(on);
    lblBorderRatio_->setEnabled(on);
}

void SlideshowViewController::changeBorderColor(const QColor& color)
{
    if (SlideshowItem* slideshow = item()) {
        slideshow->setClBorderColor(color);
        borderDidChange();
    }
}

void SlideshowViewController::changeBorderRatio()
{
    if (SlideshowItem* slideshow = item()) {
        slideshow->setDBorderRatio(sldBorder_->valueF());
        borderDidChange();
    }
}

void SlideshowViewController::resizeEvent(QResizeEvent* event)
{
    OptionPanel::resizeEvent(event);
    layoutControls();
}

void SlideshowViewController::layoutControls()
{
    const int w = vBackgroundView()->width();
    constexpr int margin = 12, labelWidth = 62, fieldWidth = 52;
    constexpr int top = 12 + 75 + 10; // below the chooser
    lblDuration_->setGeometry(margin, top, labelWidth, 22);
    // For a width of 300 the slider gets 300 - 24 - 62 - 52 - 6 = 156, running from x 74 to 230,
    // and the field starts at 236. Below a width of 184 the slider stays 40 wide, so its width
    // cannot turn negative.
    sldDuration_->setGeometry(
        margin + labelWidth, top, std::max(40, w - 2 * margin - labelWidth - fieldWidth - 6), 22);
    edtDuration_->setGeometry(w - margin - fieldWidth, top, fieldWidth, 22);
    btnBorder_->setGeometry(margin, top + 32, labelWidth + 20, 22);
    clwlBorder_->setGeometry(w - margin - fieldWidth, top + 32, fieldWidth, 22);
    lblBorderRatio_->setGeometry(margin, top + 62, labelWidth, 22);
    sldBorder_->setGeometry(margin + labelWidth, top + 62, std::max(40, w - 2 * margin - labelWidth), 22);
}
