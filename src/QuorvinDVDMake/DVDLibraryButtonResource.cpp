/*
 * Archives a button picture's two fields, loads the picture by its path without caching it, and
 * compares resources by those fields.
 */
#include "QuorvinDVDMake/DVDLibraryButtonResource.h"

const fm::KeyValueTable<DVDLibraryButtonResource>& DVDLibraryButtonResource::keyValueTable()
{
    using R = DVDLibraryButtonResource;
    static const fm::KeyValueTable<R> table {
        dvd::coding::key("type", &R::type, &R::setType),
        dvd::coding::key("path", &R::path, &R::setPath),
    };
    return table;
}

QImage DVDLibraryButtonResource::image() const
{
    return imageWithName(path());
}

bool DVDLibraryButtonResource::isEqualToResource(const DVDLibraryResourceCoder* other) const
{
    // A null pointer or another resource class makes the cast null and compares as unequal.
    const auto* button = dynamic_cast<const DVDLibraryButtonResource*>(other);
    return button && button->type() == type() && button->path() == path();
}
