// The main window's size on a screen of a given size: runs the application's launch on
// an offscreen screen of FM_SCREEN ("1600x900") and checks the window against FM_EXPECT
// ("1350x770"). A program of its own because the screen is fixed when the application
// object is made. Exit status 0 when the size is right.
#include "platform/foundation/NumericLocale.h"
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

QSize parseSize(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

} // namespace

int main(int argc, char** argv)
{
    const QSize screen = parseSize(qgetenv("FM_SCREEN"));
    const QSize expected = parseSize(qgetenv("FM_EXPECT"));
    if (screen.isEmpty() || expected.isEmpty()) {
        std::fprintf(stderr, "set FM_SCREEN and FM_EXPECT (WxH)\n");
        return 2;
    }
    QTemporaryDir scratch;
    const QString config = scratch.filePath("screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return 2;
    }
    file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
        "logicalDpi": 96, "dpr": 1}]})")
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    qputenv("SDL_AUDIODRIVER", "dummy");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    QApplication::setApplicationName(QStringLiteral("Fenmoor"));
    QApplication::setOrganizationDomain(QStringLiteral("fenmoor.org"));
    fm::look::install(app);

    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    AppDelegate::Options options;
    options.asker = &asker;
    options.chooser = &chooser;
    options.desktop = &desktop;
    options.dataFolder = scratch.filePath("data");
    options.temporaryFolder = scratch.filePath("tmp");
    AppDelegate delegate(options);
    if (!delegate.applicationDidFinishLaunching()) {
        std::fprintf(stderr, "launch failed\n");
        return 1;
    }
    const QSize size = delegate.mainWndController()->size();
    std::printf("screen %dx%d: window %dx%d\n", screen.width(), screen.height(), size.width(), size.height());
    // Let the store's first project finish before the folders go.
    QTimer::singleShot(500, &app, &QApplication::quit);
    app.exec();
    return size == expected ? 0 : 1;
}
