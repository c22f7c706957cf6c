/*
 * Holds a page background from one of two sources, with isResource deciding whether
 * backgroundImage() reads the template's file or returns the stored image.
 */
#include "QuorvinDVDMake/DVDMenuBackgroundResource.h"

const fm::KeyValueTable<DVDMenuBackgroundResource>& DVDMenuBackgroundResource::keyValueTable()
{
    using R = DVDMenuBackgroundResource;
    static const fm::KeyValueTable<R> table {
        dvd::coding::key("path", &R::path, &R::setPath),
        dvd::coding::key("image", &R::image, &R::setImage),
        dvd::coding::key("isResource", &R::isResource, &R::setIsResource),
    };
    return table;
}

std::shared_ptr<DVDMenuBackgroundResource> DVDMenuBackgroundResource::resourceWithPath(
    const QString& fullPath)
{
    auto resource = std::make_shared<DVDMenuBackgroundResource>();
    resource->setImage(QImage(fullPath));
    resource->setPath(fullPath);
    // With this false the path is only a record: backgroundImage() returns the image read above.
    resource->setIsResource(false);
    return resource;
}

QImage DVDMenuBackgroundResource::backgroundImage() const
{
    return isResource() ? imageWithName(path()) : image();
}
