// Fenmoor: the program entry. Builds the application object with the look installed and
// hands it to the application delegate, which makes the folders ready and shows the main
// window. A second instance for the same user ends at once (exit status 1). The end
// goes through the delegate's terminate, then the normal destructors, or, when work it
// could not wait out is still under way, ends the process as it stands.
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/View/Services/QtAsker.h"
#include "Fenmoor/Source/View/Services/QtDesktopServices.h"
#include "Fenmoor/Source/View/Services/QtFileChooser.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/NumericLocale.h"

#include <QApplication>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    fm::returnLargeBlocksWhenFreed();
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    QApplication::setApplicationName(QStringLiteral("Fenmoor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Fenmoor"));
    QApplication::setOrganizationDomain(QStringLiteral("fenmoor.org"));
    QApplication::setDesktopFileName(QStringLiteral("org.fenmoor.Fenmoor"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.fenmoor.Fenmoor")));
    fm::look::install(app);

    fm::QtAsker asker;
    fm::QtFileChooser chooser;
    fm::QtDesktopServices desktop;
    AppDelegate::Options options;
    options.asker = &asker;
    options.chooser = &chooser;
    options.desktop = &desktop;
    options.alertWhenAlreadyRunning = QGuiApplication::platformName() != QLatin1String("offscreen");
    AppDelegate delegate(options);
    // The close, the session's end and the signals that ask the program to end (SIGTERM,
    // SIGINT, SIGHUP) all end it through the delegate.
    delegate.attach(app);
    if (!delegate.applicationDidFinishLaunching()) {
        return 1;
    }
    // The end, before the application object goes: it waits (with a bound) for the work
    // an export's threads still have under way, which draws with Qt's font and paint
    // state and uses its thread pools, all of which go with the application object. Work
    // that has not ended by then is left running: the process ends without destroying
    // anything under it (the project and the settings are on disk by then).
    return delegate.terminate(app.exec());
}
