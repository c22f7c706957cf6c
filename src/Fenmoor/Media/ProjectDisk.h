#pragma once
// ProjectDisk: the disk work of the project store, run on its disk queue. Every
// function takes the file operations to use (ProjectFileSystem) and the projects folder,
// and reaches only direct children of that folder whose names it made or checked
// (ProjectFolder).
//
// A save never removes the only good copy of a project:
//   0. the projects folder and the project folder must let this process create, rename
//      and remove entries: a read-only one fails the save, in words, before anything
//      changes, so no backup is ever left that the folder will not let go;
//   1. the new content goes into "TemporarySaveDirectory": each media file of ours (in
//      the project or the temporary folder) hard-linked from where it lies (copied when
//      the link fails), any other file given its own copy (a reflink where the file
//      system can: the project never shares an inode with the person's files),
//      "ProjectData", every file and the
//      folder synced, then "ProjectInfo" last and the folder synced again. A temporary
//      folder holding a readable "ProjectInfo" is therefore complete;
//   2. the project folder is renamed to "<name>.backup";
//   3. the temporary folder is renamed to the project's name, and the projects folder
//      synced (from here on the new project is the project);
//   4. the backup is removed.
// A failure before step 3 puts the old folder back and removes the temporary one: the
// project on disk is the old one, whole. A process killed anywhere leaves a state that
// recover() sorts out at the next launch: a complete temporary folder is the newest
// version and takes the project's place; else the project folder, else its backup.
// Folders are discarded "ProjectInfo" first, so a half-removed folder never reads as
// complete.
//
// Threads: any one thread at a time; nothing here touches the GUI or the model.

#include "Fenmoor/Media/ProjectFileSystem.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "platform/foundation/KeyedArchiver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// One media file of a save: put `source` into the project folder as `name`. `ours`:
// the source is a file of Fenmoor's own (the project's or the temporary folder's), so a
// hard link may share it; anything else is copied.
struct ProjectMediaFile {
    QString source;
    QString name;
    bool ours = false;
    // When set, the file is put in place only if this takes it (a background must be a
    // picture); else it is skipped as a missing file is. Called on the disk queue.
    std::function<bool(const QString& source)> admits {};
};

// Everything a save writes, made on the GUI thread (ProjectSavePlan).
struct ProjectSaveContent {
    // "ProjectData", as bytes or as an archive tree written as bytes on the disk queue;
    // neither: the file is not written.
    QByteArray projectData;
    std::shared_ptr<const fm::KeyedArchiver::Tree> projectDataTree;
    QByteArray projectInfo; // "ProjectInfo"
    std::vector<ProjectMediaFile> media;
};

// A project found by the listing: its folder's name and its record (a damaged one's
// stand-in, ProjectInfoItem::damagedStandIn), and the values of the record that were
// brought back within bounds (fm::bounds).
struct ListedProject {
    QString name;
    std::shared_ptr<ProjectInfoItem> record;
    QStringList broughtBack;
};

namespace ProjectDisk {

// The outcome of a step that can fail; `message` says what failed in plain words.
// A failed step leaves the projects as they were (`unchanged`), except where its message
// says otherwise.
struct Outcome {
    bool ok = false;
    QString message;
    bool unchanged = true;
    // A save's media files that were not put in the project folder (missing, or not
    // admitted), by name.
    QStringList skipped {};
};

// How far the copies of a save have come, 0..1 of their bytes; told only when a save
// copies anything, on the thread that runs the save.
using SaveProgress = std::function<void(double fraction)>;

// Replaces the project `name` by the content (steps 1 to 4 above). Fails without
// touching anything when `name` is not a project name.
Outcome saveProject(ProjectFileSystem& fs, const QString& projectsFolder, const QString& name,
    const ProjectSaveContent& content, const SaveProgress& progress = {});

// Writes `projectInfo` over the project's "ProjectInfo": a new file beside it, synced,
// then renamed over the old one, so the record is the old or the new one, never half.
Outcome writeRecord(
    ProjectFileSystem& fs, const QString& projectsFolder, const QString& name, const QByteArray& projectInfo);

// Makes a new project folder named after `created` ("yyyy-MM-dd HH:mm:ss"), one second
// later each time the name is taken (two projects in one second, a repeated autumn
// hour), with a fresh record in it holding `autoCrop` (the auto-crop flag in force, which
// the new project keeps). The record comes back in *record.
Outcome createProject(ProjectFileSystem& fs, const QString& projectsFolder, const QString& created,
    bool autoCrop, std::shared_ptr<ProjectInfoItem>* record);

// Takes the project out of the list at once (renamed to "<name>.deleting"), then removes
// it. Fails, leaving the project in place, when it cannot be renamed; a removal that
// stops half way is finished by recover().
Outcome deleteProject(ProjectFileSystem& fs, const QString& projectsFolder, const QString& name);

// The timeline of a project: *exists false for a project never saved (no "ProjectData").
// A "ProjectData" that cannot be read is a failure, never an empty timeline. The values
// brought back within bounds while it was read go to *broughtBack, when given.
Outcome readProjectData(ProjectFileSystem& fs, const QString& projectsFolder, const QString& name,
    QVariantMap* dictionary, bool* exists, QStringList* broughtBack = nullptr);

// The projects, newest name first. Entries that are not project folders (the temporary
// save folder, backups, other files) are skipped. A project folder whose record cannot
// be read, or names no valid creation date, is listed as damaged under a stand-in record
// with the reason (never hidden: its timeline and media are still there); a record whose
// creation date differs from its folder's name takes the folder's name.
Outcome listProjects(
    ProjectFileSystem& fs, const QString& projectsFolder, std::vector<ListedProject>* projects);

// Puts back what a killed save or delete left (see above). Each action is logged and
// added to *actions.
void recover(ProjectFileSystem& fs, const QString& projectsFolder, QStringList* actions = nullptr);

// True when the folder holds a readable "ProjectInfo".
bool isComplete(ProjectFileSystem& fs, const QString& folder);

} // namespace ProjectDisk
