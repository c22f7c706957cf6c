#pragma once
// ClipSaveContext: the state of one project save that the clips share while they are
// archived: the image and video save counters (so the files of every save are numbered
// from 1) and the file operations that put a clip's media files into the save folder.
//
// The context lives in the archiver (fm::ArchiveCoder::context(), as a
// std::shared_ptr<ClipSaveContext>), never in a process-wide variable: two saves never
// share counters. The project store installs a fresh one with
// PhotoLineItem::prepareToSave(coder) before it archives; a clip archived into a coder
// without one installs one itself, numbering from 1. A save that writes several archives
// installs the same context into each, so the numbers do not repeat.
//
// Putting a file: a hard link (link(2)) when the file systems allow it, else a copy.
// When both fail, the clip records the error on the coder (the save then reports
// failure and the project store keeps the old project folder) and logs it.
//
// Threads: one save at a time, on the thread that runs the archiver; a context is not
// shared between threads. MediaFileOperations implementations must be callable from
// that thread.
// Ownership: the coder's context holds the context; the context shares its operations.

#include "platform/foundation/ArchiveCoder.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <set>

// How media files reach the save folder; tests replace it to make a link or a copy fail,
// and the project store replaces putFile to collect the files of a save and put them in
// place later, on its disk queue.
class MediaFileOperations {
public:
    virtual ~MediaFileOperations() = default;
    // Puts source at target: nothing to do when that already is the file or when the
    // source is missing (the clip keeps its reference without a file), else a stale file
    // there is replaced by a hard link, or by a copy when the link fails. False with
    // *error (both reasons) when neither works.
    virtual bool putFile(const QString& source, const QString& target, QString* error);
    // As putFile, for a file that must be a picture a reader takes: one that is missing
    // or is none is not put there (*skipped true, and no error). Operations that put the
    // files in place later judge it then, and leave *skipped false.
    virtual bool putPicture(const QString& source, const QString& target, bool* skipped, QString* error);
    // A hard link at target to source; false with *error when it cannot be made.
    virtual bool linkFile(const QString& source, const QString& target, QString* error);
    // A copy of source at target; false with *error when it cannot be made.
    virtual bool copyFile(const QString& source, const QString& target, QString* error);
};

class ClipSaveContext {
public:
    explicit ClipSaveContext(std::shared_ptr<MediaFileOperations> files = nullptr);

    // The context of the coder's save, installed when the coder has none. Null when the
    // coder's context holds something else (the error is recorded on the coder).
    static std::shared_ptr<ClipSaveContext> of(fm::ArchiveCoder& coder);
    // Puts a fresh context (numbering from 1) into the coder.
    static void install(fm::ArchiveCoder& coder, std::shared_ptr<ClipSaveContext> context);

    // The next numbers, from 1.
    int64_t nextImageIndex() { return ++imageSaveIndex_; }
    int64_t nextVideoIndex() { return ++videoSaveIndex_; }
    int64_t imageSaveIndex() const { return imageSaveIndex_; }
    int64_t videoSaveIndex() const { return videoSaveIndex_; }

    // Claims a media file name for this save; false when a file of this save already
    // took it. Names chosen by the clips themselves (audio clips keep their file's name)
    // stay unique this way even when the files are put in place later.
    bool claimName(const QString& name) { return claimedNames_.insert(name).second; }

    // Puts source at folder/name: nothing to do when that already is the file, else a
    // stale file there is replaced by a hard link, or by a copy when the link fails.
    // False with *error (the source, the target and both reasons) when neither works.
    bool putFile(const QString& source, const QString& folder, const QString& name, QString* error);
    // The same for a picture (MediaFileOperations::putPicture).
    bool putPicture(
        const QString& source, const QString& folder, const QString& name, bool* skipped, QString* error);

    const std::shared_ptr<MediaFileOperations>& files() const { return files_; }

    // A media file name read from an archive, or empty when it is not a plain name in
    // the project folder (a path separator or a leading dot would reach outside it).
    static QString plainFileName(const QString& name);
    // folder/name, or empty when either is empty.
    static QString pathInFolder(const QString& folder, const QString& name);

private:
    // Checks the source and folder, then puts the file with `put(target, why)`.
    template <class Put>
    bool putChecked(
        const QString& source, const QString& folder, const QString& name, QString* error, Put put);

    int64_t imageSaveIndex_ = 0;
    int64_t videoSaveIndex_ = 0;
    std::set<QString> claimedNames_;
    std::shared_ptr<MediaFileOperations> files_;
};
