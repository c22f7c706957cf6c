/*
 * Turns the mouse and drag events of the photo track into calls on its controller. Entering
 * decodes a template once and keeps it, each move then either shows the insert line or answers for
 * the template, and a leave or a drop ends that state. performDrop does the real work: it asks the
 * controller for the insert index, takes the dragged cells or blocks from their old place and
 * hands them back for the new one. Event positions are turned to y-up before they are stored or
 * passed on.
 */
#include "PhotoLineBackView.h"

#include "PhotoItemView.h"
#include "PhotoLineViewController.h"
#include "PhotoTemplateView.h"
#include "PhotoTrackPainting.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/View/InsertLineDrawView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

namespace {

// A template that could not be decoded has no info and so counts as not a slideshow: moves and
// drops of it are refused.
bool isSlideshow(const std::optional<QVariantMap>& info)
{
    return info && info->value(fm::drag::kQuartzTypeKey).toString() == fm::drag::kQuartzTypeSlideshow;
}

// A drag taken here that does nothing: it goes no further, with no action.
void refuse(QDropEvent* event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

} // namespace

PhotoLineBackView::PhotoLineBackView(PhotoLineViewController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , insertLineDrawView_(new InsertLineDrawView(this))
{
    setAccessibleName(QStringLiteral("Photo track"));
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    // The size comes before the insert line's geometry, which reads height().
    resize(1000, kDefaultHeight);
    insertLineDrawView_->setGeometry(0, 0, 2, height());
    insertLineDrawView_->hide();
}

PhotoLineBackView::~PhotoLineBackView() = default;

void PhotoLineBackView::drawDragTemplateChoose(float start, float end)
{
    // With no frame shown and none asked for there is nothing to repaint; clearAllDragChoose comes
    // here with -1, -1 after every layout.
    if (dragEndPointx_ < 0 && end < 0) {
        return;
    }
    dragStartPointx_ = start;
    dragEndPointx_ = end;
    update();
}

fm::YRect PhotoLineBackView::mergeFrameRect() const
{
    if (dragStartPointx_ < 0 || dragEndPointx_ < 0) {
        return {};
    }
    // The frame stands 2 pixels outside the blocks on each side: blocks from x 100 to 220 give x
    // 98 and width 124.
    return {dragStartPointx_ - 2.0, (height() - PhotoTemplateView::kBlockHeight) / 2 - 2,
        dragEndPointx_ - dragStartPointx_ + 4.0, PhotoTemplateView::kBlockHeight + 4};
}

void PhotoLineBackView::paintEvent(QPaintEvent*)
{
    const fm::YRect frame = mergeFrameRect();
    if (frame.isEmpty()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    photopaint::drawMergeFrame(p, fm::toQt(frame, height()));
}

void PhotoLineBackView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

// A slideshow drag keeps its merge range while the last point is still inside the track, so that
// going from block to block does not end it. At height 150, y 100 keeps the range and y 147 clears
// it. Any other template changes nothing here, and a drag without a template takes the insert line
// away.
void PhotoLineBackView::draggingExitedAt(bool slideshowTemplate, bool otherTemplate, fm::YPoint location)
{
    if (slideshowTemplate) {
        const bool inside = location.x >= 0 && location.y > 4 && location.y < height() - 4;
        if (!inside && controller_) {
            controller_->clearAllDragChoose();
        }
    } else if (!otherTemplate && controller_) {
        controller_->drawInsertLineAtNum(-1);
    }
}

void PhotoLineBackView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    dragHasTemplate_ = data && fm::drag::hasTemplate(*data);
    dragTemplate_ = dragHasTemplate_ ? fm::drag::templateOf(*data) : std::nullopt;
    lastDragPoint_ = fm::fromQt(event->position(), height());
    if (dragHasTemplate_) {
        // Taken (so the moves come here) but not offered: the blocks take templates.
        refuse(event);
        return;
    }
    // These are the kinds performDrop looks for. The test is on the format alone, so a drop
    // accepted here can still be refused there, for instance when no URL is a local file.
    const bool takes = data
        && (data->hasFormat(fm::drag::kPhotoItemPasteboard)
            || data->hasFormat(fm::drag::kTemplatePhotoItemPasteboard) || data->hasUrls()
            || data->hasImage());
    if (takes) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PhotoLineBackView::dragMoveEvent(QDragMoveEvent* event)
{
    lastDragPoint_ = fm::fromQt(event->position(), height());
    if (dragHasTemplate_) {
        if (isSlideshow(dragTemplate_)) {
            event->acceptProposedAction();
        } else {
            refuse(event);
        }
        return;
    }
    if (controller_) {
        controller_->drawInsertLineAtNum(
            controller_->getInsertPhotoNumFromPointX(static_cast<float>(lastDragPoint_.x)));
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PhotoLineBackView::dragLeaveEvent(QDragLeaveEvent*)
{
    // Reads the drag's state before the lines below reset it.
    draggingExitedAt(dragHasTemplate_ && isSlideshow(dragTemplate_),
        dragHasTemplate_ && !isSlideshow(dragTemplate_), lastDragPoint_);
    dragHasTemplate_ = false;
    dragTemplate_.reset();
}

void PhotoLineBackView::dropEvent(QDropEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    const QMimeData* data = event->mimeData();
    const fm::YPoint at = fm::fromQt(event->position(), height());
    // Qt sends no leave after a drop, so the drag's state ends here too.
    dragHasTemplate_ = false;
    dragTemplate_.reset();
    if (data && performDrop(*data, at)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        refuse(event);
    }
}

bool PhotoLineBackView::performDrop(const QMimeData& data, fm::YPoint at)
{
    if (!controller_) {
        return false;
    }
    PhotoLineViewController& track = *controller_;
    if (fm::drag::hasTemplate(data)) {
        const std::optional<QVariantMap> info = fm::drag::templateOf(data);
        if (!isSlideshow(info)) {
            return false;
        }
        track.finishTemplateDraged(*info);
        return true;
    }
    // Counted before anything is taken off the track; the branch for moved blocks corrects it for
    // what it removes.
    int n = track.getInsertPhotoNumFromPointX(static_cast<float>(at.x));
    bool done = false;
    if (data.hasFormat(fm::drag::kPhotoItemPasteboard)) {
        // Cells out of a block: each becomes a block of its own at the insert index.
        const std::optional<QVariantMap> payload
            = fm::drag::ownPayloadOf(data, fm::drag::kPhotoItemPasteboard);
        const QVariant local = payload ? payload->value(fm::drag::kTemplateLocalNumKey) : QVariant();
        // toInt() gives 0 for a missing or unreadable value, which would name the first block, so
        // the type is checked first.
        const bool isIndex = local.typeId() == QMetaType::LongLong || local.typeId() == QMetaType::Int;
        const std::shared_ptr<PhotoTemplateView> source
            = isIndex ? track.getTemplateItemAtIndex(local.toInt()) : nullptr;
        const std::optional<std::vector<int>> indexes = source
            ? fm::drag::indexList(payload->value(fm::drag::kPhotosGragInfoKey),
                static_cast<int>(source->aryPhotoItems().size()))
            : std::nullopt;
        if (indexes) {
            PhotoLineViewController::Cells cells;
            int k = 0;
            for (const int m : *indexes) {
                // Each removed cell moves the later ones down by one, so rising indexes are
                // lowered by the number already taken: 1 and 3 are read at 1 and then at 2. The
                // pointer is copied before the block lets the cell go.
                const auto cell = source->aryPhotoItems()[static_cast<size_t>(m - k++)];
                cells.push_back(cell);
                source->clearPhotoViewFromView(cell.get());
            }
            track.loadTemplateFromPhotoItems(std::move(cells), n);
            done = true;
        }
    } else if (data.hasFormat(fm::drag::kTemplatePhotoItemPasteboard)) {
        // Chosen blocks to another place.
        const std::optional<QVariantMap> payload
            = fm::drag::ownPayloadOf(data, fm::drag::kTemplatePhotoItemPasteboard);
        const std::optional<std::vector<int>> indexes = payload
            ? fm::drag::indexList(payload->value(fm::drag::kTemplatePhotosGragInfoKey),
                static_cast<int>(track.aryTemplateItems().size()))
            : std::nullopt;
        if (indexes) {
            const int first = n;
            PhotoLineViewController::Blocks blocks;
            for (const int m : *indexes) {
                // Every moved block that stood before the insert place lowers it by one. With five
                // blocks, moving 1 and 3 to place 3 gives n = 2: blocks 0, 2 and 4 remain, and the
                // result is 0, 2, 1, 3, 4.
                n -= m < first ? 1 : 0;
                blocks.push_back(track.getTemplateItemAtIndex(m));
            }
            // The pointers were collected first, while the indexes still fitted the track; the
            // same block objects go back in below.
            track.clearTemplateViewFromNumberAry(*indexes);
            track.loadTemplateFromTemplateItems(std::move(blocks), n);
            done = true;
        }
    } else {
        const QStringList files = fm::drag::localFiles(data);
        if (!files.isEmpty()) {
            track.loadTemplateFromPaths(files, n);
        }
        // Image data alone adds nothing, but the drop is over.
        done = !files.isEmpty() || data.hasImage();
    }
    track.drawInsertLineAtNum(-1);
    return done;
}
