// dvd_export_bench: a slideshow exported to a DVD end to end. The show of export_bench
// (photos, motions, transitions, a title, the music) is converted with the DVD exporter's
// format (16:9, the default menu page) by the timeline export, as the main window does,
// and the DVD build then makes a folder and an image of it in DIR.
//
//   dvd_export_bench --photos DIR --music FILE --out DIR [--seconds N] [--standard ntsc|pal]
//                    [--width W]   (the export frame, W x 9/16 W; 1280 as the application's default)
//
// Prints wall_s (conversion start to the build's end), mpeg2_floor_s (the written title's
// pictures decoded and encoded again with the same format, same run), dvd_to_floor
// (wall_s / mpeg2_floor_s), title_conversion_s and dvd_build_s (the two parts of wall_s),
// titles and menu_pages (read back from the folder with
// libdvdread: title table entries, and menu program chains less the root menu) and
// peak_rss_mb.

#include "ExportShow.h"

#include "Fenmoor/Source/Convert/dvd/BurnDVDWorkflow.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

using namespace benchshow;

namespace {

struct Options {
    QString photos;
    QString music;
    QString out;
    double seconds = 0.0;
    bool pal = false;
    int width = 1280; // the export frame's width; its height keeps 16:9
};

bool parse(const QCoreApplication& app, Options* o)
{
    QCommandLineParser parser;
    parser.addOptions({{"photos", "folder of photos", "DIR"}, {"music", "music file", "FILE"},
        {"out", "folder for the DVD", "DIR"}, {"seconds", "length of the show", "N", "0"},
        {"standard", "ntsc or pal", "S", "ntsc"}, {"width", "export frame width", "W", "1280"}});
    parser.process(app);
    o->photos = parser.value("photos");
    o->music = parser.value("music");
    o->out = parser.value("out");
    o->seconds = parser.value("seconds").toDouble();
    o->pal = parser.value("standard") == QLatin1String("pal");
    o->width = std::max(64, parser.value("width").toInt());
    if (o->photos.isEmpty() || o->music.isEmpty() || o->out.isEmpty()) {
        std::fprintf(stderr,
            "usage: dvd_export_bench --photos DIR --music FILE --out DIR [--seconds N] [--standard "
            "ntsc|pal]\n");
        return false;
    }
    return true;
}

// The main window of a DVD export: the show's frames fitted into the disc's picture.
class DvdWindow : public BenchWindow {
public:
    float aspect = 16.0f / 9.0f;
    QImage getVideoImageAtTime(double seconds) override
    {
        return DVDExporter::fitFrameToDisc(BenchWindow::getVideoImageAtTime(seconds), aspect);
    }
};

std::pair<int, int> readDisc(const QString& folder)
{
    dvd_reader_t* dvd = DVDOpen(QFile::encodeName(folder).constData());
    if (!dvd) {
        return {-1, -1};
    }
    int titles = -1;
    int pages = -1;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        titles = vmg->tt_srpt ? vmg->tt_srpt->nr_of_srpts : -1;
        ifoClose(vmg);
    }
    if (ifo_handle_t* vts = ifoOpen(dvd, 1)) {
        if (vts->pgci_ut && vts->pgci_ut->nr_of_lus > 0) {
            pages = vts->pgci_ut->lu[0].pgcit->nr_of_pgci_srp - 1;
        } else {
            pages = 0;
        }
        ifoClose(vts);
    }
    DVDClose(dvd);
    return {titles, pages};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    Options o;
    if (!parse(app, &o)) {
        return 2;
    }
    QDir().mkpath(o.out);
    const QString folder = o.out + QStringLiteral("/DVD");
    const QString iso = o.out + QStringLiteral("/DVD.iso");
    if (QFileInfo::exists(folder) || QFileInfo::exists(iso)) {
        std::fprintf(stderr, "%s already holds a DVD\n", qPrintable(o.out));
        return 2;
    }
    QTemporaryDir scratch;
    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_exportSize.set(QSizeF(o.width, std::round(o.width * 9.0 / 16.0)));
    auto templates = std::make_shared<RenderController>();
    shared.g_renderController.set(templates);

    DvdWindow window;
    if (!buildProject(
            ShowOptions {o.photos, o.music, 1280, 7, o.seconds}, window, *templates, scratch.path())) {
        return 1;
    }

    auto exporter = DVDExporter::create();
    exporter->buildDVDMenu(
        dvdext::defaultMenuForAspectType(DVDLibraryResource::share(), 1), 1, o.pal ? 1 : 0);
    const LMFFMovieFileOutputFormat format = exporter->dvdVideoFormat();
    window.aspect = format.aspect;
    const QString titleFile = scratch.filePath("tempVideo.dvd");

    shared.g_isConverting.store(true);
    window.play.clearPlay();
    auto converter = TimelineConverter::create();
    converter->setDelegate(&window);
    converter->setFormat(format);
    const auto start = Clock::now();
    converter->exportToFile(titleFile);
    while (!converter->isConvertFinished()) {
        app.processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double converted = std::chrono::duration<double>(Clock::now() - start).count();
    shared.g_isConverting.store(false);
    converter->setDelegate(nullptr);
    if (converter->isFailed()) {
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(converter->errorString()));
        return 1;
    }

    // The build, as the exporter starts it, with both a folder and an image target.
    const auto project = exporter->dvd();
    const auto title = DVDExporter::createNewTitleByPath(titleFile);
    if (!title) {
        std::fprintf(stderr, "the converted title does not open\n");
        return 1;
    }
    title->setOutputTitleFile(titleFile);
    project->setTitles({title});
    project->updateDVDMenu();
    BurnDVDWorkflow workflow;
    workflow.setPollIntervals(std::chrono::milliseconds(20), std::chrono::milliseconds(1000));
    workflow.burn(project, QStringLiteral("FENMOOR"), DVDExporter::workPath(), folder, iso, nullptr);
    std::atomic<bool> done {false};
    std::thread worker([&] {
        workflow.start();
        done.store(true);
    });
    while (!done.load()) {
        app.processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (workflow.outcome() != BurnDVDWorkflow::Outcome::Succeeded) {
        std::fprintf(stderr, "the build failed: %s: %s\n", qPrintable(workflow.failedStep()),
            qPrintable(workflow.errorString()));
        return 1;
    }

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double floor = reencode(titleFile, format, scratch.filePath("floor.dvd"));
    const auto [titles, pages] = readDisc(folder);
    std::printf("wall_s: %.2f\n", wall);
    std::printf("title_conversion_s: %.2f\n", converted);
    std::printf("dvd_build_s: %.2f\n", wall - converted);
    std::printf("mpeg2_floor_s: %.2f\n", floor);
    std::printf("dvd_to_floor: %.2f\n", floor > 0 ? wall / floor : 0.0);
    std::printf("titles: %d\n", titles);
    std::printf("menu_pages: %d\n", pages);
    std::printf("peak_rss_mb: %.1f\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
