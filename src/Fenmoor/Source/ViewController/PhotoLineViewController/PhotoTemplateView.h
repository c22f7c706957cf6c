#pragma once
// PhotoTemplateView: one block of the photo/video track. A single block holds one cell (a
// photo or a video clip) and its model is that cell's clip; a template block holds a row
// of cells shown by a slideshow template, and its model is a SlideLineItem whose photo
// list holds the cells' clips in cell order (twice when there is only one cell: the
// one-photo rule). Every block owns a transition mark, which the track shows left of it
// while the model uses a transition.
//
// The block derives its durations from its model, lays out its cells (gap 2 in a template
// block, 0 in a single one; the first cell at gap + 2; the block as wide as the row + 2),
// maps time and x inside its span (the transition part on the mark), loads files into
// cells, applies dropped templates, takes part in the timeline's one selection (the block
// or cells inside it), starts drags and takes drops (PhotoTemplateViewDrag.cpp), and
// archives itself.
//
// Coordinates: the block's frame and its mark's frame are in the track's coordinates,
// its cells' frames in the block's; all y-up.
//
// Archive: "Frame", "SlideLineData" (the background item takes the project folder
// first), "TransitionItem", "AllPhotosData", "IsSinglePhotoTemplate",
// "SlideOnlyOnePhoto". Read back, the model's photo list is rebuilt from the cells (the
// one-photo doubling again), a single block remakes its transition thumbnail, and nothing
// is chosen.
//
// Threads: the cell list and everything on screen belong to the GUI thread. The model's
// photo list changes only on OperationThreadQueue::share() (each change of the cells posts
// the new list there), so the renderer never sees it change under it. Files are loaded on
// that queue and the finished cells reach the block on the GUI thread. The model, the
// durations and IPhotoTemplateView answer on any thread. Unarchiving may run on any thread.
// Ownership: held by std::shared_ptr (the track, and queued work or the renderer for as
// long as they need it); owns its cells, its mark and its SlideLineItem; the delegate is
// not owned.

#include "PhotoItemView.h"
#include "TransitionViewItem.h"

#include "Fenmoor/Source/Control/YUpGeometry.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/PhotoBlockDelegate.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/PhotoCellDelegate.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineChoice.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineItemMenu.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "platform/foundation/Guarded.h"

#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class PhotoViewHost;
class QMimeData;
class QPainter;

// What a drag carries, as a block reads it: each payload decoded once, strictly.
struct BlockDragContents {
    bool hasTemplate = false; // the format is there (decoded or not)
    std::optional<QVariantMap> templateInfo;
    bool hasCells = false;
    std::optional<QVariantMap> cells;
    bool hasBlocks = false;
    std::optional<QVariantMap> blocks;
    QStringList files;

    static BlockDragContents from(const QMimeData& data);
};

// The answers to a drag over a block.
enum class DragOperation { None = 0, Copy = 1, Generic = 4 };

class PhotoTemplateView final : public fm::Archivable,
                                public IPhotoTemplateView,
                                public PhotoCellDelegate,
                                public TransitionViewItemDelegate,
                                public TimelineChoosable,
                                public std::enable_shared_from_this<PhotoTemplateView> {
    FM_ARCHIVABLE_CLASS(PhotoTemplateView)
public:
    using Cells = std::vector<std::shared_ptr<PhotoItemView>>;

    static constexpr double kBlockHeight = 94;
    // Times this close to a cell's start map to the block's own left edge.
    static constexpr float kStartThreshold = 0.0001f;

    // A single block (the creator sets the kind), not chosen, no cells.
    explicit PhotoTemplateView(const fm::YRect& frame = {0, 0, 0, kBlockHeight});
    ~PhotoTemplateView() override;
    PhotoTemplateView(const PhotoTemplateView&) = delete;
    PhotoTemplateView& operator=(const PhotoTemplateView&) = delete;

    // --- kind, parts ---
    bool isSinglePhotoTemplate_() const override { return single_.load(); }
    void setIsSinglePhotoTemplate_(bool single);
    PhotoBlockDelegate* delegate() const { return delegate_; }
    void setDelegate(PhotoBlockDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<TransitionViewItem>& transitionViewItem() const { return transitionViewItem_; }
    const Cells& aryPhotoItems() const { return aryPhotoItems_; }
    const Cells& aryChoosePhotoItems() const { return aryChoosePhotoItems_; }
    std::shared_ptr<SlideLineItem> slideLineItem() const { return slideLineItem_.get(); }
    // The single block's clip; null in a template block.
    std::shared_ptr<PhotoLineItem> photoLineItem() const { return photoLineItem_.get(); }
    int indexOfCell(const PhotoItemView* cell) const;

    // --- model and durations (any thread) ---
    fm::ArchivablePtr playData_() const override;
    float fSlideDuration_() const override;
    bool isContainTransition_() const;
    void setIsContainTransition_(bool used);
    float fTransDuration_() const;
    float fShowDuration_() const;
    float getDuration() const;
    float showDuration() override { return getDuration(); }
    float getVideoStartRate() const;
    QImage transThumbnailImage() const override;
    // The span of cell i of the row, seconds (template blocks).
    float cellSpan(size_t i) const;
    // A template block's caption: "Cube / 18 Photos", the template named as the strip names it.
    QString caption() const;

    // --- geometry (GUI thread) ---
    const fm::YRect& frame() const { return frame_; }
    void setFrame(const fm::YRect& frame);
    void setFrameOrigin(double x, double y) { setFrame({x, y, frame_.width, frame_.height}); }
    // Seconds from the block's start to track x, and back.
    float getXPointForTime(float seconds) const;
    float getTimeForXPoint(float x) const;
    void refreshPhotoItemPoint();
    void flushAllphotoItemDuration(float seconds);
    void flushZoomValue();

    // --- cells ---
    // Loads files into cells at the index (-1: at the end), in their order. The calling
    // thread does the file work: the GUI thread only for a block nobody shows yet.
    bool loadPhotosFromPaths(const QStringList& paths, int insertPort);
    // The same on OperationThreadQueue::share() (call it from there): cells join the
    // block on the GUI thread one by one with progress, then the block is laid out.
    void loadPhotosFromPathsOnThread(const QStringList& paths, int insertPort);
    // Stops the loads under way on the work queue (the file being read too): the files
    // not yet loaded are left out. Any thread.
    void cancelLoading() { loadGeneration_.fetch_add(1); }
    // Existing cells (moved from other blocks) at the index, in their order.
    void insertPhotoItems(const Cells& cells, int insertPort);
    void clearPhotoViewFromView(PhotoItemView* cell) override;
    // Deletes the chosen cells; false when none is chosen.
    bool deleteChosenItem();
    // Hands all cells over (for a block whose cells move into another block): the block
    // is left empty and its model untouched (work queued before may still read it).
    Cells releaseCells();
    bool slideOnlyOnePhoto_() const { return onlyOnePhoto_; }
    void setSlideOnlyOnePhoto_(bool onlyOne);

    // --- templates ---
    void setSlideTemplateDicInfo(const QVariantMap& information);
    void setTransTemplateDicInfo(const QVariantMap& information);

    // --- selection of the block (TimelineChoosable) ---
    bool isAccept_() const { return accepting_; }
    void setIsAccept_(bool accepting);
    void commandChooseTheItem();
    void shiftChooseTheItem();
    // --- selection of cells (sent by the cells) ---
    void choosePhotoItem(PhotoItemView* cell) override;
    void photoItemCommandChoose(PhotoItemView* cell) override;
    void photoItemShiftChoose(PhotoItemView* cell) override;
    // The chosen cell when exactly one is chosen.
    PhotoItemView* choosePhotoItem() const;

    // --- mouse ---
    bool mouseDown(Qt::KeyboardModifiers modifiers) override;
    bool rightMouseDown(Qt::KeyboardModifiers modifiers);
    // The drag of the chosen blocks for a press at this point (the block's Qt
    // coordinates); none without the delegate's payload and image.
    std::optional<DragStart> dragStart(const QPointF& pressInBlock) const;
    std::optional<DragStart> markDragStart(fm::YPoint pressInTrack) const override;
    ContextMenuSpec contextMenu();

    // --- drag source of cells ---
    std::optional<QVariantMap> getDargDicInfo() override;
    QImage getDragImage() override;
    float getDragPointX(const PhotoItemView* cell) override;
    // The block as the drag image of blocks shows it, into `rect` (painter coordinates).
    void drawImageInRect(QPainter& painter, const QRectF& rect) const;

    // --- drop target ---
    // Whether the drag offers a kind of payload this kind of block takes (a template
    // block: files, templates, cells, blocks; a single block: templates).
    bool takesDragOf(const QMimeData& data) const;
    DragOperation draggingEntered(const BlockDragContents& drag);
    DragOperation draggingUpdated(const BlockDragContents& drag, double xInBlock);
    void draggingExited(const QMimeData* data, fm::YPoint locationInBlock);
    bool performDragOperation(const BlockDragContents& drag);
    int dragInsertPointXDrawLine(double xInBlock) const;
    bool dragAcceptPhotoItem(const QVariantMap& payload);
    int insertLineNum_() const { return insertLine_; }

    // --- relays to the track ---
    bool isEditing() override { return delegate_ && delegate_->isEditing(); }
    void editISelectItem() override;
    void deleteSelectItem() override;
    void refreshTemplateItemPoint();
    void changeTheProject();

    PhotoViewHost* host() const { return host_; }
    void setHost(PhotoViewHost* host) { host_ = host; }

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

protected:
    void chooseStateDidChange() override;
    void reportChoice(bool chosen) override;

private:
    // The model a dropped template goes to: the clip of a single block, else the block's.
    bool modelCanAccept(const QVariantMap& information) const;
    void modelUpdate(const QVariantMap& information);
    // Cells on the GUI thread.
    void insertCellAt(const std::shared_ptr<PhotoItemView>& cell, int index);
    void removeCell(PhotoItemView* cell);
    void finishLoading(int loaded, const QStringList& skipped, const QStringList& shorter);
    void onePhotoUpdate();
    // Posts the model's new photo list (from the cells) to the work queue.
    void postPhotoList();
    SlideLineItem::ClipList photoListFromCells() const;
    void cellsChanged();
    void redraw();
    void setInsertLineNum(int n);
    void chooseCellsFrom(int first, int last);
    std::optional<std::vector<int>> draggedBlockIndexes(const QVariantMap& payload);

    fm::Guarded<std::shared_ptr<SlideLineItem>> slideLineItem_;
    fm::Guarded<std::shared_ptr<PhotoLineItem>> photoLineItem_;
    std::shared_ptr<TransitionViewItem> transitionViewItem_;
    Cells aryChoosePhotoItems_;
    Cells aryPhotoItems_;
    std::atomic<int> cellCount_ {0}; // aryPhotoItems_'s size, for other threads
    std::atomic<bool> single_ {true};
    // Moved on by each cancelLoading: a load stops once it differs from what it began with.
    std::atomic<unsigned> loadGeneration_ {0};
    bool onlyOnePhoto_ = false;
    bool accepting_ = false;
    int insertLine_ = -1;
    // Set while cells move inside the block: the one-photo rule waits for the end.
    bool movingInside_ = false;
    PhotoBlockDelegate* delegate_ = nullptr;
    fm::YRect frame_;
    PhotoViewHost* host_ = nullptr;
};
FM_REGISTER_ARCHIVABLE(PhotoTemplateView)
