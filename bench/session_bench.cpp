// session_bench: memory over a session of exports. The show of export_bench (photos,
// motions, transitions, a title, the music; seed 7) is built once and exported in the one
// process, first --dvds times as a DVD (the DVD exporter's format, 16:9 NTSC with the
// default menu page made while the title converts, built to a folder by the exporter as
// the export window starts it), then --movies times as a 1280x720 H.264 movie (export_bench's
// format). Each export's output is removed once it has ended.
//
//   session_bench --photos DIR --music FILE [--make-photos N] [--dvds N] [--movies N]
//                 [--seconds N]   (the show's length; its photos' own by default)
//
// After each export the bench serves its events until the export's end has been dealt with
// (the global queue, where the end gives memory back, idle) and for kSettle more, and reads
// the resident memory: the export's idle figure. Its peak is the high-water mark of resident
// memory from its start to that moment (the mark reset before each export through
// /proc/self/clear_refs).
//
// Prints photos, show_s, idle_rss_mb_start (after the show's build), for each export
// dvd_N_wall_s, dvd_N_idle_rss_mb and dvd_N_peak_rss_mb (movie_N_... for the movies), then
// dvd_idle_rss_mb_first, dvd_idle_rss_mb_last, dvd_peak_rss_mb_first, dvd_peak_rss_mb_last
// and the same four with movie_. The session's figures are taken with 60 such photos and a
// music file of half a minute or more:
//
//   session_bench --photos photos --make-photos 60 --music music.m4a --dvds 6 --movies 5
#include "BenchShow.h"
#include "BenchSupport.h"
#include "DvdBenchWindow.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/NumericLocale.h"

#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace benchshow;

namespace {

constexpr const char* kUsage = "session_bench --photos DIR --music FILE [--make-photos N] [--dvds N] "
                               "[--movies N] [--seconds N]";
constexpr auto kSettle = std::chrono::seconds(2);

QList<QCommandLineOption> sessionOptions()
{
    return {{"make-photos", "first write N made-up photos into DIR", "N", "0"},
        {"dvds", "DVD exports", "N", "6"}, {"movies", "movie exports after the DVDs", "N", "5"},
        {"seconds", "length of the show", "N", "0"}};
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMb(const char* key)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(key) + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stod(line.substr(prefix.size())) / 1024.0;
        }
    }
    return -1.0;
}

// The high-water mark of resident memory set to what is resident now.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

struct Figures {
    double wall = 0.0;
    double idle = 0.0;
    double peak = 0.0;
};

// The export has ended: its end dealt with, then a little idle time, as after an export
// in the application.
Figures settle(QCoreApplication& app, Clock::time_point start)
{
    Figures f;
    f.wall = std::chrono::duration<double>(Clock::now() - start).count();
    waitWithEvents(app, [] { return fm::dispatch::globalQueueIdle() && fm::dispatch::aheadQueueIdle(); });
    const auto until = Clock::now() + kSettle;
    waitWithEvents(app, [&] { return Clock::now() >= until; });
    f.idle = statusMb("VmRSS");
    f.peak = statusMb("VmHWM");
    return f;
}

// One DVD as the export window makes it: the title converted with the menu page made
// beside it, then the exporter's build of the folder.
bool exportDvd(QCoreApplication& app, DvdWindow& window, const QString& scratch, Figures* figures)
{
    auto exporter = DVDExporter::create();
    exporter->buildDVDMenu(dvdext::defaultMenuForAspectType(DVDLibraryResource::share(), 1), 1, 0);
    const LMFFMovieFileOutputFormat format = exporter->dvdVideoFormat();
    window.aspect = format.aspect;
    window.picture = QSize(format.width, format.height);
    window.tap = exporter->startMenusFromTitle(window.length);
    const QString title = scratch + QStringLiteral("/tempVideo.dvd");
    const QString folder = scratch + QStringLiteral("/DVD");
    QFile::remove(title);
    Clock::time_point start;
    const bool converted = exportShow(app, window, format, title, &start);
    window.tap = {};
    if (!converted) {
        exporter->cancel();
        waitWithEvents(app, [&] { return exporter->isIdle(); });
        return false;
    }
    exporter->startBurnDVDVideo(title, folder, QStringLiteral("FENMOOR"));
    waitWithEvents(app, [&] { return exporter->isIdle(); });
    const DVDExporter::Outcome outcome = exporter->outcome();
    exporter.reset();
    QFile::remove(title);
    QDir(folder).removeRecursively();
    if (outcome.kind != DVDExporter::Outcome::Kind::Succeeded) {
        std::fprintf(
            stderr, "the DVD failed: %s: %s\n", qPrintable(outcome.failedStep), qPrintable(outcome.message));
        return false;
    }
    *figures = settle(app, start);
    return true;
}

bool exportMovie(QCoreApplication& app, DvdWindow& window, const QString& scratch, Figures* figures)
{
    window.aspect = 0.0f;
    window.picture = QSize(); // frames as drawn
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = 1280;
    format.height = 720;
    format.video_codec = lm_get_codec_id_by_name("h264");
    format.video_bitrate = 6000 * 1000;
    format.framerate = 30;
    const QString movie = scratch + QStringLiteral("/show.mov");
    Clock::time_point start;
    const bool exported = exportShow(app, window, format, movie, &start);
    QFile::remove(movie);
    if (!exported) {
        return false;
    }
    *figures = settle(app, start);
    return true;
}

void print(const char* kind, const std::vector<Figures>& runs)
{
    for (size_t i = 0; i < runs.size(); ++i) {
        std::printf("%s_%zu_wall_s: %.1f\n", kind, i + 1, runs[i].wall);
        std::printf("%s_%zu_idle_rss_mb: %.1f\n", kind, i + 1, runs[i].idle);
        std::printf("%s_%zu_peak_rss_mb: %.1f\n", kind, i + 1, runs[i].peak);
    }
    if (runs.empty()) {
        return;
    }
    std::printf("%s_idle_rss_mb_first: %.1f\n", kind, runs.front().idle);
    std::printf("%s_idle_rss_mb_last: %.1f\n", kind, runs.back().idle);
    std::printf("%s_peak_rss_mb_first: %.1f\n", kind, runs.front().peak);
    std::printf("%s_peak_rss_mb_last: %.1f\n", kind, runs.back().peak);
}

} // namespace

int main(int argc, char** argv)
{
    fm::returnLargeBlocksWhenFreed();
    preferOffscreen();
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    ShowArguments args(QString(), sessionOptions(), kUsage);
    if (!args.parse(app)) {
        return 2;
    }
    if (!makePhotos(args.photos, args.value("make-photos").toInt())) {
        return 1;
    }
    const int dvds = std::max(0, args.value("dvds").toInt());
    const int movies = std::max(0, args.value("movies").toInt());
    QTemporaryDir scratch;
    // The DVD's title and the movie are both drawn at 1280x720.
    const auto templates = setUpExport(QSizeF(1280, 720));
    DvdWindow window;
    if (!buildProject(ShowOptions {args.photos, args.music, 1280, 7, args.value("seconds").toDouble()},
            window, *templates, scratch.path())) {
        return 1;
    }
    std::printf("photos: %zu\n", window.track->snapshot()->size());
    std::printf("show_s: %.1f\n", window.length);
    std::printf("idle_rss_mb_start: %.1f\n", statusMb("VmRSS"));
    std::fflush(stdout);

    std::vector<Figures> dvdRuns;
    std::vector<Figures> movieRuns;
    for (int i = 0; i < dvds + movies; ++i) {
        if (!resetPeak()) {
            std::fprintf(stderr, "the resident memory's peak cannot be reset: peaks are the process's\n");
        }
        Figures f;
        const bool dvd = i < dvds;
        if (!(dvd ? exportDvd(app, window, scratch.path(), &f)
                  : exportMovie(app, window, scratch.path(), &f))) {
            return 1;
        }
        (dvd ? dvdRuns : movieRuns).push_back(f);
        std::fprintf(stderr, "%s %d: %.1f s, idle %.1f MB, peak %.1f MB\n", dvd ? "dvd" : "movie",
            dvd ? i + 1 : i - dvds + 1, f.wall, f.idle, f.peak);
    }
    print("dvd", dvdRuns);
    print("movie", movieRuns);
    return 0;
}
