#pragma once
// ImportCopy: the own copy an import makes of a person's clip or song in the temporary
// folder (a reflink where the file system can, else the bytes: never a hard link, see
// fm::cloneOrCopyFile), told and stopped as the import's long reads are.
//
// The names are tried in the order `names` gives them (the first that is free is
// claimed atomically, so imports running at once never share a file). A copy of bytes
// tells `control` how far it has come by the bytes written (0 to 1), and asks it between
// chunks of a few megabytes whether to go on: once it says stop, the copy ends there and
// what it wrote is removed. A copy made carries the source's kept measurement (read
// before the copy began), so the copy is not read through again.
//
// Failure: no path, with the errno value of the step that failed (ECANCELED: stopped,
// EEXIST: every name was taken); nothing of the copy is left in the folder.
//
// Threads: any thread; `control` is called on the calling thread.

#include "QuorvinMedia/demux/LMMeasureControl.h"

#include <QString>

#include <cerrno>
#include <functional>

namespace fm {

struct ImportCopy {
    QString path; // empty: no copy
    int error = 0;
    bool ok() const { return !path.isEmpty(); }
    bool stopped() const { return error == ECANCELED; }
};

// The file name to try at attempt `n` (0, 1, 2, ...); empty when there is none left.
using CopyNames = std::function<QString(int n)>;

ImportCopy copyIntoFolder(const QString& source, const QString& folder, const CopyNames& names,
    const LMMeasureControl& control = {});

} // namespace fm
