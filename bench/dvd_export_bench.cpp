// dvd_export_bench: a slideshow exported to a DVD end to end. The show of export_bench
// (photos, motions, transitions, a title, the music) is converted with the DVD exporter's
// format (16:9, the default menu page) by the timeline export, as the main window does,
// and the DVD build then makes a folder and an image of it in DIR. The menu page is made
// while the title converts, its slot fed from the title's frames as they are drawn, as the
// exporter does.
//
//   dvd_export_bench --photos DIR --music FILE --out DIR [--seconds N] [--standard ntsc|pal]
//                    [--width W]   (the export frame, W x 9/16 W; 1280 as the application's default)
//                    [--load N]    (N busy threads spinning on the bench's cores from the
//                                   project's build to the end of the floor's re-encode)
//
// Prints load_threads, wall_s (conversion start to the build's end), mpeg2_floor_s (the written title's
// pictures decoded and encoded again with the same format, same run), dvd_to_floor
// (wall_s / mpeg2_floor_s), title_conversion_s and dvd_build_s (the two parts of wall_s),
// menu_before_title_end (1 when the menu's video was made before the title's conversion
// ended), titles and menu_pages (read back from the folder with
// libdvdread: title table entries, and menu program chains less the root menu),
// peak_rss_mb, page_faults (the minor page faults of wall_s) and cpu_percent (the
// processor time of wall_s over wall_s, in percent of one core; the --load threads'
// own time left out).

#include "BenchShow.h"
#include "BenchSupport.h"
#include "DvdBenchWindow.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/NumericLocale.h"

#include "Fenmoor/Source/Convert/dvd/BurnDVDWorkflow.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "Fenmoor/Source/Convert/dvd/DVDMenuAhead.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

using namespace benchshow;

namespace {

constexpr const char* kUsage = "dvd_export_bench --photos DIR --music FILE --out DIR [--seconds N] "
                               "[--standard ntsc|pal] [--width W] [--load N]";

QList<QCommandLineOption> discOptions()
{
    return {{"seconds", "length of the show", "N", "0"}, {"standard", "ntsc or pal", "S", "ntsc"},
        {"width", "export frame width", "W", "1280"},
        {"load", "N busy threads on the same cores for the whole run", "N", "0"}};
}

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
    fm::returnLargeBlocksWhenFreed();
    preferOffscreen();
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    ShowArguments args("folder for the DVD", discOptions(), kUsage);
    if (!args.parse(app)) {
        return 2;
    }
    const double length = args.value("seconds").toDouble();
    const bool pal = args.value("standard") == QLatin1String("pal");
    const int width = std::max(64, args.value("width").toInt()); // the export frame; 16:9
    QDir().mkpath(args.out);
    const QString folder = args.out + QStringLiteral("/DVD");
    const QString iso = args.out + QStringLiteral("/DVD.iso");
    if (QFileInfo::exists(folder) || QFileInfo::exists(iso)) {
        std::fprintf(stderr, "%s already holds a DVD\n", qPrintable(args.out));
        return 2;
    }
    bench::BusyLoad load(std::max(0, args.value("load").toInt()));
    QTemporaryDir scratch;
    const auto templates = setUpExport(QSizeF(width, std::round(width * 9.0 / 16.0)));
    DvdWindow window;
    if (!buildProject(
            ShowOptions {args.photos, args.music, 1280, 7, length}, window, *templates, scratch.path())) {
        return 1;
    }

    auto exporter = DVDExporter::create();
    exporter->buildDVDMenu(dvdext::defaultMenuForAspectType(DVDLibraryResource::share(), 1), 1, pal ? 1 : 0);
    const LMFFMovieFileOutputFormat format = exporter->dvdVideoFormat();
    window.aspect = format.aspect;
    window.picture = QSize(format.width, format.height);
    const QString titleFile = scratch.filePath("tempVideo.dvd");

    Clock::time_point start;
    const bench::Usage before = bench::Usage::now();
    const double loadBefore = load.cpuSeconds();
    window.tap = exporter->startMenusFromTitle(window.length);
    if (!exportShow(app, window, format, titleFile, &start)) {
        exporter->cancel();
        return 1;
    }
    const double converted = std::chrono::duration<double>(Clock::now() - start).count();
    const auto ahead = exporter->menusAhead();
    const bool menuFirst = ahead && ahead->isFinished() && !ahead->isFailed();
    // The build, as the exporter starts it, with both a folder and an image target.
    const auto project = exporter->dvd();
    if (!exporter->takeConvertedTitle(titleFile)) {
        std::fprintf(stderr, "the converted title does not open\n");
        return 1;
    }
    BurnDVDWorkflow workflow;
    workflow.setMenusMadeAhead(ahead);
    workflow.setPollIntervals(std::chrono::milliseconds(20), std::chrono::milliseconds(1000));
    workflow.burn(project, QStringLiteral("FENMOOR"), DVDExporter::workPath(), folder, iso, nullptr);
    std::atomic<bool> done {false};
    std::thread worker([&] {
        workflow.start();
        done.store(true);
    });
    waitWithEvents(app, [&] { return done.load(); });
    worker.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const bench::Usage after = bench::Usage::now();
    const double cpu = after.cpuSeconds - before.cpuSeconds - (load.cpuSeconds() - loadBefore);
    if (workflow.outcome() != BurnDVDWorkflow::Outcome::Succeeded) {
        std::fprintf(stderr, "the build failed: %s: %s\n", qPrintable(workflow.failedStep()),
            qPrintable(workflow.errorString()));
        return 1;
    }

    const double rss = peakRssMb();
    const double floor = reencode(titleFile, format, scratch.filePath("floor.dvd"));
    const auto [titles, pages] = readDisc(folder);
    std::printf("load_threads: %d\n", load.threads());
    std::printf("wall_s: %.2f\n", wall);
    std::printf("title_conversion_s: %.2f\n", converted);
    std::printf("dvd_build_s: %.2f\n", wall - converted);
    std::printf("mpeg2_floor_s: %.2f\n", floor);
    std::printf("dvd_to_floor: %.2f\n", floor > 0 ? wall / floor : 0.0);
    std::printf("menu_before_title_end: %d\n", menuFirst ? 1 : 0);
    std::printf("titles: %d\n", titles);
    std::printf("menu_pages: %d\n", pages);
    std::printf("peak_rss_mb: %.1f\n", rss);
    std::printf("page_faults: %ld\n", after.minorFaults - before.minorFaults);
    std::printf("cpu_percent: %.0f\n", wall > 0 ? 100.0 * cpu / wall : 0.0);
    return 0;
}
