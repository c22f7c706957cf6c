/*
 * Lists, opens, creates, saves, renames and deletes the projects of one folder, keeping the list
 * and the open project in step with the disk. A larger operation passes begin(), which sets busy_,
 * does its disk work through onDisk() on a serial queue, takes the result back on the main queue
 * and has to reach end() once, on failure too. openEntry(), createEntry(), openMostRecent() and
 * saveOpenProject() leave end() to their caller and report to a Done callback, which is how they
 * are chained. Rewriting a single record goes through the same queue but without begin() and
 * end().
 */
#include "Fenmoor/Media/ProjectStore.h"

#include "Fenmoor/Media/ProjectFolder.h"
#include "Fenmoor/Media/ProjectSavePlan.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/WndController/BusyWindowController.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/SharedState.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

struct Listing {
    ProjectDisk::Outcome outcome;
    std::vector<ListedProject> projects;
};

// Filled on the disk queue and handed over as one value. An outcome that is ok with `exists` false
// means a project without track data: the delegate then gets a null dictionary, as for a new
// project, and `files` stays empty.
struct Opening {
    ProjectDisk::Outcome outcome;
    QVariantMap tracks;
    bool exists = false;
    QStringList broughtBack;
    QStringList files; // the files in the project's folder
};

// The names of the files (not the folders) in `folder`, sorted by name as a folder's
// listing is; empty when it cannot be listed.
QStringList filesIn(ProjectFileSystem& fs, const QString& folder)
{
    QStringList names;
    QString error;
    if (!fs.listDirectory(folder, &names, &error)) {
        qWarning().noquote() << error;
        return {};
    }
    const QDir dir(folder);
    names.erase(std::remove_if(names.begin(), names.end(),
                    [&dir](const QString& name) { return !QFileInfo(dir.filePath(name)).isFile(); }),
        names.end());
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Case is ignored first and decides only between names that are otherwise equal, so a.png
        // comes before B.png, and A.png before a.png. Without the second comparison such a pair
        // would count as equal and std::sort could leave it in either order.
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

struct Creation {
    ProjectDisk::Outcome outcome;
    std::shared_ptr<ProjectInfoItem> record;
};

QString unchangedNote(const ProjectDisk::Outcome& outcome)
{
    // The promise is made only when the outcome says the disk was left as it was; otherwise
    // nothing is said about its state.
    return outcome.unchanged
        ? QStringLiteral("\n\nThe project on disk is as it was before, and your changes are "
                         "still open. Save again once the problem is solved.")
        : QString();
}

// A few of the changes, one a line, each with how many clips had it, and how many more.
QString listed(const QStringList& changes)
{
    constexpr int kShown = 8;
    QStringList lines;
    QList<int> counts;
    for (const QString& change : changes) {
        // lines and counts run in parallel, in order of first appearance: the changes A, B, A
        // become lines {A, B} with counts {2, 1} and read "A (2 times)", then "B". The search is
        // linear, over the distinct changes only.
        const qsizetype at = lines.indexOf(change);
        if (at < 0) {
            lines << change;
            counts << 1;
        } else {
            ++counts[at];
        }
    }
    QString list;
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), kShown); ++i) {
        list += (i ? QStringLiteral("\n") : QString()) + lines[i]
            + (counts[i] > 1 ? QStringLiteral(" (%1 times)").arg(counts[i]) : QString());
    }
    // Counts the distinct lines left out, not their repeats: ten different changes show eight and
    // then "and 2 more".
    if (lines.size() > kShown) {
        list += QStringLiteral("\n\u2026 and %1 more").arg(lines.size() - kShown);
    }
    return list;
}

} // namespace

QString ProjectStore::changesDetails(const QStringList& shorterFiles, const QStringList& values)
{
    // Each kind of change gets its own paragraph, and an empty kind gets none. The closing
    // sentence is there in either case, so a caller should ask for this text only when at least
    // one list has something in it, as openEntry() does. The changes are appended rather than
    // passed through arg(), so a percent sign in them stays as it is.
    QStringList paragraphs;
    if (!shorterFiles.isEmpty()) {
        paragraphs << QStringLiteral(
                          "These clips reached past the end of their files and were fitted to them:\n")
                + listed(shorterFiles);
    }
    if (!values.isEmpty()) {
        paragraphs
            << QStringLiteral(
                   "These values were outside what Fenmoor makes and were brought back within range:\n")
                + listed(values);
    }
    paragraphs << QStringLiteral("The project folder is unchanged until you save.");
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString ProjectStore::openedWithChangesMessage(const QString& projectName, const QString& folderName)
{
    // Both names go into one arg() call, which replaces the markers in a single pass. With two
    // chained calls a project called "%2" would have the folder's name put into it.
    return QStringLiteral("The project \u201c%1\u201d (%2) was opened with changes.")
        .arg(projectName, folderName);
}

ProjectStore::ProjectStore(std::shared_ptr<ProjectFileSystem> files, QObject* parent)
    : QObject(parent)
    , clock_([] { return QDateTime::currentDateTime(); })
    , files_(files ? std::move(files) : ProjectFileSystem::real())
    , disk_(std::make_unique<fm::SerialQueue>(QStringLiteral("project store disk")))
{ }

ProjectStore::~ProjectStore()
{
    // Runs what is queued (a save finishes) and joins; the results are dropped.
    disk_.reset();
}

void ProjectStore::setBusyWindow(BusyWindowController* busy, QObject* window)
{
    // The window is shown only while both pointers are set. begin() and end() read them
    // separately, so they should be changed while no operation runs; otherwise the window that was
    // started is not the one that is ended.
    busy_window_ = busy;
    window_ = window;
}

// `work` runs on the disk queue and `done` later on the main queue, and only if the store still
// exists by then. For that reason `work` must capture values and not the store's members, while
// `done` may use `this`. The file system is captured as a shared pointer, so it lives as long as
// the queued work needs it. The result is shared between the two steps and moved out once, into
// `done`. Because the queue is serial, pieces of work run in the order they were added.
template <class Result>
void ProjectStore::onDisk(std::function<Result(ProjectFileSystem&)> work, std::function<void(Result)> done)
{
    QPointer<ProjectStore> self(this);
    disk_->addOperation([self, files = files_, work = std::move(work), done = std::move(done)] {
        auto result = std::make_shared<Result>(work(*files));
        fm::dispatch::mainQueue([self, done, result] {
            if (self) {
                done(std::move(*result));
            }
        });
    });
}

bool ProjectStore::begin(const char* operation)
{
    // A refusal changes nothing and must not be followed by end(); after true, end() is owed on
    // every path. busy_ is set before the window and the delegate hear of it, so an operation they
    // try to start in response is refused.
    if (busy_) {
        qWarning() << "Project store:" << operation << "refused while another operation runs";
        return false;
    }
    busy_ = true;
    if (busy_window_ && window_) {
        busy_window_->startShowingBusyWindow(window_);
    }
    if (oDelegate_) {
        oDelegate_->projectStoreBusyChanged(true);
    }
    return true;
}

void ProjectStore::end()
{
    // Cleared first, so that alerts raised from here on are shown directly and the functions run
    // below can start an operation of their own.
    busy_ = false;
    if (busy_window_ && window_) {
        busy_window_->endShowingBusyWindow();
    }
    if (oDelegate_) {
        oDelegate_->projectStoreBusyChanged(false);
    }
    // Moved out before the loop, since another operation may begin and queue alerts of its own
    // while one of these is shown. clear() brings the moved-from container back to a known empty
    // state.
    auto alerts = std::move(pendingAlerts_);
    pendingAlerts_.clear();
    for (const auto& [message, details] : alerts) {
        if (asker_) {
            asker_->alert(message, details);
        }
    }
    // Runs after the alerts, so whoever waits for the store to be idle goes on only when the
    // messages have been given. The functions are moved out first: one that calls whenIdle() again
    // adds to a fresh list and not to the one being walked.
    auto waiting = std::move(whenIdle_);
    whenIdle_.clear();
    for (auto& fn : waiting) {
        fn();
    }
}

void ProjectStore::alert(const QString& message, const QString& details)
{
    qWarning().noquote() << message << details;
    // During an operation the message waits for end(), which shows it once the busy window has
    // been told to close. Without an asker the log line is all that remains of it.
    if (busy_) {
        pendingAlerts_.emplace_back(message, details);
    } else if (asker_) {
        asker_->alert(message, details);
    }
}

QDateTime ProjectStore::now() const
{
    return clock_();
}

int ProjectStore::indexOf(const std::shared_ptr<ProjectInfoItem>& record) const
{
    for (size_t i = 0; i < mtAryProjectInfos_.size(); ++i) {
        // Compares the pointers, not the contents: another record object with the same name and
        // dates is not found and gives -1.
        if (mtAryProjectInfos_[i].record == record) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// `name` is the entry's folder name, not the name the person typed. Callbacks that return from the
// disk use it to find their entry again, because an index taken before the disk work may point to
// another row by then.
int ProjectStore::indexOfName(const QString& name) const
{
    for (size_t i = 0; i < mtAryProjectInfos_.size(); ++i) {
        if (mtAryProjectInfos_[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::shared_ptr<ProjectInfoItem> ProjectStore::projectInfoOfIndex(int index) const
{
    if (index < 0 || index >= numberOfProjectInfos()) {
        return nullptr;
    }
    return mtAryProjectInfos_[static_cast<size_t>(index)].record;
}

int ProjectStore::appliedIndex() const
{
    return oCurrentProjectInfoItem_ ? indexOf(oCurrentProjectInfoItem_) : -1;
}

QString ProjectStore::currentProjectFolder() const
{
    // Empty when no project is open. openEntry() relies on that when it sets g_ProjectPath back
    // after a failed opening.
    return oCurrentProjectInfoItem_ ? ProjectFolder::projectPath(strProjectInfoDirecotry_, currentName_)
                                    : QString();
}

// --- launch ---

void ProjectStore::updateProjectInfoDirecotry(const QString& projectsFolder)
{
    if (!begin("listing")) {
        return;
    }
    // Closed while the old folder is still set: currentProjectFolder() joins that folder with the
    // open project's name, and it would name a wrong path if the folder were changed first.
    closeOpenProject();
    strProjectInfoDirecotry_ = projectsFolder;
    mtAryProjectInfos_.clear();
    // Empties the rows at once, so none of the old folder's projects can be chosen while the new
    // folder is being read.
    emit projectListReloaded();
    onDisk<Listing>(
        [projectsFolder](ProjectFileSystem& fs) {
            Listing listing;
            QString error;
            if (!fs.isDirectory(projectsFolder) && !fs.makeDirectory(projectsFolder, nullptr, &error)) {
                listing.outcome = {false, error};
                return listing;
            }
            // Done before the listing, so that the listing shows the folder as recover() leaves
            // it.
            ProjectDisk::recover(fs, projectsFolder);
            listing.outcome = ProjectDisk::listProjects(fs, projectsFolder, &listing.projects);
            return listing;
        },
        [this](Listing listing) {
            // A failed listing does not end the operation. Whatever was listed is taken over, and
            // with an empty list openMostRecent() goes on to make a new project.
            if (!listing.outcome.ok) {
                alert(QStringLiteral("Fenmoor cannot read its projects folder."), listing.outcome.message);
            }
            for (ListedProject& project : listing.projects) {
                mtAryProjectInfos_.push_back(
                    {project.name, std::move(project.record), std::move(project.broughtBack)});
            }
            emit projectListReloaded();
            openMostRecent(true, [this](bool) { end(); });
        });
}

// Opens the entry with the greatest key, compared as text: the modification date at launch, the
// folder name after a deletion. An empty list, or an entry that will not open, leads to a new
// project, so `done` gets false only when that cannot be made either. The caller must have passed
// begin().
void ProjectStore::openMostRecent(bool byModification, Done done)
{
    if (mtAryProjectInfos_.empty()) {
        createEntry(std::move(done));
        return;
    }
    auto key = [byModification](const Entry& e) {
        return byModification ? e.record->strProjectModificationDate() : e.name;
    };
    size_t choice = 0;
    for (size_t i = 0; i < mtAryProjectInfos_.size(); ++i) {
        // Equal or later wins, so among equal dates the last one in the list is chosen.
        if (key(mtAryProjectInfos_[i]) >= key(mtAryProjectInfos_[choice])) {
            choice = i;
        }
    }
    openEntry(mtAryProjectInfos_[choice].name, [this, done](bool opened) {
        if (opened) {
            done(true);
        } else {
            // The project stays listed, untouched; work goes on in a new one.
            createEntry(done);
        }
    });
}

// --- create ---

bool ProjectStore::createProject()
{
    // Checked before the time is noted, so a request refused for a busy store does not count
    // towards the interval below.
    if (busy_) {
        qWarning() << "Project store: new project refused while another operation runs";
        return false;
    }
    const QDateTime requested = now();
    // A request less than 1000 ms after the previous one is refused, unless the list is empty. The
    // time is noted for refused requests as well: after one at 0 ms, those at 600 and 1200 ms are
    // both refused, each being 600 ms after the one before. A clock that was set back gives a
    // negative difference, which does not count as too soon.
    const bool tooSoon = oLastCreateDate_.isValid() && !mtAryProjectInfos_.empty()
        && oLastCreateDate_.msecsTo(requested) < 1000 && oLastCreateDate_.msecsTo(requested) >= 0;
    oLastCreateDate_ = requested;
    if (tooSoon || !begin("new project")) {
        return false;
    }
    // The open project is saved first. If that fails or is cancelled, no project is made and the
    // open one stays.
    saveIfEdited([this](bool saved) {
        if (!saved) {
            end();
            return;
        }
        createEntry([this](bool) { end(); });
    });
    return true;
}

void ProjectStore::createEntry(Done done)
{
    const QString folder = strProjectInfoDirecotry_;
    const QString created = ProjectInfoItem::dateString(now());
    // A new project keeps the auto-crop flag in force (the one the preferences window
    // shows): its opening below applies the record's flag, so the record must hold it.
    const bool autoCrop = fm::SharedState::instance().g_AutoCrop.load();
    onDisk<Creation>(
        [folder, created, autoCrop](ProjectFileSystem& fs) {
            Creation creation;
            creation.outcome = ProjectDisk::createProject(fs, folder, created, autoCrop, &creation.record);
            return creation;
        },
        [this, done](Creation creation) {
            if (!creation.outcome.ok) {
                alert(QStringLiteral("Fenmoor cannot make a new project."), creation.outcome.message);
                done(false);
                return;
            }
            // Closed only now that the new folder exists: a creation that fails returns above and
            // leaves the open project as it was.
            closeOpenProject();
            const QString name = creation.record->strProjectCreationDate();
            // Put at the front to keep the list newest first. The new project becomes the current
            // one only after the reload signal, so appliedIndex() is -1 while the rows are
            // rebuilt, and the mark follows with appliedProjectChanged() below.
            mtAryProjectInfos_.insert(mtAryProjectInfos_.begin(), {name, creation.record, {}});
            emit projectListReloaded();
            oCurrentProjectInfoItem_ = creation.record;
            currentName_ = name;
            // Set before the delegate is called, so that file names resolved during
            // willOpenProjectWith() belong to the new project.
            fm::SharedState::instance().g_ProjectPath.set(currentProjectFolder());
            if (oDelegate_) {
                oDelegate_->willOpenProjectWith(nullptr);
                oDelegate_->didCreateProject();
            }
            emit appliedProjectChanged(appliedIndex());
            done(true);
        });
}

// --- open ---

bool ProjectStore::willOpenProjectItem(const std::shared_ptr<ProjectInfoItem>& record)
{
    const int index = indexOf(record);
    if (index < 0) {
        return false;
    }
    // The project is open already: the signal only renews its mark. Nothing is saved or read
    // again, and this works while the store is busy.
    if (record == oCurrentProjectInfoItem_) {
        emit appliedProjectChanged(index);
        return true;
    }
    if (record->isDamaged() && !busy_) {
        // Said before anything is saved or closed: the open project stays as it is.
        openEntry(mtAryProjectInfos_[static_cast<size_t>(index)].name, [](bool) {});
        return false;
    }
    if (!begin("open")) {
        return false;
    }
    // The name is kept rather than the index, as a save may run on the disk queue before the
    // opening starts. The true returned below means that the opening was started, not that it
    // succeeded.
    const QString name = mtAryProjectInfos_[static_cast<size_t>(index)].name;
    saveIfEdited([this, name](bool saved) {
        if (!saved) {
            end();
            return;
        }
        openEntry(name, [this](bool) { end(); });
    });
    return true;
}

void ProjectStore::openEntry(const QString& name, Done done)
{
    const QString folder = strProjectInfoDirecotry_;
    if (const int index = indexOfName(name); index >= 0) {
        const auto& record = mtAryProjectInfos_[static_cast<size_t>(index)].record;
        // A damaged record is refused before g_ProjectPath is touched, and `done` is called at
        // once, before openEntry() returns.
        if (record->isDamaged()) {
            alert(QStringLiteral("The project \u201c%1\u201d cannot be opened.").arg(name),
                QStringLiteral(
                    "Its record cannot be read: %1.\n\nThe project folder is left on disk as it is.")
                    .arg(record->strDamage()));
            done(false);
            return;
        }
    }
    // The tracks' items resolve their file names against g_ProjectPath while they are
    // unarchived: it names the project being opened from here on, and the open one's
    // folder again when the opening fails.
    fm::SharedState::instance().g_ProjectPath.set(ProjectFolder::projectPath(folder, name));
    onDisk<Opening>(
        [folder, name](ProjectFileSystem& fs) {
            Opening opening;
            opening.outcome = ProjectDisk::readProjectData(
                fs, folder, name, &opening.tracks, &opening.exists, &opening.broughtBack);
            if (opening.outcome.ok && opening.exists) {
                // What the files of clips that cannot be read are found among: listed
                // here, as a folder on a disk that stops answering must not hold the window.
                opening.files = filesIn(fs, ProjectFolder::projectPath(folder, name));
            }
            return opening;
        },
        [this, name, done](Opening opening) {
            // Looked up again, because the list may have changed during the disk work. An entry
            // that is gone is handled like a failed read.
            const int index = indexOfName(name);
            if (!opening.outcome.ok || index < 0) {
                const auto record
                    = index < 0 ? nullptr : mtAryProjectInfos_[static_cast<size_t>(index)].record;
                fm::SharedState::instance().g_ProjectPath.set(currentProjectFolder());
                alert(QStringLiteral("The project \u201c%1\u201d cannot be opened.")
                          .arg(record ? record->strProjectName() : name),
                    opening.outcome.message + QStringLiteral("\n\nThe project is left on disk as it is."));
                done(false);
                return;
            }
            // The old project is closed only after the new one's data has been read, so a failed
            // read leaves it open.
            closeOpenProject();
            const Entry& entry = mtAryProjectInfos_[static_cast<size_t>(index)];
            oCurrentProjectInfoItem_ = entry.record;
            currentName_ = name;
            openedFiles_ = opening.files;
            fm::SharedState::instance().g_ProjectPath.set(currentProjectFolder());
            QStringList broughtBack = entry.broughtBack + opening.broughtBack;
            QStringList shorterFiles;
            const QString projectName = entry.record->strProjectName();
            if (oDelegate_) {
                // What the tracks note as they take their data (a title, a clip held to a
                // file now shorter, named by its place).
                const fm::bounds::BoundsNotes placed;
                oDelegate_->willOpenProjectWith(opening.exists ? &opening.tracks : nullptr);
                broughtBack += placed.notes();
                shorterFiles = placed.shorterFiles();
            }
            if (!broughtBack.isEmpty() || !shorterFiles.isEmpty()) {
                alert(openedWithChangesMessage(projectName, name), changesDetails(shorterFiles, broughtBack));
            }
            emit appliedProjectChanged(index);
            done(true);
        });
}

void ProjectStore::closeOpenProject()
{
    if (!oCurrentProjectInfoItem_) {
        return;
    }
    // Told while the record and the folder name are still set, so the delegate can ask which
    // project is closing. With nothing open the method returned above, without a signal.
    // g_ProjectPath is left alone; the caller sets it for the next project.
    if (oDelegate_) {
        oDelegate_->willCloseProject();
    }
    oCurrentProjectInfoItem_.reset();
    currentName_.clear();
    openedFiles_.clear();
    emit appliedProjectChanged(-1);
}

// --- save ---

bool ProjectStore::saveProject()
{
    // The open project is checked first: begin() must not succeed here when there is nothing to
    // save, as no end() would follow. Unlike saveIfEdited(), this saves whether or not the project
    // counts as edited.
    if (!oCurrentProjectInfoItem_ || !begin("save")) {
        return false;
    }
    saveOpenProject([this](bool) { end(); });
    return true;
}

// Reports true when the caller may leave the open project: it was saved, it had no changes, or
// there was none. False means that the wait for imports was cancelled or the save failed, and
// callers then stop and keep the project open.
void ProjectStore::saveIfEdited(Done done)
{
    if (!oCurrentProjectInfoItem_ || !oDelegate_) {
        done(true);
        return;
    }
    // The clips of the imports under way belong to the open project: it is saved with
    // them. A wait cancelled saves nothing, and the other project does not open.
    oDelegate_->whenImportsPlaced([this, done = std::move(done)](bool placed) {
        // The conditions are tested again because the wait may have been long. A project that went
        // away in the meantime needs no save, so `placed` is passed on as it is.
        if (!placed || !oCurrentProjectInfoItem_ || !oDelegate_) {
            done(placed);
            return;
        }
        // Comes before the question below, so a change that is made by ending an edit still counts
        // as edited.
        oDelegate_->finishEditing();
        if (oDelegate_->isProjectEdited()) {
            saveOpenProject(done);
        } else {
            done(true);
        }
    });
}

void ProjectStore::saveOpenProject(Done done)
{
    // Copied now, because the callback runs after the disk work and has to speak of the project
    // that was saved, whatever is current by then.
    const auto record = oCurrentProjectInfoItem_;
    const QString name = currentName_;
    const QString folder = strProjectInfoDirecotry_;
    const QString projectFolder = currentProjectFolder();
    auto fail = [this, record, done](const QString& details, bool unchanged) {
        alert(QStringLiteral("The project \u201c%1\u201d could not be saved.").arg(record->strProjectName()),
            details + unchangedNote({false, {}, unchanged}));
        if (oDelegate_) {
            oDelegate_->didSaveProject(false);
        }
        done(false);
    };

    if (oDelegate_) {
        // Comes before the archive is built, so what the delegate puts into the record is saved
        // with it.
        oDelegate_->willSaveProject(*record);
    }
    auto content = std::make_shared<ProjectSaveContent>();
    QString error;
    if (!ProjectSavePlan::build(*record, tracks_, ProjectFolder::temporarySavePath(folder), projectFolder,
            content.get(), &error)) {
        // `unchanged` is true here because the build only collects content and the disk work has
        // not been queued yet.
        fail(error, true);
        return;
    }
    BusyWindowController* busy = busy_window_;
    onDisk<ProjectDisk::Outcome>(
        [folder, name, content, busy](ProjectFileSystem& fs) {
            // Copies of outside media can take a while: the busy window shows how far.
            return ProjectDisk::saveProject(fs, folder, name, *content, [busy](double fraction) {
                if (busy) {
                    busy->setProgress(fraction);
                }
            });
        },
        [this, record, projectFolder, done, fail](ProjectDisk::Outcome outcome) {
            if (!outcome.ok) {
                fail(outcome.message, outcome.unchanged);
                return;
            }
            postSaveProject(projectFolder, outcome.skipped);
            // Found again by its record after the disk work; a project that has left the list has
            // no row to refresh.
            if (const int index = indexOf(record); index >= 0) {
                emit projectInfoUpdated(index);
            }
            if (oDelegate_) {
                oDelegate_->didSaveProject(true);
            }
            done(true);
        });
}

void ProjectStore::updateCurrentProject()
{
    const int index = appliedIndex();
    if (index < 0) {
        return;
    }
    // Only the record is written; the tracks wait for a save.
    writeRecordOf(mtAryProjectInfos_[static_cast<size_t>(index)]);
    emit projectInfoUpdated(index);
}

void ProjectStore::writeRecordOf(const Entry& entry)
{
    QString error;
    // Archived at once on the calling thread, so later changes to the record cannot reach the
    // queued write. There is no begin() here: the write is accepted while the store is busy and
    // takes its turn behind the work already queued. Empty data means that the archive failed, and
    // nothing is written.
    const QByteArray data = entry.record->archivedData(&error);
    const QString projectName = entry.record->strProjectName();
    if (data.isEmpty()) {
        alert(QStringLiteral("The project \u201c%1\u201d could not be updated.").arg(projectName), error);
        return;
    }
    const QString folder = strProjectInfoDirecotry_;
    const QString name = entry.name;
    onDisk<ProjectDisk::Outcome>(
        [folder, name, data](
            ProjectFileSystem& fs) { return ProjectDisk::writeRecord(fs, folder, name, data); },
        [this, projectName](ProjectDisk::Outcome outcome) {
            if (!outcome.ok) {
                alert(QStringLiteral("The project \u201c%1\u201d could not be updated.").arg(projectName),
                    outcome.message);
            }
        });
}

// --- rename ---

void ProjectStore::didUpdateProjectName(int index, const QString& name)
{
    const auto record = projectInfoOfIndex(index);
    if (!record) {
        return;
    }
    if (record->isDamaged()) {
        // Writing a record would replace what is left of the damaged one.
        alert(QStringLiteral("The project \u201c%1\u201d cannot be renamed.").arg(record->strProjectName()),
            QStringLiteral("Its record cannot be read: %1.").arg(record->strDamage()));
        // Makes the row show the record again, which puts the old name back in its field.
        emit projectInfoUpdated(index);
        return;
    }
    // Only the name inside the record changes. The entry's own name, which is the folder's, stays,
    // so paths and lookups by name remain valid.
    record->setStrProjectName(name);
    // Written at once, the open project's too, so a new name is never lost with an
    // unsaved window.
    writeRecordOf(mtAryProjectInfos_[static_cast<size_t>(index)]);
    emit projectInfoUpdated(index);
    if (record == oCurrentProjectInfoItem_ && oDelegate_) {
        oDelegate_->didUpdateProjectName(name);
    }
}

// --- delete ---

bool ProjectStore::willDeleteProjectItem(const std::shared_ptr<ProjectInfoItem>& record)
{
    const int index = indexOf(record);
    if (index < 0 || !begin("delete")) {
        return false;
    }
    const QString name = mtAryProjectInfos_[static_cast<size_t>(index)].name;
    const bool wasOpen = record == oCurrentProjectInfoItem_;
    // The delegate hears willDeleteProject() here instead of willCloseProject(), and nothing is
    // saved first. The entry stays in the list until the disk confirms the deletion, so a failure
    // keeps its row.
    if (wasOpen) {
        if (oDelegate_) {
            oDelegate_->willDeleteProject();
        }
        oCurrentProjectInfoItem_.reset();
        currentName_.clear();
        emit appliedProjectChanged(-1);
    }
    const QString folder = strProjectInfoDirecotry_;
    onDisk<ProjectDisk::Outcome>(
        [folder, name](ProjectFileSystem& fs) { return ProjectDisk::deleteProject(fs, folder, name); },
        [this, name, record, wasOpen](ProjectDisk::Outcome outcome) {
            auto finish = [this](bool) { end(); };
            if (!outcome.ok) {
                alert(QStringLiteral("The project \u201c%1\u201d could not be deleted.")
                          .arg(record->strProjectName()),
                    outcome.message);
                if (wasOpen) {
                    // The project was closed before the attempt and still exists in the list, so
                    // it is opened again. If that fails too, the entry with the greatest folder
                    // name is tried, and a new project after that.
                    openEntry(name, [this, finish](bool reopened) {
                        if (reopened) {
                            finish(true);
                        } else {
                            openMostRecent(false, finish);
                        }
                    });
                } else {
                    finish(false);
                }
                return;
            }
            if (const int at = indexOfName(name); at >= 0) {
                mtAryProjectInfos_.erase(mtAryProjectInfos_.begin() + at);
                emit projectListReloaded();
                // Removing a row moves those below it up: with the open project at 3 and row 1
                // deleted, the mark has to go to 2. When the open project itself was deleted the
                // index is -1 until the next one opens.
                emit appliedProjectChanged(appliedIndex());
            }
            if (wasOpen) {
                openMostRecent(false, finish);
            } else {
                finish(true);
            }
        });
    return true;
}

// --- quit ---

void ProjectStore::whenIdle(std::function<void()> then)
{
    // Runs `then` at once when nothing is under way, before this method returns; otherwise end()
    // calls it one time, after the operation's alerts.
    if (!busy_) {
        then();
        return;
    }
    whenIdle_.push_back(std::move(then));
}
