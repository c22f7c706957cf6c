#pragma once
// DVDMenuBackgroundResource: the background of a menu page: a template's picture (isResource,
// path relative to the template folder) or a picture of the user's (image holds it, path
// is its full path).
//
// Threads: fields may be read by any thread; a template picture is read from disk on
// each request (pages keep their own copy, see DVDMenu::backgroundImage).
//
// Archive keys, in order: "path", "image", "isResource".

#include "QuorvinDVDMake/DVDCoding.h"
#include "QuorvinDVDMake/DVDLibraryResourceCoder.h"
#include "QuorvinMedia/core/CodingBase.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <memory>

class DVDMenuBackgroundResource : public CodingBaseWith<DVDMenuBackgroundResource, DVDLibraryResourceCoder> {
    FM_ARCHIVABLE_CLASS(DVDMenuBackgroundResource)
public:
    static const fm::KeyValueTable<DVDMenuBackgroundResource>& keyValueTable();

    // A user background from a picture file: its image read now, its path the file's.
    // The image is null when the file cannot be read.
    static std::shared_ptr<DVDMenuBackgroundResource> resourceWithPath(const QString& fullPath);

    QString path() const { return path_.get(); }
    void setPath(const QString& path) { path_.set(path); }
    QImage image() const { return image_.get(); }
    void setImage(const QImage& image) { image_.set(image); }
    bool isResource() const { return isResource_.load(); }
    void setIsResource(bool v) { isResource_.store(v); }

    QString fullPath() const { return path(); }

    // The template picture (read anew) or the stored image.
    QImage backgroundImage() const;

private:
    fm::Guarded<QString> path_;
    fm::Guarded<QImage> image_;
    std::atomic<bool> isResource_ {false};
};
FM_REGISTER_ARCHIVABLE(DVDMenuBackgroundResource)
