#pragma once
// ItemEditViewController: the option panel host, shown in the media panel's place while
// an item is edited. It owns the ten option panels, stacks the set of the edited item's
// ItemEditType from the top of a scrolling area (OptionStack), starts and ends the
// set's panels in their fixed order, and relays every report of a panel to its delegate
// (the main window; ItemEditorDelegate). The transition, slideshow and template panels'
// choosers get the template library panel.
//
// A header click restacks the panels: closing at once, opening over 0.3 s, during which
// every header ignores clicks. The content is at least as high as the visible area. The
// wheel scrolls the area; a pop-up or slider takes it only once clicked (the application's
// WheelFocusGuard).
//
// A text card inside a block has no panel of its own: the host then shows no panel
// (type 0) rather than panels that edit nothing.
//
// Threads: GUI thread only. Ownership: owns the panels; the library panel and the
// delegate are not owned. Items are shared with their tracks while edited.

#include "Fenmoor/Editors/ItemEditHost.h"
#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Editors/OptionPanel.h"
#include "Fenmoor/Timeline/Edit/Panel/TopTitleView.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QParallelAnimationGroup;
class QScrollArea;
class QuartzPreviewController;

class ItemEditViewController : public QWidget,
                               public ItemEditHost,
                               public ItemEditorDelegate,
                               public TopTitleViewDelegate {
    Q_OBJECT
public:
    // Makes the panel of each kind; fm::editors::makeOptionPanel when empty.
    using PanelFactory = std::function<OptionPanel*(fm::editors::PanelKind kind, QWidget* parent)>;

    // The library panel must be given before the panels are made (their choosers fill
    // from it); it may be null (the choosers then stay empty).
    explicit ItemEditViewController(QuartzPreviewController* library, ItemEditorDelegate* delegate = nullptr,
        QWidget* parent = nullptr, PanelFactory factory = {});
    ~ItemEditViewController() override;

    void setODelegate(ItemEditorDelegate* delegate) { oDelegate_ = delegate; }
    ItemEditorDelegate* oDelegate() const { return oDelegate_; }
    // Hands the asker and choosers to every panel.
    void setServices(const EditorUiServices& services);

    OptionPanel* panel(fm::editors::PanelKind kind) const { return panels_[static_cast<size_t>(kind)]; }
    QScrollArea* slvDisplayView() const { return slvDisplayView_; }
    QWidget* vBackgroundView() const { return vBackgroundView_; }
    // The running stack animation, null when none.
    QParallelAnimationGroup* oViewsAnimations() const { return oViewsAnimations_; }

    // --- ItemEditHost ---
    void startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem>& item) override;
    void startEdittingSlideLineItem(const std::shared_ptr<SlideLineItem>& block) override;
    void startEdittingSlideshowPhoto(const std::shared_ptr<PhotoLineItem>& item) override;
    void startEdittingTextLineItem(const std::shared_ptr<TextLineItem>& clip) override;
    void endEditting() override;
    int32_t enumEditType() const override { return enumEditType_; }
    void startEdittingTextMotion(const std::shared_ptr<PhotoLineItem>& item) override;
    void endEdittingTextMotion() override;
    void startEdittingPhotoLineItemTransition(const std::shared_ptr<PhotoLineItem>& item) override;
    void startEdittingSlideLineItemTransition(const std::shared_ptr<SlideLineItem>& block) override;
    void endEdittingTransition() override;
    void startEdittingSlideshow(const std::shared_ptr<SlideLineItem>& block) override;
    void endEdittingSlideshow() override;
    void startEdittingTemplate(const std::shared_ptr<TextLineItem>& clip) override;
    void endEdittingTemplate() override;
    void becomeCustomMotion() override;
    void previewMotionInMotionCrop() override;
    void updateDisplaySize(const QSizeF& size) override;

    // Shows exactly the type's panels and lays them out at once.
    void displayWithType(int32_t type);
    // Restacks the panels, animated or at once (a header click passes the flag).
    void flushDisplayFrameWithAnimation(bool animate) override;
    // The stack's height: the set's headers' heights together.
    int64_t currentBackViewHeight() const;

    // --- ItemEditorDelegate: the panels' reports, relayed ---
    void updatePhotoMotionDic(const QVariantMap& motion) override;
    void updatePhotoMotionMax() override;
    void updateTextMotionName(const QString& name) override;
    void updateTransitionName(const QString& name) override;
    void filterDidChange() override;
    void updateSlideshowName(const QString& name) override;
    void updateSlideshowBorder() override;
    void updatePhotoTextItem() override;
    void updateNormalTextItem() override;
    void updateTemplateName(const QString& name) override;
    void changeTheProject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    OptionPanel* p(fm::editors::PanelKind kind) const { return panel(kind); }
    void startEdittingPhotoOrVideo(const std::shared_ptr<PhotoLineItem>& item, int32_t type);
    void topTitlesEnableOrNot(bool enable);
    void animationDidEnd();

    QScrollArea* slvDisplayView_ = nullptr;
    QWidget* vBackgroundView_ = nullptr;
    std::array<OptionPanel*, fm::editors::kPanelCount> panels_ {};
    QPointer<QuartzPreviewController> vCtrlQuartzPreviewController_;
    ItemEditorDelegate* oDelegate_ = nullptr;
    QParallelAnimationGroup* oViewsAnimations_ = nullptr;
    int32_t enumEditType_ = ItemEditTypeNone;
};
