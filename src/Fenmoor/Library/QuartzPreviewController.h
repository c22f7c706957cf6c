#pragma once
// QuartzPreviewController: the template library panel: three pages of template tiles
// (slideshow themes, transitions, text templates; the catalogue's types 0, 3 and 4), one
// shown at a time, switched at once or sliding over 0.3 s. Hovering a tile plays its
// template; dragging a tile carries the template onto the timeline. The panel also
// renders the hover previews of the one-type choosers in the option panels, whose tiles
// it is the delegate of.
//
// Pages are laid out by QuartzGridLayout and follow the panel's size. At most one preview
// plays in the whole panel: a hover stops every tile of the shown page (and any other
// tile still previewing) and replaces the one renderer. The renderer lives on the work
// thread (QuartzPreviewRendering.h): the hover's set-up, each frame and the release are
// queued blocks; a finished frame comes back by a queued call and is dropped when its
// tile has stopped previewing, has been hovered again since, or is gone.
//
// The main window asks for pages by its own numbers: 0 themes, 2 transitions, 3 texts
// (1, motions, has no page and does nothing).
//
// Threads: GUI thread, except the blocks it queues on OperationThreadQueue::share().
// Ownership: owns its pages and tiles; shares the catalogue. Failure: a tile whose
// template is not in the catalogue previews nothing and drags nothing; a renderer that
// cannot be made leaves the tile on its thumbnail.

#include "Fenmoor/Library/QuartzPreviewRendering.h"
#include "Fenmoor/Library/QuartzPreviewView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QParallelAnimationGroup;
class QScrollArea;
class QuartzBackView;
class QuartzItem;
class RenderController;

class QuartzPreviewController : public QWidget, public QuartzPreviewViewDelegate {
    Q_OBJECT
public:
    // `factory` makes the hover renderers (the catalogue's when empty).
    explicit QuartzPreviewController(std::shared_ptr<const RenderController> renderController,
        QWidget* parent = nullptr, fm::library::PreviewRendererFactory factory = {});
    ~QuartzPreviewController() override;

    const RenderController* oRenderController() const { return oRenderController_.get(); }
    const std::shared_ptr<const RenderController>& renderControllerShared() const
    {
        return oRenderController_;
    }

    // --- pages ---
    void quartzSlideshowWithAnimation(bool animate) { switchToQuartzType(0, animate); }
    void quartzTransitionWithAnimation(bool animate) { switchToQuartzType(3, animate); }
    void quartzTextWithAnimation(bool animate) { switchToQuartzType(4, animate); }
    // The main window's numbering: 0 themes, 2 transitions, 3 texts; 1 does nothing.
    void showPageOfPreviewType(int enumQuartzPreviewType, bool animate);
    int32_t enumQuartzType() const { return enumQuartzType_; }
    // Every tile: its preview stopped and bCanPreview set (off also stops hovering and
    // dragging).
    void previewsEnableOrNot(bool enable);
    // Lays every page out again at the panel's size.
    void superDisplayViewDidResize();

    // The page, its scroll view and its tiles, for types 0, 3 and 4 (null / empty else).
    QWidget* pageOfType(int32_t type) const;
    QScrollArea* scrollViewOfType(int32_t type) const;
    const QList<QuartzPreviewView*>& tilesOfType(int32_t type) const;
    // The running page slide, null when none.
    QParallelAnimationGroup* oViewsAnimation() const { return oViewsAnimation_; }

    // getQuartzItemFor: the tile's template in the catalogue, by its type and name.
    std::shared_ptr<const QuartzItem> getQuartzItemFor(const QuartzPreviewView* tile) const;
    // The tile whose preview plays, if any.
    QuartzPreviewView* previewingTile() const { return currentTile_; }
    // Loaded once per panel, on the work thread.
    const fm::library::SamplePictures& samplePictures() const { return *samples_; }

    // --- QuartzPreviewViewDelegate ---
    void didEnterQuartzPreview(QuartzPreviewView* tile) override;
    void didExitQuartzPreview(QuartzPreviewView* tile) override;
    void makeQuartzRendererImageOf(QuartzPreviewView* tile, double time) override;
    QByteArray getQuartzInformationOf(QuartzPreviewView* tile) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Page {
        QWidget* view = nullptr;
        QScrollArea* scroll = nullptr;
        QWidget* document = nullptr;
        QList<QuartzPreviewView*> tiles;
    };
    // Lets a frame find its way back only while the panel lives (GUI thread only).
    struct FrameSink {
        QuartzPreviewController* panel = nullptr;
    };

    static int pageIndex(int32_t type);
    Page* page(int32_t type);
    const Page* page(int32_t type) const;
    void initCurrentTypeQuartzPreviews(int32_t type);
    void adjustQuartzPreviews(int32_t type);
    void currentTypePreviewsScrollToTop(int32_t type);
    void switchToQuartzType(int32_t type, bool animate);
    void animationDidEnd();
    void stopAllPreviewings();
    void releaseSession();
    void deliverFrame(uint64_t serial, const QImage& frame);

    std::shared_ptr<const RenderController> oRenderController_;
    fm::library::PreviewRendererFactory factory_;
    std::shared_ptr<fm::library::SamplePictures> samples_;
    std::shared_ptr<FrameSink> sink_;
    QuartzBackView* vBackgroundView_ = nullptr;
    QWidget* vQuartzSettingSubview_ = nullptr;
    std::array<Page, 3> pages_; // types 0, 3, 4
    int32_t enumQuartzType_ = 0;
    QParallelAnimationGroup* oViewsAnimation_ = nullptr;
    std::shared_ptr<fm::library::QuartzHoverSession> currentSession_;
    QPointer<QuartzPreviewView> currentTile_;
    uint64_t sessionSerial_ = 0;
};
