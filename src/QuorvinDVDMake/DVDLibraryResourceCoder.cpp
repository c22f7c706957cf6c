/*
 * Resolves a resource's relative picture path against its own template folder, or else the shared
 * catalogue's, whose first use loads that catalogue.
 */
#include "QuorvinDVDMake/DVDLibraryResourceCoder.h"

#include "QuorvinDVDMake/DVDLibraryResource.h"

QString DVDLibraryResourceCoder::templateFolder() const
{
    const QString folder = templateFolder_.get();
    return folder.isEmpty() ? DVDLibraryResource::share().resourcePath() : folder;
}

QImage DVDLibraryResourceCoder::imageWithName(const QString& relativePath) const
{
    return DVDLibraryResource::imageInFolder(templateFolder(), relativePath);
}
