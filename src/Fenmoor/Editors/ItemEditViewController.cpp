/*
 * Builds one option panel for each PanelKind at construction and keeps them all, showing only the
 * ones that belong to the current edit type. A start method hands the parts of an item to the
 * panels concerned, then displayWithType sets visibility, records the type and stacks the panels
 * in a scroll area. The recorded type decides later which panels are ended, measured or sent
 * motion calls. Starting does not end the set already on show; that takes a call to endEditting.
 * Panel reports travel the other way, through the relays to the delegate, which may be null.
 */
#include "Fenmoor/Editors/ItemEditViewController.h"

#include "Fenmoor/Editors/OptionPanels.h"
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>

#include <algorithm>

using fm::editors::PanelKind;

namespace {

constexpr int kStackAnimationMs = 300;

} // namespace

ItemEditViewController::ItemEditViewController(
    QuartzPreviewController* library, ItemEditorDelegate* delegate, QWidget* parent, PanelFactory factory)
    : QWidget(parent)
    , vCtrlQuartzPreviewController_(library)
    , oDelegate_(delegate)
{
    setAccessibleName(QStringLiteral("Item settings"));
    slvDisplayView_ = new QScrollArea(this);
    slvDisplayView_->setFrameShape(QFrame::NoFrame);
    slvDisplayView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    slvDisplayView_->setWidgetResizable(false);
    // Made without a parent because setWidget takes ownership of it.
    vBackgroundView_ = new QWidget;
    slvDisplayView_->setWidget(vBackgroundView_);
    // A panel's index in panels_ is the integer value of its kind; displayWithType casts the index
    // back to a kind, so the two must stay in step.
    for (int i = 0; i < fm::editors::kPanelCount; ++i) {
        const auto kind = static_cast<PanelKind>(i);
        // The factory may be empty, or return null for single kinds; the standard panel fills each
        // gap, so panels_ has no null entry.
        OptionPanel* panel = factory ? factory(kind, vBackgroundView_) : nullptr;
        if (!panel) {
            panel = fm::editors::makeOptionPanel(kind, vBackgroundView_);
        }
        panel->setParent(vBackgroundView_);
        // Title bars report here for every kind, the mask included, apart from the panels' own
        // reports set below.
        panel->vTopTitleView()->setDelegate(this);
        // The mask panel reports nothing; the background panel only what the preview shows.
        if (kind != PanelKind::Mask) {
            panel->setODelegate(this);
        }
        panel->setOQuartzPreviewController(library);
        panels_[static_cast<size_t>(i)] = panel;
    }
    resize(260, 600);
    // Comes after the loop because it walks the whole of panels_.
    displayWithType(ItemEditTypeNone);
}

void ItemEditViewController::setServices(const EditorUiServices& services)
{
    // Hidden panels get the services too, so a set shown later needs no further call.
    for (OptionPanel* panel : panels_) {
        panel->setServices(services);
    }
}

ItemEditViewController::~ItemEditViewController()
{
    if (oViewsAnimations_) {
        oViewsAnimations_->stop();
    }
}

void ItemEditViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scroll area is sized first, since the stack is computed from its viewport. A resize
    // during an animation ends it and puts the panels straight at their final places.
    slvDisplayView_->setGeometry(rect());
    flushDisplayFrameWithAnimation(false);
}

// --- starting and ending ---

void ItemEditViewController::startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem>& item)
{
    show();
    // The concrete class of the clip picks the set. A null item matches no cast and leaves the
    // panels and the recorded type as they were.
    if (auto text = std::dynamic_pointer_cast<PhotoLineItemText>(item)) {
        p(PanelKind::PhotoText)->startEdittingTextItem(text->oTextItem());
        // The motion panel takes the whole clip, while the others take just the part they edit.
        p(PanelKind::TextMotion)->startEdittingPhotoLineItem(item);
        p(PanelKind::Transition)->startEdittingTransitionItem(item->oTransitionItem());
        p(PanelKind::Mask)->startEdittingMaskItem(item->oMaskItem());
        // Comes last because stacking reads the panels' heights, which should be those for the new
        // item.
        displayWithType(ItemEditTypeTextPhoto);
    } else if (std::dynamic_pointer_cast<PhotoLineItemVideo>(item)) {
        startEdittingPhotoOrVideo(item, ItemEditTypeVideo);
    } else if (std::dynamic_pointer_cast<PhotoLineItemImage>(item)) {
        startEdittingPhotoOrVideo(item, ItemEditTypePhoto);
    }
}

// Needs a non-null item, which the successful casts in startEdittingPhotoLineItem ensure. The
// filter is reached through the concrete class, so each kind has its own cast.
void ItemEditViewController::startEdittingPhotoOrVideo(
    const std::shared_ptr<PhotoLineItem>& item, int32_t type)
{
    std::shared_ptr<FilterItem> filter;
    if (auto image = std::dynamic_pointer_cast<PhotoLineItemImage>(item)) {
        filter = image->oFilterItem();
    } else if (auto video = std::dynamic_pointer_cast<PhotoLineItemVideo>(item)) {
        filter = video->oFilterItem();
    }
    p(PanelKind::Motion)->startEdittingPhotoLineItem(item);
    p(PanelKind::Transition)->startEdittingTransitionItem(item->oTransitionItem());
    p(PanelKind::Filter)->startEdittingFilterItem(filter);
    p(PanelKind::Mask)->startEdittingMaskItem(item->oMaskItem());
    displayWithType(type);
}

void ItemEditViewController::startEdittingSlideLineItem(const std::shared_ptr<SlideLineItem>& block)
{
    show();
    // With no block, no panel is started and the recorded type stays.
    if (!block) {
        return;
    }
    p(PanelKind::Slideshow)->startEdittingSlideshowItem(block->oSlideshowItem());
    p(PanelKind::Transition)->startEdittingTransitionItem(block->oTransitionItem());
    p(PanelKind::Background)->startEdittingSlideshowBGItem(block->oSlideshowBGItem());
    displayWithType(ItemEditTypeSlideshow);
}

void ItemEditViewController::startEdittingSlideshowPhoto(const std::shared_ptr<PhotoLineItem>& item)
{
    show();
    std::shared_ptr<FilterItem> filter;
    if (auto image = std::dynamic_pointer_cast<PhotoLineItemImage>(item)) {
        filter = image->oFilterItem();
    } else if (auto video = std::dynamic_pointer_cast<PhotoLineItemVideo>(item)) {
        filter = video->oFilterItem();
    }
    if (!filter) {
        // A text card inside a block has no filter: no panel, rather than one editing nothing.
        displayWithType(ItemEditTypeNone);
        return;
    }
    p(PanelKind::Filter)->startEdittingFilterItem(filter);
    displayWithType(ItemEditTypeSlideshowPhoto);
}

void ItemEditViewController::startEdittingTextLineItem(const std::shared_ptr<TextLineItem>& clip)
{
    show();
    if (!clip) {
        return;
    }
    p(PanelKind::NormalText)->startEdittingTextItem(clip->oTextItem());
    p(PanelKind::Template)->startEdittingTemplateItem(clip->oTemplateItem());
    displayWithType(ItemEditTypeText);
}

void ItemEditViewController::endEditting()
{
    // enumEditType_ is not reset, so a second call ends the same panels and reports again. The
    // panels end first, so the delegate is told once they have finished.
    for (const PanelKind kind : fm::editors::panelsOfEditType(enumEditType_)) {
        p(kind)->endEditting();
    }
    if (oDelegate_) {
        oDelegate_->itemEditViewControllerWillEndEditting();
    }
    hide();
}

// --- restarting one panel ---

void ItemEditViewController::startEdittingTextMotion(const std::shared_ptr<PhotoLineItem>& item)
{
    // Restarts this panel alone: the visible set, the recorded type and the stack are not touched
    // here.
    p(PanelKind::TextMotion)->startEdittingPhotoLineItem(item);
}

void ItemEditViewController::endEdittingTextMotion()
{
    p(PanelKind::TextMotion)->endEditting();
}

void ItemEditViewController::startEdittingPhotoLineItemTransition(const std::shared_ptr<PhotoLineItem>& item)
{
    if (item) {
        p(PanelKind::Transition)->startEdittingTransitionItem(item->oTransitionItem());
    }
}

void ItemEditViewController::startEdittingSlideLineItemTransition(const std::shared_ptr<SlideLineItem>& block)
{
    if (block) {
        p(PanelKind::Transition)->startEdittingTransitionItem(block->oTransitionItem());
    }
}

void ItemEditViewController::endEdittingTransition()
{
    // Ends the restart of a clip's transition and of a block's alike, as both use the same panel.
    p(PanelKind::Transition)->endEditting();
}

void ItemEditViewController::startEdittingSlideshow(const std::shared_ptr<SlideLineItem>& block)
{
    if (block) {
        p(PanelKind::Slideshow)->startEdittingSlideshowItem(block->oSlideshowItem());
    }
}

void ItemEditViewController::endEdittingSlideshow()
{
    p(PanelKind::Slideshow)->endEditting();
}

void ItemEditViewController::startEdittingTemplate(const std::shared_ptr<TextLineItem>& clip)
{
    if (clip) {
        p(PanelKind::Template)->startEdittingTemplateItem(clip->oTemplateItem());
    }
}

void ItemEditViewController::endEdittingTemplate()
{
    p(PanelKind::Template)->endEditting();
}

void ItemEditViewController::becomeCustomMotion()
{
    // Goes by the recorded type, so after endEditting the call still reaches the panel of the last
    // set.
    if (enumEditType_ == ItemEditTypePhoto || enumEditType_ == ItemEditTypeVideo) {
        p(PanelKind::Motion)->becomeCustomMotion();
    } else if (enumEditType_ == ItemEditTypeTextPhoto) {
        p(PanelKind::TextMotion)->becomeCustomMotion();
    }
}

void ItemEditViewController::previewMotionInMotionCrop()
{
    if (enumEditType_ == ItemEditTypePhoto || enumEditType_ == ItemEditTypeVideo) {
        p(PanelKind::Motion)->previewMotionInMotionCrop();
    } else if (enumEditType_ == ItemEditTypeTextPhoto) {
        p(PanelKind::TextMotion)->previewMotionInMotionCrop();
    }
}

void ItemEditViewController::updateDisplaySize(const QSizeF& size)
{
    // Passed on even while the mask panel is hidden, so the size is already there when a clip is
    // opened.
    p(PanelKind::Mask)->updateDisplaySize(size);
}

// --- stacking ---

void ItemEditViewController::displayWithType(int32_t type)
{
    const auto set = fm::editors::panelsOfEditType(type);
    for (int i = 0; i < fm::editors::kPanelCount; ++i) {
        const auto kind = static_cast<PanelKind>(i);
        // Every panel is set, not just the new ones, so those of the previous set disappear.
        panels_[static_cast<size_t>(i)]->setVisible(std::find(set.begin(), set.end(), kind) != set.end());
    }
    // A type without panels is recorded as ItemEditTypeNone. This must precede the flush, which
    // reads the type to find what to stack.
    enumEditType_ = set.empty() ? ItemEditTypeNone : type;
    flushDisplayFrameWithAnimation(false);
}

int64_t ItemEditViewController::currentBackViewHeight() const
{
    // Panels of 120 and 200 give 320; an empty set gives 0.
    int64_t total = 0;
    for (const PanelKind kind : fm::editors::panelsOfEditType(enumEditType_)) {
        total += p(kind)->vTopTitleView()->currentBackViewHeight();
    }
    return total;
}

void ItemEditViewController::flushDisplayFrameWithAnimation(bool animate)
{
    // Stopping an animation before its end emits no finished signal, so the clean-up is called by
    // hand.
    if (oViewsAnimations_) {
        oViewsAnimations_->stop();
        animationDidEnd();
    }
    if (animate) {
        // Must follow the clean-up above, which enables the titles again.
        topTitlesEnableOrNot(false);
    }
    const auto set = fm::editors::panelsOfEditType(enumEditType_);
    std::vector<int64_t> heights;
    for (const PanelKind kind : set) {
        // Heights are in the order of the set, so stack.frames[i] below belongs to set[i].
        heights.push_back(p(kind)->vTopTitleView()->currentBackViewHeight());
    }
    const double width = slvDisplayView_->viewport()->width();
    const fm::editors::StackLayout stack
        = fm::editors::stackPanels(heights, slvDisplayView_->viewport()->height(), width);
    // The content's top stays where it is; only its height changes, never animated.
    vBackgroundView_->resize(static_cast<int>(width), static_cast<int>(stack.contentHeight));
    QParallelAnimationGroup* group = animate ? new QParallelAnimationGroup(this) : nullptr;
    for (size_t i = 0; i < set.size(); ++i) {
        OptionPanel* panel = p(set[i]);
        // toAlignedRect rounds outwards: a top of 10.4 and height of 20.2 become 10 and 21, so no
        // part of a frame is cut off.
        const QRect target = fm::toQt(stack.frames[i], stack.contentHeight).toAlignedRect();
        if (group) {
            auto* move = new QPropertyAnimation(panel, "geometry", group);
            move->setDuration(kStackAnimationMs);
            // Starting from the present geometry lets a panel caught in mid-move carry on from
            // there without a jump.
            move->setStartValue(panel->geometry());
            move->setEndValue(target);
            group->addAnimation(move);
        } else {
            panel->setGeometry(target);
        }
    }
    if (group) {
        // Connected and stored before start, because a group with nothing to move can finish
        // inside that call.
        connect(group, &QAbstractAnimation::finished, this, &ItemEditViewController::animationDidEnd);
        oViewsAnimations_ = group;
        group->start();
    }
}

void ItemEditViewController::animationDidEnd()
{
    // Runs from the finished signal or by hand from the flush, and the null test allows both in
    // turn. deleteLater is needed because the group may be the very sender of the signal; its
    // animations go with it.
    if (oViewsAnimations_) {
        oViewsAnimations_->deleteLater();
        oViewsAnimations_ = nullptr;
    }
    topTitlesEnableOrNot(true);
}

void ItemEditViewController::topTitlesEnableOrNot(bool enable)
{
    // Covers hidden panels as well, so none is left disabled if the set changes during an
    // animation.
    for (OptionPanel* panel : panels_) {
        panel->vTopTitleView()->setBEnable(enable);
    }
}

// --- relays ---

void ItemEditViewController::updatePhotoMotionDic(const QVariantMap& motion)
{
    // Like the relays that follow, this forwards the report unchanged and drops it when there is
    // no delegate.
    if (oDelegate_) {
        oDelegate_->updatePhotoMotionDic(motion);
    }
}

void ItemEditViewController::updatePhotoMotionMax()
{
    if (oDelegate_) {
        oDelegate_->updatePhotoMotionMax();
    }
}

void ItemEditViewController::updateTextMotionName(const QString& name)
{
    if (oDelegate_) {
        oDelegate_->updateTextMotionName(name);
    }
}

void ItemEditViewController::updateTransitionName(const QString& name)
{
    // Just the name is sent, though clips and blocks both have transitions: the receiver must know
    // which item is being edited.
    if (oDelegate_) {
        oDelegate_->updateTransitionName(name);
    }
}

void ItemEditViewController::filterDidChange()
{
    // Says only that something changed; the new filter values are not sent along.
    if (oDelegate_) {
        oDelegate_->filterDidChange();
    }
}

void ItemEditViewController::updateSlideshowName(const QString& name)
{
    if (oDelegate_) {
        oDelegate_->updateSlideshowName(name);
    }
}

void ItemEditViewController::updateSlideshowBorder()
{
    if (oDelegate_) {
        oDelegate_->updateSlideshowBorder();
    }
}

void ItemEditViewController::updatePhotoTextItem()
{
    if (oDelegate_) {
        oDelegate_->updatePhotoTextItem();
    }
}

void ItemEditViewController::updateNormalTextItem()
{
    if (oDelegate_) {
        oDelegate_->updateNormalTextItem();
    }
}

void ItemEditViewController::updateTemplateName(const QString& name)
{
    if (oDelegate_) {
        oDelegate_->updateTemplateName(name);
    }
}

void ItemEditViewController::changeTheProject()
{
    if (oDelegate_) {
        oDelegate_->changeTheProject();
    }
}
