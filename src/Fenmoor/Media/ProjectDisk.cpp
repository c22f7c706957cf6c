/*
 * Keeps project folders on disk whole while they are saved, created, deleted, listed and
 * recovered, doing its file work through a ProjectFileSystem. A save builds the new version in a
 * temporary folder, renames the current project to a backup name, renames the temporary folder
 * into place and then drops the backup. The record kProjectInfoFileName is written last and
 * removed first, so a folder whose record decodes counts as complete. recover reads that mark and
 * the folder names to finish or undo what an interrupted save or deletion left behind. No state is
 * kept between calls: what one call leaves for the next is in the folders themselves.
 */
#include "Fenmoor/Media/ProjectDisk.h"

#include "Fenmoor/Media/ProjectFolder.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace ProjectDisk {

namespace {

// Larger files are not project files; the limits keep a stray file from filling memory.
constexpr qint64 kMaxRecordBytes = 64LL << 20;
// In bytes, the record's limit is 64 x 1,048,576 = 67,108,864 and this one is 1,073,741,824. Both
// are handed to readFile, so they bound reading only; nothing here checks them when writing.
constexpr qint64 kMaxDataBytes = 1LL << 30;
// Names tried after a clash before creation gives up.
constexpr int kCreateAttempts = 60;

// The leading dot keeps this name apart from media: writeTemporaryFolder refuses media names that
// start with one, so writeRecord can remove a leftover under this name without losing a clip's
// file.
const QString kRecordSaving = QStringLiteral(".ProjectInfo.saving");

QString in(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

void logError(const char* operation, const char* step, const QString& error)
{
    // noquote keeps the line breaks and quotation marks as they are, where QDebug would print a
    // QString escaped. The three values go into one arg call because chained calls would also
    // replace a "%2" that happens to stand inside a path or an error text.
    qWarning().noquote() << QStringLiteral("\nError In: %1\n%2\n%3")
                                .arg(QString::fromLatin1(operation), QString::fromLatin1(step), error);
}

// Sets only the first two members of Outcome; the others keep their defaults. Results that need
// another third value are built by hand in saveProject.
Outcome failed(const QString& message)
{
    return {false, message};
}

Outcome succeeded()
{
    return {true, {}};
}

// Removes a folder, its "ProjectInfo" first so that a removal cut short never leaves a
// folder that reads as a complete project.
bool discardFolder(ProjectFileSystem& fs, const QString& folder, QString* error)
{
    const QString record = in(folder, kProjectInfoFileName);
    // When the record cannot be removed the rest is not touched, so the folder stays complete
    // rather than losing files while it still reads as a project.
    if (fs.exists(record) && !fs.removeFile(record, error)) {
        return false;
    }
    return fs.removeTree(folder, error);
}

// Null covers a record that is absent, larger than the limit or not decodable; callers that need
// to tell these apart have only the error text. Callers that want just the yes or no pass a null
// error.
std::shared_ptr<ProjectInfoItem> readRecord(ProjectFileSystem& fs, const QString& folder, QString* error)
{
    QByteArray data;
    if (!fs.readFile(in(folder, kProjectInfoFileName), &data, kMaxRecordBytes, error)) {
        return nullptr;
    }
    return ProjectInfoItem::fromArchivedData(data, error);
}

// Step 1: the complete new content in the temporary folder. Media files that come from
// the project folder were synced when they were saved; linked ones from elsewhere are
// synced here, after all links are made, so one journal commit serves them all.
Outcome writeTemporaryFolder(ProjectFileSystem& fs, const QString& temp, const QString& project,
    const ProjectSaveContent& content, const SaveProgress& progress)
{
    QString error;
    // A leftover temporary folder is cleared first, since files of an earlier attempt would
    // otherwise end up in the new version.
    if (fs.exists(temp) && !discardFolder(fs, temp, &error)) {
        logError("ProjectDisk::saveProject", "Remove Existed Temporary Project", error);
        return failed(error);
    }
    if (!fs.makeDirectory(temp, nullptr, &error)) {
        logError("ProjectDisk::saveProject", "Create Temporary Project", error);
        return failed(error);
    }
    QSet<QString> names;
    QStringList linkedFromElsewhere;
    QStringList skipped;
    // The closing slash makes the prefix test match whole folder names: with the project at
    // "/p/A", the source "/p/A/x.mov" is inside and "/p/AB/x.mov" is not.
    const QString inProject = project + QLatin1Char('/');
    const auto mayLink
        = [&](const ProjectMediaFile& file) { return file.ours || file.source.startsWith(inProject); };
    // The files their clips' test refuses (a background that is no picture), and the bytes
    // to copy, for the busy window's bar (a link costs nothing).
    std::vector<bool> refused;
    // Counts only the files known beforehand to need a copy. One that may be linked but whose link
    // fails is copied without being in this sum.
    qint64 toCopy = 0;
    for (const ProjectMediaFile& file : content.media) {
        // Runs parallel to content.media, one entry per file, and is read by index in the second
        // loop. The test is asked only about a file that exists, so an absent one is reported as
        // missing and not as refused.
        refused.push_back(file.admits && fs.exists(file.source) && !file.admits(file.source));
        if (!mayLink(file) && !refused.back()) {
            toCopy += std::max<qint64>(0, QFileInfo(file.source).size());
        }
    }
    qint64 copied = 0;
    const auto copyProgress = [&](int64_t done, int64_t) {
        // The sum is zero when all files are expected to link, and the check avoids dividing by
        // it. With toCopy 200, copied 100 and done 50 the bar stands at 0.75; the cap at 1.0
        // covers files that were copied although a link was expected.
        if (progress && toCopy > 0) {
            progress(std::min(1.0, double(copied + done) / double(toCopy)));
        }
        return true;
    };
    for (size_t i = 0; i < content.media.size(); ++i) {
        const ProjectMediaFile& file = content.media[i];
        // Names come from the model; one that could leave the folder, or repeat, would
        // put a file where it does not belong.
        if (file.name.isEmpty() || file.name.contains(QLatin1Char('/'))
            || file.name.startsWith(QLatin1Char('.')) || file.name == kProjectInfoFileName
            || file.name == kProjectDataFileName || names.contains(file.name)) {
            return failed(QStringLiteral("The media file name \"%1\" cannot be used in a project folder")
                              .arg(file.name));
        }
        // Entered before the file is looked for, so a name whose file is then skipped still counts
        // as used and a second clip cannot take it.
        names.insert(file.name);
        // Existence is looked at again here, because the source may have gone since the sizes were
        // added up. A refused file is never also called missing, which keeps the reason in the
        // warning right.
        const bool missing = !refused[i] && !fs.exists(file.source);
        if (missing || refused[i]) {
            // Nothing to put in place: the clip keeps its reference without a file, and the
            // save goes on (the opening's check names the file; a later save puts it in
            // place once it is back). Looked at here, on the disk queue, not as the
            // window archived the clip.
            qWarning().noquote() << QStringLiteral("\nError In: %1\nMedia Copy\n%2 is %3; the clip is kept")
                                        .arg(QStringLiteral("ProjectDisk::saveProject"), file.source,
                                            missing ? QStringLiteral("missing")
                                                    : QStringLiteral("not what its clip needs"));
            // The names travel back in the Outcome of a successful save, which is how the caller
            // learns that clips were saved without their files.
            skipped << file.name;
            continue;
        }
        const QString target = in(temp, file.name);
        QString linkError;
        // A failed link is not an error yet: control falls through to the copy, and linkError is
        // kept so that a failed copy can report both reasons. For a file that may not be linked
        // linkError stays empty and the message holds the copy's error alone.
        if (mayLink(file) && fs.linkFile(file.source, target, &linkError)) {
            if (!file.source.startsWith(inProject)) {
                linkedFromElsewhere << target;
            }
            continue;
        }
        QString copyError;
        if (!fs.copyFile(file.source, target, &copyError, copyProgress)) {
            return failed(
                linkError.isEmpty() ? copyError : QStringLiteral("%1; %2").arg(linkError, copyError));
        }
        // Adds the size the target really has, and only for files that are part of toCopy, so both
        // sides of the fraction count the same files.
        if (!mayLink(file)) {
            copied += std::max<qint64>(0, QFileInfo(target).size());
        }
    }
    for (const QString& linked : linkedFromElsewhere) {
        if (!fs.syncFile(linked, &error)) {
            return failed(error);
        }
    }
    // The tree, when there is one, is turned into bytes here and takes precedence over
    // projectData.
    const QByteArray data
        = content.projectDataTree ? content.projectDataTree->toBinary() : content.projectData;
    // Empty bytes from a tree mean the conversion failed and stop the save. Empty projectData
    // without a tree is allowed: no data file is written, and readProjectData later reports
    // success with exists false.
    if (content.projectDataTree && data.isEmpty()) {
        return failed(QStringLiteral("The timeline could not be written as an archive"));
    }
    if (!data.isEmpty() && !fs.writeFile(in(temp, kProjectDataFileName), data, &error)) {
        return failed(error);
    }
    // Everything above is on disk before the record that marks the folder complete.
    if (!fs.syncDirectory(temp, &error)
        || !fs.writeFile(in(temp, kProjectInfoFileName), content.projectInfo, &error)
        || !fs.syncDirectory(temp, &error)) {
        return failed(error);
    }
    Outcome written = succeeded();
    written.skipped = skipped;
    return written;
}

// Before a save touches anything: it creates, renames and removes entries in the
// projects folder and in the project folder (the old version's files go with its
// backup), so a folder that refuses any of it is found here, in words, and not half way
// through with a backup left behind that the folder will not let go.
Outcome checkFoldersWritable(ProjectFileSystem& fs, const QString& projectsFolder, const QString& project)
{
    QString error;
    // The projects folder is asked first because the temporary folder, the backup and the renames
    // all need entries there, also on a first save when the project has no folder yet.
    if (!fs.canChangeEntries(projectsFolder, &error)) {
        return failed(QStringLiteral("Fenmoor cannot create, rename or remove files in the projects folder "
                                     "\"%1\" (%2). Make the folder writable and save again")
                          .arg(projectsFolder, error));
    }
    // A project without a folder passes, since there are no old files to remove.
    if (fs.isDirectory(project) && !fs.canChangeEntries(project, &error)) {
        return failed(QStringLiteral("Fenmoor cannot create, rename or remove files in the project folder "
                                     "\"%1\" (%2). A save replaces the files there; make the folder "
                                     "writable and save again")
                          .arg(project, error));
    }
    return succeeded();
}

} // namespace

// The record has to decode; its mere presence is not enough. A record cut short therefore does not
// make a folder complete, and recover will not throw away a backup on the strength of it.
bool isComplete(ProjectFileSystem& fs, const QString& folder)
{
    return fs.isDirectory(folder) && readRecord(fs, folder, nullptr) != nullptr;
}

// Up to the first rename the current project is untouched, so an earlier failure costs only the
// temporary folder. The order is: check, clear an old backup, write the new version, move the old
// one aside, move the new one in, sync, drop the backup. Moving the backup's removal ahead of the
// sync would leave a moment when neither version is sure to be on disk.
Outcome saveProject(ProjectFileSystem& fs, const QString& projectsFolder, const QString& name,
    const ProjectSaveContent& content, const SaveProgress& progress)
{
    const QString project = ProjectFolder::projectPath(projectsFolder, name);
    // projectPath answers an empty string for a name it does not accept; each function here that
    // takes a name tests for that before using the path.
    if (project.isEmpty()) {
        return failed(QStringLiteral("\"%1\" is not the name of a project folder").arg(name));
    }
    const QString temp = ProjectFolder::temporarySavePath(projectsFolder);
    const QString backup = ProjectFolder::backupPath(projectsFolder, name);
    QString error;

    if (Outcome check = checkFoldersWritable(fs, projectsFolder, project); !check.ok) {
        logError("ProjectDisk::saveProject", "Check Project Folder", check.message);
        return check;
    }

    // A backup left by an earlier save whose clean-up failed: only a complete project
    // may replace it.
    if (fs.exists(backup)) {
        // This also guards the state left when both renames below fail: the project is then gone,
        // its backup is there, and the refusal comes before writeTemporaryFolder would clear the
        // complete temporary folder that recover needs.
        if (!isComplete(fs, project)) {
            return failed(
                QStringLiteral("An earlier copy of the project is still at \"%1\"; restart Fenmoor to "
                               "recover it before saving")
                    .arg(backup));
        }
        if (!discardFolder(fs, backup, &error)) {
            return failed(error);
        }
    }

    Outcome written = writeTemporaryFolder(fs, temp, project, content, progress);
    if (!written.ok) {
        // Clean-up errors go into a string of their own and are only logged, so the caller gets
        // the reason the save failed and not the reason the tidying did.
        QString cleanup;
        if (fs.exists(temp) && !discardFolder(fs, temp, &cleanup)) {
            logError("ProjectDisk::saveProject", "Remove Temporary Project", cleanup);
        }
        return written;
    }

    // Asked before the rename because the answer is needed three times: to move the old version
    // aside, to put it back, and to drop it at the end. On a first save all three are left out.
    const bool hadProject = fs.exists(project);
    if (hadProject && !fs.rename(project, backup, &error)) {
        logError("ProjectDisk::saveProject", "Remove Original Project", error);
        QString cleanup;
        if (!discardFolder(fs, temp, &cleanup)) {
            logError("ProjectDisk::saveProject", "Remove Temporary Project", cleanup);
        }
        return failed(error);
    }
    // Between the two renames no folder has the project's name. If the program stops there,
    // recover finds a complete temporary folder and a backup, moves the first into place and then
    // removes the second as a replaced copy.
    if (!fs.rename(temp, project, &error)) {
        logError("ProjectDisk::saveProject", "Copy Temporary Project", error);
        QString undo;
        // Puts the old version back under its name. The undo has its own error string, so the
        // message still tells why the new version could not be moved in.
        if (hadProject && !fs.rename(backup, project, &undo)) {
            // Both copies stay: the complete temporary folder is recovered at the next
            // launch.
            logError("ProjectDisk::saveProject", "Remove Failed-Linked Project", undo);
            return {false,
                QStringLiteral("%1. The project is kept in two folders and is put back together at the next "
                               "start of Fenmoor")
                    .arg(error),
                false};
        }
        // Reached when the old version is back in place or there was none, so the temporary folder
        // is no longer needed for recovery.
        if (!discardFolder(fs, temp, &undo)) {
            logError("ProjectDisk::saveProject", "Remove Temporary Project", undo);
        }
        return failed(error);
    }
    // The new project is in place. Without this sync a power cut could still bring back
    // the old name; the person is told, and the next save writes it again.
    if (!fs.syncDirectory(projectsFolder, &error)) {
        return {false,
            QStringLiteral("%1. The new version is in place but may not be on the disk yet").arg(error),
            false};
    }
    if (hadProject && !discardFolder(fs, backup, &error)) {
        // The save stands; the backup is removed by the next save or launch.
        logError("ProjectDisk::saveProject", "Remove Original Project", error);
    }
    // Returns the Outcome of the writing step and not a fresh success, because it carries the
    // skipped names.
    return written;
}

// Replaces just the record of an existing project. The new one is written under another name in
// the same folder and renamed over the old, so a write that fails half way leaves the old record
// readable.
Outcome writeRecord(
    ProjectFileSystem& fs, const QString& projectsFolder, const QString& name, const QByteArray& projectInfo)
{
    const QString project = ProjectFolder::projectPath(projectsFolder, name);
    if (project.isEmpty() || !fs.isDirectory(project)) {
        return failed(
            QStringLiteral("The project folder \"%1\" is missing").arg(project.isEmpty() ? name : project));
    }
    const QString saving = in(project, kRecordSaving);
    QString error;
    if (fs.exists(saving) && !fs.removeFile(saving, &error)) {
        return failed(error);
    }
    // The steps run in this order and stop at the first failure. After a failed write or rename
    // the old record still stands; after a failed sync the rename has already happened, so the new
    // record is in place although the result is a failure.
    if (!fs.writeFile(saving, projectInfo, &error)
        || !fs.rename(saving, in(project, kProjectInfoFileName), &error)
        || !fs.syncDirectory(project, &error)) {
        QString cleanup;
        // After a successful rename the working file no longer exists, so there is something to
        // remove only when the write or the rename failed.
        if (fs.exists(saving)) {
            fs.removeFile(saving, &cleanup);
        }
        return failed(error);
    }
    return succeeded();
}

// The folder's name doubles as the creation date, so a clash is settled by moving the name on one
// second. With the first two names taken, the third attempt creates a project dated two seconds
// after the one asked for; callers should read the name from the record returned. That record is
// set only on success.
Outcome createProject(ProjectFileSystem& fs, const QString& projectsFolder, const QString& created,
    bool autoCrop, std::shared_ptr<ProjectInfoItem>* record)
{
    QString name = created;
    QString error;
    // Ends after 60 names, or sooner if nameOneSecondLater gives something that is not a project
    // name.
    for (int attempt = 0; attempt < kCreateAttempts && ProjectFolder::isProjectName(name); ++attempt) {
        const QString project = ProjectFolder::projectPath(projectsFolder, name);
        bool taken = false;
        if (!fs.makeDirectory(project, &taken, &error)) {
            // Only a name already in use is worth another attempt. Other failures, such as a
            // folder that cannot be written, would meet the next name too and are returned at
            // once.
            if (taken) {
                name = ProjectFolder::nameOneSecondLater(name);
                continue;
            }
            qWarning().noquote() << QStringLiteral("\n%1\nError In: Create Project Directory\n%2")
                                        .arg(QStringLiteral("ProjectDisk::createProject"), error);
            return failed(error);
        }
        auto fresh = std::make_shared<ProjectInfoItem>();
        // Both dates take the name that was finally free, not the one asked for, so the record
        // agrees with its folder.
        fresh->setStrProjectCreationDate(name);
        fresh->setStrProjectModificationDate(name);
        fresh->setBKeepStandardRatio(autoCrop);
        const QByteArray data = fresh->archivedData(&error);
        // The project folder is synced for its new record, and the projects folder for the new
        // project's own entry. If a step fails the folder is removed again, so that no half-made
        // project shows in the list.
        if (data.isEmpty() || !fs.writeFile(in(project, kProjectInfoFileName), data, &error)
            || !fs.syncDirectory(project, &error) || !fs.syncDirectory(projectsFolder, &error)) {
            QString cleanup;
            if (!fs.removeTree(project, &cleanup)) {
                logError("ProjectDisk::createProject", "Remove Deleting Project", cleanup);
            }
            return failed(error);
        }
        *record = std::move(fresh);
        return succeeded();
    }
    return failed(QStringLiteral("No free name for a new project after \"%1\"").arg(created));
}

// The rename is what deletes the project: it takes effect in one step, and once it has succeeded
// the result is a success even if removing the files then fails.
Outcome deleteProject(ProjectFileSystem& fs, const QString& projectsFolder, const QString& name)
{
    const QString project = ProjectFolder::projectPath(projectsFolder, name);
    if (project.isEmpty()) {
        return failed(QStringLiteral("\"%1\" is not the name of a project folder").arg(name));
    }
    const QString deleting = ProjectFolder::deletingPath(projectsFolder, name);
    QString error;
    // A leftover from an earlier deletion of the same name would stand in the way of the rename,
    // so it has to go first; if it will not, the project stays as it is.
    if (fs.exists(deleting) && !fs.removeTree(deleting, &error)) {
        logError("ProjectDisk::deleteProject", "Remove Deleting Project", error);
        return failed(error);
    }
    if (!fs.rename(project, deleting, &error)) {
        logError("ProjectDisk::deleteProject", "Remove Deleting Project", error);
        return failed(error);
    }
    if (!fs.removeTree(deleting, &error)) {
        // Out of the list already; the rest goes at the next launch.
        logError("ProjectDisk::deleteProject", "Remove Deleting Project", error);
    }
    return succeeded();
}

// Separates three cases: no data file gives success with exists false, a readable one gives
// success with exists true, and one that cannot be read gives a failure with exists true. The
// dictionary is empty in all but the second.
Outcome readProjectData(ProjectFileSystem& fs, const QString& projectsFolder, const QString& name,
    QVariantMap* dictionary, bool* exists, QStringList* broughtBack)
{
    *exists = false;
    dictionary->clear();
    const QString project = ProjectFolder::projectPath(projectsFolder, name);
    if (project.isEmpty() || !fs.isDirectory(project)) {
        return failed(
            QStringLiteral("The project folder \"%1\" is missing").arg(project.isEmpty() ? name : project));
    }
    const QString path = in(project, kProjectDataFileName);
    if (!fs.exists(path)) {
        return succeeded();
    }
    *exists = true;
    QByteArray data;
    QString error;
    if (!fs.readFile(path, &data, kMaxDataBytes, &error)) {
        return failed(error);
    }
    auto coder = fm::KeyedUnarchiver::fromData(data, &error);
    if (!coder) {
        return failed(QStringLiteral("\"%1\" cannot be read: %2").arg(path, error));
    }
    // Has to be in scope before the decoding starts, although it is not passed to the decoder;
    // what it gathered is asked for afterwards.
    fm::bounds::BoundsNotes notes;
    *dictionary = coder->decodeMap(QStringLiteral("root"));
    if (broughtBack) {
        *broughtBack = notes.notes();
    }
    // decodeMap returns a map even when decoding went wrong, so the error is checked separately
    // and the partial map cleared; otherwise a caller could take part of a timeline for the whole.
    if (coder->hasError()) {
        dictionary->clear();
        return failed(QStringLiteral("\"%1\" cannot be read: %2").arg(path, coder->errorString()));
    }
    return succeeded();
}

Outcome listProjects(
    ProjectFileSystem& fs, const QString& projectsFolder, std::vector<ListedProject>* projects)
{
    projects->clear();
    QStringList names;
    QString error;
    if (!fs.listDirectory(projectsFolder, &names, &error)) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nProject Enumerate SubDirectories\n%2")
                                    .arg(QStringLiteral("ProjectDisk::listProjects"), error);
        return failed(error);
    }
    // Descending order of the names as text; the result keeps this order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });
    for (const QString& name : names) {
        // Leaves out entries that are not named as projects, such as stray files and folders of
        // the person's own.
        if (!ProjectFolder::isProjectName(name)) {
            continue;
        }
        const QString folder = in(projectsFolder, name);
        if (!fs.isDirectory(folder)) {
            continue;
        }
        // Made anew for each project, so that one project's notes do not turn up under the next.
        fm::bounds::BoundsNotes notes;
        auto record = readRecord(fs, folder, &error);
        if (!record) {
            qWarning().noquote() << QStringLiteral("Project \"%1\" is damaged: %2").arg(name, error);
            projects->push_back({name, ProjectInfoItem::damagedStandIn(name, error), {}});
            continue;
        }
        const QString created = record->strProjectCreationDate();
        // Tested before the date is replaced by the folder's name below; the other way round, a
        // record with an unusable date would pass as a good one.
        if (!ProjectFolder::isProjectName(created)) {
            const QString why = QStringLiteral("its record names no valid creation date");
            qWarning().noquote() << QStringLiteral("Project \"%1\" is damaged: %2").arg(name, why);
            projects->push_back({name, ProjectInfoItem::damagedStandIn(name, why), {}});
            continue;
        }
        // The folder's name wins, for instance after a folder was copied or renamed by hand. Only
        // the record in memory changes; the file is not rewritten here.
        if (created != name) {
            record->setStrProjectCreationDate(name);
        }
        projects->push_back({name, std::move(record), notes.notes()});
    }
    return succeeded();
}

// The temporary folder comes first and the directory is listed after it, because completing a save
// can itself create a backup, which the second part then finds and clears. Run the other way
// round, that backup would stay until the next start.
void recover(ProjectFileSystem& fs, const QString& projectsFolder, QStringList* actions)
{
    auto note = [actions](const QString& what) {
        qWarning().noquote() << QStringLiteral("Project recovery: %1").arg(what);
        if (actions) {
            actions->append(what);
        }
    };
    QString error;

    // A temporary folder: complete, it is the newest version of its project.
    const QString temp = ProjectFolder::temporarySavePath(projectsFolder);
    if (fs.exists(temp)) {
        const auto record = readRecord(fs, temp, nullptr);
        // Without a readable record the name is empty, and so the project path is too, which leads
        // to the removal further down.
        const QString name = record ? record->strProjectCreationDate() : QString();
        const QString project = ProjectFolder::projectPath(projectsFolder, name);
        const QString backup = ProjectFolder::backupPath(projectsFolder, name);
        bool placed = false;
        if (!project.isEmpty() && fs.isDirectory(temp)) {
            bool ready = true;
            // The version already in place is moved aside and not deleted, so it can come back if
            // the new one cannot be moved in. An older backup is cleared before that to free the
            // name.
            if (fs.exists(project)) {
                if (fs.exists(backup) && !discardFolder(fs, backup, &error)) {
                    note(QStringLiteral("cannot clear \"%1\": %2").arg(backup, error));
                    ready = false;
                } else if (!fs.rename(project, backup, &error)) {
                    note(QStringLiteral("cannot move \"%1\" aside: %2").arg(project, error));
                    ready = false;
                }
            }
            if (ready) {
                if (fs.rename(temp, project, &error)) {
                    fs.syncDirectory(projectsFolder, &error);
                    note(QStringLiteral("the interrupted save of \"%1\" was completed").arg(name));
                    placed = true;
                } else {
                    note(QStringLiteral("cannot move \"%1\" into place: %2").arg(temp, error));
                    // Undoes the move aside, but only while the project's name is free, so the
                    // backup never lands on a folder that is there.
                    if (fs.exists(backup) && !fs.exists(project)) {
                        fs.rename(backup, project, &error);
                    }
                }
            }
        }
        // A temporary folder that names a project but could not be placed is kept, so the next
        // start can try again with the newest version.
        if (!placed && project.isEmpty()) {
            // Unfinished (no record yet) or naming no project: the projects are whole
            // without it.
            if (discardFolder(fs, temp, &error)) {
                note(QStringLiteral("an unfinished save folder was removed; the projects are as they were"));
            } else {
                logError("ProjectDisk::recover", "Remove Temporary Project", error);
            }
        }
    }

    // Backups and deletions.
    QStringList names;
    if (!fs.listDirectory(projectsFolder, &names, &error)) {
        note(error);
        return;
    }
    for (const QString& entry : names) {
        if (const QString name = ProjectFolder::projectNameOfBackup(entry); !name.isEmpty()) {
            const QString project = ProjectFolder::projectPath(projectsFolder, name);
            const QString backup = in(projectsFolder, entry);
            // A backup is removed only once its project is known to be complete. If the project is
            // gone and the backup is complete, it is put back. In the remaining cases, such as a
            // project folder that exists with an unreadable record, neither copy is touched, since
            // either may hold the only good files.
            if (isComplete(fs, project)) {
                if (discardFolder(fs, backup, &error)) {
                    note(QStringLiteral("the replaced copy of \"%1\" was removed").arg(name));
                } else {
                    note(QStringLiteral("cannot remove \"%1\": %2").arg(backup, error));
                }
            } else if (!fs.exists(project) && isComplete(fs, backup)) {
                if (fs.rename(backup, project, &error)) {
                    fs.syncDirectory(projectsFolder, &error);
                    note(QStringLiteral("\"%1\" was put back from its copy").arg(name));
                } else {
                    note(QStringLiteral("cannot put back \"%1\": %2").arg(backup, error));
                }
            } else {
                note(QStringLiteral("\"%1\" was left in place").arg(backup));
            }
        } else if (!ProjectFolder::projectNameOfDeleting(entry).isEmpty()) {
            // Removed without looking at its record: the name alone shows that the deletion had
            // been carried out as far as the rename.
            const QString deleting = in(projectsFolder, entry);
            if (fs.removeTree(deleting, &error)) {
                note(QStringLiteral("the deleted project \"%1\" was removed").arg(entry));
            } else {
                logError("ProjectDisk::recover", "Remove Deleting Project", error);
            }
        }
    }
}

} // namespace ProjectDisk
