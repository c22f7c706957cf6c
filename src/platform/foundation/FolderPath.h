#pragma once
// fileInFolder: the path of a file a document names relative to its own folder (a
// template's composition or thumbnail, a composition's companion file), refused when the
// name would lead out of that folder: an absolute path, a ".." that climbs above it, or a
// symbolic link inside it that points elsewhere. Documents come from other machines or
// are dropped in by hand; they may only name what lies beside them.
//
// Threads: any. Failure: an empty string.
//
// deviceOfPath: the device (disk) of the nearest entry that exists at or above a path,
// so that two folders, made or not yet, can be told to lie on one disk; -1 when none
// exists.

#include <QString>

namespace fm {

QString fileInFolder(const QString& folder, const QString& name);

long long deviceOfPath(const QString& path);

} // namespace fm
