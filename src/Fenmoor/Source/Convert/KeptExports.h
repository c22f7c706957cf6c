#pragma once
// KeptExports: where a finished export that could not be put at its target is kept, and
// how a full disk is told apart from other failures.
//
// An alert that says "the movie is kept at ..." must stay true: the temporary folder is
// emptied at every launch, so what is kept moves to "Kept Exports" in the data folder
// (g_StrBundleIDPath), which nothing empties. The temporary folder sits on the data
// folder's file system, so keeping is a rename; a file is copied when it is not.
//
// Threads: any thread; no state of its own.

#include <QString>
#include <QStringList>

namespace KeptExports {

inline const QString kFolderName = QStringLiteral("Kept Exports");
// Below this much free room a disk counts as full: no export step can finish there.
inline constexpr qint64 kFullBelowBytes = 8LL << 20;

// The kept folder of the current data folder; empty when there is no data folder.
QString folder();

// Moves `path` (a file or a folder) into the kept folder as `name`, numbered ("name 2",
// "name 3.mov", ...) when that is taken. The new path, or empty with *error; the item is
// then still at `path`.
QString keep(const QString& path, const QString& name, QString* error);

// The bytes free for this process on the disk holding `path` (or its nearest existing
// parent); -1 when it cannot be told.
qint64 freeBytes(const QString& path);

// When one of `folders` lies on a full disk: a sentence saying so, naming the folder
// and the room left; else empty.
QString diskFullReason(const QStringList& folders);

} // namespace KeptExports
