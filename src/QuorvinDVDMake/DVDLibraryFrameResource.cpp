/*
 * Serves a frame picture and its mask from two caches, filled on first request or in advance by
 * loadImages. Setting a path empties the matching cache, so the next request loads from the new
 * path.
 */
#include "QuorvinDVDMake/DVDLibraryFrameResource.h"

#include "QuorvinDVDMake/DVDLibraryResource.h"

const fm::KeyValueTable<DVDLibraryFrameResource>& DVDLibraryFrameResource::keyValueTable()
{
    using R = DVDLibraryFrameResource;
    static const fm::KeyValueTable<R> table {
        dvd::coding::key("frame", &R::frame, &R::setFrame),
        dvd::coding::key("mask", &R::mask, &R::setMask),
    };
    return table;
}

void DVDLibraryFrameResource::setFrame(const QString& path)
{
    // The path changes before the cache is emptied; in the other order, a reader in between could
    // cache the old picture again.
    frame_.set(path);
    frameImageCache_.set({});
}

void DVDLibraryFrameResource::setMask(const QString& path)
{
    mask_.set(path);
    maskImageCache_.set({});
}

QImage DVDLibraryFrameResource::cached(fm::Guarded<Cache>& cache, const fm::Guarded<QString>& path) const
{
    // The lock is held while a picture loads, so two threads never load it twice or see
    // half a cache; after the first load it only guards a copy.
    return cache.update([&](Cache& c) {
        if (!c.loaded) {
            c.image = imageWithName(path.get());
            // Set even when the load gave a null image, so a failed read is not repeated until the
            // path is set again.
            c.loaded = true;
        }
        return c.image;
    });
}

QImage DVDLibraryFrameResource::frameImage() const
{
    return cached(frameImageCache_, frame_);
}

QImage DVDLibraryFrameResource::maskImage() const
{
    return cached(maskImageCache_, mask_);
}

void DVDLibraryFrameResource::loadImages(const QString& templateFolder)
{
    // Marking both caches as loaded makes later requests use the template folder's pictures rather
    // than load by path alone.
    frameImageCache_.set({true, DVDLibraryResource::imageInFolder(templateFolder, frame())});
    maskImageCache_.set({true, DVDLibraryResource::imageInFolder(templateFolder, mask())});
}

bool DVDLibraryFrameResource::isEqualToResource(const DVDLibraryResourceCoder* other) const
{
    const auto* f = dynamic_cast<const DVDLibraryFrameResource*>(other);
    return f && f->frame() == frame() && f->mask() == mask();
}
