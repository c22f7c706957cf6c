#pragma once
// ProjectFileSystem: every file operation the project store makes, in one small class,
// so that a test can make any one of them fail (a full disk, a read-only folder, a
// crash between two steps) and check that no project is lost.
//
// The real operations are POSIX calls on the store's disk queue. Each mutating
// operation is one step; a failure returns false and puts a plain-words reason in
// *error (the operation, the path and the system's text, e.g. "No space left on
// device"). Nothing here follows a symbolic link out of a folder: removal deletes links,
// never their targets, and folder checks use lstat. A link, a rename or a removal of one
// of a file's names moves its change time: the file keeps its measurement
// (lm_link_keeping_measure and its kin), so a save, the folders it discards and the
// temporary folder emptied at a start never have a recording read through again.
//
// Threads: any one thread at a time (the store's disk queue, or a test).

#include "platform/foundation/FileClone.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class ProjectFileSystem {
public:
    virtual ~ProjectFileSystem() = default;

    // --- reading ---
    // True when a real folder (not a link to one) is at the path.
    virtual bool isDirectory(const QString& path);
    virtual bool exists(const QString& path);
    // The entry names of a folder, without "." and "..".
    virtual bool listDirectory(const QString& path, QStringList* names, QString* error);
    // Whether this process may create, rename and remove entries in the folder
    // (access(2) with write and search permission); false with *error saying why.
    virtual bool canChangeEntries(const QString& folder, QString* error);
    // The whole file, refused above maxBytes.
    virtual bool readFile(const QString& path, QByteArray* data, qint64 maxBytes, QString* error);

    // --- steps ---
    // One new folder; its parent must exist. *alreadyExists tells a name clash apart.
    virtual bool makeDirectory(const QString& path, bool* alreadyExists, QString* error);
    // A hard link at target to source.
    virtual bool linkFile(const QString& source, const QString& target, QString* error);
    // A new file at target with source's bytes (a reflink where the file system can,
    // else a copy) and the source's modification time, written to disk (fsync) before it
    // returns. `progress` hears of the bytes as they are copied.
    virtual bool copyFile(
        const QString& source, const QString& target, QString* error, const fm::CloneProgress& progress = {});
    // A new file at path holding data, written to disk (fsync) before it returns.
    virtual bool writeFile(const QString& path, const QByteArray& data, QString* error);
    // fsync of a file that is already there (a linked one).
    virtual bool syncFile(const QString& path, QString* error);
    // fsync of a folder, so the entries made or renamed in it are on disk.
    virtual bool syncDirectory(const QString& path, QString* error);
    // rename(2); never replaces an existing folder that holds anything.
    virtual bool rename(const QString& from, const QString& to, QString* error);
    // Removes a file.
    virtual bool removeFile(const QString& path, QString* error);
    // Removes a folder and everything in it (links are removed, not followed).
    virtual bool removeTree(const QString& path, QString* error);

    // The real file system.
    static std::shared_ptr<ProjectFileSystem> real();
};
