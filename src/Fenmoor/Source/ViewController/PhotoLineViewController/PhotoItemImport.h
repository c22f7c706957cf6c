#pragma once
// PhotoItemImport: the files a photo or video brings into the temporary folder when it
// becomes a cell of the photo track.
//
// Names: the copy of a source p is <folder>/<p's file name>; while that name is taken,
// "<name>_<n>.<extension>" with n counting from 0 (photo.jpg, photo_0.jpg, photo_1.jpg;
// a name without extension gives "name_0."). A name is claimed by creating the file
// exclusively, so several imports may run at once, on any threads, without taking one
// name twice.
//
// A photo is copied byte for byte. When it is larger than 1000 x 700 (upright, by its
// EXIF orientation) a small image fitted into 1000 x 700 is written too, under the free
// copy name of the copy (a_0.jpg beside a.jpg): decoded straight at that size, upright,
// JPEG with the writer's default quality, or PNG when the picture has alpha. Otherwise the
// copy is its own small image. A video gets its own copy (a reflink where the file system can), never a hard
// link, made as fm::copyIntoFolder makes it: `control` hears how far the copy has come by
// its bytes, and stops it (the import cancelled: nothing of it is left).
//
// The source meets PictureFileCheck::check first, the test a project's opening and an
// export apply, and is refused with its reason (cut short, too large, not decoding); one
// that decodes with warnings is taken.
//
// Failure: a source that cannot be read or does not decode as a picture, a copy or
// write that fails (a read-only or full folder): nullopt, the reason in *error, and
// nothing of this import left in the folder.
//
// Threads: any thread; nothing shared but the folder.

#include "QuorvinMedia/demux/LMMeasureControl.h"

#include <QSize>
#include <QString>

#include <optional>

class PhotoItemImport {
public:
    struct Photo {
        QString copyPath;
        QString smallPath; // the copy itself when the photo is small
    };

    // The bounding box of a small image.
    static constexpr QSize kSmallBox {1000, 700};

    static std::optional<Photo> importPhoto(const QString& source, const QString& folder, QString* error);
    // The small image of a project photo made again, from the photo as it is now, into
    // `folder` under the free copy name of the photo, never the photo's own name (a save
    // takes a small image of the photo's name for the photo itself, and drops it); the
    // photo's own path when it fits 1000 x 700. Nullopt with *error when it does not
    // decode or cannot be written.
    static std::optional<QString> remakeSmallImage(
        const QString& source, const QString& folder, QString* error);
    static std::optional<QString> importVideo(
        const QString& source, const QString& folder, QString* error, const LMMeasureControl& control = {});

    // Claims the free copy name of `source` in `folder` (an empty file, created
    // exclusively) and returns it; empty and *error when the folder refuses. The
    // candidates are tried from `first` on (copyNameCandidate).
    static QString claimCopyPath(
        const QString& folder, const QString& source, QString* error, int first = -1);
    // The candidate names in order: n = -1 is the plain file name.
    static QString copyNameCandidate(const QString& fileName, int n);
    // The size of the small image of a picture of this upright size; invalid when the
    // picture fits 1000 x 700 already.
    static QSize smallSizeFor(const QSize& upright);
};
