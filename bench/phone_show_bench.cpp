// phone_show_bench: the phone show as a person makes and exports it. Six phone videos
// (10-bit HEVC .mp4 and .mov, a 1080x1920 portrait video, a 1920x1080 video turned by its
// display matrix, a 5.1 video, a variable-frame-rate video) between five photos (CMYK,
// EXIF-rotated, WebP, 16-bit PNG, a 12000x3000 panorama), with four music files (MP3,
// AAC, FLAC, Vorbis) one after another under them, all made by ffmpeg from its generated
// sources (bench/PhoneMedia.h), brought in through the real main window's import (each
// clip with the motion and transition an import gives) and exported at the default output
// size (1280x720) as the window exports: a movie, and a DVD folder (16:9, the default
// menu).
//
// Each part runs in a process of its own with a scratch home folder (HOME and XDG_*
// pointed there), offscreen, with SDL's dummy audio driver, so that its memory is its
// own and a crash is counted, not fatal to the bench:
//
//   preview   the whole show played through the window's Play button, from its start
//             to its end.
//             preview_peak_rss_mb: the process's peak resident memory while it played
//             preview_held_rss_mb: its resident memory once the play had stopped and its
//                                  work ended
//             preview_rss_before_mb: its resident memory before Play
//   movie     export_wall_s (Share to the export's end), movie_peak_rss_mb (the peak
//             from Share to the end), reencode_s (the movie's pictures decoded and encoded
//             again with the export's format) and export_to_reencode (wall / reencode).
//   dvd       dvd_wall_s, dvd_peak_rss_mb, mpeg2_floor_s (the title's pictures decoded and
//             encoded again with the DVD's format), dvd_to_floor (wall / floor).
//   Every part also prints its process's peak (import included) as <part>_process_peak_rss_mb.
//
// The export parts run --runs times each (10 by default), each run a new process;
// movie_runs_failed and dvd_runs_failed count the runs that crashed or failed (a signal
// named on stderr), and the figures printed are the medians of the runs that ended well.
//
//   phone_show_bench [--media DIR] [--clip-seconds S] [--runs N] [--parts preview,movie,dvd]
//                    [--keep DIR]  (the exported movie and DVD of the last run kept there)
//
// --media: the media are made there when missing (kept for the next run); a scratch
// folder otherwise. --clip-seconds: each video's length (8.25 by default: with the photos'
// import lengths a show of about 87 s). Prints show_s (the show's length) too.
#include "BenchShow.h"
#include "BenchSupport.h"
#include "PhoneMedia.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/NumericLocale.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/ExportController/ExportTargets.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kDefaultClipSeconds = 8.25;
constexpr double kMusicSeconds = 25.0;

// A figure of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

// Starts the process's peak resident memory again from what it holds now.
void resetPeak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
        ::close(fd);
    }
}

QStringList showOrder(const phonemedia::Media& m)
{
    return {m.hevcMp4, m.cmyk, m.hevcMov, m.exifRotated, m.portrait, m.webp, m.rotated, m.png16, m.surround,
        m.panorama, m.vfr};
}

// The show in the window: the clips through the import, the music files one after
// another as far as the show goes (the last one ends with the show, as the import cuts
// it), saved. A short show (--clip-seconds 1) takes fewer files than a long one.
bool buildShow(fmtest::ShowWindow& show, const phonemedia::Media& m)
{
    if (!show.launch() || !show.importPhotos(showOrder(m), 900000)) {
        return false;
    }
    MainWndController& window = show.window();
    int added = 0;
    for (const QString& music : m.music()) {
        const float before = window.tracks().music->getAudioLinePixelLength();
        // Music starts where the last file ended: none once that is the show's end.
        if (before + 1.0f >= window.allSlideshowLength()) {
            break;
        }
        const size_t asked = show.asker.asked.size();
        show.chooser.openAnswers = {{music}};
        window.importAudioItem();
        // Placed, or refused (said at once or when the file has been read).
        const auto arrived = [&] { return window.tracks().music->getAudioLinePixelLength() > before; };
        if (!fmtest::spinUntil([&] { return arrived() || show.asker.asked.size() > asked; }, 120000)
            || !arrived()) {
            std::fprintf(stderr, "the music %s was not added: %s %s\n", qPrintable(music),
                qPrintable(show.asker.lastMessage()),
                show.asker.asked.size() > asked ? qPrintable(show.asker.asked.back().informative) : "");
            return false;
        }
        ++added;
    }
    if (added == 0) {
        std::fprintf(stderr, "no music was added\n");
        return false;
    }
    std::printf("music_files: %d\n", added);
    if (!show.save(600000)) {
        return false;
    }
    std::printf("show_s: %.2f\n", show.window().getVideoLength());
    return true;
}

int previewPart(fmtest::ShowWindow& show)
{
    MainWndController& window = show.window();
    fmtest::spinFor(MainWndController::kOpeningSettleMs + 100);
    fmtest::drainWorkThread();
    const double before = statusMb("VmRSS");
    resetPeak();
    std::atomic<double> peak {0};
    std::atomic<bool> playing {true};
    // The peak, sampled besides the kernel's (whose reset some kernels lack).
    std::thread sampler([&] {
        while (playing.load()) {
            peak.store(std::max(peak.load(), statusMb("VmRSS")));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const double length = window.getVideoLength();
    window.playControl().seekPlayTime(0.0f);
    window.playMovie();
    if (!window.isPlayingPreview()) {
        playing.store(false);
        sampler.join();
        std::fprintf(stderr, "the preview did not start\n");
        return 1;
    }
    // Until the play reaches the end and stops, with a bound for a preview that never ends.
    fmtest::spinUntil([&] { return !window.isPlayingPreview(); }, int(length * 1000 * 3) + 60000);
    if (window.isPlayingPreview()) {
        window.playMovie();
    }
    fmtest::drainWorkThread();
    fmtest::spinFor(2000);
    playing.store(false);
    sampler.join();
    std::printf("preview_played_to_s: %.2f\n", window.playControl().playTime());
    std::printf("preview_rss_before_mb: %.1f\n", before);
    std::printf("preview_peak_rss_mb: %.1f\n", std::max(peak.load(), statusMb("VmHWM")));
    std::printf("preview_held_rss_mb: %.1f\n", statusMb("VmRSS"));
    return 0;
}

int moviePart(fmtest::ShowWindow& show, const QString& home, const QString& keep)
{
    const QString folder = QDir(home).filePath(QStringLiteral("Movies"));
    resetPeak();
    QElapsedTimer wall;
    wall.start();
    const QString movie = show.exportMovie(folder, QStringLiteral("Phone"));
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double peak = statusMb("VmHWM");
    if (movie.isEmpty()) {
        return 1;
    }
    const LMFFMovieFileOutputFormat format
        = show.window().findChild<MainWndExport*>()->coordinator().lastFormat();
    const double again = benchshow::reencode(movie, format, QDir(home).filePath(QStringLiteral("floor.mov")));
    std::printf("export_wall_s: %.2f\n", seconds);
    std::printf("movie_peak_rss_mb: %.1f\n", peak);
    std::printf("reencode_s: %.2f\n", again);
    std::printf("export_to_reencode: %.2f\n", again > 0 ? seconds / again : 0.0);
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::remove(QDir(keep).filePath(QStringLiteral("Phone.mov")));
        QFile::copy(movie, QDir(keep).filePath(QStringLiteral("Phone.mov")));
    }
    return 0;
}

int dvdPart(fmtest::ShowWindow& show, const QString& home, const QString& keep)
{
    const QString discs = QDir(home).filePath(QStringLiteral("Discs"));
    QDir().mkpath(discs);
    ExportCoordinator& coordinator = show.window().findChild<MainWndExport*>()->coordinator();
    QSignalSpy ended(&coordinator, &ExportCoordinator::exportEnded);
    resetPeak();
    QElapsedTimer wall;
    wall.start();
    coordinator.exportToDVD();
    ExportWndController& w = coordinator.exportWindow();
    w.burnTypeChanged(fm::exporting::kDVDFolder);
    show.chooser.directoryAnswers = {discs};
    w.changeDVDOuputDir();
    w.edtDVDName()->setText(QStringLiteral("Phone"));
    QTest::mouseClick(w.btnShare(), Qt::LeftButton);
    if (!fmtest::spinUntil([&] { return ended.count() == 1; }, fmtest::kExportWaitMs)) {
        std::fprintf(stderr, "the DVD never ended\n");
        return 1;
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double peak = statusMb("VmHWM");
    if (!ended.at(0).at(1).toBool()) {
        std::fprintf(stderr, "the DVD failed: %s\n", qPrintable(show.asker.lastMessage()));
        return 1;
    }
    const QString title = QDir(discs).filePath(QStringLiteral("Phone/VIDEO_TS/VTS_01_1.VOB"));
    const double floor = benchshow::reencode(
        title, coordinator.lastFormat(), QDir(home).filePath(QStringLiteral("floor.dvd")));
    std::printf("dvd_wall_s: %.2f\n", seconds);
    std::printf("dvd_peak_rss_mb: %.1f\n", peak);
    std::printf("mpeg2_floor_s: %.2f\n", floor);
    std::printf("dvd_to_floor: %.2f\n", floor > 0 ? seconds / floor : 0.0);
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::remove(QDir(keep).filePath(QStringLiteral("Phone.VOB")));
        QFile::copy(title, QDir(keep).filePath(QStringLiteral("Phone.VOB")));
    }
    return 0;
}

// One part in this process (the child's side).
int runPart(int argc, char** argv)
{
    fm::returnLargeBlocksWhenFreed();
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    QApplication::setApplicationName(QStringLiteral("Fenmoor"));
    QApplication::setOrganizationDomain(QStringLiteral("fenmoor.org"));
    fm::look::install(app);
    QCommandLineParser parser;
    parser.addOptions({{"part", "preview, movie or dvd", "P"}, {"media", "the media folder", "DIR"},
        {"keep", "folder for the outputs", "DIR"}});
    parser.process(app);
    const QString part = parser.value("part");
    const QString media = parser.value("media");
    phonemedia::Media m;
    const auto at = [&](const char* name) { return QDir(media).filePath(QLatin1String(name)); };
    m.hevcMp4 = at("hevc10.mp4");
    m.hevcMov = at("hevc10.mov");
    m.portrait = at("portrait.mp4");
    m.rotated = at("rotated.mp4");
    m.surround = at("surround.mp4");
    m.vfr = at("vfr.mp4");
    m.cmyk = at("cmyk.jpg");
    m.exifRotated = at("exif.jpg");
    m.webp = at("photo.webp");
    m.png16 = at("photo16.png");
    m.panorama = at("panorama.jpg");
    m.mp3 = at("music.mp3");
    m.m4a = at("music.m4a");
    m.flac = at("music.flac");
    m.ogg = at("music.ogg");
    const QString home = qEnvironmentVariable("HOME");
    fmtest::ShowWindow show(QDir(home).filePath(QStringLiteral("app")));
    show.asker.fallback = 1;
    if (!buildShow(show, m)) {
        return 1;
    }
    int status = 2;
    if (part == QLatin1String("preview")) {
        status = previewPart(show);
    } else if (part == QLatin1String("movie")) {
        status = moviePart(show, home, parser.value("keep"));
    } else if (part == QLatin1String("dvd")) {
        status = dvdPart(show, home, parser.value("keep"));
    }
    std::printf("%s_process_peak_rss_mb: %.1f\n", qPrintable(part), benchshow::peakRssMb());
    return status;
}

// Runs this program again for one part in a scratch home; its figures, or nothing when it
// crashed or failed (said on stderr).
std::optional<QByteArray> runChild(const char* self, const QStringList& args)
{
    QTemporaryDir home;
    QProcess child;
    child.setProcessEnvironment(bench::scratchHomeEnvironment(home.path()));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), args);
    const bool started = child.waitForStarted(60000);
    const bool finished = started && child.waitForFinished(7200000);
    const QByteArray figures = child.readAllStandardOutput();
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s (exit %d) after:\n%s", qPrintable(args.join(' ')),
            child.exitStatus() == QProcess::CrashExit ? "crashed" : "failed", child.exitCode(),
            figures.constData());
        return std::nullopt;
    }
    return figures;
}

// The "key: value" lines of a run.
std::map<QByteArray, double> figuresOf(const QByteArray& output)
{
    std::map<QByteArray, double> figures;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            figures[line.left(colon)] = line.mid(colon + 1).trimmed().toDouble();
        }
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        return runPart(argc - 1, argv + 1);
    }
    QCoreApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    QCommandLineParser parser;
    parser.addOptions({{"media", "folder of the media (made when missing)", "DIR"},
        {"clip-seconds", "each video's length", "S", QString::number(kDefaultClipSeconds)},
        {"runs", "runs of each export", "N", "10"},
        {"parts", "the parts to run", "LIST", "preview,movie,dvd"},
        {"keep", "folder for the last run's outputs", "DIR"}});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());
    const QStringList parts = parser.value("parts").split(',', Qt::SkipEmptyParts);
    QTemporaryDir scratch;
    const QString media = parser.isSet("media") ? parser.value("media") : scratch.filePath("media");
    if (!QFileInfo::exists(QDir(media).filePath(QStringLiteral("music.ogg")))) {
        phonemedia::Options options;
        options.clipSeconds = parser.value("clip-seconds").toDouble();
        options.musicSeconds = kMusicSeconds;
        options.photoSize = QSize(4032, 3024);
        QString error;
        if (!phonemedia::make(media, options, &error)) {
            std::fprintf(stderr, "the media could not be made: %s\n", qPrintable(error));
            return 1;
        }
    }
    bool allWell = true;
    bool showPrinted = false;
    for (const QString& part : parts) {
        const int times = part == QLatin1String("preview") ? 1 : runs;
        std::map<QByteArray, std::vector<double>> collected;
        int failed = 0;
        for (int run = 0; run < times; ++run) {
            QStringList args {"--child", "--part", part, "--media", media};
            if (parser.isSet("keep") && run == times - 1) {
                args << "--keep" << parser.value("keep");
            }
            const std::optional<QByteArray> output = runChild(argv[0], args);
            if (!output) {
                ++failed;
                std::fprintf(stderr, "%s run %d of %d failed\n", qPrintable(part), run + 1, times);
                continue;
            }
            // Each run's own figures, as it ends (the medians follow on stdout).
            std::fprintf(
                stderr, "%s run %d of %d:\n%s", qPrintable(part), run + 1, times, output->constData());
            for (const auto& [key, value] : figuresOf(*output)) {
                collected[key].push_back(value);
            }
        }
        if (part != QLatin1String("preview")) {
            std::printf("%s_runs: %d\n", qPrintable(part), times);
            std::printf("%s_runs_failed: %d\n", qPrintable(part), failed);
        }
        allWell = allWell && failed == 0;
        for (auto& [key, values] : collected) {
            if (key == "show_s" && showPrinted) {
                continue;
            }
            showPrinted = showPrinted || key == "show_s";
            std::sort(values.begin(), values.end());
            std::printf("%s: %.2f\n", key.constData(), values[values.size() / 2]);
        }
        std::fflush(stdout);
    }
    return allWell ? 0 : 1;
}
