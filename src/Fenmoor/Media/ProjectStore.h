#pragma once
// ProjectStore: the list of projects in the projects folder, the open project, and the
// project operations: list and open the most recently modified project at launch,
// create, open (switch), save, rename, delete. It is the store half of the media panel
// (UniversalMediaViewController); the main window is its delegate and wires it to the
// busy window, the asker and the tracks.
//
// Every operation is split in two: what reads or writes the model (archiving, the
// delegate's callbacks) runs on the GUI thread, and only the file work runs on the
// store's disk queue, one job after another. While an operation runs the busy window is
// up, the store is busy (projectStoreBusyChanged), and new, open, save, delete and quit
// are refused or, for quit, deferred until it ends. The GUI thread never waits for the
// disk queue.
//
// Failures are failures: a save that cannot write, link, copy, sync or rename leaves the
// project on disk as it was, tells the delegate didSaveProject(false) (the window stays
// marked edited), and the person reads what failed in an alert. An edited project whose
// save fails is not closed: a switch, a new project or a delete of it does not happen.
// See ProjectDisk for how a save replaces a folder and how the launch recovers an
// interrupted one.
//
// Identity: a project is the folder name it was listed under (ProjectFolder); archives
// never name a path.
//
// Damaged projects: a folder whose record cannot be read stays listed under its folder's
// name with the reason (ProjectInfoItem::damagedStandIn); opening it says why it cannot
// be opened, and it is never renamed or written. A project opened with values brought
// back within bounds (fm::bounds) is opened, and the person is told which ones, once.
//
// Threads: GUI thread only, except the disk queue it owns. Destroying the store waits
// for the disk job that runs (a save finishes).

#include "Fenmoor/Media/ProjectDisk.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/ProjectListInterfaces.h"
#include "Fenmoor/Media/ProjectStoreDelegate.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class BusyWindowController;
namespace fm {
class Asker;
class SerialQueue;
} // namespace fm

class ProjectStore : public QObject, public ProjectListDataSource, public ProjectListDelegate {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit ProjectStore(std::shared_ptr<ProjectFileSystem> files = nullptr, QObject* parent = nullptr);
    ~ProjectStore() override;

    // The alert of an opening with changes: its message, and its details: the clips held
    // to their files now shorter on disk, then the values brought back within bounds (a
    // few of each, one a line, and how many more).
    static QString openedWithChangesMessage(const QString& projectName, const QString& folderName);
    static QString changesDetails(const QStringList& shorterFiles, const QStringList& values);

    // --- wiring (before the first operation) ---
    void setDelegate(ProjectStoreDelegate* delegate) { oDelegate_ = delegate; }
    void setTrackSource(ProjectTrackSource* tracks) { tracks_ = tracks; }
    // Tells the person what failed, once the operation has ended and the busy window is
    // down. Without one, failures are only logged.
    void setAsker(fm::Asker* asker) { asker_ = asker; }
    // The busy sheet to show over `window` while an operation runs.
    void setBusyWindow(BusyWindowController* busy, QObject* window);
    // The wall clock, for creation names and the 1.0 s rule of New.
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // --- operations (the main window) ---
    // Sets the projects folder (made when missing), recovers what an interrupted save
    // left, lists the projects and opens the most recently modified one, or makes a new
    // one when there is none.
    void updateProjectInfoDirecotry(const QString& projectsFolder);
    // A new project, opened. Refused (false) while busy, and within 1.0 s of the
    // previous request when projects exist (every request restarts that second).
    bool createProject();
    // Saves the open project. False when refused (busy, nothing open); the outcome comes
    // as didSaveProject.
    bool saveProject();
    // Writes the open project's record into its folder and refreshes its row.
    void updateCurrentProject();
    // Runs `then` now when no operation runs, else when the running one has ended (after
    // its didSaveProject and the clips' move to the saved folder, so the window can
    // still keep an unsaved project open, and an export looks at the files as saved).
    void whenIdle(std::function<void()> then);
    void quitWhenIdle(std::function<void()> quit) { whenIdle(std::move(quit)); }

    // --- the project list's delegate ---
    // Opens the record's project (saving the open one first when edited). Choosing the
    // open project does nothing. False when refused.
    bool willOpenProjectItem(const std::shared_ptr<ProjectInfoItem>& record) override;
    // Deletes the record's project (after the person confirmed). Deleting the open one
    // opens the most recently created remaining project, or a new one.
    bool willDeleteProjectItem(const std::shared_ptr<ProjectInfoItem>& record) override;
    // The record at `index` got the name; it is written into its folder at once.
    void didUpdateProjectName(int index, const QString& name) override;

    // --- the project list's data source ---
    int numberOfProjectInfos() const override { return static_cast<int>(mtAryProjectInfos_.size()); }
    std::shared_ptr<ProjectInfoItem> projectInfoOfIndex(int index) const override;
    bool shouldSetProjectName(const QString&, int) const override { return true; }
    // The row of the open project, or -1.
    int appliedIndex() const override;

    // --- state ---
    std::shared_ptr<ProjectInfoItem> oCurrentProjectInfoItem() const { return oCurrentProjectInfoItem_; }
    // The open project's folder, or empty.
    QString currentProjectFolder() const;
    // The names of the files in the open project's folder, as the disk queue listed them
    // while it read the project (sorted by name); empty for a new project.
    QStringList openedProjectFiles() const { return openedFiles_; }
    QString strProjectInfoDirecotry() const { return strProjectInfoDirecotry_; }
    bool isBusy() const { return busy_; }

signals:
    // For the project list: rows were added, removed or reordered.
    void projectListReloaded();
    // The record at index changed (name, dates, preview).
    void projectInfoUpdated(int index);
    // The open project's row, or -1.
    void appliedProjectChanged(int index);

private:
    struct Entry {
        QString name; // the folder's name: the project's identity
        std::shared_ptr<ProjectInfoItem> record;
        QStringList broughtBack; // the record's values brought back within bounds
    };
    using Done = std::function<void(bool)>;

    // Runs work on the disk queue and then done(result) on the GUI thread, unless the
    // store has gone.
    template <class Result>
    void onDisk(std::function<Result(ProjectFileSystem&)> work, std::function<void(Result)> done);

    bool begin(const char* operation);
    void end();
    void alert(const QString& message, const QString& details);
    int indexOf(const std::shared_ptr<ProjectInfoItem>& record) const;
    int indexOfName(const QString& name) const;
    QDateTime now() const;

    // The steps the operations are made of; each ends by calling done.
    void saveOpenProject(Done done);
    void saveIfEdited(Done done);
    void openEntry(const QString& name, Done done);
    void createEntry(Done done);
    void openMostRecent(bool byModification, Done done);
    void closeOpenProject();
    void writeRecordOf(const Entry& entry);

    ProjectStoreDelegate* oDelegate_ = nullptr;
    ProjectTrackSource* tracks_ = nullptr;
    fm::Asker* asker_ = nullptr;
    std::vector<std::pair<QString, QString>> pendingAlerts_;
    BusyWindowController* busy_window_ = nullptr;
    QPointer<QObject> window_;
    Clock clock_;

    QString strProjectInfoDirecotry_;
    std::vector<Entry> mtAryProjectInfos_;
    std::shared_ptr<ProjectInfoItem> oCurrentProjectInfoItem_;
    QString currentName_;
    QStringList openedFiles_;
    QDateTime oLastCreateDate_;
    bool busy_ = false;
    std::vector<std::function<void()>> whenIdle_;

    std::shared_ptr<ProjectFileSystem> files_;
    std::unique_ptr<fm::SerialQueue> disk_;
};
