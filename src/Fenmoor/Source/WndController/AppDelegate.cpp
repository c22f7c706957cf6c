#include "AppDelegate.h"

#include "PreferenceWndController.h"

#include "Fenmoor/Media/ProjectInfoSetViewController.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Shell/EndSignals.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/DesktopServices.h"
#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "platform/foundation/ProcessThreads.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

QList<QUrl> AppDelegate::helpUrls()
{
    return {QUrl(QStringLiteral("https://fenmoor.org/help/slideshows")),
        QUrl(QStringLiteral("https://fenmoor.org/help/text-and-audio")),
        QUrl(QStringLiteral("https://fenmoor.org/help/projects-and-export")),
        QUrl(QStringLiteral("https://fenmoor.org/support"))};
}

AppDelegate::AppDelegate(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
{
    Q_ASSERT(options_.asker && options_.chooser && options_.desktop);
}

AppDelegate::~AppDelegate()
{
    if (!ended_) {
        applicationWillTerminate();
    }
}

void AppDelegate::attach(QApplication& app)
{
    connect(this, &AppDelegate::applicationShouldTerminate, &app, &QApplication::quit, Qt::QueuedConnection);
    connect(
        &app, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager& manager) { commitDataRequest(manager); }, Qt::DirectConnection);
    endSignals_ = std::make_unique<fm::EndSignals>();
    if (!endSignals_->isListening()) {
        qWarning().noquote() << "Fenmoor cannot hear the signals that ask it to end; they end it at once";
    }
    connect(endSignals_.get(), &fm::EndSignals::received, this, &AppDelegate::endOnSignal);
}

void AppDelegate::endOnSignal(int signal)
{
    // The end has begun (the event loop is over, or a signal came before): it has its
    // own bound.
    if (endingOnSignal_ || terminating_) {
        return;
    }
    endingOnSignal_ = true;
    qInfo().noquote() << QStringLiteral("Fenmoor ends on %1").arg(fm::EndSignals::name(signal));
    // Nobody is there to answer: a question up now (a close's Save / Don't Save, its Stop
    // Export) takes the end's answer, and no later one waits.
    options_.asker->endQuestions();
    if (!mainWnd_) {
        emit applicationShouldTerminate();
        return;
    }
    // The close comes once the export has stopped and the project is on disk (a wait for
    // music being added given up); a close that does not come within the bound (a save
    // held up) does not keep the program from ending: its end waits for the store in turn.
    QTimer::singleShot(options_.lastWorkWait, this, [this] {
        if (!terminating_) {
            qWarning().noquote() << "Fenmoor ends without its window's close, which did not come in time";
            emit applicationShouldTerminate();
        }
    });
    mainWnd_->endWithoutAsking();
}

bool AppDelegate::applicationWillTerminate()
{
    if (ended_) {
        return *ended_;
    }
    terminating_ = true;
    // A signal that asks for the end from here on finds it under way: it ends nothing
    // more, to the process's exit.
    if (endSignals_) {
        endSignals_->holdToTheEnd();
    }
    const auto until = std::chrono::steady_clock::now() + options_.lastWorkWait;
    // The person sees the end at once.
    if (mainWnd_) {
        mainWnd_->hide();
    }
    if (preferences_) {
        preferences_->hide();
    }
    // The project's files are written (a save that still runs ends first); from then on a
    // new start may come while this process finishes its work.
    const bool stored
        = !mainWnd_ || fm::serveEventsUntil([this] { return !mainWnd_->projectStore().isBusy(); }, until);
    if (stored) {
        folders_.releaseLock();
    } else {
        qWarning().noquote() << "Fenmoor ends while the project store still works on the project's files";
    }
    // A stopped export's threads may still be ending (a last frame or menu page drawn, a
    // read that has not returned, a converter or the DVD's build letting go of what it
    // held): the application object goes after this, and with it what they draw with.
    bool ended = stored && (!mainWnd_ || mainWnd_->finishWork(until));
    if (!ended) {
        // Its work reads the window: it is left as it is, for the process's end.
        (void)mainWnd_.release();
    } else {
        // The preferences window is the main window's child: it goes first.
        preferences_.reset();
        mainWnd_.reset();
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const auto wait = options_.waitForWork ? options_.waitForWork : fm::waitForWorkUnderWay;
        (void)wait(std::max(left, std::chrono::milliseconds(0)));
        // One count decides and is told: work that ended just as the wait gave up has
        // ended, and the end goes on as if the wait had seen it.
        const int pieces = fm::workUnderWay();
        ended = pieces == 0;
        if (!ended) {
            qWarning().noquote() << workStillUnderWay();
        } else {
            // The work thread and the pools drew with Qt's per-thread state: they end
            // while the application object, and that state, are still there.
            ended = fm::endProcessThreads(until);
        }
    }
    ended_ = ended;
    return ended;
}

QString AppDelegate::workStillUnderWay()
{
    struct Kind {
        fm::WorkKind kind;
        const char* one;
        const char* many;
    };
    static constexpr Kind kinds[] = {
        {fm::WorkKind::Export, "1 piece of an export's work", "%1 pieces of an export's work"},
        {fm::WorkKind::PhotoImport, "1 photo being imported", "%1 photos being imported"},
        {fm::WorkKind::Thumbnail, "1 thumbnail being made", "%1 thumbnails being made"},
    };
    QStringList parts;
    int total = 0;
    for (const Kind& kind : kinds) {
        const int n = fm::workUnderWay(kind.kind);
        if (n > 0) {
            parts << (n == 1 ? QString::fromLatin1(kind.one) : QString::fromLatin1(kind.many).arg(n));
            total += n;
        }
    }
    if (parts.isEmpty()) {
        return {};
    }
    const QString what = parts.size() == 1
        ? parts.front()
        : QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
            + parts.back();
    return QStringLiteral("Fenmoor ends while %1 %2 still under way").arg(what, total == 1 ? "is" : "are");
}

int AppDelegate::terminate(int status)
{
    if (!applicationWillTerminate()) {
        fm::leaveWithWorkUnderWay(status);
    }
    return status;
}

bool AppDelegate::applicationDidFinishLaunching()
{
    // Shared state at launch.
    auto& shared = fm::SharedState::instance();
    shared.reset();
    shared.g_AutoCrop.store(
        PreferenceWndController::preferenceValueForKey(PreferenceWndController::kAutoCropPhotoKey, true)
            .toBool());

    // Folders and the one-instance lock.
    if (options_.dataFolder.isEmpty()) {
        folders_.prepare();
    } else {
        folders_.prepare(options_.dataFolder,
            options_.temporaryFolder.isEmpty() ? fm::AppFolders::temporaryFolderPath(options_.dataFolder)
                                               : options_.temporaryFolder);
    }
    if (folders_.alreadyRunning()) {
        const QString details = tr("Another Fenmoor window is open for this user. Use that one, "
                                   "or quit it before starting Fenmoor again.");
        std::fprintf(stderr, "%s: %s\n", qPrintable(kAlreadyRunning), qPrintable(details));
        if (options_.alertWhenAlreadyRunning) {
            options_.asker->alert(kAlreadyRunning, details);
        }
        return false;
    }
    if (!folders_.lockError().isEmpty()) {
        const QString remedy = folders_.lockDiskFull()
            ? tr("The disk that holds %1 is full. Make room on it, then start Fenmoor again.")
                  .arg(folders_.dataFolder())
            : tr("Make the folder writable, then start Fenmoor again.");
        const QString details = tr("Fenmoor could not make sure that no other Fenmoor window is working on "
                                   "your projects, so it did not start and changed nothing.\n%1\n%2")
                                    .arg(folders_.lockError(), remedy);
        std::fprintf(stderr, "%s: %s\n", qPrintable(kCannotStart), qPrintable(details));
        if (options_.alertWhenAlreadyRunning) {
            options_.asker->alert(kCannotStart, details);
        }
        return false;
    }
    shared.g_TempPath.set(folders_.temporaryFolder());
    shared.g_StrBundleIDPath.set(folders_.dataFolder());

    // The windows.
    MainWndController::Services services;
    services.asker = options_.asker;
    services.chooser = options_.chooser;
    services.colors = options_.colors;
    services.tracks = options_.tracks;
    services.random = options_.random;
    services.audioInput = options_.audioInput;
    services.projectFiles = options_.projectFiles;
    services.projectsFolder = folders_.projectInfoDirectory();
    services.recordAudioFolder = folders_.recordAudioDirectory();
    mainWnd_ = std::make_unique<MainWndController>(std::move(services));
    // The Export button and the export windows (a child of the window).
    new MainWndExport(
        *mainWnd_, *options_.asker, *options_.chooser, *options_.desktop, options_.exportServices);
    // Over the main window: it opens centred on it and stays in front of it.
    preferences_ = std::make_unique<PreferenceWndController>(*options_.desktop, mainWnd_.get());
    preferences_->setAsker(options_.asker);
    preferences_->setDelegate([this](bool keepSource) { mainWnd_->reflushPhotoKeepSourceRate(keepSource); });
    connect(
        mainWnd_.get(), &MainWndController::closeApproved, this, &AppDelegate::applicationShouldTerminate);
    setupApp();

    // The media panel: recordings, the media browser and the project list over the store.
    auto* panel = new UniversalMediaViewController(&mainWnd_->projectStore(), options_.asker);
    panel->initialyExpandMainItem(0, 0, 0.4);
    panel->updateRecordAudioDirectory(folders_.recordAudioDirectory());
    panel->updateRecordVideoDirecotry(folders_.recordVideoDirectory());
    mainWnd_->setMediaPanel(panel);
    newProjectObserver_ = fm::NotificationCenter::defaultCenter().addObserver(
        kNotificationNewProject, nullptr, [this](const fm::Notification&) { mainWnd_->createProject(); });

    mainWnd_->fitToScreen();
    mainWnd_->show();
    mainWnd_->windowDidLoad();

    if (!folders_.failedFolders().isEmpty()) {
        const QStringList failed = folders_.failedFolders();
        QTimer::singleShot(0, mainWnd_.get(), [this, failed] {
            options_.asker->alert(kFolderAlert,
                tr("Recordings and projects cannot be kept until these folders can be made:\n%1")
                    .arg(failed.join(QLatin1Char('\n'))));
        });
    }
    return true;
}

void AppDelegate::setupApp()
{
    QMenuBar* bar = mainWnd_->menuBar();
    const QString name = QApplication::applicationDisplayName().isEmpty()
        ? QStringLiteral("Fenmoor")
        : QApplication::applicationDisplayName();
    QMenu* edit = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->text() == tr("&Edit")) {
            edit = action->menu();
        }
    }
    if (edit) {
        edit->addSeparator();
        QAction* prefs = edit->addAction(tr("Preferences..."), this, [this] { openPreferencesWnd(); });
        prefs->setShortcut(QKeySequence::Preferences);
    }
    QMenu* help = bar->addMenu(tr("&Help"));
    const QStringList titles = {tr("Making Slideshows (Video)"), tr("Text and Audio (Video)"),
        tr("Projects and Export (Video)"), tr("Support")};
    for (int i = 0; i < titles.size(); ++i) {
        help->addAction(titles[i], this, [this, i] { openHelpUrl(i); });
    }
    help->addSeparator();
    help->addAction(tr("About %1").arg(name), this, [this, name] {
        QMessageBox::about(mainWnd_.get(), tr("About %1").arg(name),
            tr("%1 turns photos, clips, music, voice-over and titles into a slideshow movie.").arg(name));
    });
}

void AppDelegate::openPreferencesWnd()
{
    // Already up: brought to the front as it is, the person's choice kept.
    if (preferences_->isVisible()) {
        preferences_->raise();
        preferences_->activateWindow();
        return;
    }
    preferences_->initAutoCropMode();
    // Application-modal without a nested event loop (open() would make it window-modal,
    // which leaves the main window working).
    preferences_->setWindowModality(Qt::ApplicationModal);
    preferences_->show();
    preferences_->raise();
    preferences_->activateWindow();
}

void AppDelegate::openHelpUrl(int index)
{
    const QList<QUrl> urls = helpUrls();
    if (index >= 0 && index < urls.size()) {
        // Where no browser opens it, the address is said.
        fm::openOrTell(*options_.desktop, *options_.asker, urls[index], this);
    }
}

void AppDelegate::commitDataRequest(QSessionManager& manager)
{
    if (!mainWnd_) {
        return;
    }
    if (!manager.allowsInteraction()) {
        // Nobody can be asked: a running export is stopped, an edited project kept by
        // saving it.
        mainWnd_->endSessionWithoutAsking();
        return;
    }
    const bool mayEnd = mainWnd_->commitSession();
    manager.release();
    if (!mayEnd) {
        manager.cancel();
    }
}
