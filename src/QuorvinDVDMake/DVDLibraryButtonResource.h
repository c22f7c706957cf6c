#pragma once
// DVDLibraryButtonResource: one navigation-button picture of a template's button set:
// its kind (DVDButtonType) and its path relative to the template folder.
//
// The picture is read from disk on every request.
//
// Threads: fields are set while the catalogue loads (or the archive is read) and may be
// read by any thread; they are guarded for the odd later change.
//
// Archive keys, in order: "type", "path".

#include "QuorvinDVDMake/DVDCoding.h"
#include "QuorvinDVDMake/DVDLibraryResourceCoder.h"
#include "QuorvinMedia/core/CodingBase.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>

class DVDLibraryButtonResource : public CodingBaseWith<DVDLibraryButtonResource, DVDLibraryResourceCoder> {
    FM_ARCHIVABLE_CLASS(DVDLibraryButtonResource)
public:
    static const fm::KeyValueTable<DVDLibraryButtonResource>& keyValueTable();

    int64_t type() const { return type_.load(); }
    void setType(int64_t type) { type_.store(type); }
    QString path() const { return path_.get(); }
    void setPath(const QString& path) { path_.set(path); }

    // The button picture, read anew; null when it cannot be read.
    QImage image() const;

    // Same kind and path, and other is a button resource.
    bool isEqualToResource(const DVDLibraryResourceCoder* other) const;

private:
    std::atomic<int64_t> type_ {0};
    fm::Guarded<QString> path_;
};
FM_REGISTER_ARCHIVABLE(DVDLibraryButtonResource)
