/*
 * Keeps the photo track: the ordered list of blocks, their widgets, their places in pixels and
 * seconds, the selection, merges and file imports. A change edits aryTemplateItems_ and then calls
 * refreshTemplateItemPoint, which places the blocks, publishes the list with its lengths and tells
 * the delegate. Blocks taken off are held in aryDeleteTemp_ until the work queue has passed their
 * removal. Import files are read on a pool, but their blocks join the track on the GUI thread in
 * path order. Work that comes back from other threads reaches the controller through alive_, which
 * fails to lock once the controller is gone.
 */
#include "PhotoLineViewController.h"

#include "PhotoLineBackView.h"
#include "PhotoTemplateView.h"
#include "PhotoTrackPainting.h"
#include "PhotoTrackWidgets.h"
#include "platform/foundation/Log.h"

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Source/View/InsertLineDrawView.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineChoice.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/HandOff.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kTransitionType = 3;

// How far below the GUI thread the import workers run (a nice value): with every core
// decoding photos, the GUI thread still runs as soon as it has something to do, while
// the workers take all the time it leaves.
constexpr int kImportWorkerNice = 10;

// Lowers the calling pool thread once (the nice value belongs to the thread on Linux).
void lowerImportWorkerPriority()
{
    // The thread-local constant is initialised once per thread, so the system call is made by the
    // first job on each worker; if it fails, the thread keeps its priority and no retry follows.
    static thread_local const bool lowered
        = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kImportWorkerNice) == 0;
    (void)lowered;
}

// The pool the per-file work of imports runs on: all cores, shared by the imports.
QThreadPool& importPool()
{
    // The pool is not deleted, so no destructor waits for its threads when the program's statics
    // go.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setObjectName(QStringLiteral("Photo import"));
        return p;
    }();
    return *pool;
}

// What a new block takes: the motion preset (odd: zoom in) and the transition of the
// list at the tick mod 10, with the catalogue's render information.
struct BlockDefaults {
    QVariantMap zoomIn, zoomOut;
    std::vector<std::optional<QVariantMap>> transitions;

    // Fetched on the GUI thread before an import's jobs start, so the workers share one constant
    // copy and need not ask the render controller.
    static BlockDefaults fetch()
    {
        BlockDefaults d;
        d.zoomIn = PhotoLineItem::zoomInMotionRenderInfoDic();
        d.zoomOut = PhotoLineItem::zoomOutMotionRenderInfoDic();
        const std::shared_ptr<RenderController> catalogue
            = fm::SharedState::instance().g_renderController.get();
        for (const QString& name : PhotoLineViewController::aryTransNames()) {
            // A transition the catalogue does not give still takes its place as an empty entry,
            // which keeps the list as long as the names and the index in step with them.
            d.transitions.push_back(
                catalogue ? catalogue->informationOfQuartzType(kTransitionType, name) : std::nullopt);
        }
        return d;
    }

    // Without a motion tick the block keeps the motion it has, as a merged slideshow must.
    // Example: motion tick 7 is odd and zooms in; transition tick 23 gives entry 3, Evert2.qtz. An
    // empty entry sets no transition information.
    void apply(PhotoTemplateView& block, std::optional<quint32> motionTick, quint32 transitionTick) const
    {
        if (motionTick) {
            block.setSlideTemplateDicInfo(*motionTick % 2 == 1 ? zoomIn : zoomOut);
        }
        if (const auto& transition = transitions[transitionTick % transitions.size()]) {
            block.setTransTemplateDicInfo(*transition);
        }
    }
};

// Removes the files the import of a block's cells brought into the temporary folder: a
// block that never joins the track (its import cancelled) leaves nothing behind.
void removeImportedFiles(const PhotoTemplateView& block)
{
    // Deletes from disk whatever the cells point to, so it may be called just for blocks that will
    // not be shown or saved.
    for (const auto& cell : block.aryPhotoItems()) {
        const std::shared_ptr<PhotoLineItem> item = cell->photoLineItem();
        if (const auto* video = dynamic_cast<const PhotoLineItemVideo*>(item.get())) {
            QFile::remove(video->strVideoPath());
        } else if (const auto* photo = dynamic_cast<const PhotoLineItemImage*>(item.get())) {
            QFile::remove(photo->strSourceImagePath());
            QFile::remove(photo->strSmallImagePath());
        }
    }
}

} // namespace

// One import: its files, their random ticks drawn in path order, and the finished
// blocks (or reasons) as they come back, inserted in path order.
struct PhotoLineViewController::Import {
    // An empty optional in the results means the file is not back yet; a Result without a block
    // means it came back and failed.
    struct Result {
        std::shared_ptr<PhotoTemplateView> block; // null: the file failed
        QString reason;
        QString shorter; // a video whose data ends before its header says (told)
    };

    QStringList paths;
    int requestedPort = -1;
    int port = 0; // resolved when the import starts
    // Drawn for all files before any job starts, so what a file gets does not depend on which
    // worker finishes first.
    std::vector<quint32> motionTicks, transitionTicks;
    std::shared_ptr<const BlockDefaults> defaults;
    std::vector<std::optional<Result>> results; // GUI thread
    size_t next = 0; // the next path to insert
    QStringList skipped;
    QStringList shorter;
    // Set on the GUI thread and read by the workers, hence atomic; the ended flag below is read
    // and written on the GUI thread alone.
    std::atomic<bool> cancelled {false};
    bool ended = false;
};

// A block taken off the track, held until the work queue has passed its removal.
struct PhotoLineViewController::Retired {
    // One hold for each removal still waiting in the work queue: a block moved twice in quick
    // succession has two, and the entry goes with the second.
    std::shared_ptr<PhotoTemplateView> block;
    int holds = 0;
};

const QStringList& PhotoLineViewController::aryTransNames()
{
    // The transition tick picks by position, so changing the order or the number of names changes
    // which transition a given tick stands for.
    static const QStringList names {QStringLiteral("Fold 1.qtz"), QStringLiteral("Float Up.qtz"),
        QStringLiteral("Furl1.qtz"), QStringLiteral("Evert2.qtz"), QStringLiteral("Close3.qtz"),
        QStringLiteral("Page Curl Mid.qtz"), QStringLiteral("Mid Open.qtz"),
        QStringLiteral("Zoom Dissolve.qtz"), QStringLiteral("Dissolve.qtz"),
        QStringLiteral("Circle Close.qtz")};
    return names;
}

PhotoLineViewController::PhotoLineViewController(QWidget* parent)
    : random_(fm::systemRandomSource())
    , alive_(std::make_shared<PhotoLineViewController*>(this))
{
    photoLineBackView_ = new PhotoLineBackView(this, parent);
    thumbnailsToken_ = fm::NotificationCenter::defaultCenter().addObserver(
        kFlushTransitionThumbnailsNotification, nullptr, [this](const fm::Notification&) {
            // Widgets may be touched on the GUI thread only, so a notification that arrives on
            // another thread is passed over.
            if (!fm::dispatch::isMainThread()) {
                return;
            }
            for (const auto& [block, mark] : markWidgets_) {
                if (mark) {
                    mark->update();
                }
            }
            photoLineBackView_->update();
        });
    // A clip's thumbnail read after it was shown is drawn.
    thumbnailReadToken_ = fm::NotificationCenter::defaultCenter().addObserver(
        kNotificationClipThumbnailRead, nullptr, [this](const fm::Notification&) {
            // The notification is not asked which clip it concerns, so every widget under the
            // track is repainted.
            for (QWidget* cell : photoLineBackView_->findChildren<QWidget*>()) {
                cell->update();
            }
        });
    dragEndedToken_ = fm::NotificationCenter::defaultCenter().addObserver(
        fm::drag::kTemplateDragEndedNotification, nullptr, [this](const fm::Notification& note) {
            const QVariantMap info = note.userInfo.value(fm::drag::kTemplateDragEndedTemplateKey).toMap();
            // When the template was dropped on the track itself, the merge has already been made
            // and the range reset; this second call then finds no range and just clears the frame.
            if (info.value(fm::drag::kQuartzTypeKey).toString() == fm::drag::kQuartzTypeSlideshow) {
                finishTemplateDraged(info);
            }
        });
}

PhotoLineViewController::~PhotoLineViewController()
{
    // The observers go first, so that no notification reaches a controller that is half taken
    // down.
    thumbnailsToken_.reset();
    thumbnailReadToken_.reset();
    dragEndedToken_.reset();
    for (const auto& import : imports_) {
        import->cancelled.store(true);
    }
    for (const auto& block : aryTemplateItems_) {
        block->removeChooseNotification();
        // Blocks are shared and may outlive the controller, so they must not keep a pointer to it.
        block->setDelegate(nullptr);
    }
    for (const auto& [key, retired] : aryDeleteTemp_) {
        retired->block->setDelegate(nullptr);
    }
    for (const auto& [key, widget] : blockWidgets_) {
        delete widget.data();
    }
    for (const auto& [key, widget] : markWidgets_) {
        delete widget.data();
    }
    // A back view with a parent belongs to that parent; one without has no other owner.
    if (photoLineBackView_ && !photoLineBackView_->parent()) {
        delete photoLineBackView_;
    }
}

PhotoBlockWidget* PhotoLineViewController::widgetOf(const PhotoTemplateView* block) const
{
    const auto it = blockWidgets_.find(block);
    return it == blockWidgets_.end() ? nullptr : it->second.data();
}

TransitionMarkWidget* PhotoLineViewController::markWidgetOf(const PhotoTemplateView* block) const
{
    const auto it = markWidgets_.find(block);
    return it == markWidgets_.end() ? nullptr : it->second.data();
}

// --- the time axis ---

float PhotoLineViewController::getScalePixelForTime(float seconds) const
{
    // An empty track has no last block to measure, so its answer is 0.
    if (aryTemplateItems_.empty()) {
        return 0.0f;
    }
    // The table and the walk below follow the same rule: a time on a border belongs to the earlier
    // block. With lengths 4 and 6, the ends are 4 and 10; second 5 finds block 1 and asks it for
    // its second 1, while second 4 stays in block 0. The table must match the list, so a change of
    // the list has to be followed by publish().
    if (axis_.valid) {
        // The first block whose end is at or past the time; the ends are the walk's sums.
        const auto it = std::lower_bound(axis_.ends.begin(), axis_.ends.end(), seconds);
        // Times past the end give the right edge of the last block.
        if (it == axis_.ends.end()) {
            return static_cast<float>(aryTemplateItems_.back()->frame().maxX());
        }
        const size_t i = static_cast<size_t>(it - axis_.ends.begin());
        return aryTemplateItems_[i]->getXPointForTime(seconds - axis_.starts[i]);
    }
    // Used while the right edges do not rise, as when a new block still waits at its first
    // position for the layout.
    float start = 0.0f;
    for (const auto& block : aryTemplateItems_) {
        const float duration = block->fSlideDuration_();
        if (start + duration >= seconds) {
            return block->getXPointForTime(seconds - start);
        }
        start += duration;
    }
    return static_cast<float>(aryTemplateItems_.back()->frame().maxX());
}

// The way back from pixels to seconds, searched by right edges: an x in the gap before a block
// goes to that block, which is given the track's x and not one of its own. Past the last block the
// answer is the whole length, and 0 for an empty track.
float PhotoLineViewController::getTimeForScalePixel(float x) const
{
    if (axis_.valid) {
        const auto it = std::lower_bound(axis_.rights.begin(), axis_.rights.end(), x);
        if (it == axis_.rights.end()) {
            return axis_.ends.empty() ? 0.0f : axis_.ends.back();
        }
        const size_t i = static_cast<size_t>(it - axis_.rights.begin());
        return axis_.starts[i] + aryTemplateItems_[i]->getTimeForXPoint(x);
    }
    float start = 0.0f;
    for (const auto& block : aryTemplateItems_) {
        if (static_cast<float>(block->frame().maxX()) >= x) {
            return start + block->getTimeForXPoint(x);
        }
        start += block->fSlideDuration_();
    }
    return start;
}

float PhotoLineViewController::getPhotoLinePixelLength() const
{
    return aryTemplateItems_.empty() ? 0.0f : static_cast<float>(aryTemplateItems_.back()->frame().maxX());
}

float PhotoLineViewController::getPhotoLineTimeLength() const
{
    float length = 0.0f;
    for (const auto& block : aryTemplateItems_) {
        length += block->fSlideDuration_();
    }
    return length;
}

std::vector<float> PhotoLineViewController::blockEndTimes() const
{
    // Running sums: lengths 4 and 6 give 4 and 10. They are added in the same order each time, so
    // unchanged lengths give exactly equal floats and flushRulerLines can compare them.
    std::vector<float> ends;
    ends.reserve(aryTemplateItems_.size());
    float end = 0.0f;
    for (const auto& block : aryTemplateItems_) {
        end += block->fSlideDuration_();
        ends.push_back(end);
    }
    return ends;
}

// Takes each length off the time until the rest fits. With lengths 4 and 6, second 4 is still
// block 0 and second 7 is block 1. Null when the time lies past the end or the track is empty.
std::shared_ptr<PhotoTemplateView> PhotoLineViewController::getPhotoTemplateForTime(float seconds) const
{
    float remainder = seconds;
    for (const auto& block : aryTemplateItems_) {
        const float duration = block->fSlideDuration_();
        if (duration >= remainder) {
            return block;
        }
        remainder -= duration;
    }
    return nullptr;
}

// The same walk as getPhotoTemplateForTime, giving the time inside the block: second 7 with
// lengths 4 and 6 gives 3. It also gives 0 past the end, so that method's null is what tells the
// two apart.
float PhotoLineViewController::getTimeForTemplateTime(float seconds) const
{
    float remainder = seconds;
    for (const auto& block : aryTemplateItems_) {
        const float duration = block->fSlideDuration_();
        if (duration >= remainder) {
            return remainder;
        }
        remainder -= duration;
    }
    return 0.0f;
}

std::shared_ptr<PhotoTemplateView> PhotoLineViewController::getPreTemplateItemForItem(
    const PhotoTemplateView* block) const
{
    // Begins at 1 because the first block has none before it; a block that is not on the track
    // gives null as well.
    for (size_t i = 1; i < aryTemplateItems_.size(); ++i) {
        if (aryTemplateItems_[i].get() == block) {
            return aryTemplateItems_[i - 1];
        }
    }
    return nullptr;
}

// --- layout ---

void PhotoLineViewController::refreshTemplateItemPoint()
{
    // Every change of order, width or number of blocks ends here. Blocks are placed from left to
    // right starting at x 4, and those without cells are taken off on the way.
    const double height = photoLineBackView_->height();
    int x = 4;
    for (size_t i = 0; i < aryTemplateItems_.size();) {
        // A copy of the pointer, not a reference: retireBlock erases the list entry it came from.
        const std::shared_ptr<PhotoTemplateView> block = aryTemplateItems_[i];
        if (block->aryPhotoItems().empty()) {
            retireBlock(block); // the next block takes its index
            continue;
        }
        const bool transition = block->isContainTransition_();
        const auto& mark = block->transitionViewItem();
        mark->setHidden(!transition);
        // A transition mark stands 3 pixels from its neighbours, and without one the gap is 10. If
        // the block before ends at 104 and the mark is 16 wide, the mark goes to 107 and the block
        // to 126; without a mark the block goes to 114. The first block has no gap before it. x is
        // an int, so fractions are cut off.
        if (transition) {
            x += i > 0 ? 3 : 0;
            mark->setFrameOrigin(x, (height - mark->frame().height) / 2);
            x = static_cast<int>(x + 3 + mark->frame().width);
        } else {
            x += i > 0 ? 10 : 0;
        }
        block->setFrameOrigin(x, block->frame().y);
        x = static_cast<int>(x + block->frame().width);
        ++i;
    }
    // Published after the last block is placed, since the time table is built from the new right
    // edges.
    publish();
    if (delegate_) {
        delegate_->flushTimeLineBackViewSize();
        // Remembered so that the later pass from publish() sends the ruler again only if a length
        // has changed since.
        rulerLines_ = blockEndTimes();
        delegate_->flushDrawLine(rulerLines_);
    }
    // Comes last, so the delegate hears of the change when places, table and ruler agree.
    changeTheProject();
}

void PhotoLineViewController::flushZoomValue()
{
    // The blocks take their new widths first; the layout then closes the gaps or makes room.
    for (const auto& block : aryTemplateItems_) {
        block->flushZoomValue();
    }
    refreshTemplateItemPoint();
}

void PhotoLineViewController::publish()
{
    publishNow();
    // A slideshow block's length follows its photo list, which changes on the work
    // queue: once the queue has passed this point, the lengths are published again.
    // One pass at a time waits on the queue; a change after it has started queues the next.
    if (!republishQueued_->exchange(true)) {
        std::weak_ptr<PhotoLineViewController*> alive = alive_;
        // The flag is copied into the operation, so the queue's thread does not touch the
        // controller. It is lowered before the GUI thread is asked: a change made from then on
        // queues a pass of its own.
        OperationThreadQueue::share().addOperationWithBlock([alive, queued = republishQueued_] {
            queued->store(false);
            fm::dispatch::mainQueue([alive] {
                if (const auto self = alive.lock()) {
                    (*self)->publishNow();
                    // The ruler's times are the block ends: a block whose length changed
                    // on the queue (a template dropped onto photos) moves them.
                    (*self)->flushRulerLines();
                }
            });
        });
    }
}

void PhotoLineViewController::flushRulerLines()
{
    // Sends the ruler just when the ends differ from those last sent.
    std::vector<float> ends = blockEndTimes();
    if (delegate_ && ends != rulerLines_) {
        rulerLines_ = ends;
        delegate_->flushDrawLine(ends);
    }
}

void PhotoLineViewController::publishNow()
{
    std::vector<PhotoTrackBlocks::Block> blocks;
    blocks.reserve(aryTemplateItems_.size());
    // The axis's lookup table: each block's start and end (float sums, as the walk makes
    // them) and its right edge. Used while the edges rise from left to right, i.e. the
    // track is laid out.
    axis_.starts.clear();
    axis_.ends.clear();
    axis_.rights.clear();
    axis_.valid = true;
    float start = 0.0f;
    for (const auto& block : aryTemplateItems_) {
        const float duration = block->fSlideDuration_();
        blocks.push_back({block, duration});
        const auto right = static_cast<float>(block->frame().maxX());
        // One edge left of the one before makes the table unusable for a binary search. Edges 104
        // and 226 keep it valid; a new block put second at x -1000 switches the lookups to the
        // walk until the next layout.
        axis_.valid = axis_.valid && (axis_.rights.empty() || right >= axis_.rights.back());
        axis_.starts.push_back(start);
        start += duration;
        axis_.ends.push_back(start);
        axis_.rights.push_back(right);
    }
    published_->publish(std::move(blocks));
}

// --- blocks on and off the track ---

std::shared_ptr<PhotoTemplateView> PhotoLineViewController::newBlock() const
{
    const double height
        = photoLineBackView_ ? photoLineBackView_->height() : PhotoLineBackView::kDefaultHeight;
    // Starts far left of the visible track and is centred in height; the next layout gives it its
    // x and leaves y alone.
    return std::make_shared<PhotoTemplateView>(fm::YRect {
        -1000, (height - PhotoTemplateView::kBlockHeight) / 2, 0, PhotoTemplateView::kBlockHeight});
}

void PhotoLineViewController::insertBlock(const std::shared_ptr<PhotoTemplateView>& block, int index)
{
    // Any index is brought into range, so a negative one means the front here. The caller still
    // has to run the layout, which may then cover several blocks at once.
    index = std::clamp(index, 0, static_cast<int>(aryTemplateItems_.size()));
    block->setDelegate(this);
    aryTemplateItems_.insert(aryTemplateItems_.begin() + index, block);
    showBlock(block);
    publish();
}

void PhotoLineViewController::showBlock(const std::shared_ptr<PhotoTemplateView>& block)
{
    const PhotoTemplateView* key = block.get();
    // Widgets are made just when missing, so calling this again for a block already shown changes
    // nothing.
    if (!widgetOf(key)) {
        auto* widget = new PhotoBlockWidget(block, photoLineBackView_);
        widget->show();
        blockWidgets_[key] = widget;
    }
    if (!markWidgetOf(key)) {
        // Shown or hidden as its mark is (a block without a transition has none on the
        // track); the mark tells its widget when that changes.
        auto* mark = new TransitionMarkWidget(block->transitionViewItem(), photoLineBackView_);
        mark->setDropTarget(block);
        markWidgets_[key] = mark;
    }
    // New children are stacked above older ones and would cover the insert line.
    photoLineBackView_->insertLineDrawView()->raise();
}

void PhotoLineViewController::retireBlock(const std::shared_ptr<PhotoTemplateView>& block)
{
    // The address is taken first because the argument may refer to an element of
    // aryTemplateItems_, which the erase below overwrites; after that erase only the key is used.
    // It stays valid as the entry in aryDeleteTemp_ holds the block.
    const PhotoTemplateView* key = block.get();
    auto& retired = aryDeleteTemp_[key];
    if (!retired) {
        retired = std::make_unique<Retired>();
        retired->block = block;
    }
    ++retired->holds;
    if (const auto it = blockWidgets_.find(key); it != blockWidgets_.end()) {
        if (it->second) {
            it->second->hide();
            // Deleted from the event loop, because the removal may come out of an event this very
            // widget is handling.
            it->second->deleteLater();
        }
        blockWidgets_.erase(it);
    }
    if (const auto it = markWidgets_.find(key); it != markWidgets_.end()) {
        if (it->second) {
            it->second->hide();
            it->second->deleteLater();
        }
        markWidgets_.erase(it);
    }
    aryTemplateItems_.erase(
        std::remove(aryTemplateItems_.begin(), aryTemplateItems_.end(), block), aryTemplateItems_.end());
    // The choice must not name a block that has left the track. The delegate is not told here; the
    // callers report the selection when they are done.
    removeFromChoice(key);
    publish();
    // Released once everything queued before this point has run.
    std::weak_ptr<PhotoLineViewController*> alive = alive_;
    OperationThreadQueue::share().addOperationWithBlock([alive, key] {
        fm::dispatch::mainQueue([alive, key] {
            const auto self = alive.lock();
            if (!self) {
                return;
            }
            auto& deleted = (*self)->aryDeleteTemp_;
            const auto it = deleted.find(key);
            // The block may have been taken off again, or put back, since this was queued.
            // Dropping the entry just gives up this reference, so a block that was moved lives on
            // in the track's list.
            if (it != deleted.end() && --it->second->holds == 0) {
                deleted.erase(it);
            }
        });
    });
}

void PhotoLineViewController::removeFromChoice(const PhotoTemplateView* block)
{
    aryChooseTemplateItems_.erase(
        std::remove_if(aryChooseTemplateItems_.begin(), aryChooseTemplateItems_.end(),
            [block](const auto& b) { return b.get() == block; }),
        aryChooseTemplateItems_.end());
    // A plain pointer, which would dangle once the block is released.
    if (choosePhotoTemplateView_ == block) {
        choosePhotoTemplateView_ = nullptr;
    }
}

// --- selection ---

int PhotoLineViewController::selectionKind() const
{
    // A chosen cell goes before chosen blocks. Two or more blocks count as no selection of a
    // definite kind.
    if (choosePhotoTemplateView_ && choosePhotoTemplateView_->choosePhotoItem()) {
        return kTimelineItemCellInBlock;
    }
    if (aryChooseTemplateItems_.size() == 1) {
        return aryChooseTemplateItems_.front()->isSinglePhotoTemplate_() ? kTimelineItemSingleBlock
                                                                         : kTimelineItemSlideshowBlock;
    }
    return kTimelineItemNone;
}

void PhotoLineViewController::reportChooseItemType()
{
    // Each change of the selection ends a merge range that is under way.
    clearAllDragChoose();
    if (delegate_) {
        delegate_->chooseItemType(selectionKind());
    }
}

// Replaces the choice: either the block itself is chosen, or it is just the owner of a chosen cell
// and stays out of the list of chosen blocks. A block that is not on the track leaves nothing
// chosen, and that is reported too.
void PhotoLineViewController::chooseTemplate(PhotoTemplateView* block, bool isPhotoSuperItem)
{
    choosePhotoTemplateView_ = nullptr;
    aryChooseTemplateItems_.clear();
    const int index = getNumFromAryForItem(block);
    if (isPhotoSuperItem) {
        choosePhotoTemplateView_ = index >= 0 ? block : nullptr;
    } else if (index >= 0) {
        aryChooseTemplateItems_.push_back(aryTemplateItems_[static_cast<size_t>(index)]);
    }
    reportChooseItemType();
}

// Switches one block in or out of the choice: with A chosen, B gives A and B, and B again gives A.
void PhotoLineViewController::templateItemCommandChoose(PhotoTemplateView* block)
{
    const int index = getNumFromAryForItem(block);
    if (index < 0) {
        return;
    }
    // The first block of a new choice ends whatever was chosen before; later ones are added to it.
    if (aryChooseTemplateItems_.empty()) {
        TimelineChoice::postChange();
    }
    const auto chosen = std::find_if(aryChooseTemplateItems_.begin(), aryChooseTemplateItems_.end(),
        [block](const auto& b) { return b.get() == block; });
    if (chosen != aryChooseTemplateItems_.end()) {
        aryChooseTemplateItems_.erase(chosen);
        block->onlyChooseTheItem(false);
    } else {
        block->onlyChooseTheItem(true);
        aryChooseTemplateItems_.push_back(aryTemplateItems_[static_cast<size_t>(index)]);
    }
    reportChooseItemType();
}

void PhotoLineViewController::templateItemShiftChoose(PhotoTemplateView* block)
{
    const int clicked = getNumFromAryForItem(block);
    if (clicked < 0) {
        return;
    }
    if (aryChooseTemplateItems_.empty()) {
        TimelineChoice::postChange();
        chooseBlocksFrom(clicked, clicked);
    } else {
        // The first entry of the choice is the fixed end. With block 4 chosen, a click on 1
        // chooses 1 to 4 in track order, so block 1 is then the first entry and a further click on
        // 6 chooses 1 to 6. A click on the fixed end itself changes nothing.
        const int first = getNumFromAryForItem(aryChooseTemplateItems_.front().get());
        if (first >= 0 && first != clicked) {
            // Every chosen item deselects itself, then the range is chosen.
            TimelineChoice::postChange();
            aryChooseTemplateItems_.clear();
            chooseBlocksFrom(std::min(first, clicked), std::max(first, clicked));
        }
    }
    reportChooseItemType();
}

void PhotoLineViewController::chooseBlocksFrom(int first, int last)
{
    choosePhotoTemplateView_ = nullptr;
    aryChooseTemplateItems_.clear();
    // Both ends are included and the end of the list cuts the range short. The lower end is not
    // checked, so callers pass 0 or more.
    for (int i = first; i <= last && i < static_cast<int>(aryTemplateItems_.size()); ++i) {
        const auto& block = aryTemplateItems_[static_cast<size_t>(i)];
        block->onlyChooseTheItem(true);
        aryChooseTemplateItems_.push_back(block);
    }
}

bool PhotoLineViewController::deleteChosenItem()
{
    const bool cellsChosen
        = choosePhotoTemplateView_ && !choosePhotoTemplateView_->aryChoosePhotoItems().empty();
    if (aryChooseTemplateItems_.empty() && !cellsChosen) {
        return false;
    }
    // A copy, because retireBlock takes each block out of aryChooseTemplateItems_ while the loop
    // runs.
    const Blocks chosen = aryChooseTemplateItems_;
    for (const auto& block : chosen) {
        block->removeChooseNotification();
        block->setIsChoose_(false);
        retireBlock(block);
    }
    aryChooseTemplateItems_.clear();
    // Tested again since retiring a block above may have reset this pointer. A block that loses
    // its last cell here is taken off by the layout below.
    if (choosePhotoTemplateView_) {
        choosePhotoTemplateView_->deleteChosenItem();
    }
    choosePhotoTemplateView_ = nullptr;
    reportChooseItemType();
    refreshTemplateItemPoint();
    takeFocus();
    return true;
}

fm::ArchivablePtr PhotoLineViewController::getChoosePhotoTemplateData() const
{
    // With several blocks chosen, the first one chosen stands for all.
    return aryChooseTemplateItems_.empty() ? nullptr : aryChooseTemplateItems_.front()->playData_();
}

std::shared_ptr<PhotoLineItem> PhotoLineViewController::getChoosePhotoItemViewData() const
{
    if (!choosePhotoTemplateView_) {
        return nullptr;
    }
    const PhotoItemView* cell = choosePhotoTemplateView_->choosePhotoItem();
    return cell ? cell->photoLineItem() : nullptr;
}

void PhotoLineViewController::takeFocus()
{
    photoLineBackView_->setFocus(Qt::OtherFocusReason);
}

// --- project ---

QImage PhotoLineViewController::projectImage() const
{
    QImage image(ProjectInfoItem::kPreviewStripSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int k = 0;
    for (const auto& block : aryTemplateItems_) {
        for (const auto& cell : block->aryPhotoItems()) {
            // Tested before drawing, so a full strip ends the search. A cell without a thumbnail
            // uses up no place, and places left over stay black.
            if (k == ProjectInfoItem::kPreviewStripCells) {
                return image;
            }
            const QImage thumbnail = cell->thumbnailImage_();
            if (thumbnail.isNull()) {
                continue;
            }
            const QRectF target(ProjectInfoItem::previewStripCell(k));
            const QRectF source
                = ToolControl::sizeMaxInSourceRect(QRectF(QPointF(0, 0), thumbnail.size()), target.size());
            painter.drawImage(target, thumbnail, source);
            ++k;
        }
    }
    return image;
}

void PhotoLineViewController::clearAllData()
{
    // From another thread the call is handed on and returns at once: the track is not yet empty
    // when the caller goes on.
    if (!fm::dispatch::isMainThread()) {
        std::weak_ptr<PhotoLineViewController*> alive = alive_;
        fm::dispatch::mainQueue([alive] {
            if (const auto self = alive.lock()) {
                (*self)->clearAllData();
            }
        });
        return;
    }
    // Each call takes the front import out of the list, so the loop ends. It comes before the
    // blocks are cleared, because finishing an import still lays out the track.
    while (!imports_.empty()) {
        cancelImport();
    }
    aryChooseTemplateItems_.clear();
    startDragInNum_ = endDragInNum_ = -1;
    photoLineBackView_->drawDragTemplateChoose(-1, -1);
    choosePhotoTemplateView_ = nullptr;
    // The widgets go before the blocks they show are let go.
    for (auto& [key, widget] : blockWidgets_) {
        delete widget.data();
    }
    for (auto& [key, widget] : markWidgets_) {
        delete widget.data();
    }
    blockWidgets_.clear();
    markWidgets_.clear();
    for (const auto& block : aryTemplateItems_) {
        block->removeChooseNotification();
        block->setDelegate(nullptr);
    }
    aryTemplateItems_.clear();
    // No layout runs here. The pass that publish() leaves on the work queue later finds the block
    // ends changed and sends the empty ruler.
    publish();
    reportChooseItemType();
    takeFocus();
}

void PhotoLineViewController::saveAllDateIntoDic(QVariantMap& dictionary) const
{
    QVariantList blocks;
    for (const auto& block : aryTemplateItems_) {
        // Stores the live blocks in track order, not copies of them: a change made to a block
        // afterwards shows in the dictionary too.
        blocks << QVariant::fromValue(fm::ArchivablePtr(block));
    }
    dictionary.insert(kAllPhotoTemplateItemsKey, blocks);
}

void PhotoLineViewController::readAllDateFromDic(const QVariantMap& dictionary)
{
    if (!fm::dispatch::isMainThread()) {
        std::weak_ptr<PhotoLineViewController*> alive = alive_;
        // The dictionary is captured by value, since the caller's may be gone when the GUI thread
        // gets to it.
        fm::dispatch::mainQueue([alive, dictionary] {
            if (const auto self = alive.lock()) {
                (*self)->readAllDateFromDic(dictionary);
            }
        });
        return;
    }
    // Already on the GUI thread, so this clears at once and is not posted behind the loading
    // below.
    clearAllData();
    for (const QVariant& value : dictionary.value(kAllPhotoTemplateItemsKey).toList()) {
        // An entry of another kind is skipped; a missing key gives an empty list and so an empty
        // track.
        if (auto block = std::dynamic_pointer_cast<PhotoTemplateView>(value.value<fm::ArchivablePtr>())) {
            block->setDelegate(this);
            aryTemplateItems_.push_back(std::move(block));
            showBlock(aryTemplateItems_.back());
        }
    }
    // Places all blocks at once and drops any that were stored without cells. The transition flags
    // stay as they were read.
    refreshTemplateItemPoint();
}

// --- import ---

bool PhotoLineViewController::loadTemplateFromPaths(const QStringList& paths, int insertPort)
{
    // Imports wait in line and one runs at a time. The return value says the import was queued,
    // not that any file could be read; failures are told at its end.
    auto import = std::make_shared<Import>();
    import->paths = paths;
    import->requestedPort = insertPort;
    imports_.push_back(import);
    // Just an import that finds the line empty starts itself; those behind it are started by
    // finishImport.
    if (imports_.size() == 1) {
        // Started from the event loop, so that the caller's own work ends first.
        QTimer::singleShot(0, this, [this, import] {
            // The import may have been cancelled in the meantime and a newer one may stand in
            // front; that one has its own timer and must not be started twice.
            if (!imports_.empty() && imports_.front() == import) {
                startNextImport();
            }
        });
    }
    return true;
}

void PhotoLineViewController::startNextImport()
{
    if (imports_.empty()) {
        return;
    }
    const std::shared_ptr<Import> import = imports_.front();
    // Resolved now because imports before this one have changed the track. With five blocks, both
    // -1 and 9 give 5.
    const int count = static_cast<int>(aryTemplateItems_.size());
    import->port = import->requestedPort < 0 ? count : std::min(import->requestedPort, count);
    const int n = static_cast<int>(import->paths.size());
    post([n](TimelineTrackDelegate& d) { d.startLoadPhoto(n); });
    import->results.resize(import->paths.size());
    for (int i = 0; i < n; ++i) {
        import->motionTicks.push_back(random_());
        import->transitionTicks.push_back(random_());
    }
    import->defaults = std::make_shared<const BlockDefaults>(BlockDefaults::fetch());
    // No file would ever come back to end an empty import, so it ends here; its end message is
    // posted behind its start message.
    if (n == 0) {
        finishImport(import);
        return;
    }
    std::weak_ptr<PhotoLineViewController*> alive = alive_;
    // Read here since a worker must not ask a widget for its height.
    const double height = photoLineBackView_->height();
    for (int i = 0; i < n; ++i) {
        // Each photo's reading counts as work under way until it has let go of what it
        // held (the mark is the first capture, so the last destroyed): it decodes with Qt's
        // image readers, which go with the application object, and the program's end
        // waits for it. A cancelled import's photos not yet begun return at once.
        importPool().start(fm::HandOff([mark = fm::WorkUnderWay(fm::WorkKind::PhotoImport), import, i, alive,
                                           height] {
            lowerImportWorkerPriority();
            Import::Result result;
            if (import->cancelled.load()) {
                result.reason = QStringLiteral("cancelled");
            } else {
                // Read only: the pool's threads share the list (operator[] would detach it).
                const QString path = import->paths.at(i);
                QString why;
                // A long recording is read through for its verdict: the sheet shows how far,
                // and its Cancel stops the reading.
                LMMeasureControl control;
                // Polled during the reading, so a cancel also stops a file that has already been
                // begun.
                control.interrupted = [import] { return import->cancelled.load(); };
                control.progress = [alive](double fraction) {
                    fm::dispatch::mainQueue([alive, fraction] {
                        if (const auto self = alive.lock()) {
                            (*self)->itemAddProgress(fraction);
                        }
                    });
                };
                if (auto cell = PhotoItemView::cellWithFile(path, true, &why, &result.shorter, control)) {
                    auto block = std::make_shared<PhotoTemplateView>(fm::YRect {-1000,
                        (height - PhotoTemplateView::kBlockHeight) / 2, 0, PhotoTemplateView::kBlockHeight});
                    // The block is filled while no one else knows it. Its delegate and widgets
                    // follow on the GUI thread when it joins the track.
                    block->insertPhotoItems({cell}, 0);
                    import->defaults->apply(*block, import->motionTicks[static_cast<size_t>(i)],
                        import->transitionTicks[static_cast<size_t>(i)]);
                    result.block = std::move(block);
                } else {
                    result.reason = QStringLiteral("%1: %2").arg(path, why);
                }
                // Cancelled while the file was taken: its copies go at once.
                if (result.block && import->cancelled.load()) {
                    removeImportedFiles(*result.block);
                    result.block.reset();
                }
            }
            fm::dispatch::mainQueue([import, i, alive, result = std::move(result)] {
                const auto self = alive.lock();
                // The controller is gone or the import was ended while the file was being read:
                // the block cannot join any more and its copies are deleted.
                if (!self || import->ended) {
                    if (result.block) {
                        removeImportedFiles(*result.block);
                    }
                    return;
                }
                import->results[static_cast<size_t>(i)] = result;
                (*self)->importDelivered(import);
            });
        }));
    }
}

void PhotoLineViewController::importDelivered(const std::shared_ptr<Import>& import)
{
    // Results wait for the one before them: if path 2 is back and path 0 is not, nothing joins;
    // when 0 arrives it joins, and 2 goes on waiting for 1.
    if (import->next >= import->results.size() || !import->results[import->next] || joinQueued_) {
        return; // the next block in path order is not back yet, or a join is already due
    }
    joinQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        joinQueued_ = false;
        joinReadyBlocks();
    });
}

void PhotoLineViewController::joinReadyBlocks()
{
    if (imports_.empty()) {
        return;
    }
    const std::shared_ptr<Import> import = imports_.front();
    if (import->ended) {
        return;
    }
    // The blocks back in path order join until the turn's time is used up: a run of
    // results that came back together is spread over several turns, so timers, input and
    // painting get their turn in between.
    QElapsedTimer turn;
    turn.start();
    bool added = false;
    // At least one block joins in each turn however long it takes, so the import moves on even
    // when a single block uses up the budget.
    while (import->next < import->results.size() && import->results[import->next]
        && (!added || turn.elapsed() < kJoinBudgetMs)) {
        Import::Result& result = *import->results[import->next];
        if (result.block) {
            // Clamped each time, because blocks may have been deleted between two turns. The place
            // after this block is kept for the next, so the files stand in path order.
            const int index = std::clamp(import->port, 0, static_cast<int>(aryTemplateItems_.size()));
            // A block's transition is decided where it first lands.
            result.block->setIsContainTransition_(index != 0);
            result.block->setDelegate(this);
            // Not done through insertBlock, which would publish for every block; the layout at the
            // end of the turn publishes once for all.
            aryTemplateItems_.insert(aryTemplateItems_.begin() + index, result.block);
            showBlock(result.block);
            import->port = index + 1;
            added = true;
            post([](TimelineTrackDelegate& d) { d.finishOneItemAdd(); });
            if (!result.shorter.isEmpty()) {
                import->shorter << result.shorter;
            }
        } else {
            import->skipped << result.reason;
        }
        // Lets go of the joined block but keeps the entry filled. finishImport deletes the files
        // of every block it still finds in the results, which must not happen to one on the track.
        result = {};
        ++import->next;
    }
    if (import->next == import->results.size()) {
        finishImport(import); // lays the track out
        return;
    }
    if (added) {
        refreshTemplateItemPoint();
    }
    // Queues the next turn if the next path is back already; otherwise its own arrival does so.
    importDelivered(import); // more may be ready already
}

void PhotoLineViewController::cancelImports()
{
    while (!imports_.empty()) {
        cancelImport();
    }
    // Blocks already on the track may still be loading, and that is stopped as well.
    for (const auto& block : aryTemplateItems_) {
        block->cancelLoading();
    }
}

// Ends the import in front. Blocks of it that have joined stay on the track, and the next import
// in line is started.
void PhotoLineViewController::cancelImport()
{
    if (imports_.empty()) {
        return;
    }
    const std::shared_ptr<Import> import = imports_.front();
    import->cancelled.store(true);
    finishImport(import);
}

void PhotoLineViewController::finishImport(const std::shared_ptr<Import>& import)
{
    // A cancel and the last joining block both lead here, and the end must be told once.
    if (import->ended) {
        return;
    }
    import->ended = true;
    // Blocks back but not joined (a cancel came first) take their files with them.
    for (const std::optional<Import::Result>& result : import->results) {
        if (result && result->block) {
            removeImportedFiles(*result->block);
        }
    }
    import->results.clear();
    // The messages are queued, so the delegate hears of the end first, then of skipped files, then
    // of shortened ones.
    post([](TimelineTrackDelegate& d) { d.endLoadPhoto(); });
    refreshTemplateItemPoint();
    if (!import->skipped.isEmpty()) {
        const QStringList skipped = import->skipped;
        post([skipped](TimelineTrackDelegate& d) { d.photoFilesSkipped(skipped); });
    }
    if (!import->shorter.isEmpty()) {
        const QStringList shorter = import->shorter;
        post([shorter](TimelineTrackDelegate& d) { d.filesShorterThanSaid(shorter); });
    }
    qCInfo(fmLog) << "finish loadddd";
    // Drops the list's reference; the callers hold their own, so the import lives until they
    // return.
    if (!imports_.empty() && imports_.front() == import) {
        imports_.pop_front();
    }
    if (!imports_.empty()) {
        QTimer::singleShot(0, this, [this] { startNextImport(); });
    }
}

void PhotoLineViewController::post(std::function<void(TimelineTrackDelegate&)> message)
{
    // Queued even when called on the GUI thread, so the delegate is not entered in the middle of a
    // change to the track, and messages arrive in the order they were posted. The delegate is
    // looked up on delivery, and Qt drops the message if the controller has been destroyed.
    QMetaObject::invokeMethod(
        this,
        [this, message = std::move(message)] {
            if (delegate_) {
                message(*delegate_);
            }
        },
        Qt::QueuedConnection);
}

// --- blocks from cells, moved blocks, merges ---

void PhotoLineViewController::applyDefaults(PhotoTemplateView& block, bool motion)
{
    // Both numbers are drawn even when the motion is not wanted, so each call uses up the same
    // amount of the random sequence.
    const quint32 motionTick = random_();
    const quint32 transitionTick = random_();
    BlockDefaults::fetch().apply(
        block, motion ? std::optional<quint32>(motionTick) : std::nullopt, transitionTick);
}

void PhotoLineViewController::loadTemplateFromPhotoItems(Cells cells, int insertPort)
{
    int port = insertPort < 0 ? static_cast<int>(aryTemplateItems_.size()) : insertPort;
    // Ends the earlier choice; the new blocks are then chosen one by one below.
    TimelineChoice::postChange();
    for (const auto& cell : cells) {
        const std::shared_ptr<PhotoTemplateView> block = newBlock();
        block->setDelegate(this);
        block->insertPhotoItems({cell}, 0);
        applyDefaults(*block, true);
        port = std::clamp(port, 0, static_cast<int>(aryTemplateItems_.size()));
        // A block at the front has nothing to pass over from: two cells dropped at place 0 give a
        // first block without a transition and a second one with it.
        block->setIsContainTransition_(port != 0);
        insertBlock(block, port++);
        // Must follow insertBlock, since a block that is not found on the track is ignored.
        templateItemCommandChoose(block.get());
    }
    refreshTemplateItemPoint();
}

void PhotoLineViewController::loadTemplateFromTemplateItems(Blocks blocks, int insertPort)
{
    int port = insertPort < 0 ? static_cast<int>(aryTemplateItems_.size()) : insertPort;
    bool chosen = false;
    for (const auto& block : blocks) {
        port = std::clamp(port, 0, static_cast<int>(aryTemplateItems_.size()));
        // The block comes back as the same object with its cells and transition flag. It gets new
        // widgets here, as its old ones went when it was taken off.
        insertBlock(block, port++);
        // Taking a block off the track took it out of the choice; a moved block that is
        // drawn chosen is the chosen one again, for Edit, Delete and the option panels.
        if (block->isChoose_()
            && std::find(aryChooseTemplateItems_.begin(), aryChooseTemplateItems_.end(), block)
                == aryChooseTemplateItems_.end()) {
            aryChooseTemplateItems_.push_back(block);
            chosen = true;
        }
    }
    if (chosen) {
        reportChooseItemType();
    }
    refreshTemplateItemPoint();
}

void PhotoLineViewController::createNewSlideTemplateWithPhotoItems(
    const Cells& cells, int insertPort, const QVariantMap& information)
{
    TimelineChoice::postChange();
    const std::shared_ptr<PhotoTemplateView> block = newBlock();
    block->setIsSinglePhotoTemplate_(false);
    block->setDelegate(this);
    block->insertPhotoItems(cells, 0);
    block->setSlideTemplateDicInfo(information);
    // The motion stays the dropped template's; just a transition is picked.
    applyDefaults(*block, false);
    // A negative place means the front here, while the two loaders above take it as the end.
    const int port = std::clamp(insertPort, 0, static_cast<int>(aryTemplateItems_.size()));
    block->setIsContainTransition_(port != 0);
    insertBlock(block, port);
    refreshTemplateItemPoint();
}

void PhotoLineViewController::dragIntoTemplateNum(int index)
{
    const int count = static_cast<int>(aryTemplateItems_.size());
    if (index < 0 || index >= count) {
        return;
    }
    // The first block entered opens the range, and so does the next one if the old start no longer
    // exists.
    if (startDragInNum_ < 0 || startDragInNum_ >= count) {
        startDragInNum_ = index;
    } else if (startDragInNum_ != index
        && !aryTemplateItems_[static_cast<size_t>(startDragInNum_)]->isSinglePhotoTemplate_()) {
        startDragInNum_ = index;
    }
    endDragInNum_ = index;
    flushDragTemplateDraw();
}

void PhotoLineViewController::finishTemplateDraged(const QVariantMap& information)
{
    const int count = static_cast<int>(aryTemplateItems_.size());
    // Without a range, or with one that no longer fits the track, nothing is merged.
    if (startDragInNum_ < 0 || endDragInNum_ < 0 || startDragInNum_ >= count || endDragInNum_ >= count) {
        clearAllDragChoose();
        return;
    }
    const int start = std::min(startDragInNum_, endDragInNum_);
    const int end = std::max(startDragInNum_, endDragInNum_);
    // The range is over before anything changes: the layouts below report the project.
    startDragInNum_ = endDragInNum_ = -1;
    Cells cells;
    bool retemplated = false;
    for (int k = 0; k <= end - start && start < static_cast<int>(aryTemplateItems_.size()); ++k) {
        // The index stays at the start: each retired block brings the next one into its place,
        // while k counts how many of the range are done.
        const std::shared_ptr<PhotoTemplateView> block = aryTemplateItems_[static_cast<size_t>(start)];
        // A slideshow block takes the template itself and ends the merge. In a range of 1 to 3
        // where 3 is a slideshow, the cells of 1 and 2 become a new block at 1, and the old 3
        // follows it with the new template.
        if (!block->isSinglePhotoTemplate_()) {
            block->setSlideTemplateDicInfo(information);
            retemplated = true;
            break;
        }
        // The cells leave before the block is retired and live on in the merged block.
        for (auto& cell : block->releaseCells()) {
            cells.push_back(std::move(cell));
        }
        retireBlock(block);
    }
    if (!cells.empty()) {
        createNewSlideTemplateWithPhotoItems(cells, start, information);
    } else if (retemplated) {
        refreshTemplateItemPoint();
    }
    clearAllDragChoose();
}

void PhotoLineViewController::clearAllDragChoose()
{
    startDragInNum_ = endDragInNum_ = -1;
    photoLineBackView_->drawDragTemplateChoose(-1, -1);
}

// Gives the delegate the sound of each video on the track with its start and end. Starts are
// worked out from pixel positions, so the track must be laid out first.
void PhotoLineViewController::flushPhotoLineAudioItem()
{
    if (!delegate_) {
        return;
    }
    for (const auto& block : aryTemplateItems_) {
        const auto& cells = block->aryPhotoItems();
        if (cells.empty()) {
            continue;
        }
        const float blockX = static_cast<float>(block->frame().x);
        if (block->isSinglePhotoTemplate_()) {
            const auto& cell = cells.front();
            if (cell->isVideoItem()) {
                const float t = getTimeForScalePixel(blockX);
                const float length = cell->videoShowLength_();
                delegate_->addPhotoLineMusicItem(cell->videoPath_(), length, t, t + length);
            }
            continue;
        }
        // In a slideshow, videos after the first cell start later than their place on the track. A
        // duration of 10 and a rate of 0.1 move them by 1 second.
        const float offset = block->getDuration() * block->getVideoStartRate();
        for (size_t j = 0; j < cells.size(); ++j) {
            const auto& cell = cells[j];
            if (!cell->isVideoItem()) {
                continue;
            }
            const float t = (j == 0 ? 0.0f : offset)
                + getTimeForScalePixel(blockX + static_cast<float>(cell->frame().x));
            const float length = cell->videoLength();
            delegate_->addPhotoLineMusicItem(cell->videoPath_(), length, t, t + length);
        }
    }
}

// --- drop target ---

int PhotoLineViewController::getInsertPhotoNumFromPointX(float x) const
{
    // The middle of each block decides, with its transition mark counted as part of it. For a
    // block from 4 to 104 the middle is 54: x 54 inserts before it, and x 55 goes on to the next
    // block. Past the last middle, the answer is the end of the track.
    for (size_t i = 0; i < aryTemplateItems_.size(); ++i) {
        const auto& block = aryTemplateItems_[i];
        const double left
            = block->isContainTransition_() ? block->transitionViewItem()->frame().x : block->frame().x;
        const double right = block->frame().maxX();
        if (left + (right - left) / 2 >= x) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(aryTemplateItems_.size());
}

void PhotoLineViewController::drawInsertLineAtNum(int index)
{
    PhotoLineBackView& view = *photoLineBackView_;
    // Moves arrive often, and an unchanged index leaves the line where it is.
    if (index == view.lastInsertIndex()) {
        return;
    }
    const int count = static_cast<int>(aryTemplateItems_.size());
    double lineX = 2;
    if (index >= 1 && count > 0) {
        index = std::min(index, count);
        lineX = aryTemplateItems_[static_cast<size_t>(index - 1)]->frame().maxX();
        // Sets the line into the gap after the previous block: with its edge at 104 and no
        // transition next, it stands at 109, the middle of the 10 pixel gap. Behind the last block
        // it stands on the edge.
        if (index < count) {
            lineX += aryTemplateItems_[static_cast<size_t>(index)]->isContainTransition_() ? 14 : 5;
        }
    }
    InsertLineDrawView* line = view.insertLineDrawView();
    line->setGeometry(static_cast<int>(lineX - 1), 0, 2, view.height());
    // The index -1 hides the line.
    if (index >= 0) {
        line->show();
        line->raise();
    } else {
        line->hide();
    }
    view.setLastInsertIndex(index);
}

void PhotoLineViewController::flushDragTemplateDraw()
{
    float left = -1, right = -1;
    const int count = static_cast<int>(aryTemplateItems_.size());
    if (startDragInNum_ >= 0 && endDragInNum_ >= 0 && startDragInNum_ < count && endDragInNum_ < count) {
        // Walks the way the drag went. From 3 back to 1, the right edge stays that of block 3 and
        // the left one moves to block 1.
        const int step = endDragInNum_ >= startDragInNum_ ? 1 : -1;
        for (int i = startDragInNum_;; i += step) {
            const auto& block = aryTemplateItems_[static_cast<size_t>(i)];
            const auto x = static_cast<float>(block->frame().x);
            const auto maxX = static_cast<float>(block->frame().maxX());
            if (i == startDragInNum_) {
                left = x;
                right = maxX;
            } else if (block->isSinglePhotoTemplate_()) {
                (i > startDragInNum_ ? right : left) = i > startDragInNum_ ? maxX : x;
            }
            // A slideshow block met on the way stops the walk and stays outside the frame, unless
            // the range began on it.
            if (!block->isSinglePhotoTemplate_() || i == endDragInNum_) {
                break;
            }
        }
    }
    // Without a valid range both edges are still -1, which removes the frame.
    photoLineBackView_->drawDragTemplateChoose(left, right);
}

void PhotoLineViewController::clearTemplateViewFromNumberAry(const std::vector<int>& indexes)
{
    int k = 0;
    for (const int number : indexes) {
        // The indexes count the track before any removal and must rise: 1 and 3 are taken off at 1
        // and then at 2. An index outside the track is skipped.
        const int index = number - k++;
        if (index >= 0 && index < static_cast<int>(aryTemplateItems_.size())) {
            retireBlock(aryTemplateItems_[static_cast<size_t>(index)]);
        }
    }
}

// --- what the blocks ask ---

int PhotoLineViewController::getNumFromAryForItem(const PhotoTemplateView* block)
{
    // A null block and one that is not on the track both give -1, which callers test for.
    if (!block) {
        return -1;
    }
    const auto it = std::find_if(aryTemplateItems_.begin(), aryTemplateItems_.end(),
        [block](const auto& b) { return b.get() == block; });
    return it == aryTemplateItems_.end() ? -1 : static_cast<int>(it - aryTemplateItems_.begin());
}

std::shared_ptr<PhotoTemplateView> PhotoLineViewController::getTemplateItemAtIndex(int index)
{
    return index >= 0 && index < static_cast<int>(aryTemplateItems_.size())
        ? aryTemplateItems_[static_cast<size_t>(index)]
        : nullptr;
}

std::optional<QVariantMap> PhotoLineViewController::getDargTemplatePhotoDicInfo()
{
    QVariantList indexes;
    // Indexes stand in the order the blocks were chosen and count the track as it is at this call.
    for (const auto& block : aryChooseTemplateItems_) {
        indexes << getNumFromAryForItem(block.get());
    }
    return QVariantMap {{fm::drag::kTemplatePhotosGragInfoKey, indexes}};
}

QImage PhotoLineViewController::getDragTemplatePhotoImage()
{
    if (aryChooseTemplateItems_.empty()) {
        return {};
    }
    double left = aryChooseTemplateItems_.front()->frame().x;
    double right = aryChooseTemplateItems_.front()->frame().maxX();
    // The picture reaches from the leftmost to the rightmost chosen block; blocks in between that
    // are not chosen stay transparent.
    for (const auto& block : aryChooseTemplateItems_) {
        left = std::min(left, block->frame().x);
        right = std::max(right, block->frame().maxX());
    }
    if (right - left < 1) {
        return {};
    }
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const double height = PhotoTemplateView::kBlockHeight;
    // Sized in device pixels: a span of 200 at ratio 2 is 400 wide. The ratio set on the image
    // lets the painter go on in track units.
    QImage image(QSize(static_cast<int>(std::ceil((right - left) * ratio)), static_cast<int>(height * ratio)),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The painter ends with this scope, before the image is read for the fading.
        QPainter painter(&image);
        for (const auto& block : aryChooseTemplateItems_) {
            block->drawImageInRect(painter, QRectF(block->frame().x - left, 0, block->frame().width, height));
        }
    }
    return photopaint::withOpacity(image, 0.7);
}

float PhotoLineViewController::getDragTemplatePhotoPointX(const PhotoTemplateView* block)
{
    if (!block) {
        return -1.0f;
    }
    // The picture's left edge as seen from the dragged block, so 0 or less: a block at 226 with
    // the leftmost chosen one at 4 gives -222.
    double left = block->frame().x;
    for (const auto& chosen : aryChooseTemplateItems_) {
        left = std::min(left, chosen->frame().x);
    }
    return static_cast<float>(left - block->frame().x);
}

void PhotoLineViewController::draggingExited(const QMimeData* data, fm::YPoint locationInTrack)
{
    const std::optional<QVariantMap> info = data ? fm::drag::templateOf(*data) : std::nullopt;
    const bool slideshow
        = info && info->value(fm::drag::kQuartzTypeKey).toString() == fm::drag::kQuartzTypeSlideshow;
    // A template that cannot be decoded is passed on as another kind of template, for which
    // neither the insert line nor the merge range changes.
    photoLineBackView_->draggingExitedAt(
        slideshow, data && fm::drag::hasTemplate(*data) && !slideshow, locationInTrack);
}

void PhotoLineViewController::editISelectItem()
{
    if (delegate_) {
        delegate_->editISelectItem();
    }
}

void PhotoLineViewController::deleteSelectItem()
{
    if (delegate_) {
        delegate_->deleteSelectItem();
    }
}

void PhotoLineViewController::changeTheProject()
{
    // The range is made of indexes, which may name other blocks after a change.
    clearAllDragChoose();
    if (delegate_) {
        delegate_->changeTheProject();
    }
}

void PhotoLineViewController::startLoadPhoto(int count)
{
    // The progress calls from here on go through post() like the import's own messages, so both
    // reach the delegate in the order they were made.
    post([count](TimelineTrackDelegate& d) { d.startLoadPhoto(count); });
}

void PhotoLineViewController::finishOneItemAdd()
{
    post([](TimelineTrackDelegate& d) { d.finishOneItemAdd(); });
}

void PhotoLineViewController::itemAddProgress(double fraction)
{
    post([fraction](TimelineTrackDelegate& d) { d.itemAddProgress(fraction); });
}

void PhotoLineViewController::endLoadPhoto()
{
    post([](TimelineTrackDelegate& d) { d.endLoadPhoto(); });
}

void PhotoLineViewController::photoFilesSkipped(const QStringList& reasons)
{
    post([reasons](TimelineTrackDelegate& d) { d.photoFilesSkipped(reasons); });
}

void PhotoLineViewController::filesShorterThanSaid(const QStringList& lines)
{
    post([lines](TimelineTrackDelegate& d) { d.filesShorterThanSaid(lines); });
}
