#pragma once
// DVDLibraryFrameResource: a picture frame of the templates: the frame picture drawn over
// a title slot and its mask (opaque where the title's picture is cut away), as paths
// relative to the template folder.
//
// The catalogue loads both pictures when it loads, because catalogue pages are drawn on
// the GUI thread while copies of them, sharing this resource, are drawn on a build's
// converter thread. A resource made otherwise (read from an archive, made by hand) loads
// them on first use, under the cache's lock.
//
// Threads: any thread.
//
// Archive keys, in order: "frame", "mask" (the pictures are not archived).

#include "QuorvinDVDMake/DVDCoding.h"
#include "QuorvinDVDMake/DVDLibraryResourceCoder.h"
#include "QuorvinMedia/core/CodingBase.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QString>

class DVDLibraryFrameResource : public CodingBaseWith<DVDLibraryFrameResource, DVDLibraryResourceCoder> {
    FM_ARCHIVABLE_CLASS(DVDLibraryFrameResource)
public:
    static const fm::KeyValueTable<DVDLibraryFrameResource>& keyValueTable();

    // Changing a path drops the loaded picture.
    QString frame() const { return frame_.get(); }
    void setFrame(const QString& path);
    QString mask() const { return mask_.get(); }
    void setMask(const QString& path);

    QImage frameImage() const;
    QImage maskImage() const;

    // Reads both pictures from the folder now (the catalogue does so while it loads).
    void loadImages(const QString& templateFolder);

    // Same frame and mask paths, and other is a frame resource.
    bool isEqualToResource(const DVDLibraryResourceCoder* other) const;

private:
    struct Cache {
        bool loaded = false;
        QImage image;
    };
    QImage cached(fm::Guarded<Cache>& cache, const fm::Guarded<QString>& path) const;

    fm::Guarded<QString> frame_;
    fm::Guarded<QString> mask_;
    mutable fm::Guarded<Cache> frameImageCache_;
    mutable fm::Guarded<Cache> maskImageCache_;
};
FM_REGISTER_ARCHIVABLE(DVDLibraryFrameResource)
