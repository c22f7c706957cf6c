// space_bench: the room an export takes on its disks at their fullest, against the room
// the export's check (ExportSpace) says it needs. The show of export_bench (photos with
// their motions and transitions, a title, the music looped under it) is stretched to the
// length asked for and exported as the application does it: a movie, or a DVD's title and
// its build (a folder or an image). Meanwhile the temporary folder (the sound pieces and
// their mixes, the movie being written, a DVD's title, menus, folder and image) and the
// target folder are measured every few milliseconds, in blocks taken on the disk.
//
//   space_bench --photos DIR --music FILE --out DIR [--seconds N] [--width W --height H]
//               [--dvd folder|iso] [--make-photos N]
//
// The target folder is on the temporary folder's disk here: the movie is renamed into it,
// as on one disk, and what a copy to another disk would put there is the finished movie.
// Prints show_s, movie_mb (the movie or the DVD as finished), peak_temporary_mb,
// estimate_temporary_mb and temporary_ratio (estimate / peak: the temporary folder's disk
// when the target is another), peak_target_mb, estimate_target_mb and target_ratio (the
// target's disk then), and peak_one_disk_mb, estimate_one_disk_mb and one_disk_ratio (both
// on one disk). A ratio of 1 to 1.5 is an honest estimate: the room is there, and not
// much more than the export takes.

#include "BenchShow.h"
#include "BenchSupport.h"
#include "DvdBenchWindow.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/NumericLocale.h"
#include "platform/foundation/SharedState.h"

#include "Fenmoor/Source/Convert/ExportSpace.h"
#include "Fenmoor/Source/Convert/dvd/BurnDVDWorkflow.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include <sys/stat.h>

using namespace benchshow;

namespace {

constexpr const char* kUsage = "space_bench --photos DIR --music FILE --out DIR [--seconds N] [--width W "
                               "--height H] [--dvd folder|iso] [--make-photos N]";
constexpr double kMiB = 1024.0 * 1024.0;

QList<QCommandLineOption> spaceOptions()
{
    return {{"seconds", "length of the show", "N", "0"}, {"width", "frame width", "W", "1280"},
        {"height", "frame height", "H", "720"}, {"dvd", "a DVD: folder or iso", "KIND", ""},
        {"make-photos", "first write N made-up photos into DIR", "N", "0"}};
}

// The blocks the files under a folder take on their disk.
qint64 takenUnder(const QString& folder)
{
    qint64 bytes = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();) {
        struct stat st { };
        if (::lstat(QFile::encodeName(it.next()).constData(), &st) == 0) {
            bytes += qint64(st.st_blocks) * 512;
        }
    }
    return bytes;
}

// The temporary folder and the target, measured on a thread of its own until stopped.
class Sampler {
public:
    Sampler(QString temporary, QString target)
        : temporary_(std::move(temporary))
        , target_(std::move(target))
        , thread_([this] {
            while (!stop_.load()) {
                const qint64 t = takenUnder(temporary_);
                const qint64 g = takenUnder(target_);
                temporaryPeak_ = std::max(temporaryPeak_.load(), t);
                targetPeak_ = std::max(targetPeak_.load(), g);
                bothPeak_ = std::max(bothPeak_.load(), t + g);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    { }
    ~Sampler() { stop(); }
    void stop()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    qint64 temporaryPeak() const { return temporaryPeak_.load(); }
    qint64 targetPeak() const { return targetPeak_.load(); }
    qint64 bothPeak() const { return bothPeak_.load(); }

private:
    QString temporary_;
    QString target_;
    std::atomic<bool> stop_ {false};
    std::atomic<qint64> temporaryPeak_ {0};
    std::atomic<qint64> targetPeak_ {0};
    std::atomic<qint64> bothPeak_ {0};
    std::thread thread_;
};

void printFigures(const ExportSpace::Need& apart, const ExportSpace::Need& together, const Sampler& sampler,
    qint64 finished, double length)
{
    const auto mb = [](qint64 bytes) { return double(bytes) / kMiB; };
    const auto ratio = [](qint64 estimate, qint64 peak) { return peak > 0 ? double(estimate) / peak : 0.0; };
    std::printf("show_s: %.1f\n", length);
    std::printf("movie_mb: %.2f\n", mb(finished));
    std::printf("peak_temporary_mb: %.2f\n", mb(sampler.temporaryPeak()));
    std::printf("estimate_temporary_mb: %.2f\n", mb(apart.temporary()));
    std::printf("temporary_ratio: %.2f\n", ratio(apart.temporary(), sampler.temporaryPeak()));
    std::printf("peak_target_mb: %.2f\n", mb(finished));
    std::printf("estimate_target_mb: %.2f\n", mb(apart.target));
    std::printf("target_ratio: %.2f\n", ratio(apart.target, finished));
    std::printf("peak_one_disk_mb: %.2f\n", mb(sampler.bothPeak()));
    std::printf("estimate_one_disk_mb: %.2f\n", mb(together.temporary()));
    std::printf("one_disk_ratio: %.2f\n", ratio(together.temporary(), sampler.bothPeak()));
}

} // namespace

int main(int argc, char** argv)
{
    fm::returnLargeBlocksWhenFreed();
    preferOffscreen();
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    ShowArguments args("target folder", spaceOptions(), kUsage);
    if (!args.parse(app)) {
        return 2;
    }
    const double seconds = args.value("seconds").toDouble();
    const QString dvd = args.value("dvd");
    const bool disc = !dvd.isEmpty();
    if (disc && dvd != QLatin1String("folder") && dvd != QLatin1String("iso")) {
        std::fprintf(stderr, "--dvd is folder or iso\n");
        return 2;
    }
    const int width = args.value("width").toInt();
    const int height = args.value("height").toInt();
    if (!makePhotos(args.photos, args.value("make-photos").toInt())) {
        return 1;
    }
    QDir().mkpath(args.out);
    if (!QDir(args.out).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        std::fprintf(stderr, "%s is not empty\n", qPrintable(args.out));
        return 2;
    }
    // A temporary folder of this run's own, so that only its files are measured.
    QTemporaryDir temporary;
    QTemporaryDir scratch;
    fm::SharedState::instance().g_TempPath.set(temporary.path());
    const auto templates = setUpExport(QSizeF(width, height));

    if (!disc) {
        BenchWindow window;
        if (!buildProject(ShowOptions {args.photos, args.music, width, 7, seconds}, window, *templates,
                scratch.path())) {
            return 1;
        }
        LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
        format.width = width;
        format.height = height;
        format.video_codec = lm_get_codec_id_by_name("h264");
        format.video_bitrate = 8000 * 1000; // the export window's default
        format.framerate = 30;
        const ExportSpace::Need apart = ExportSpace::estimate(window.length, window.pieces, format, true);
        const ExportSpace::Need together = ExportSpace::estimate(window.length, window.pieces, format, false);
        const QString movie = args.out + QStringLiteral("/show.mov");
        Sampler sampler(temporary.path(), args.out);
        Clock::time_point start;
        if (!exportShow(app, window, format, movie, &start)) {
            return 1;
        }
        sampler.stop();
        printFigures(apart, together, sampler, takenUnder(args.out), window.length);
        return 0;
    }

    DvdWindow window;
    if (!buildProject(
            ShowOptions {args.photos, args.music, 1280, 7, seconds}, window, *templates, scratch.path())) {
        return 1;
    }
    auto exporter = DVDExporter::create();
    exporter->buildDVDMenu(dvdext::defaultMenuForAspectType(DVDLibraryResource::share(), 1), 1, 0);
    const LMFFMovieFileOutputFormat format = exporter->dvdVideoFormat();
    window.aspect = format.aspect;
    window.picture = QSize(format.width, format.height);
    // Where the export window puts the title: the temporary folder.
    const QString titleFile = temporary.filePath(QStringLiteral("tempVideo.dvd"));
    const bool image = dvd == QLatin1String("iso");
    const QString target = args.out + (image ? QStringLiteral("/DVD.iso") : QStringLiteral("/DVD"));

    Sampler sampler(temporary.path(), args.out);
    window.tap = exporter->startMenusFromTitle(window.length);
    ExportSpace::DiscBuild build;
    build.made = true;
    build.image = image;
    build.target = target;
    for (const auto& page : exporter->dvd()->menus()) {
        build.menuSeconds += page->duration();
    }
    const ExportSpace::Need apart = ExportSpace::estimate(window.length, window.pieces, format, true, build);
    const ExportSpace::Need together
        = ExportSpace::estimate(window.length, window.pieces, format, false, build);
    Clock::time_point start;
    if (!exportShow(app, window, format, titleFile, &start)) {
        exporter->cancel();
        return 1;
    }
    const auto ahead = exporter->menusAhead();
    const auto project = exporter->dvd();
    if (!exporter->takeConvertedTitle(titleFile)) {
        std::fprintf(stderr, "the converted title does not open\n");
        return 1;
    }
    BurnDVDWorkflow workflow;
    workflow.setMenusMadeAhead(ahead);
    workflow.setPollIntervals(std::chrono::milliseconds(20), std::chrono::milliseconds(1000));
    workflow.burn(project, QStringLiteral("FENMOOR"), DVDExporter::workPath(), image ? QString() : target,
        image ? target : QString(), nullptr);
    std::atomic<bool> done {false};
    std::thread worker([&] {
        workflow.start();
        done.store(true);
    });
    waitWithEvents(app, [&] { return done.load(); });
    worker.join();
    sampler.stop();
    if (workflow.outcome() != BurnDVDWorkflow::Outcome::Succeeded) {
        std::fprintf(stderr, "the build failed: %s: %s\n", qPrintable(workflow.failedStep()),
            qPrintable(workflow.errorString()));
        return 1;
    }
    std::printf("menu_s: %.1f\n", build.menuSeconds);
    printFigures(apart, together, sampler, takenUnder(args.out), window.length);
    return 0;
}
