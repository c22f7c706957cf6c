#pragma once
// DVDLibraryResourceCoder: the base of the menu-template resources (buttons, picture
// frames, backgrounds). It has no keys of its own; it remembers the template folder its
// resource was found in, so that the resource's relative paths are read from there. A
// resource read from an archive, or made by hand, reads from the shared catalogue's
// folder.
//
// Threads: the folder is set once when the catalogue loads and read by any thread.

#include "QuorvinMedia/core/CodingBase.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QString>

class DVDLibraryResourceCoder : public CodingBase {
    FM_ARCHIVABLE_CLASS(DVDLibraryResourceCoder)
public:
    DVDLibraryResourceCoder() = default;
    DVDLibraryResourceCoder(const DVDLibraryResourceCoder&) = delete;
    DVDLibraryResourceCoder& operator=(const DVDLibraryResourceCoder&) = delete;

    // The folder relative paths start from; the shared catalogue's when none was set.
    QString templateFolder() const;
    void setTemplateFolder(const QString& folder) { templateFolder_.set(folder); }

    // A picture read from a path relative to the template folder; null when it cannot be
    // read or the path would leave the folder.
    QImage imageWithName(const QString& relativePath) const;

private:
    fm::Guarded<QString> templateFolder_;
};
FM_REGISTER_ARCHIVABLE(DVDLibraryResourceCoder)
