// The main window (empty project), the preferences window and the import progress sheet.
#include "gallery/Gallery.h"

#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/DesktopServices.h"
#include "Fenmoor/Source/Control/FileChooser.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportProgressWndController.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndController.h"
#include "Fenmoor/Source/WndController/PreferenceWndController.h"
#include "platform/foundation/SharedState.h"

#include <QParallelAnimationGroup>

#include <QStringList>
#include <QUrl>

namespace {

class SilentAsker : public fm::Asker {
public:
    int ask(const fm::AskRequest&) override { return -1; }
};

class NoChooser : public fm::FileChooser {
public:
    QStringList openFiles(const fm::ChooserRequest&) override { return {}; }
    QString saveFile(const fm::ChooserRequest&, const QString&) override { return {}; }
    QString chooseDirectory(const fm::ChooserRequest&) override { return {}; }
};

class NoDesktop : public fm::DesktopServices {
public:
    bool openUrl(const QUrl&) override { return false; }
    bool openFile(const QString&) override { return false; }
    bool revealFile(const QString&) override { return false; }
};

void mainWindow(fm::gallery::Shots& shots)
{
    SilentAsker asker;
    NoChooser chooser;
    NoDesktop desktop;
    fm::SharedState::instance().reset();
    fm::SharedState::instance().g_StrBundleIDPath.set(
        QStringLiteral("/home/person/Videos/org.fenmoor.Fenmoor"));

    MainWndController::Services services;
    services.asker = &asker;
    services.chooser = &chooser;
    MainWndController window(services);
    window.didUpdateProjectName(QStringLiteral("Summer by the Sea"));
    window.resize(MainWndController::kLargeWidth, MainWndController::kLargeHeight);
    shots.shot(QStringLiteral("main-window-empty"), &window);
    window.slideQuartzShow(true);
    if (window.oViewsAnimation()) {
        window.oViewsAnimation()->setCurrentTime(MainWndController::kLibrarySlideMs);
    }
    shots.shot(QStringLiteral("main-window-library"), &window);

    PreferenceWndController preferences(desktop);
    shots.shot(QStringLiteral("main-preferences"), &preferences);

    ImportProgressWndController progress;
    progress.startProgress(4);
    progress.finishOneItemAdd();
    progress.hide();
    shots.shot(QStringLiteral("main-import-progress"), &progress);
    progress.endProgress();
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("main-window"), mainWindow);
