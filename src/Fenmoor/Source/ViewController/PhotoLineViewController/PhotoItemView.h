#pragma once
// PhotoItemView: one cell of the photo track, the face of one photo or video clip inside
// a block (PhotoTemplateView): the only content of a single block, or one of the row of
// a slideshow block. It holds the clip's model, sizes itself from the block's display
// duration and the timeline zoom, composes its picture (a strip of thumbnail tiles, or a
// film-strip frame for a video), takes part in the timeline's one selection, starts drags
// of the chosen cells and offers the item menu. A cell alone in its block hands its
// presses to the block.
//
// Width: a video cell is 80 x zoom; a photo cell shows int((d - 0.1) / 3 + 1) tiles of
// 70 x zoom (d the block's display duration in seconds), so under 0.1 s it is 0 wide.
//
// Archive: "Frame", "PhotoLineItemData" (the clip; its project folder is set before and
// its paths rebuilt after), "ShowImageCount", "VideoLength", "IsSinglePhoto",
// "IsVideoItem". A cell read back is neither chosen nor accepting.
//
// Threads: a cell is made (import, unarchiving) on any thread and used on the GUI thread
// once its block holds it; nothing in it is shared between threads after that (the work
// thread reads the clip model, which is thread-safe).
// Ownership: held by its block (std::shared_ptr); it owns its clip model (shared with the
// block's slideshow model); its delegate (the block) is not owned.
// Failure: a file that is neither a readable picture nor a readable video gives no cell
// and a reason.

#include "Fenmoor/Source/Control/YUpGeometry.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/PhotoCellDelegate.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineChoice.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineItemMenu.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "QuorvinMedia/demux/LMMeasureControl.h"
#include "platform/foundation/Archivable.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class PhotoViewHost;
class QPainter;
struct DragStart;

// The item menu of photo cells and blocks.
inline const QString kPhotoItemMenuTitle = QStringLiteral("Photo Photo Item Menu");
ContextMenuSpec photoItemMenu(
    bool editing, std::function<void()> edit, std::function<void()> deleteSelection);

class PhotoItemView final : public fm::Archivable,
                            public TimelineChoosable,
                            public std::enable_shared_from_this<PhotoItemView> {
    FM_ARCHIVABLE_CLASS(PhotoItemView)
public:
    // The frame of a cell before its block lays it out (y-up, in the block).
    static constexpr fm::YRect kNewCellFrame {-1000, 4, 1, 70};
    static constexpr double kTileWidth = 70;
    static constexpr double kVideoCellWidth = 80;

    explicit PhotoItemView(const fm::YRect& frame = kNewCellFrame);
    ~PhotoItemView() override;
    PhotoItemView(const PhotoItemView&) = delete;
    PhotoItemView& operator=(const PhotoItemView&) = delete;

    // A cell for a file: a photo when it reads as a picture, else a video when the media
    // verdict finds video that reads in it (fm::mediaVerdict, as the opening and Share
    // judge it; an MP3's cover is none), its length what its data holds. Any thread. Null
    // and the reason in *error otherwise. A video whose data ends before its header says
    // is taken for what it holds, and *shorter says so (fm::shorterThanSaidLine), as it
    // names a recording damaged in stretches (fm::damagedRecordingLine). A long video
    // without an index is read through for its verdict, and every video is copied:
    // `control` hears how far the reading and then the copy have come (the copy by its
    // bytes), and stops either (no cell then, and no copy left).
    static std::shared_ptr<PhotoItemView> cellWithFile(const QString& path, bool single, QString* error,
        QString* shorter = nullptr, const LMMeasureControl& control = {});

    // --- model ---
    std::shared_ptr<PhotoLineItem> photoLineItem() const { return photoLineItem_; }
    // A video clip makes the cell a video cell.
    void setPhotoLineItem(std::shared_ptr<PhotoLineItem> item);
    // The clip that stands for clip data that could not be read: a photo without a file.
    static std::shared_ptr<PhotoLineItem> unreadClip();
    // Import into the temporary folder (fm::SharedState's g_TempPath) and make the clip;
    // false and the reason when the file cannot be taken. Any thread.
    bool loadImageFromPath(const QString& path, QString* error = nullptr);
    // `control` hears the copy's progress and stops it.
    bool loadVideoFromPath(
        const QString& path, QString* error = nullptr, const LMMeasureControl& control = {});

    int32_t showImageCount_() const { return tileCount_; }
    float videoLength() const { return videoLength_; }
    void setVideoLength(float seconds) { videoLength_ = seconds; }
    bool isSinglePhoto_() const { return single_; }
    void setIsSinglePhoto_(bool single) { single_ = single; }
    bool isAccept_() const { return accepting_; }
    void setIsAccept_(bool accepting);
    bool isVideoItem() const { return isVideoItem_; }
    PhotoCellDelegate* delegate() const { return delegate_; }
    void setDelegate(PhotoCellDelegate* delegate) { delegate_ = delegate; }

    // Read from the model and the delegate at every call.
    QImage thumbnailImage_() const;
    QString videoPath_() const;
    float videoShowLength_() const;
    float showDuration() const;

    // --- width ---
    // Tiles of a photo cell for a display duration (0 below 0.1 s, and for a duration
    // that is negative or not a number).
    static int32_t tileCountForDuration(float seconds);
    void flushShowForDuration(float seconds);
    void flushZoomValue() { flushShowForDuration(showDuration()); }

    // --- geometry: in the block's coordinates, y-up ---
    const fm::YRect& frame() const { return frame_; }
    void setFrame(const fm::YRect& frame);
    void setFrameOrigin(double x, double y) { setFrame({x, y, frame_.width, frame_.height}); }
    void setFrameSize(double width, double height) { setFrame({frame_.x, frame_.y, width, height}); }

    // --- picture ---
    // The cell's picture at the device pixel ratio, composed anew at every call; null
    // without a thumbnail, for empty bounds, or a video picture area under one point.
    QImage getDrawImage(qreal devicePixelRatio = 1.0) const;
    // The timeline zoom the picture is composed at (the shared timeline rate).
    float drawZoom() const;
    // The picture with its shadow, inset by 2 in `rect` (the painter's coordinates).
    void drawImageInRect(QPainter& painter, const QRectF& rect) const;

    // --- selection (the timeline's one selection, TimelineChoosable) ---
    void commandChooseTheItem();
    void shiftChooseTheItem();

    // --- mouse ---
    // A left or right press with the keyboard modifiers (Ctrl stands for the Command
    // key): the choice it makes. False when the cell is alone in its block, which then
    // takes the press.
    bool mouseDown(Qt::KeyboardModifiers modifiers);
    bool rightMouseDown(Qt::KeyboardModifiers modifiers) { return mouseDown(modifiers); }
    // The drag of the chosen cells for a press at this point (the cell's Qt
    // coordinates); none without payload or image.
    std::optional<DragStart> dragStart(const QPointF& pressInCell) const;
    ContextMenuSpec contextMenu();

    // --- relays to the block ---
    void clearPhotoViewFromView();
    bool isEditing() const { return delegate_ && delegate_->isEditing(); }
    void editISelectItem();
    void deleteSelectItem();
    std::optional<QVariantMap> getDargDicInfo() const;
    QImage getDragImage() const;
    float getDragPointX() const;

    PhotoViewHost* host() const { return host_; }
    void setHost(PhotoViewHost* host) { host_ = host; }

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

protected:
    void chooseStateDidChange() override { redraw(); }
    void reportChoice(bool chosen) override;

private:
    // The archive's values, the clip's among them.
    void readValues(fm::KeyedUnarchiver& coder);
    void redraw();

    std::shared_ptr<PhotoLineItem> photoLineItem_;
    int32_t tileCount_ = 0;
    float videoLength_ = 0.0f;
    bool single_ = true;
    bool accepting_ = false;
    PhotoCellDelegate* delegate_ = nullptr;
    bool isVideoItem_ = false;
    fm::YRect frame_;
    PhotoViewHost* host_ = nullptr;
};
FM_REGISTER_ARCHIVABLE(PhotoItemView)
