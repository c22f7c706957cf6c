#include "Fenmoor/Source/ExportController/ExportFolder.h"

#include <QDir>
#include <QFileInfo>

namespace fm::exporting {

FolderState prepareExportFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        return FolderState::Missing;
    }
    QFileInfo info(folder);
    // A dangling link counts as nothing there; making its folder then fails.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkpath(folder)) {
            return FolderState::Missing;
        }
        info.refresh();
    }
    if (!info.exists()) {
        return FolderState::Missing;
    }
    if (!info.isDir()) {
        return FolderState::NotAFolder;
    }
    return info.isWritable() ? FolderState::Ready : FolderState::NotWritable;
}

} // namespace fm::exporting
