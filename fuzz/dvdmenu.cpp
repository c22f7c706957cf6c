// The DVD menu template reader over a catalogue made from the input: the input is one
// page template's property list; the shipped button sets and two frame sets lie beside
// it, so the names it gives can be found.
#include "QuorvinDVDMake/DVDMenu.h"
#include "FuzzSupport.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"

#include <QGuiApplication>
#include <QImage>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end, never destroyed: what it holds stays reachable, not a leak at exit.
    [[maybe_unused]] static auto* app = new QGuiApplication(*argc, *argv);
    fuzz::quietLogs();
    fuzz::warmUpFonts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString root = [] {
        // The shipped button sets by name (the catalogue only records where their
        // pictures are) and the two frame sets the shipped pages use most, with tiny
        // pictures. The catalogue decodes every frame picture whatever the input, a fixed
        // cost per set that was most of each run with all of them; two still give a name
        // found, one not found, and a suffix ("frame.png") both match.
        const QString path = fuzz::scratch().path() + QStringLiteral("/menu_template.plugin");
        QDir().mkpath(path + QStringLiteral("/Menu/Fuzzed/Page"));
        const QDir shipped(DVDLibraryResource::defaultFolder());
        for (const QString& set :
            QDir(shipped.filePath(QStringLiteral("Button"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir().mkpath(path + QStringLiteral("/Button/") + set);
        }
        QImage tiny(8, 8, QImage::Format_ARGB32);
        tiny.fill(Qt::white);
        for (const QString& set : {QStringLiteral("Line"), QStringLiteral("Oval")}) {
            const QString folder = path + QStringLiteral("/Frame/") + set;
            QDir().mkpath(folder);
            tiny.save(folder + QStringLiteral("/frame.png"));
            tiny.save(folder + QStringLiteral("/mask.png"));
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
