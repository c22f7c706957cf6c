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
// the session's end, which goes through the main window's close prompt.
//
// Its end (the destructor, which main() runs before the application object goes) closes
// the windows, then waits, serving events, for the work the export's threads still have
// under way (fm::waitForWorkUnderWay: the frames a stopped title still draws, converters
// and the DVD's menu making and build letting go), at most kLastWorkWait: the
// application's end takes Qt's font and paint state and thread pools with it, under any
// thread still drawing.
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
#include <memory>

class PreferenceWndController;
class QSessionManager;

namespace fm {
class ColorChooser;
class DesktopServices;
} // namespace fm

class AppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString kAlreadyRunning = QStringLiteral("Fenmoor Is Already Running");
    static inline const QString kCannotStart = QStringLiteral("Fenmoor Cannot Start");
    static inline const QString kFolderAlert = QStringLiteral("Fenmoor Cannot Create Its Folders");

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
    };

    // The help pages the Help menu opens, in its order.
    static QList<QUrl> helpUrls();

    // How long the end waits for the work under way, at most.
    static constexpr std::chrono::seconds kLastWorkWait {15};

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
};
