#pragma once
// PhotoCellDelegate: what a cell of the photo track (PhotoItemView) asks of its block.
// Every message has a default body giving the answer of a cell without a block: nothing
// done, false, 0, no drag payload and no drag image. A cell holds its block without
// owning it.
//
// Threads: GUI thread only.

#include <QImage>
#include <QVariantMap>

#include <optional>

class PhotoItemView;

class PhotoCellDelegate {
public:
    virtual ~PhotoCellDelegate() = default;

    // Selection: a plain choice (nullptr when the cell lost its choice to another item),
    // a Ctrl (the Command key) choice and a Shift choice.
    virtual void choosePhotoItem(PhotoItemView* /*cell*/) { }
    virtual void photoItemCommandChoose(PhotoItemView* /*cell*/) { }
    virtual void photoItemShiftChoose(PhotoItemView* /*cell*/) { }
    // Takes the cell out of the block.
    virtual void clearPhotoViewFromView(PhotoItemView* /*cell*/) { }

    virtual bool isEditing() { return false; }
    virtual void editISelectItem() { }
    virtual void deleteSelectItem() { }

    // The block's display duration in seconds (a cell's width follows it).
    virtual float showDuration() { return 0.0f; }

    // A drag of the chosen cells: the payload, the image, and the x (in the cell) of the
    // image's left edge.
    virtual std::optional<QVariantMap> getDargDicInfo() { return std::nullopt; }
    virtual QImage getDragImage() { return {}; }
    virtual float getDragPointX(const PhotoItemView* /*cell*/) { return 0.0f; }
};
