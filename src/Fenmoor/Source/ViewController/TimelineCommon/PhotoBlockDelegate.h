#pragma once
// PhotoBlockDelegate: what a block of the photo track (PhotoTemplateView) asks of its
// track controller. Every message has a default body giving the answer of a block
// without a track: nothing done, -1, false, no block, no payload, no image. A block
// holds its delegate without owning it.
//
// Threads: GUI thread only (a block's loads on the work thread come back to the GUI
// thread before they report).

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QImage>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class PhotoTemplateView;
class QMimeData;

class PhotoBlockDelegate {
public:
    virtual ~PhotoBlockDelegate() = default;

    // Lay out every block of the track again.
    virtual void refreshTemplateItemPoint() { }
    // A slideshow template is over the block at this index / was dropped on a single block.
    virtual void dragIntoTemplateNum(int /*index*/) { }
    virtual void finishTemplateDraged(const QVariantMap& /*information*/) { }
    // The block's index in the track; -1 when it is not on it.
    virtual int getNumFromAryForItem(const PhotoTemplateView* /*block*/) { return -1; }

    // Selection: the chosen block (nullptr for none), and whether a cell inside it is
    // what was chosen; Ctrl and Shift choices of whole blocks.
    virtual void chooseTemplate(PhotoTemplateView* /*block*/, bool /*isPhotoSuperItem*/) { }
    virtual void templateItemCommandChoose(PhotoTemplateView* /*block*/) { }
    virtual void templateItemShiftChoose(PhotoTemplateView* /*block*/) { }

    // Drags: the block's index for a cell payload, the block at an index, and the
    // payload, image and image x (relative to the block) of a drag of the chosen blocks.
    virtual int getTempleLocalNum(const PhotoTemplateView* /*block*/) { return -1; }
    virtual std::shared_ptr<PhotoTemplateView> getTemplateItemAtIndex(int /*index*/) { return nullptr; }
    virtual std::optional<QVariantMap> getDargTemplatePhotoDicInfo() { return std::nullopt; }
    virtual QImage getDragTemplatePhotoImage() { return {}; }
    virtual float getDragTemplatePhotoPointX(const PhotoTemplateView* /*block*/) { return -1.0f; }
    // Takes the blocks at these indexes (ascending) off the track: their cells moved
    // into another block.
    virtual void clearTemplateViewFromNumberAry(const std::vector<int>& /*indexes*/) { }
    virtual void clearAllDragChoose() { }
    // A drag left the block: what it carried and where it was last, in track
    // coordinates (y-up).
    virtual void draggingExited(const QMimeData* /*data*/, fm::YPoint /*locationInTrack*/) { }

    virtual bool isEditing() { return false; }
    virtual void editISelectItem() { }
    virtual void deleteSelectItem() { }
    virtual void changeTheProject() { }

    // Progress of files loaded into the block: count files, one step each (skipped files
    // too), the end; between steps, how far the reading of a long file has come (0 to 1).
    virtual void startLoadPhoto(int /*count*/) { }
    virtual void finishOneItemAdd() { }
    virtual void itemAddProgress(double /*fraction*/) { }
    virtual void endLoadPhoto() { }
    // Files of a load that did not become cells, each "path: reason".
    virtual void photoFilesSkipped(const QStringList& /*reasons*/) { }
    // Videos of a load whose data ends before their headers say, or is damaged in
    // stretches, a line each.
    virtual void filesShorterThanSaid(const QStringList& /*lines*/) { }
};
