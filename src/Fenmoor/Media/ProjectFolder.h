#pragma once
// ProjectFolder: where projects live and what their folders are called.
//
//   data folder       the user's movies folder + "org.fenmoor.Fenmoor"
//   projects folder   data folder + "ProjectInfo"
//   one project       projects folder + its creation date "yyyy-MM-dd HH:mm:ss"
//   save in progress  projects folder + "TemporarySaveDirectory"
//   a replaced copy   projects folder + "<creation date>.backup", between the two renames
//                     of a save
//   a deletion        projects folder + "<creation date>.deleting", until it is removed
//
// A project folder holds "ProjectInfo" (the record), "ProjectData" (the timeline; absent
// in a project never saved) and the media files of its clips.
//
// Paths: a project is known by its folder's name. Only a name of the exact 19-character
// date form is a project name, and a project path is only ever made from such a name as
// a direct child of the projects folder, so nothing read from an archive can point a
// removal or a replacement elsewhere, or at the projects folder itself.
//
// Threads: plain functions, callable from any thread.

#include <QDateTime>
#include <QString>

namespace ProjectFolder {

inline const QString kProjectsFolderName = QStringLiteral("ProjectInfo");
inline const QString kTemporarySaveDirectory = QStringLiteral("TemporarySaveDirectory");
inline const QString kBackupSuffix = QStringLiteral(".backup");
inline const QString kDeletingSuffix = QStringLiteral(".deleting");

// The data folder (created when missing, links resolved).
QString dataFolderPath();
// data folder + "ProjectInfo".
QString projectsFolderPath(const QString& dataFolder);

// True for exactly "dddd-dd-dd dd:dd:dd" naming a real calendar date and time.
bool isProjectName(const QString& name);
// The projects folder + name, or an empty string when the name is not a project name
// or the projects folder is empty.
QString projectPath(const QString& projectsFolder, const QString& name);
QString temporarySavePath(const QString& projectsFolder);
QString backupPath(const QString& projectsFolder, const QString& name);
QString deletingPath(const QString& projectsFolder, const QString& name);
// The project name in "<name>.backup" / "<name>.deleting", or empty.
QString projectNameOfBackup(const QString& entryName);
QString projectNameOfDeleting(const QString& entryName);

// The next name after `name`, one second later ("2024-10-27 02:59:59" ->
// "2024-10-27 03:00:00"), counted on the name's own fields so that a repeated local
// hour still moves on; empty when `name` is not a project name.
QString nameOneSecondLater(const QString& name);

} // namespace ProjectFolder
