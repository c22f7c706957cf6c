// The DVD menu template reader over a catalogue made from the input: the input is one
// page template's property list; the shipped button and frame sets lie beside it, so the
// names it gives can be found.
#include "QuorvinDVDMake/DVDMenu.h"
#include "FuzzSupport.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"

#include <QFile>
#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString root = [] {
        const QString path = fuzz::scratch().path() + QStringLiteral("/menu_template.plugin");
        QDir().mkpath(path + QStringLiteral("/Menu/Fuzzed/Page"));
        const QString shipped = DVDLibraryResource::defaultFolder();
        for (const char* set : {"Button", "Frame"}) {
            QFile::link(QDir(shipped).filePath(QLatin1String(set)), path + u'/' + QLatin1String(set));
        }
        return path;
    }();
    fuzz::writeFile(root + QStringLiteral("/Menu/Fuzzed/Page/Template.plist"), fuzz::bytes(data, size));
    const DVDLibraryResource catalogue(root);
    for (const auto& page : catalogue.menus()) {
        catalogue.dvdMenuForIdentifier(page->identifier());
    }
    return 0;
}
