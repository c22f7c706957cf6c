// The DVD menu template reader over a catalogue made from the input: the input is one
// page template's property list; the shipped button and frame sets lie beside it (with
// tiny pictures), so the names it gives can be found.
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
        // The shipped button and frame sets by name, with tiny pictures so that the
        // catalogue loads quickly.
        const QString path = fuzz::scratch().path() + QStringLiteral("/menu_template.plugin");
        QDir().mkpath(path + QStringLiteral("/Menu/Fuzzed/Page"));
        const QDir shipped(DVDLibraryResource::defaultFolder());
        QImage tiny(8, 8, QImage::Format_ARGB32);
        tiny.fill(Qt::white);
        for (const QString& set :
            QDir(shipped.filePath(QStringLiteral("Button"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString folder = path + QStringLiteral("/Button/") + set;
            QDir().mkpath(folder);
            for (const char* file : {"preBtn.png", "nextBtn.png", "playBtn.png"}) {
                tiny.save(folder + u'/' + QLatin1String(file));
            }
        }
        for (const QString& set :
            QDir(shipped.filePath(QStringLiteral("Frame"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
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
