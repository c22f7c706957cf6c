/*
 * Turns a file into a cell of the photo track, sizes and draws that cell, passes its mouse, menu
 * and drag events to its delegate, and writes it to and reads it from an archive. Import tries the
 * file as a picture, then as a video, and either way the clip is made from a copy in the shared
 * temporary folder. Width follows the delegate's display duration and the shared timeline rate,
 * and each change of frame is reported to the host. Choice, editing, deletion and drag data belong
 * to the delegate, so without one those calls do nothing or return empty values.
 */
#include "PhotoItemView.h"

#include "PhotoItemImport.h"
#include "PhotoTrackPainting.h"
#include "PhotoViewHost.h"

#include "Fenmoor/Shell/ClipOpeningWords.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineDrag.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/SharedState.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString kFrameKey = QStringLiteral("Frame");

fm::SharedState& shared()
{
    return fm::SharedState::instance();
}

} // namespace

// Both labels of the first entry run the same callback, so whoever supplies `edit` has to tell
// starting from finishing by its own state.
ContextMenuSpec photoItemMenu(bool editing, std::function<void()> edit, std::function<void()> deleteSelection)
{
    return {kPhotoItemMenuTitle,
        {{editing ? QStringLiteral("Finish Edit") : QStringLiteral("Edit"), std::move(edit)},
            {QStringLiteral("Delete Selection Item"), std::move(deleteSelection)}}};
}

PhotoItemView::PhotoItemView(const fm::YRect& frame)
    : frame_(frame)
{ }

PhotoItemView::~PhotoItemView() = default;

// The order matters: the verdict and the length come before the copy, so a file refused by either
// leaves nothing in the temporary folder. A name with a video suffix skips the picture test
// altogether. Only the first-frame test needs the copy, so it runs last.
std::shared_ptr<PhotoItemView> PhotoItemView::cellWithFile(
    const QString& path, bool single, QString* error, QString* shorter, const LMMeasureControl& control)
{
    auto cell = std::make_shared<PhotoItemView>();
    cell->setIsSinglePhoto_(single);
    // Judged from the file's first bytes in memory, read through a descriptor of a regular
    // file: nothing is read under the lock Qt's picture readers find a format under.
    if (!ToolControl::hasVideoSuffix(path) && PictureFileCheck::isPicture(path)) {
        return cell->loadImageFromPath(path, error) ? cell : nullptr;
    }
    const QString unreadable = QStringLiteral("the file is neither a picture nor a video that can be read");
    // The one verdict of the opening and Share: a file refused there is refused here.
    // The bar moves through the reading that measures the file, when there is one, then
    // through the copy.
    bool measuring = false;
    // With a measuring pass the bar is split in two: reading at 0.5 reports 0.25, then copying at
    // 0.5 reports 0.75. If no reading was ever reported, the copy has the whole bar and 0.5 stays
    // 0.5. The copy's lambda sees `measuring` by reference, so it picks the scale when it runs,
    // not when it is made.
    LMMeasureControl measure = control;
    measure.progress = [&](double fraction) {
        measuring = true;
        control.report(fraction / 2);
    };
    LMMeasureControl copy = control;
    copy.progress = [&](double fraction) { control.report(measuring ? (1 + fraction) / 2 : fraction); };
    const fm::MediaVerdict verdict
        = fm::mediaVerdict(fm::MediaKind::Movie, path, PictureFileCheck::Data::Decoded, measure);
    // Tested before `readable`, so that a cancelled import gives its own reason instead of being
    // described as an unreadable file.
    if (verdict.stopped) {
        if (error) {
            *error = verdict.why;
        }
        return nullptr;
    }
    // The -1 stands for an unreadable verdict, so that case and a failed length reading share the
    // branch below.
    const float length = verdict.readable ? VideoDecoding::loadVideoFromPath(path) : -1.0f;
    if (length < 0) {
        // The verdict's own reason is kept only when it refused the file for something other than
        // having no video. A length that fails after a good verdict gets the general text.
        if (error) {
            *error = verdict.readable || verdict.why == fm::kNoVideo ? unreadable : verdict.why;
        }
        return nullptr;
    }
    if (!cell->loadVideoFromPath(path, error, copy)) {
        return nullptr;
    }
    // A file the demuxers take by its name (a text file called .jpg, say) opens as a
    // "video" whose frames never decode: without a first frame it is no video.
    if (cell->thumbnailImage_().isNull()) {
        // The clip was made from the imported copy, so this path names the copy and the user's own
        // file is untouched.
        QFile::remove(cell->videoPath_());
        if (error) {
            *error = unreadable;
        }
        return nullptr;
    }
    // loadVideoFromPath does not set the length, so it has to be stored here.
    cell->setVideoLength(length);
    // Only one line fits in *shorter; when the data is both short and damaged, the shortness is
    // reported.
    if (shorter && verdict.shorter()) {
        *shorter = fm::shorterThanSaidLine(QFileInfo(path).fileName(), length, verdict.claimed);
    } else if (shorter && !verdict.damage.isEmpty()) {
        *shorter = fm::damagedRecordingLine(QFileInfo(path).fileName(), verdict.damage);
    }
    return cell;
}

std::shared_ptr<PhotoLineItem> PhotoItemView::unreadClip()
{
    return PhotoLineItem::itemWithSourceImagePath(QString(), QString());
}

void PhotoItemView::setPhotoLineItem(std::shared_ptr<PhotoLineItem> item)
{
    // The kind is read before the move, which leaves `item` empty. A null item makes this a photo
    // cell without a clip.
    isVideoItem_ = item && item->enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo;
    photoLineItem_ = std::move(item);
}

// The clip and the video flag change only once the import has succeeded, so a failure leaves the
// cell as it was.
bool PhotoItemView::loadImageFromPath(const QString& path, QString* error)
{
    if (path.isEmpty()) {
        return false;
    }
    const std::optional<PhotoItemImport::Photo> files
        = PhotoItemImport::importPhoto(path, shared().g_TempPath.get(), error);
    if (!files) {
        return false;
    }
    auto item = PhotoLineItem::itemWithSourceImagePath(files->copyPath, files->smallPath);
    item->setStrProjectPath(shared().g_ProjectPath.get());
    photoLineItem_ = std::move(item);
    isVideoItem_ = false;
    return true;
}

bool PhotoItemView::loadVideoFromPath(const QString& path, QString* error, const LMMeasureControl& control)
{
    if (path.isEmpty()) {
        return false;
    }
    const std::optional<QString> file
        = PhotoItemImport::importVideo(path, shared().g_TempPath.get(), error, control);
    if (!file) {
        return false;
    }
    auto item = PhotoLineItem::itemWithVideoPath(*file);
    item->setStrProjectPath(shared().g_ProjectPath.get());
    photoLineItem_ = std::move(item);
    isVideoItem_ = true;
    return true;
}

void PhotoItemView::setIsAccept_(bool accepting)
{
    accepting_ = accepting;
    redraw();
}

QImage PhotoItemView::thumbnailImage_() const
{
    return photoLineItem_ ? photoLineItem_->imgPhotoLineThumb() : QImage();
}

QString PhotoItemView::videoPath_() const
{
    // The cast gives null for a missing clip as well as for a photo. The flag and the clip's type
    // are stored apart, and both must say video for a path to be returned.
    const auto* video = dynamic_cast<const PhotoLineItemVideo*>(photoLineItem_.get());
    return isVideoItem_ && video ? video->strVideoPath() : QString();
}

float PhotoItemView::videoShowLength_() const
{
    // This is the display duration from the delegate, not the stored videoLength_.
    return isVideoItem_ ? showDuration() : 0.0f;
}

float PhotoItemView::showDuration() const
{
    return delegate_ ? delegate_->showDuration() : 0.0f;
}

// Five seconds give 4.9 / 3 + 1 = 2.63, so 2 tiles. 6.1f widens to slightly less than 6.1, so it
// also gives 2, where exact arithmetic would reach 3.
int32_t PhotoItemView::tileCountForDuration(float seconds)
{
    // The float widened to double first, as the width rule counts.
    const double count = (static_cast<double>(seconds) - 0.1) / 3.0 + 1.0;
    // NaN compares false with 1.0, so without the finite test it would reach the integer cast.
    if (!std::isfinite(count) || count < 1.0) {
        return 0;
    }
    // The cap is applied before the cast because converting a double outside the int32_t range is
    // undefined.
    return count > 100000.0 ? 100000 : static_cast<int32_t>(count);
}

// A video cell ignores the duration and keeps its tile count. For a photo at rate 1.5, five
// seconds give 2 tiles of 105, a width of 210.
void PhotoItemView::flushShowForDuration(float seconds)
{
    const float rate = shared().g_TimeLineRate.load();
    if (isVideoItem_) {
        setFrameSize(static_cast<float>(kVideoCellWidth) * rate, frame_.height);
        return;
    }
    tileCount_ = tileCountForDuration(seconds);
    setFrameSize((static_cast<float>(kTileWidth) * rate) * static_cast<float>(tileCount_), frame_.height);
}

void PhotoItemView::setFrame(const fm::YRect& frame)
{
    if (frame_ == frame) {
        return;
    }
    // Stored before the host is told, so a host that reads the frame in its callback gets the new
    // one.
    frame_ = frame;
    if (host_) {
        host_->frameDidChange();
    }
}

// The tile count is the one last stored, while the zoom is read now. After a zoom change,
// flushZoomValue has to run for the frame to match the picture.
QImage PhotoItemView::getDrawImage(qreal devicePixelRatio) const
{
    return photopaint::cellImage(thumbnailImage_(), QSizeF(frame_.width, frame_.height), isVideoItem_,
        tileCount_, drawZoom(), devicePixelRatio);
}

float PhotoItemView::drawZoom() const
{
    return shared().g_TimeLineRate.load();
}

void PhotoItemView::drawImageInRect(QPainter& painter, const QRectF& rect) const
{
    photopaint::drawCellImageInRect(painter, *this, rect);
}

void PhotoItemView::reportChoice(bool chosen)
{
    if (delegate_) {
        delegate_->choosePhotoItem(chosen ? this : nullptr);
    }
}

void PhotoItemView::commandChooseTheItem()
{
    if (delegate_) {
        delegate_->photoItemCommandChoose(this);
    }
}

void PhotoItemView::shiftChooseTheItem()
{
    if (delegate_) {
        delegate_->photoItemShiftChoose(this);
    }
}

bool PhotoItemView::mouseDown(Qt::KeyboardModifiers modifiers)
{
    if (single_) {
        return false;
    }
    // Ctrl is tested first, so Ctrl and Shift together act as Ctrl.
    if (modifiers & Qt::ControlModifier) {
        commandChooseTheItem();
    } else if (modifiers & Qt::ShiftModifier) {
        shiftChooseTheItem();
    } else {
        chooseTheItem();
    }
    return true;
}

std::optional<DragStart> PhotoItemView::dragStart(const QPointF& pressInCell) const
{
    std::optional<QVariantMap> payload = getDargDicInfo();
    const QImage image = getDragImage();
    if (!payload || image.isNull()) {
        return std::nullopt;
    }
    // The image stands on the cell's bottom edge at x; the hot spot is the press in it.
    const QSizeF imageSize = QSizeF(image.size()) / image.devicePixelRatio();
    // With a cell 70 high, an image 60 high and x at 0, the image's top left is (0, 10), so a
    // press at (20, 30) gives the hot spot (20, 20).
    const QPointF imageTopLeft(getDragPointX(), frame_.height - imageSize.height());
    return DragStart {
        fm::drag::kPhotoItemPasteboard, *payload, image, (pressInCell - imageTopLeft).toPoint()};
}

ContextMenuSpec PhotoItemView::contextMenu()
{
    // The entries hold the cell weakly, so a menu that outlives it does nothing and does not keep
    // it alive. The cell must be owned by a shared_ptr, or the weak pointer is empty from the
    // start.
    std::weak_ptr<PhotoItemView> weak = weak_from_this();
    return photoItemMenu(
        isEditing(),
        [weak] {
            if (auto cell = weak.lock()) {
                cell->editISelectItem();
            }
        },
        [weak] {
            if (auto cell = weak.lock()) {
                cell->deleteSelectItem();
            }
        });
}

void PhotoItemView::clearPhotoViewFromView()
{
    if (delegate_) {
        delegate_->clearPhotoViewFromView(this);
    }
}

void PhotoItemView::editISelectItem()
{
    if (delegate_) {
        delegate_->editISelectItem();
    }
}

void PhotoItemView::deleteSelectItem()
{
    if (delegate_) {
        delegate_->deleteSelectItem();
    }
}

std::optional<QVariantMap> PhotoItemView::getDargDicInfo() const
{
    return delegate_ ? delegate_->getDargDicInfo() : std::nullopt;
}

QImage PhotoItemView::getDragImage() const
{
    return delegate_ ? delegate_->getDragImage() : QImage();
}

float PhotoItemView::getDragPointX() const
{
    return delegate_ ? delegate_->getDragPointX(this) : 0.0f;
}

void PhotoItemView::redraw()
{
    if (host_) {
        host_->setNeedsDisplay();
    }
}

void PhotoItemView::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    if (photoLineItem_) {
        // The project path is set on the shared clip itself, so this const method still changes
        // what other holders of the clip see.
        photoLineItem_->setStrProjectPath(shared().g_ProjectPath.get());
    }
    coder.encodeRect(kFrameKey, QRectF(frame_.x, frame_.y, frame_.width, frame_.height));
    coder.encodeObject(kPhotoLineItemDataKey, photoLineItem_);
    coder.encodeInt(kShowImageCountKey, tileCount_);
    coder.encodeDouble(kVideoLengthKey, videoLength_);
    coder.encodeBool(kIsSinglePhotoKey, single_);
    coder.encodeBool(kIsVideoItemKey, isVideoItem_);
}

void PhotoItemView::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // The values brought back as the clip and its cell are read are the clip's: they
    // wait on it for the opening to name it (a "MI_X: -1 → 0" says nothing of which).
    fm::bounds::BoundsNotes own;
    readValues(coder);
    if (photoLineItem_) {
        photoLineItem_->setValuesBroughtBackOnRead(own.notes());
    }
}

void PhotoItemView::readValues(fm::KeyedUnarchiver& coder)
{
    frame_ = fm::yRectFrom(coder.decodeRect(
        kFrameKey, QRectF(kNewCellFrame.x, kNewCellFrame.y, kNewCellFrame.width, kNewCellFrame.height)));
    photoLineItem_ = coder.decodeObjectOf<PhotoLineItem>(kPhotoLineItemDataKey);
    if (!photoLineItem_) {
        // Clip data that could not be read: the cell stays as a missing clip, so the
        // opening names it and no save deletes its files.
        qWarning().noquote() << "A photo track clip could not be read; it is kept as a missing clip";
        photoLineItem_ = unreadClip();
    }
    if (photoLineItem_) {
        photoLineItem_->updateProjectPathAfterIniting(shared().g_ProjectPath.get());
    }
    const qint64 tiles = coder.decodeInt(kShowImageCountKey);
    // A count out of range becomes 0 instead of being clamped, and it is tested at 64 bits:
    // 4294967297 would otherwise narrow to 1.
    tileCount_ = tiles < 0 || tiles > 100000 ? 0 : static_cast<int32_t>(tiles);
    setVideoLength(
        static_cast<float>(fm::bounds::decode(coder, kVideoLengthKey, fm::bounds::kSpan, 0.0, 0.0)));
    single_ = coder.decodeBool(kIsSinglePhotoKey, true);
    isVideoItem_ = coder.decodeBool(kIsVideoItemKey);
    accepting_ = false;
}
