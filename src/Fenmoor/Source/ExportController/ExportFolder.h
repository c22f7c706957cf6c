#pragma once
// ExportFolder: makes ready the folder an export is to write into, as Share checks it.
// A folder that is not there (removed since it was chosen, or never made) is made, with
// its parents, where that can be done; what stands in the way is told apart: nothing
// there that could be made, a file in the folder's place, or a folder that cannot be
// written to.
//
// Threads: any; it asks the file system on the caller's thread.

#include <QString>

#include <functional>

namespace fm::exporting {

enum class FolderState {
    Ready, // a folder that may be written to (made now, if it was not there)
    Missing, // not there, and it cannot be made
    NotAFolder, // a file, or something else that is no folder, in its place
    NotWritable, // a folder that may not be written to
};

// Share's check of a folder: the file system's (prepareExportFolder), or a test's.
using FolderCheck = std::function<FolderState(const QString&)>;

FolderState prepareExportFolder(const QString& folder);

} // namespace fm::exporting
