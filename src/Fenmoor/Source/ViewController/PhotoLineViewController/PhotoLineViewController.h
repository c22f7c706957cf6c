#pragma once
// PhotoLineViewController: the photo/video track, the first track of the timeline and
// the one time axis of all of them. It owns the ordered blocks (PhotoTemplateView) with
// their transition marks, lays them out from left to right (x from 4; +3 and the mark
// before a block that uses a transition, +10 before one that does not; truncated after
// each step), maps seconds to track x and back block by block, keeps the selection of
// blocks, deletes, imports files as new blocks, makes blocks from dragged cells, moves
// blocks, merges single blocks under a dropped slideshow template, announces the sound
// of video cells, saves and restores the track, and draws the project's preview image.
// Its view is a PhotoLineBackView (the drop target, the insert line, the merge frame).
//
// The delegate (the main window; TimelineTrackDelegate) hears after every layout
// flushTimeLineBackViewSize, flushDrawLine (the blocks' cumulative end times) and
// changeTheProject; after every selection change chooseItemType (1 a single block, 0 a
// slideshow block, 2 one cell inside a block, -1 none or several blocks); during an
// import startLoadPhoto, finishOneItemAdd per block and endLoadPhoto, always by a queued
// call (and itemAddProgress while a long file of the import is read), then
// photoFilesSkipped when files were left out.
//
// Import: the files are read, copied and thumbnailed on a pool of threads, a few per
// core at once (PhotoLineImport), below the GUI thread's priority; the finished blocks
// join the track on the GUI thread in the order of the paths, as many per event-loop turn
// as kJoinBudgetMs allows (at least one), with one layout per turn. The insert index is resolved when the
// import starts (-1: the end) and clamped to the track at each insertion. Imports run one after another in
// the order they were asked for. cancelImport ends the running one: the blocks already in stay.
//
// Threads: GUI thread only, except the lookups of photoTrackBlocks(): after every change
// the track publishes its blocks there as an immutable snapshot, which the preview clock
// reads on the work thread. Blocks taken off the track (retired) are released on the GUI
// thread only once every operation queued on OperationThreadQueue before their removal
// has run; work that holds a block keeps it alive through its std::shared_ptr.

#include "Fenmoor/Source/ViewController/TimelineCommon/PhotoBlockDelegate.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RandomSource.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class PhotoBlockWidget;
class PhotoItemView;
class PhotoLineBackView;
class PhotoLineItem;
class PhotoTemplateView;
class TransitionMarkWidget;
class QWidget;

inline const QString kAllPhotoTemplateItemsKey = QStringLiteral("AllPhotoTemplateItems");
inline const QString kFlushTransitionThumbnailsNotification
    = QStringLiteral("Notification_Flush_Transition_Thumbnails");

class PhotoLineViewController final : public QObject, public PhotoBlockDelegate {
    Q_OBJECT
public:
    using Blocks = std::vector<std::shared_ptr<PhotoTemplateView>>;
    using Cells = std::vector<std::shared_ptr<PhotoItemView>>;
    // The cheap random choice of a new block's motion (parity) and transition (mod 10).
    using RandomSource = fm::RandomSource;
    // The GUI thread's time for joining imported blocks in one turn of the event loop.
    static constexpr int kJoinBudgetMs = 8;

    // The view is made here, a child of `parent` (none: a top-level widget the caller
    // places).
    explicit PhotoLineViewController(QWidget* parent = nullptr);
    ~PhotoLineViewController() override;
    PhotoLineViewController(const PhotoLineViewController&) = delete;
    PhotoLineViewController& operator=(const PhotoLineViewController&) = delete;

    PhotoLineBackView* view() const { return photoLineBackView_; }
    TimelineTrackDelegate* delegate() const { return delegate_; }
    void setDelegate(TimelineTrackDelegate* delegate) { delegate_ = delegate; }
    // The source new blocks draw from (Qt's global generator until one is set).
    void setRandomSource(RandomSource random) { random_ = std::move(random); }
    // The ten transitions new blocks take, in order.
    static const QStringList& aryTransNames();

    // The blocks in track order (GUI thread) and as last published (any thread).
    const Blocks& aryTemplateItems() const { return aryTemplateItems_; }
    const Blocks& aryChooseTemplateItems() const { return aryChooseTemplateItems_; }
    std::shared_ptr<const PhotoTrackBlocks> photoTrackBlocks() const { return published_; }
    PhotoBlockWidget* widgetOf(const PhotoTemplateView* block) const;
    TransitionMarkWidget* markWidgetOf(const PhotoTemplateView* block) const;

    // --- the time axis ---
    float getScalePixelForTime(float seconds) const;
    float getTimeForScalePixel(float x) const;
    float getPhotoLinePixelLength() const;
    float getPhotoLineTimeLength() const;
    // The cumulative end time of each block, in track order (the ruler's lines).
    std::vector<float> blockEndTimes() const;
    // The preview clock's lookups, over the live list.
    std::shared_ptr<PhotoTemplateView> getPhotoTemplateForTime(float seconds) const;
    float getTimeForTemplateTime(float seconds) const;
    std::shared_ptr<PhotoTemplateView> getPreTemplateItemForItem(const PhotoTemplateView* block) const;

    // --- layout, zoom ---
    void refreshTemplateItemPoint() override;
    void flushZoomValue();

    // --- selection and deletion ---
    void chooseTemplate(PhotoTemplateView* block, bool isPhotoSuperItem) override;
    void templateItemCommandChoose(PhotoTemplateView* block) override;
    void templateItemShiftChoose(PhotoTemplateView* block) override;
    PhotoTemplateView* choosePhotoTemplateView() const { return choosePhotoTemplateView_; }
    // The kind chooseItemType reports for the current selection.
    int selectionKind() const;
    bool deleteChosenItem();
    fm::ArchivablePtr getChoosePhotoTemplateData() const;
    std::shared_ptr<PhotoLineItem> getChoosePhotoItemViewData() const;

    // --- project ---
    QImage projectImage() const;
    void clearAllData();
    void saveAllDateIntoDic(QVariantMap& dictionary) const;
    // From any thread: the track is replaced on the GUI thread (at once when called there).
    void readAllDateFromDic(const QVariantMap& dictionary);

    // --- adding, moving, merging ---
    // Queues an import of the files from `insertPort` on (-1: the end). Always true.
    bool loadTemplateFromPaths(const QStringList& paths, int insertPort);
    // Ends the running import: the blocks already in stay; it ends as usual.
    void cancelImport();
    // The person's Cancel: ends the running import (the file being read too) and drops
    // those waiting, and stops the loads of files into blocks.
    void cancelImports();
    bool isImporting() const { return !imports_.empty(); }
    // One new single block per cell, from `insertPort` on (-1: the end), all chosen.
    void loadTemplateFromPhotoItems(Cells cells, int insertPort);
    // Blocks (already off the track) put back from `insertPort` on, keeping their flags:
    // those drawn chosen are chosen on the track again (and the kind is reported).
    void loadTemplateFromTemplateItems(Blocks blocks, int insertPort);
    // One new slideshow block of the cells at `insertPort` with the template.
    void createNewSlideTemplateWithPhotoItems(
        const Cells& cells, int insertPort, const QVariantMap& information);
    void dragIntoTemplateNum(int index) override;
    void finishTemplateDraged(const QVariantMap& information) override;
    void clearAllDragChoose() override;
    int startDragInNum() const { return startDragInNum_; }
    int endDragInNum() const { return endDragInNum_; }
    // The sound of every video cell, told to the delegate (addPhotoLineMusicItem).
    void flushPhotoLineAudioItem();

    // --- drop target (the view's) ---
    int getInsertPhotoNumFromPointX(float x) const;
    void drawInsertLineAtNum(int index);
    void flushDragTemplateDraw();
    // Takes the blocks at these indexes (ascending, as before any removal) off the track.
    void clearTemplateViewFromNumberAry(const std::vector<int>& indexes) override;

    // --- what the blocks ask ---
    int getNumFromAryForItem(const PhotoTemplateView* block) override;
    int getTempleLocalNum(const PhotoTemplateView* block) override { return getNumFromAryForItem(block); }
    std::shared_ptr<PhotoTemplateView> getTemplateItemAtIndex(int index) override;
    std::optional<QVariantMap> getDargTemplatePhotoDicInfo() override;
    QImage getDragTemplatePhotoImage() override;
    float getDragTemplatePhotoPointX(const PhotoTemplateView* block) override;
    void draggingExited(const QMimeData* data, fm::YPoint locationInTrack) override;
    bool isEditing() override { return delegate_ && delegate_->isEditing(); }
    void editISelectItem() override;
    void deleteSelectItem() override;
    void changeTheProject() override;
    // A block's own file loads report through the track.
    void startLoadPhoto(int count) override;
    void finishOneItemAdd() override;
    void itemAddProgress(double fraction) override;
    void endLoadPhoto() override;
    void photoFilesSkipped(const QStringList& reasons) override;
    void filesShorterThanSaid(const QStringList& lines) override;

private:
    struct Import;
    struct Retired;

    std::shared_ptr<PhotoTemplateView> newBlock() const;
    // The motion and transition a new block takes from the random source.
    void applyDefaults(PhotoTemplateView& block, bool motion);
    void insertBlock(const std::shared_ptr<PhotoTemplateView>& block, int index);
    void showBlock(const std::shared_ptr<PhotoTemplateView>& block);
    void retireBlock(const std::shared_ptr<PhotoTemplateView>& block);
    void removeFromChoice(const PhotoTemplateView* block);
    void publish();
    void publishNow();
    // Gives the ruler the block ends when they are not what it was last given.
    void flushRulerLines();
    void reportChooseItemType();
    void chooseBlocksFrom(int first, int last);
    void takeFocus();
    // Imports.
    void startNextImport();
    // A file's result came back: the ready blocks join at the next turn of the event loop.
    void importDelivered(const std::shared_ptr<Import>& import);
    void joinReadyBlocks();
    void finishImport(const std::shared_ptr<Import>& import);
    // Delegate messages by queued call.
    void post(std::function<void(TimelineTrackDelegate&)> message);

    PhotoLineBackView* photoLineBackView_ = nullptr;
    TimelineTrackDelegate* delegate_ = nullptr;
    Blocks aryTemplateItems_;
    Blocks aryChooseTemplateItems_;
    PhotoTemplateView* choosePhotoTemplateView_ = nullptr;
    std::map<const PhotoTemplateView*, std::unique_ptr<Retired>> aryDeleteTemp_;
    std::map<const PhotoTemplateView*, QPointer<PhotoBlockWidget>> blockWidgets_;
    std::map<const PhotoTemplateView*, QPointer<TransitionMarkWidget>> markWidgets_;
    int startDragInNum_ = -1;
    int endDragInNum_ = -1;
    RandomSource random_;
    std::deque<std::shared_ptr<Import>> imports_;
    bool joinQueued_ = false;
    std::shared_ptr<PhotoTrackBlocks> published_ = std::make_shared<PhotoTrackBlocks>();
    // What the axis looks blocks up by, made with every publication (GUI thread).
    struct AxisTable {
        std::vector<float> starts, ends, rights;
        bool valid = false;
    } axis_;
    // The block ends the ruler was last given.
    std::vector<float> rulerLines_;
    std::shared_ptr<std::atomic<bool>> republishQueued_ = std::make_shared<std::atomic<bool>>(false);
    // Lets work that ends on the GUI thread see whether the controller is still there.
    std::shared_ptr<PhotoLineViewController*> alive_;
    fm::ObserverToken thumbnailsToken_;
    fm::ObserverToken thumbnailReadToken_;
    fm::ObserverToken dragEndedToken_;
};
