#pragma once
// AppDelegate: the application's start and end. At launch it resets the shared state
// (auto-crop from "AutoCropPhotoKey", on when not stored), makes the folders ready
// (AppFolders: a private temporary folder emptied at every launch, the data folder and
// its subfolders, the single-instance lock), builds the preferences and main windows,
// shows the main window and lets the project store open the latest project. A folder that
// cannot be made is named in one alert; a second instance says that Fenmoor is already
// running and ends without touching anything, and so does an instance that cannot take
// the lock at all (it says why).
//
// It serves the application's own menu items (Preferences, About, the help pages) and
// the session's end, which goes through the main window's close prompt; where nobody can
// be asked, a running export is stopped as Stop Export stops it and an edited project is
// saved. A signal that asks the program to end (SIGTERM, SIGINT, SIGHUP: EndSignals,
// from attach on) ends it as Quit does, asking nobody: a question up is answered as the
// end answers it (fm::Asker::endQuestions: the close's Save, Stop Export), a wait for
// music being added is given up, a running export stopped, an edited project saved,
// then the window closed (MainWndController::endWithoutAsking); when the close has not
// come within the end's bound (kLastWorkWait: a save that does not end), the end goes on
// without it.
//
// Its end (terminate, main()'s last step once the event loop has ended, before the
// application object goes; else the destructor) hides the windows at once, lets the
// project store's work end and then the single-instance lock go (a new start is not
// refused by a process that only finishes), stops a running export, lets the main
// window's queued work run out, closes the windows, and waits, serving events, for the
// work the export's threads still have under way (fm::waitForWorkUnderWay: the frames a
// stopped title still draws, the menu pages, converters, the sound and the DVD's build
// letting go), then ends the threads of ours that use Qt's per-thread state and waits for
// those that end on their own (the media pages' threads: fm::endProcessThreads), all
// within lastWorkWait (kLastWorkWait). When that runs out, it says in the log what still
// runs, leaves the window it could not destroy, and ends the process without destroying
// the application object (fm::leaveWithWorkUnderWay), whose end would take Qt's font and
// paint state and thread pools away under a thread still drawing.
//
// Threads: GUI thread only. Ownership: owns the windows; the services are the caller's.

#include "Fenmoor/Shell/AppFolders.h"
#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RandomSource.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PreferenceWndController;
class QApplication;
class QSessionManager;

namespace fm {
class ColorChooser;
class DesktopServices;
class EndSignals;
} // namespace fm

class AppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString kAlreadyRunning = QStringLiteral("Fenmoor Is Already Running");
    static inline const QString kCannotStart = QStringLiteral("Fenmoor Cannot Start");
    static inline const QString kFolderAlert = QStringLiteral("Fenmoor Cannot Create Its Folders");
    // How long the end waits for the work under way, at most.
    static constexpr std::chrono::seconds kLastWorkWait {15};

    struct Options {
        fm::Asker* asker = nullptr; // required
        fm::FileChooser* chooser = nullptr; // required
        fm::DesktopServices* desktop = nullptr; // required
        fm::ColorChooser* colors = nullptr; // the editors' colour picker (QColorDialog when null)
        MainWndController::PortsFactory tracks;
        // The new blocks' random choices (Qt's global generator when empty; tests seed one).
        fm::RandomSource random;
        std::shared_ptr<AudioInputBackend> audioInput;
        std::shared_ptr<ProjectFileSystem> projectFiles;
        // The export's conversion, DVD side and folders (empty: the real ones).
        ExportCoordinator::Services exportServices;
        // Folders (empty: the user's own, AppFolders).
        QString dataFolder;
        QString temporaryFolder;
        // Whether an alert may be shown for a second instance (no one reads one offscreen).
        bool alertWhenAlreadyRunning = true;
        // How long the end waits for the work under way, at most (tests shorten it).
        std::chrono::milliseconds lastWorkWait = kLastWorkWait;
        // The end's wait for that work (empty: fm::waitForWorkUnderWay; tests end a piece
        // of work just as the wait gives up).
        std::function<bool(std::chrono::milliseconds)> waitForWork;
    };

    // The help pages the Help menu opens, in its order.
    static QList<QUrl> helpUrls();

    explicit AppDelegate(Options options, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch; false when another instance runs or the lock cannot be taken (said on
    // stderr and, where someone can read it, in an alert): the caller then exits.
    bool applicationDidFinishLaunching();

    MainWndController* mainWndController() const { return mainWnd_.get(); }
    PreferenceWndController* preferenceWndController() const { return preferences_.get(); }
    const fm::AppFolders& folders() const { return folders_; }

    void openPreferencesWnd();
    void openHelpUrl(int index);
    // The session manager asks before the session ends.
    void commitDataRequest(QSessionManager& manager);
    // Ties the delegate to the application object as main() runs it, from now on: a close
    // that was allowed quits the event loop, the session manager's question reaches
    // commitDataRequest, and the signals that ask the program to end reach endOnSignal.
    void attach(QApplication& app);
    // A signal asked the program to end (see above); later ones while it ends change
    // nothing.
    void endOnSignal(int signal);
    // The end, once the event loop has ended (see above); true when everything ended and
    // the application object may go, false when work is still under way. Once only; the
    // destructor calls it when nobody has.
    bool applicationWillTerminate();
    // What the end says it leaves under way, by kind ("Fenmoor ends while 2 pieces of an
    // export's work and 1 thumbnail being made are still under way"); empty when nothing.
    static QString workStillUnderWay();
    // The program's last step (main's): applicationWillTerminate, then `status` back when
    // the application object may go; else the process ends here with `status`
    // (fm::leaveWithWorkUnderWay).
    int terminate(int status);

signals:
    // The main window was allowed to close: the application ends.
    void applicationShouldTerminate();

private:
    void setupApp();

    Options options_;
    fm::AppFolders folders_;
    std::unique_ptr<MainWndController> mainWnd_;
    // The project list's New: the main window makes the project.
    fm::ObserverToken newProjectObserver_;
    std::unique_ptr<PreferenceWndController> preferences_;
    std::optional<bool> ended_; // applicationWillTerminate's answer, once given
    std::unique_ptr<fm::EndSignals> endSignals_;
    bool endingOnSignal_ = false;
    bool terminating_ = false; // applicationWillTerminate has begun
};
