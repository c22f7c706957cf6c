/*
 * Runs one block of photos and video clips on the photo track: it keeps the ordered cells, the
 * models behind them and the mapping between time and x position. A flag decides which model
 * answers: a single block uses its cell's clip, while a slideshow block uses one model that is
 * given the clips of its cells. Adding or deleting cells has follow-up steps: settle the one-photo
 * state, queue the clip list to the slideshow model, lay the cells out and tell the host. Files
 * load either directly or on another thread, which hands finished cells over through the main
 * queue.
 */
#include "PhotoTemplateView.h"

#include "PhotoViewHost.h"

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Timeline/Quartz/QuartzItem.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/SharedState.h"

#include <algorithm>
#include <cmath>

namespace {

// Both archive methods use these keys. A changed string makes existing archives read as if the
// value were missing, so the frame would fall back to an empty rectangle and the block to a single
// one.
const QString kFrameKey = QStringLiteral("Frame");
const QString kIsSinglePhotoTemplateKey = QStringLiteral("IsSinglePhotoTemplate");
const QString kSlideOnlyOnePhotoKey = QStringLiteral("SlideOnlyOnePhoto");

fm::SharedState& shared()
{
    return fm::SharedState::instance();
}

// Gives an empty image while no render controller is set. The shared pointer is copied first, so
// the controller stays alive during the call even if the shared one is replaced.
QImage transitionThumbnail(const QVariantMap& information)
{
    const std::shared_ptr<RenderController> catalogue = shared().g_renderController.get();
    return catalogue ? catalogue->thumbnailWithInformation(information) : QImage();
}

// a / b, or 0 when b is 0 (a block or cell not sized yet, a clip of no length).
float fraction(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

} // namespace

// The slideshow model and the transition mark exist from the start, which is why later code uses
// them without a null test. The single clip starts unset and is tested wherever it is read.
PhotoTemplateView::PhotoTemplateView(const fm::YRect& frame)
    : slideLineItem_(std::make_shared<SlideLineItem>())
    , transitionViewItem_(std::make_shared<TransitionViewItem>())
    , frame_(frame)
{
    slideLineItem_.get()->oSlideshowBGItem()->setStrProjectPath(shared().g_ProjectPath.get());
    transitionViewItem_->setDelegate(this);
}

PhotoTemplateView::~PhotoTemplateView()
{
    for (const auto& cell : aryPhotoItems_) {
        // A cell may have joined another block since, and insertCellAt makes that block its
        // delegate. Only a link that still points here is cleared.
        if (cell->delegate() == this) {
            cell->setDelegate(nullptr);
        }
    }
    if (transitionViewItem_ && transitionViewItem_->delegate() == this) {
        transitionViewItem_->setDelegate(nullptr);
    }
}

void PhotoTemplateView::setIsSinglePhotoTemplate_(bool single)
{
    single_.store(single);
    redraw();
}

// Gives -1 for a cell that is not in this block; clearPhotoViewFromView relies on that to ignore
// foreign cells.
int PhotoTemplateView::indexOfCell(const PhotoItemView* cell) const
{
    const auto it = std::find_if(
        aryPhotoItems_.begin(), aryPhotoItems_.end(), [cell](const auto& c) { return c.get() == cell; });
    return it == aryPhotoItems_.end() ? -1 : static_cast<int>(it - aryPhotoItems_.begin());
}

// --- model and durations ---

fm::ArchivablePtr PhotoTemplateView::playData_() const
{
    // cellCount_ mirrors the size of the cell list and is stored after each change to it, so this
    // test does not touch the list itself. An empty block has nothing to play, even though its
    // slideshow model exists.
    if (cellCount_.load() == 0) {
        return nullptr;
    }
    if (single_.load()) {
        return photoLineItem_.get();
    }
    return slideLineItem_.get();
}

bool PhotoTemplateView::isContainTransition_() const
{
    if (single_.load()) {
        const auto clip = photoLineItem_.get();
        return clip && clip->isTransitionUsed();
    }
    return slideLineItem_.get()->isTransitionUsed();
}

void PhotoTemplateView::setIsContainTransition_(bool used)
{
    if (single_.load()) {
        if (const auto clip = photoLineItem_.get()) {
            clip->useTransitionOrNot(used);
        }
    } else {
        slideLineItem_.get()->useTransitionOrNot(used);
    }
}

// Gives 0 when the transition is switched off, whatever length the model still holds. The time and
// position methods below depend on that to drop the transition part.
float PhotoTemplateView::fTransDuration_() const
{
    if (!isContainTransition_()) {
        return 0.0f;
    }
    if (single_.load()) {
        const auto clip = photoLineItem_.get();
        return clip ? static_cast<float>(clip->transitionDuration()) : 0.0f;
    }
    return static_cast<float>(slideLineItem_.get()->transitionDuration());
}

// The length of the whole block without its transition. For a slideshow this differs from
// getDuration, which gives the time for one photo; for a single block both are the clip's motion
// duration.
float PhotoTemplateView::fShowDuration_() const
{
    if (single_.load()) {
        const auto clip = photoLineItem_.get();
        return clip ? static_cast<float>(clip->motionDuration()) : 0.0f;
    }
    return static_cast<float>(slideLineItem_.get()->slideshowDuration());
}

float PhotoTemplateView::fSlideDuration_() const
{
    if (single_.load()) {
        const auto clip = photoLineItem_.get();
        return clip ? static_cast<float>(clip->renderDuration()) : 0.0f;
    }
    return static_cast<float>(slideLineItem_.get()->renderDuration());
}

// For a slideshow this is the base time per photo, the value handed to the cells through
// flushAllphotoItemDuration and the one cellSpan starts from.
float PhotoTemplateView::getDuration() const
{
    if (cellCount_.load() == 0) {
        return 0.0f;
    }
    if (single_.load()) {
        const auto clip = photoLineItem_.get();
        return clip ? static_cast<float>(clip->motionDuration()) : 0.0f;
    }
    return static_cast<float>(slideLineItem_.get()->slideshowMetaDuration());
}

float PhotoTemplateView::getVideoStartRate() const
{
    return single_.load() ? 0.0f : static_cast<float>(slideLineItem_.get()->slideshowVideoStartRatio());
}

QImage PhotoTemplateView::transThumbnailImage() const
{
    if (single_.load()) {
        const auto clip = photoLineItem_.get();
        return clip ? clip->imgTransitionThumb() : QImage();
    }
    return slideLineItem_.get()->imgTransitionThumb();
}

// Seconds that cell i takes in a slideshow. The first and last cells scale the time per photo by
// their own ratios, and a video adds its length on top. With 4 s per photo and a first ratio of
// 0.75, a photo in front takes 3 s and a 10 s video there takes 13 s. A lone cell counts as the
// first, so the last ratio needs at least two cells.
float PhotoTemplateView::cellSpan(size_t i) const
{
    const auto model = slideLineItem_.get();
    const float perPhoto = static_cast<float>(model->slideshowMetaDuration());
    const size_t n = aryPhotoItems_.size();
    float span = perPhoto;
    if (i == 0) {
        span = static_cast<float>(model->slideshowFirstRatio()) * perPhoto;
    } else if (n >= 2 && i == n - 1) {
        span = static_cast<float>(model->slideshowLastRatio()) * perPhoto;
    }
    if (i < n && aryPhotoItems_[i]->isVideoItem()) {
        if (const auto clip = aryPhotoItems_[i]->photoLineItem()) {
            span += static_cast<float>(clip->videoLength());
        }
    }
    return span;
}

QString PhotoTemplateView::caption() const
{
    return QStringLiteral("%1 / %2 Photos")
        .arg(QuartzItem::displayName(slideLineItem_.get()->slideshowName()))
        .arg(aryPhotoItems_.size());
}

bool PhotoTemplateView::modelCanAccept(const QVariantMap& information) const
{
    if (single_.load()) {
        const auto clip = photoLineItem_.get();
        return clip && clip->canAcceptInfoDic(information);
    }
    return slideLineItem_.get()->canAcceptInfoDic(information);
}

void PhotoTemplateView::modelUpdate(const QVariantMap& information)
{
    if (single_.load()) {
        if (const auto clip = photoLineItem_.get()) {
            clip->updateTheInfoDic(information);
        }
    } else {
        slideLineItem_.get()->updateTheInfoDic(information);
    }
}

// --- geometry ---

void PhotoTemplateView::setFrame(const fm::YRect& frame)
{
    if (frame_ == frame) {
        return;
    }
    frame_ = frame;
    if (host_) {
        host_->frameDidChange();
    }
}

// Time starts with the transition, drawn on its own mark, and goes on through the block. With a 2
// s transition, second 1 falls in the middle of the mark and second 2 on the block's left edge.
// Negative and NaN times count as 0, and times past the end give the right edge.
float PhotoTemplateView::getXPointForTime(float seconds) const
{
    float t = std::isnan(seconds) ? 0.0f : std::max(seconds, 0.0f);
    const float trans = fTransDuration_();
    const float show = fShowDuration_();
    const float x = static_cast<float>(frame_.x);
    const float right = static_cast<float>(frame_.x + frame_.width);
    if (trans > t) {
        // The mark's x is on the same axis as the block's own frame, whereas a cell's x counts
        // from the block's left edge. That is why frame_.x is added for cells but not here.
        const fm::YRect& mark = transitionViewItem_->frame();
        return static_cast<float>(mark.x) + fraction(t, trans) * static_cast<float>(mark.width);
    }
    t -= trans;
    if (t > show) {
        return right;
    }
    // Here one clip fills the block, so time maps evenly over the full width and the cell spans
    // are not needed.
    if (single_.load() || onlyOnePhoto_) {
        return x + fraction(t, show) * static_cast<float>(frame_.width);
    }
    for (size_t i = 0; i < aryPhotoItems_.size(); ++i) {
        const float span = cellSpan(i);
        // Uses up whole spans until the rest falls inside a cell. With spans of 3 s and 4 s and t
        // at 5, the first cell leaves 2, which is halfway through the second. A time exactly at a
        // span's end stays in that cell.
        if (span < t) {
            t -= span;
            continue;
        }
        const fm::YRect& cell = aryPhotoItems_[i]->frame();
        const bool last = i + 1 == aryPhotoItems_.size();
        // The last cell's span reaches the block's right edge.
        const int width = last ? static_cast<int>(frame_.width - cell.x) : static_cast<int>(cell.width);
        if (t <= kStartThreshold) {
            return x;
        }
        return x + static_cast<float>(cell.x) + fraction(t, span) * static_cast<float>(width);
    }
    return right;
}

// The way back from a position to seconds, counted from the start of the transition. Anything left
// of the block belongs to the transition and is clamped to its length, so a point left of the mark
// gives 0. NaN gives 0 too.
float PhotoTemplateView::getTimeForXPoint(float x) const
{
    if (std::isnan(x)) {
        return 0.0f;
    }
    const float trans = fTransDuration_();
    const float show = fShowDuration_();
    if (x < static_cast<float>(frame_.x)) {
        const fm::YRect& mark = transitionViewItem_->frame();
        const float r = fraction(x - static_cast<float>(mark.x), static_cast<float>(mark.width));
        return trans * std::clamp(r, 0.0f, 1.0f);
    }
    if (single_.load() || onlyOnePhoto_) {
        const float r = fraction(x - static_cast<float>(frame_.x), static_cast<float>(frame_.width));
        return trans + show * std::clamp(r, 0.0f, 1.0f);
    }
    const float inBlock = x - static_cast<float>(frame_.x);
    float before = 0.0f;
    for (size_t i = 0; i < aryPhotoItems_.size(); ++i) {
        const fm::YRect& cell = aryPhotoItems_[i]->frame();
        const float span = cellSpan(i);
        // Picks the first cell whose right edge reaches the point. With spans of 3 s and 4 s, a
        // point halfway across the second cell gives 3 + 2 = 5 s, plus the transition.
        if (static_cast<float>(cell.x + cell.width) >= inBlock) {
            float a = before
                + span * fraction(inBlock - static_cast<float>(cell.x), static_cast<float>(cell.width));
            // The first cell starts a few points inside the block, so a point before it yields a
            // negative time. With the cell at 4, a width of 100 and a span of 5 s, the block's
            // edge gives -0.2, which becomes 0.
            if (a <= 0.0f) {
                a = 0.0f;
            }
            return a + trans;
        }
        before += span;
    }
    // The strip after the last cell is the block's end.
    return before + trans;
}

// Places the cells side by side and sizes the block to fit. In a slideshow, cells 100 and 50 wide
// start at 4 and 106, and the block becomes 160 wide; a single cell 100 wide starts at 2 in a
// block of 104. Origins after the first are cut to whole numbers. An empty block keeps its old
// width.
void PhotoTemplateView::refreshPhotoItemPoint()
{
    if (aryPhotoItems_.empty()) {
        return;
    }
    const double gap = single_.load() ? 0 : 2;
    double x = gap + 2;
    for (const auto& cell : aryPhotoItems_) {
        cell->setFrameOrigin(x, cell->frame().y);
        x = std::trunc(x + cell->frame().width + gap);
    }
    setFrame({frame_.x, frame_.y, x + 2, frame_.height});
    redraw();
}

void PhotoTemplateView::flushAllphotoItemDuration(float seconds)
{
    for (const auto& cell : aryPhotoItems_) {
        cell->flushShowForDuration(seconds);
    }
}

// Cells rescale first, because the layout reads their new widths.
void PhotoTemplateView::flushZoomValue()
{
    for (const auto& cell : aryPhotoItems_) {
        cell->flushZoomValue();
    }
    refreshPhotoItemPoint();
}

// --- cells ---

void PhotoTemplateView::insertCellAt(const std::shared_ptr<PhotoItemView>& cell, int index)
{
    const int count = static_cast<int>(aryPhotoItems_.size());
    index = index < 0 ? count : std::clamp(index, 0, count);
    const bool single = single_.load();
    // In a single block the cell inserted last supplies the clip that playback and durations read.
    if (single) {
        photoLineItem_.set(cell->photoLineItem());
    }
    cell->setIsSinglePhoto_(single);
    cell->setDelegate(this);
    aryPhotoItems_.insert(aryPhotoItems_.begin() + index, cell);
    cellCount_.store(static_cast<int>(aryPhotoItems_.size()));
}

// Drops the cell from the chosen list as well, so no chosen entry outlives its place in the block.
// The lists share ownership, so a caller that needs the cell afterwards must hold its own
// reference. The cell's delegate is left alone.
void PhotoTemplateView::removeCell(PhotoItemView* cell)
{
    const auto same = [cell](const auto& c) { return c.get() == cell; };
    aryChoosePhotoItems_.erase(std::remove_if(aryChoosePhotoItems_.begin(), aryChoosePhotoItems_.end(), same),
        aryChoosePhotoItems_.end());
    aryPhotoItems_.erase(
        std::remove_if(aryPhotoItems_.begin(), aryPhotoItems_.end(), same), aryPhotoItems_.end());
    cellCount_.store(static_cast<int>(aryPhotoItems_.size()));
}

// Clips in cell order; a cell without a clip is left out, so the list can be shorter than the
// block.
SlideLineItem::ClipList PhotoTemplateView::photoListFromCells() const
{
    SlideLineItem::ClipList list;
    for (const auto& cell : aryPhotoItems_) {
        if (auto clip = cell->photoLineItem()) {
            list.push_back(std::move(clip));
        }
    }
    // A slideshow with one photo passes the same clip twice, so the model gets two entries for one
    // cell. This depends on onlyOnePhoto_, so the flag has to be settled before the list is built.
    if (!single_.load() && onlyOnePhoto_ && list.size() == 1) {
        list.push_back(list.front());
    }
    return list;
}

void PhotoTemplateView::postPhotoList()
{
    // Model and list are captured when the work is posted, on the calling thread. The queued work
    // never touches the view or its cells, and later edits do not alter a list already on its way.
    OperationThreadQueue::share().addOperationWithBlock(
        [model = slideLineItem_.get(), list = photoListFromCells()] {
            model->setMtAryPhotoLineItems(list);
            model->syncBorderAndBack();
        });
}

void PhotoTemplateView::cellsChanged()
{
    if (host_) {
        host_->subviewsDidChange();
    }
    redraw();
}

// Loads on the calling thread and returns true if at least one file became a cell. The index moves
// on only for loaded files: with port 2 and an unreadable second file, the first and third land at
// 2 and 3. Failures are collected and reported once at the end.
bool PhotoTemplateView::loadPhotosFromPaths(const QStringList& paths, int insertPort)
{
    int index = insertPort < 0 ? static_cast<int>(aryPhotoItems_.size()) : insertPort;
    QStringList skipped;
    QStringList shorter;
    int loaded = 0;
    for (const QString& path : paths) {
        QString why;
        QString told;
        if (auto cell = PhotoItemView::cellWithFile(path, single_.load(), &why, &told)) {
            insertCellAt(cell, index++);
            ++loaded;
            if (!told.isEmpty()) {
                shorter << told;
            }
        } else {
            skipped << QStringLiteral("%1: %2").arg(path, why);
        }
    }
    // Comes before the list is posted, because it decides whether a lone photo is doubled and
    // whether the block turns single.
    onePhotoUpdate();
    postPhotoList();
    if (loaded > 0) {
        flushAllphotoItemDuration(getDuration());
        refreshPhotoItemPoint();
        cellsChanged();
    }
    if (!skipped.isEmpty() && delegate_) {
        delegate_->photoFilesSkipped(skipped);
    }
    if (!shorter.isEmpty() && delegate_) {
        delegate_->filesShorterThanSaid(shorter);
    }
    return loaded > 0;
}

// Meant to run off the GUI thread. The block must be owned by a shared pointer, since each queued
// step holds a reference that keeps it alive until the step has run. The delegate is tested inside
// those steps, at the time they run.
void PhotoTemplateView::loadPhotosFromPathsOnThread(const QStringList& paths, int insertPort)
{
    const std::shared_ptr<PhotoTemplateView> self = shared_from_this();
    fm::dispatch::mainQueue([self, count = static_cast<int>(paths.size())] {
        if (self->delegate_) {
            self->delegate_->startLoadPhoto(count);
        }
    });
    // Each file becomes a cell here; the cells join the block on the GUI thread, in the
    // files' order from the insert port on (resolved and clamped there).
    int loaded = 0;
    QStringList skipped;
    QStringList shorter;
    // Remembers the generation this load belongs to. As soon as loadGeneration_ holds another
    // value, the load counts as interrupted, both between files and for the measuring inside a
    // file.
    const unsigned generation = loadGeneration_.load();
    LMMeasureControl control;
    control.interrupted = [self, generation] { return self->loadGeneration_.load() != generation; };
    control.progress = [self](double fraction) {
        fm::dispatch::mainQueue([self, fraction] {
            if (self->delegate_) {
                self->delegate_->itemAddProgress(fraction);
            }
        });
    };
    for (const QString& path : paths) {
        if (control.stopped()) {
            break;
        }
        QString why;
        QString told;
        std::shared_ptr<PhotoItemView> cell
            = PhotoItemView::cellWithFile(path, single_.load(), &why, &told, control);
        // No cell after a stop means the file was abandoned, not unreadable, so it must not be
        // listed as skipped. A cell completed just before the stop still joins the block.
        if (!cell && control.stopped()) {
            break;
        }
        if (!cell) {
            skipped << QStringLiteral("%1: %2").arg(path, why);
        } else if (!told.isEmpty()) {
            shorter << told;
        }
        // Counts loaded files rather than tried ones, so a skipped file leaves no hole. -1 is
        // passed on as it is and appends at the time of insertion.
        const int index = insertPort < 0 ? -1 : insertPort + loaded;
        if (cell) {
            ++loaded;
        }
        fm::dispatch::mainQueue([self, cell, index] {
            if (cell) {
                self->insertCellAt(cell, index);
                self->postPhotoList();
                self->cellsChanged();
            }
            // Reported for a skipped file too, so that the delegate's tally keeps pace with the
            // number given to startLoadPhoto.
            if (self->delegate_) {
                self->delegate_->finishOneItemAdd();
            }
        });
    }
    // Queued after a stop as well, so the delegate still gets endLoadPhoto and the cells already
    // added are laid out.
    fm::dispatch::mainQueue(
        [self, loaded, skipped, shorter] { self->finishLoading(loaded, skipped, shorter); });
}

void PhotoTemplateView::finishLoading(int loaded, const QStringList& skipped, const QStringList& shorter)
{
    if (delegate_) {
        delegate_->endLoadPhoto();
    }
    // The steps queued per file leave out the one-photo state and the layout; both are done here
    // once for the whole load.
    onePhotoUpdate();
    postPhotoList();
    if (loaded > 0) {
        flushAllphotoItemDuration(getDuration());
        refreshPhotoItemPoint();
        cellsChanged();
        refreshTemplateItemPoint();
    }
    if (!skipped.isEmpty() && delegate_) {
        delegate_->photoFilesSkipped(skipped);
    }
    if (!shorter.isEmpty() && delegate_) {
        delegate_->filesShorterThanSaid(shorter);
    }
}

void PhotoTemplateView::insertPhotoItems(const Cells& cells, int insertPort)
{
    const size_t before = aryPhotoItems_.size();
    // The port is resolved once, before the loop. If -1 were counted up instead, the first cell
    // would be appended and the second would land at 0.
    int index
        = insertPort < 0 ? static_cast<int>(before) : std::clamp(insertPort, 0, static_cast<int>(before));
    for (const auto& cell : cells) {
        insertCellAt(cell, index++);
        // New cells are chosen only when they join a block that already had some; filling an empty
        // block chooses none.
        if (before > 0) {
            photoItemCommandChoose(cell.get());
        }
    }
    onePhotoUpdate();
    postPhotoList();
    flushAllphotoItemDuration(getDuration());
    refreshPhotoItemPoint();
    cellsChanged();
}

void PhotoTemplateView::clearPhotoViewFromView(PhotoItemView* cell)
{
    if (indexOfCell(cell) < 0) {
        return;
    }
    removeCell(cell);
    postPhotoList();
    // While movingInside_ is set, the one-photo state and the layout stay as they are. Otherwise
    // taking one of two cells out would count as a one-photo block and, if a video remained, turn
    // the block single.
    if (!movingInside_) {
        onePhotoUpdate();
        refreshPhotoItemPoint();
    }
    cellsChanged();
}

bool PhotoTemplateView::deleteChosenItem()
{
    if (aryChoosePhotoItems_.empty()) {
        return false;
    }
    while (!aryChoosePhotoItems_.empty()) {
        // Holds the cell through its own removal, because the lists may have been its last owners
        // and its delegate is still read afterwards. removeCell also shortens the chosen list,
        // which is what ends the loop.
        const std::shared_ptr<PhotoItemView> cell = aryChoosePhotoItems_.front();
        cell->removeChooseNotification();
        removeCell(cell.get());
        if (cell->delegate() == this) {
            cell->setDelegate(nullptr);
        }
    }
    onePhotoUpdate();
    postPhotoList();
    refreshPhotoItemPoint();
    cellsChanged();
    return true;
}

// Empties the block and hands its cells to the caller in order, no longer chosen. The frame and
// the slideshow model's clip list are not changed here.
PhotoTemplateView::Cells PhotoTemplateView::releaseCells()
{
    Cells cells;
    cells.swap(aryPhotoItems_);
    aryChoosePhotoItems_.clear();
    cellCount_.store(0);
    for (const auto& cell : cells) {
        cell->onlyChooseTheItem(false);
    }
    cellsChanged();
    return cells;
}

void PhotoTemplateView::onePhotoUpdate()
{
    setSlideOnlyOnePhoto_(!single_.load() && aryPhotoItems_.size() == 1);
}

// Acts only on a change, and not at all in a single block. Once a lone video has turned the block
// single, adding cells therefore does not bring it back to a slideshow through this path.
void PhotoTemplateView::setSlideOnlyOnePhoto_(bool onlyOne)
{
    if (onlyOne == onlyOnePhoto_ || single_.load()) {
        return;
    }
    onlyOnePhoto_ = onlyOne;
    if (onlyOne && aryPhotoItems_.size() == 1 && aryPhotoItems_.front()->isVideoItem()) {
        // A lone video makes the block a single block.
        const auto& cell = aryPhotoItems_.front();
        setIsSinglePhotoTemplate_(true);
        cell->setIsSinglePhoto_(true);
        photoLineItem_.set(cell->photoLineItem());
        return;
    }
    // The list depends on the flag just changed, so it is posted again. This matters for
    // clearPhotoViewFromView, which posts its list before the state is settled.
    postPhotoList();
}

// --- templates ---

void PhotoTemplateView::setSlideTemplateDicInfo(const QVariantMap& information)
{
    if (cellCount_.load() == 0) {
        return;
    }
    // The model is updated on the calling thread, before the resize that reads the new time per
    // photo from it.
    modelUpdate(information);
    // The time per photo may have changed: the cells' widths follow on the GUI thread.
    const std::shared_ptr<PhotoTemplateView> self = shared_from_this();
    const auto resize = [self] {
        self->flushAllphotoItemDuration(self->getDuration());
        self->refreshPhotoItemPoint();
    };
    if (fm::dispatch::isMainThread()) {
        resize();
    } else {
        fm::dispatch::mainQueue(resize);
    }
}

// The thumbnail is made on the calling thread and goes to both the model and the mark. Only the
// mark is bound to the GUI thread; the queued step holds the mark itself, so it does not need the
// block to stay alive.
void PhotoTemplateView::setTransTemplateDicInfo(const QVariantMap& information)
{
    if (cellCount_.load() == 0) {
        return;
    }
    const QImage thumbnail = transitionThumbnail(information);
    if (single_.load()) {
        if (const auto clip = photoLineItem_.get()) {
            clip->updateTransitionThumbnail(thumbnail);
        }
    } else {
        slideLineItem_.get()->updateTransitionThumbnail(thumbnail);
    }
    modelUpdate(information);
    const std::shared_ptr<TransitionViewItem> mark = transitionViewItem_;
    if (fm::dispatch::isMainThread()) {
        mark->setShowThumbnailImage_(thumbnail);
    } else {
        fm::dispatch::mainQueue([mark, thumbnail] { mark->setShowThumbnailImage_(thumbnail); });
    }
}

// --- relays ---

void PhotoTemplateView::editISelectItem()
{
    if (delegate_) {
        delegate_->editISelectItem();
    }
}

void PhotoTemplateView::deleteSelectItem()
{
    if (delegate_) {
        delegate_->deleteSelectItem();
    }
}

void PhotoTemplateView::refreshTemplateItemPoint()
{
    if (delegate_) {
        delegate_->refreshTemplateItemPoint();
    }
}

void PhotoTemplateView::changeTheProject()
{
    if (delegate_) {
        delegate_->changeTheProject();
    }
}

void PhotoTemplateView::redraw()
{
    if (host_) {
        host_->setNeedsDisplay();
    }
}

// --- archive ---

void PhotoTemplateView::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    const std::shared_ptr<SlideLineItem> model = slideLineItem_.get();
    // The project path may have changed since the model was created, so the current one is written
    // in before the model is encoded.
    model->oSlideshowBGItem()->setStrProjectPath(shared().g_ProjectPath.get());
    coder.encodeRect(kFrameKey, QRectF(frame_.x, frame_.y, frame_.width, frame_.height));
    coder.encodeObject(kSlideLineDataKey, model);
    coder.encodeObject(kTransitionItemKey, transitionViewItem_);
    // The single clip gets no key of its own; reading takes it again from the first cell.
    coder.encodeObjects(kAllPhotosDataKey, aryPhotoItems_);
    coder.encodeBool(kIsSinglePhotoTemplateKey, single_.load());
    coder.encodeBool(kSlideOnlyOnePhotoKey, onlyOnePhoto_);
}

void PhotoTemplateView::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // Nobody else holds the block yet: its lists are filled directly.
    // A damaged archive must not size a block by a number that is none: a slideshow
    // block's caption drawn at a height of NaN crashed the painter.
    const QRectF r = coder.decodeRect(kFrameKey, QRectF(0, 0, 0, kBlockHeight));
    const bool finite = std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height()) && r.width() >= 0 && r.height() >= 0;
    // One bad number discards the whole rectangle: a NaN width or a negative height gives an empty
    // block of the standard height at the origin.
    frame_ = finite ? fm::yRectFrom(r) : fm::YRect {0, 0, 0, kBlockHeight};
    if (auto model = coder.decodeObjectOf<SlideLineItem>(kSlideLineDataKey)) {
        model->updateProjectPathAfterIniting(shared().g_ProjectPath.get());
        slideLineItem_.set(std::move(model));
    }
    if (auto mark = coder.decodeObjectOf<TransitionViewItem>(kTransitionItemKey)) {
        transitionViewItem_ = std::move(mark);
    }
    // A decoded mark does not know this block yet. If none could be decoded, the constructor's
    // mark stays in use and setting it again changes nothing.
    transitionViewItem_->setDelegate(this);
    aryPhotoItems_ = coder.decodeObjectsOf<PhotoItemView>(kAllPhotosDataKey);
    if (aryPhotoItems_.empty() && coder.containsValueForKey(kAllPhotosDataKey)) {
        const QVariant stored = coder.decodeValue(kAllPhotosDataKey);
        if (stored.typeId() != QMetaType::QVariantList || !stored.toList().isEmpty()) {
            // The block's clips could not be read: one missing clip stands for them.
            qWarning().noquote()
                << "A photo track block's clips could not be read; a missing clip stands for them";
            auto cell = std::make_shared<PhotoItemView>();
            cell->setPhotoLineItem(PhotoItemView::unreadClip());
            cell->photoLineItem()->updateProjectPathAfterIniting(shared().g_ProjectPath.get());
            aryPhotoItems_.push_back(std::move(cell));
        }
    }
    for (const auto& cell : aryPhotoItems_) {
        cell->setDelegate(this);
    }
    // The list was filled without insertCellAt, so the count has to be stored here. Left at 0, the
    // block would report nothing to play.
    cellCount_.store(static_cast<int>(aryPhotoItems_.size()));
    aryChoosePhotoItems_.clear();
    accepting_ = false;
    insertLine_ = -1;
    photoLineItem_.set(nullptr);

    single_.store(coder.decodeBool(kIsSinglePhotoTemplateKey, true));
    // The stored flag is taken over only if it fits the cells: set on a slideshow with three
    // cells, it is dropped. A lone video turns the block single, as in setSlideOnlyOnePhoto_.
    onlyOnePhoto_ = false;
    if (coder.decodeBool(kSlideOnlyOnePhotoKey) && !single_.load() && aryPhotoItems_.size() == 1) {
        onlyOnePhoto_ = true;
        if (aryPhotoItems_.front()->isVideoItem()) {
            single_.store(true);
            aryPhotoItems_.front()->setIsSinglePhoto_(true);
        }
    }
    const std::shared_ptr<SlideLineItem> model = slideLineItem_.get();
    // Runs after both flags are restored, since they decide whether a lone photo is doubled. It is
    // done directly and not through the queue, so the model has its clips when this method
    // returns.
    model->setMtAryPhotoLineItems(photoListFromCells());
    model->syncBorderAndBack();
    if (single_.load() && !aryPhotoItems_.empty()) {
        if (auto clip = aryPhotoItems_.front()->photoLineItem()) {
            // The clip's transition picture is made anew from its stored transition information
            // before the clip becomes the block's own.
            clip->updateTransitionThumbnail(transitionThumbnail(clip->transitionRenderInfoDic()));
            photoLineItem_.set(std::move(clip));
        }
    }
}
