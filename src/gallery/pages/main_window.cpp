// The main window (empty, with the focus on two of its controls, with the template library
// out, and with a show in it), the preferences window and the import progress sheet.
#include "gallery/Gallery.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportProgressWndController.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportWaitWndController.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndController.h"
#include "Fenmoor/Source/WndController/PreferenceWndController.h"
#include "platform/foundation/SharedState.h"

#include <QComboBox>
#include <QParallelAnimationGroup>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

void emptyWindow(fm::gallery::Shots& shots)
{
    fmtest::FakeAsker asker;
    asker.fallback = -1;
    fmtest::FakeFileChooser chooser;

    MainWndController::Services services;
    services.asker = &asker;
    services.chooser = &chooser;
    MainWndController window(services);
    window.didUpdateProjectName(QStringLiteral("Summer by the Sea"));
    window.resize(MainWndController::kLargeWidth, MainWndController::kLargeHeight);
    shots.shot(QStringLiteral("main-window-empty"), &window);
    // The focus as Tab leaves it on the Edit button and on the output-size pop-up.
    for (const auto& [name, control] :
        {std::pair {QStringLiteral("main-window-focus-edit"), static_cast<QWidget*>(window.btnEdit())},
            std::pair {
                QStringLiteral("main-window-focus-size"), static_cast<QWidget*>(window.popExportSize())}}) {
        if (!fm::gallery::focusByTab(window, control)) {
            shots.fail(name, QStringLiteral("the control did not take the focus"));
            continue;
        }
        shots.shot(name, &window);
    }
    window.popExportSize()->clearFocus(); // the shots after these show no focus
    window.slideQuartzShow(true);
    if (window.oViewsAnimation()) {
        window.oViewsAnimation()->setCurrentTime(MainWndController::kLibrarySlideMs);
    }
    shots.shot(QStringLiteral("main-window-library"), &window);
}

// A person's first show: five photos, a clip, music and a text, in the launched
// application, saved, the preview at two seconds.
void showWindow(fm::gallery::Shots& shots)
{
    QTemporaryDir scratch;
    const QString media = scratch.filePath(QStringLiteral("media"));
    const QStringList photos = fmtest::makePhotos(media, 5, QSize(640, 480));
    const QString clip = fmtest::makeClip(media, 3);
    const QString music = fmtest::makeMusic(media, 8);
    fmtest::ShowWindow show(scratch.path());
    if (photos.isEmpty() || clip.isEmpty() || music.isEmpty() || !show.launch()
        || !show.importPhotos(photos + QStringList {clip}) || !show.importMusic(music) || !show.addText()) {
        shots.fail(QStringLiteral("main-window-show"), QStringLiteral("the show could not be made"));
        return;
    }
    MainWndController& window = show.window();
    ProjectStore& store = window.projectStore();
    store.didUpdateProjectName(store.appliedIndex(), QStringLiteral("Summer by the Sea"));
    // Saved, so that the project list shows its picture and length.
    if (!show.save()) {
        shots.fail(QStringLiteral("main-window-show"), QStringLiteral("the show could not be saved"));
        return;
    }
    window.resize(MainWndController::kLargeWidth, MainWndController::kLargeHeight);
    if (!show.showFrameAt(2.0f)) {
        shots.fail(QStringLiteral("main-window-show"), QStringLiteral("no preview frame"));
        return;
    }
    shots.shot(QStringLiteral("main-window-show"), &window);
}

void smallWindows(fm::gallery::Shots& shots)
{
    fmtest::SpyDesktopServices desktop;
    PreferenceWndController preferences(desktop);
    shots.shot(QStringLiteral("main-preferences"), &preferences);

    ImportProgressWndController progress;
    progress.startProgress(4);
    progress.finishOneItemAdd();
    progress.hide();
    shots.shot(QStringLiteral("main-import-progress"), &progress);
    progress.endProgress();

    ImportWaitWndController waiting;
    waiting.showWaiting(ImportWaitWndController::kAddingMusic);
    waiting.hide();
    shots.shot(QStringLiteral("main-import-wait"), &waiting);
}

void mainWindow(fm::gallery::Shots& shots)
{
    // A person's data folder, the same in every run (the preferences show it).
    fm::SharedState::instance().reset();
    fm::SharedState::instance().g_StrBundleIDPath.set(
        QStringLiteral("/home/person/Videos/org.fenmoor.Fenmoor"));
    emptyWindow(shots);
    smallWindows(shots);
    // Last: the launch sets the shared state up for its own scratch folders.
    showWindow(shots);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("main-window"), mainWindow);
