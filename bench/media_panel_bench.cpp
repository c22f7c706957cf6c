// Media panel benchmark: the video recordings page over 200 generated movies, and the
// project list over 500 generated projects through the real store, offscreen.
//
// Usage: media_panel_bench [--dir FOLDER]
// Prints:
//   list_200_videos_ms: the video page is asked to list 200 3-s 640x360 H.264 files, until
//       control returns to the event loop (the listing itself runs on the page's threads)
//   listed_200_videos_ms: from the same start until the listing has come in
//   thumbnails_200_videos_s: from the same start until the last thumbnail has arrived
//   fds_leaked: descriptors open on files of the bench's folder (the movies) once the last
//       thumbnail has arrived, minus before the listing (the baseline taken after one
//       warm-up thumbnail); a movie's decoding thread may close its file a moment after
//       its picture was posted, so they get a bounded while to go. Descriptors the
//       process keeps for other things (pool threads, the display) are not counted.
//   list_500_projects_ms: the store lists 500 projects with previews, and the list builds,
//       lays out and paints its rows
//
// Usage: media_panel_bench --photos N [--dir FOLDER]
// makes N small JPEGs (hard links of one, written an hour ago) in a scratch home's
// Pictures, starts the media panel on the projects page, waits 2 s, shows the media
// browser on them, scrolls to the middle and to the end, and prints:
//   hidden_thumbnails: thumbnails made while the browser's page was not shown
//   peak_rss_mb: the process's peak resident memory
//   pool_wait_ms_max: the longest wait of a probe job queued on the shared pool every
//       20 ms, from the browser's start until its thumbnails are done
//   gui_stall_ms_max: the longest the GUI thread did not turn meanwhile (a 5 ms timer's
//       longest gap, less its interval)
//   idle_cpu_percent: the process's processor time over the 10 s after the thumbnails of
//       the shown rows are done, in % of one core
//   end_ms: from the panel's close, with thumbnails on their way, until no thread of the
//       browser is left and the shared pool is idle
//
// Usage: media_panel_bench --progressive [--dir FOLDER]
// makes a screenful of large progressive JPEGs (kLargePhotos of 6000 x 4500 pixels, 27
// megapixels of camera-like detail, whose decode keeps 81 MB of coefficients whatever its
// scale, and kHugePhotos whose headers claim 15000 x 15000, 675 MB of coefficients: a
// 6000 x 4500 file with its frame's sides raised, which a decode would take as such),
// hard links of two files, in a scratch home's Pictures; shows the media browser on them
// and prints, from its showing (the peak set back after the files were written) until
// the shown rows have their pictures, or the words saying they are too large:
//   progressive_peak_rss_mb: the process's peak resident memory (target: at most 350)
//   progressive_gui_stall_ms_max: the longest the GUI thread did not turn (a 5 ms timer's
//       longest gap, less its interval; target: at most 50)
//   progressive_shown_s: until the shown rows were done
//   progressive_too_large: the tiles saying their picture is too large to show
//
// Usage: media_panel_bench --videos [--idle-seconds S] [--dir FOLDER]
// makes a screenful of phone-like videos (kVideoRows, 1 s each: 3840 x 2160 HEVC, one of
// them standing (turned by its file), 3840 x 2160 H.264 and 7680 x 4320 HEVC, hard links
// of three files made with ffmpeg at the start) in a scratch home's Pictures, with the
// heaps set up as the program's start sets them; shows the media browser on them and
// prints, from its showing (the peak set back after the files were written):
//   videos_peak_rss_mb: the process's peak resident memory until every shown row has its
//       picture or the words saying why it has none (target: at most 350)
//   videos_shown_s: until then
//   videos_gui_stall_ms_max: the longest the GUI thread did not turn meanwhile
//   videos_too_large: the tiles saying their video is too large to show
//   videos_failed: the tiles saying their thumbnail failed
//   videos_rows_unresolved: shown rows with neither a picture nor words (target: 0)
//   videos_idle_rss_mb: the process's resident memory S seconds (60 unless given) after
//       that, the page left standing (target: at most 200)
//
// Usage: media_panel_bench --recordings [--dir FOLDER]
// makes a folder of kRecordings camcorder recordings (1920 x 1080 H.264 MPEG transport
// streams of 200 MB, each a file of its own: a 10 s recording joined on itself, its clock
// starting again at each part) beside kRecordingPhotos photos, their names mixed as a
// camera's dates mix them, in a scratch home's Pictures; shows the media browser on the
// photos alone first, then on the photos beside the recordings, and prints:
//   recordings_photos_alone_s: from the showing until every photo has its thumbnail,
//       without the recordings
//   recordings_photo_thumbnails_s: the same beside the recordings (target: at most 1 s
//       more than alone)
//   recordings_shown_s: until every row has its picture or the words saying why
//   recordings_peak_rss_mb: the process's peak resident memory meanwhile (the peak set
//       back after the files were written; target: at most 350)
//   recordings_gui_stall_ms_max: the longest the GUI thread did not turn meanwhile
// The recordings are removed at the end.

#include "BenchSupport.h"
#include "Fenmoor/Media/MediaBrowserViewController.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/ProjectInfoSetViewController.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Media/RecordMediaViewController.h"
#include "Fenmoor/Media/ThumbnailWorkers.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/NumericLocale.h"
#include "support/open_descriptors.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using fmtest::descriptorsOpenIn;

namespace {

template <class Done> bool spinUntil(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

bool makeProjects(const QString& projects, int count)
{
    QImage preview(320, 180, QImage::Format_RGB32);
    QPainter p(&preview);
    p.fillRect(preview.rect(), QColor(40, 90, 160));
    p.setBrush(QColor(240, 210, 110));
    p.drawEllipse(QPointF(230, 60), 30, 30);
    p.end();
    const QDateTime start(QDate(2023, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        ProjectInfoItem record(start.addSecs(i * 61));
        record.setStrProjectName(QStringLiteral("Project %1").arg(i));
        record.setIProjectLength(60 + i);
        record.setImgPreviewImage(preview);
        const QString folder = projects + QLatin1Char('/') + record.strProjectCreationDate();
        QFile file(folder + QStringLiteral("/ProjectInfo"));
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly)
            || file.write(record.archivedData()) <= 0) {
            return false;
        }
    }
    return true;
}

double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

double processorSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Serves the event loop (as the program does, without spinning) until done() holds.
template <class Done> bool serveUntil(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The window's longest stall: how much later than asked a 5 ms timer of the GUI thread
// fires, from start() on.
class StallProbe {
public:
    StallProbe()
    {
        tick_.setInterval(5);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_ - 5000000);
            last_ = now;
        });
    }
    void start()
    {
        clock_.start();
        last_ = clock_.nsecsElapsed();
        tick_.start();
    }
    void stop() { tick_.stop(); }
    double seconds() const { return clock_.nsecsElapsed() / 1e9; }
    double longestMs() const { return double(std::max<qint64>(longest_, 0)) / 1e6; }

private:
    QElapsedTimer clock_;
    QTimer tick_;
    qint64 longest_ = 0;
    qint64 last_ = 0;
};

// The media panel shown on its projects page, as at a launch.
std::unique_ptr<UniversalMediaViewController> shownPanel()
{
    auto panel = std::make_unique<UniversalMediaViewController>(nullptr, nullptr);
    panel->resize(420, 700);
    panel->initialyExpandMainItem(0, 0, 0.4);
    panel->show();
    return panel;
}

// The browser's shown rows with neither a picture nor the words saying why; `rows` when
// the listing of its `rows` files has not come in.
int unresolvedShownRows(MediaBrowserViewController* browser, int rows)
{
    RecordBrowserModel* model = browser->model();
    const auto [first, last] = browser->filesView()->shownRows();
    if (model->rowCount() != rows || first > last) {
        return rows;
    }
    int count = 0;
    for (int row = first; row <= last; ++row) {
        count += model->thumbnailAt(row).isNull()
                && model->index(row).data(RecordBrowserModel::kNoteRole).toString().isEmpty()
            ? 1
            : 0;
    }
    return count;
}

// The shown rows of the browser have their thumbnails, and none is on its way.
bool shownRowsDone(MediaBrowserViewController* browser)
{
    RecordBrowserModel* model = browser->model();
    const auto [first, last] = browser->filesView()->shownRows();
    if (first > last || model->pendingThumbnails() > 0 || browser->isBusy()) {
        return false;
    }
    for (int row = first; row <= last; ++row) {
        if (model->thumbnailAt(row).isNull()) {
            return false;
        }
    }
    return true;
}

// Points HOME and the XDG folders at `home` (the engine keeps its files' measurements in
// the cache folder) and makes its Pictures: that folder, or empty when it cannot be made.
QString useScratchHome(const QString& home)
{
    const QString pictures = home + QStringLiteral("/Pictures");
    if (!QDir().mkpath(pictures)) {
        std::fprintf(stderr, "cannot make a working folder\n");
        return {};
    }
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    return pictures;
}

int photosBench(const QString& root, int count)
{
    QTemporaryDir temp(root + QStringLiteral("/media_panel_bench-XXXXXX"));
    const QString pictures
        = temp.isValid() ? useScratchHome(temp.filePath(QStringLiteral("home"))) : QString();
    if (pictures.isEmpty()) {
        return 1;
    }
    // One small camera-like photo, linked N times, written an hour ago.
    const QString photo = temp.filePath(QStringLiteral("photo.jpg"));
    QImage picture(640, 480, QImage::Format_RGB32);
    QPainter p(&picture);
    p.fillRect(picture.rect(), QColor(70, 120, 180));
    p.setBrush(QColor(240, 200, 90));
    p.drawEllipse(QPointF(420, 160), 90, 90);
    p.end();
    if (!picture.save(photo, "JPEG", 85)) {
        std::fprintf(stderr, "cannot write the photo\n");
        return 1;
    }
    // A file takes only so many links: a copy of the photo for each 20,000.
    constexpr int kLinksPerCopy = 20000;
    const time_t hourAgo = std::time(nullptr) - 3600;
    const utimbuf stamp {hourAgo, hourAgo};
    QByteArray source;
    for (int i = 0; i < count; ++i) {
        if (i % kLinksPerCopy == 0) {
            const QString copy = QStringLiteral("%1.%2.jpg").arg(photo).arg(i / kLinksPerCopy);
            source = QFile::encodeName(copy);
            if (!QFile::copy(photo, copy) || ::utime(source.constData(), &stamp) != 0) {
                std::fprintf(stderr, "cannot copy the photo\n");
                return 1;
            }
        }
        const QByteArray link = QFile::encodeName(
            QStringLiteral("%1/IMG_%2.jpg").arg(pictures).arg(i, 6, 10, QLatin1Char('0')));
        if (::link(source.constData(), link.constData()) != 0) {
            std::fprintf(stderr, "cannot link photo %d\n", i);
            return 1;
        }
    }

    auto panel = shownPanel();
    MediaBrowserViewController* browser = panel->mediaBrowser();
    // The projects page only, for a while.
    serveUntil([] { return false; }, 2000);
    std::printf("hidden_thumbnails: %d\n", browser->model()->cachedThumbnails());

    // Probes of the shared pool and of the GUI thread while the browser works.
    std::atomic<qint64> poolWaitMax {0};
    QElapsedTimer clock;
    clock.start();
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 queued = clock.nsecsElapsed();
        fm::dispatch::globalQueue([&poolWaitMax, &clock, queued] {
            const qint64 waited = clock.nsecsElapsed() - queued;
            qint64 seen = poolWaitMax.load();
            while (waited > seen && !poolWaitMax.compare_exchange_weak(seen, waited)) { }
        });
    });
    StallProbe stalls;
    probe.start();
    stalls.start();

    panel->switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    RecordBrowserModel* model = browser->model();
    const auto listedAndShown = [&] { return model->rowCount() == count && shownRowsDone(browser); };
    if (!serveUntil(listedAndShown, 600000)) {
        std::fprintf(stderr, "the browser did not list and show the photos (%d rows)\n", model->rowCount());
        return 1;
    }
    QScrollBar* bar = browser->filesView()->verticalScrollBar();
    for (const double at : {0.5, 1.0}) {
        bar->setValue(static_cast<int>(bar->maximum() * at));
        serveUntil([] { return false; }, 100);
        if (!serveUntil([&] { return shownRowsDone(browser); }, 600000)) {
            std::fprintf(stderr, "the thumbnails after scrolling did not come\n");
            return 1;
        }
    }
    probe.stop();
    stalls.stop();
    fm::dispatch::globalQueue([] {});
    serveUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000);

    const double idleFrom = processorSeconds();
    {
        QEventLoop idle;
        QTimer::singleShot(10000, &idle, &QEventLoop::quit);
        idle.exec();
    }
    const double idleCpu = (processorSeconds() - idleFrom) / 10.0 * 100.0;

    std::printf("peak_rss_mb: %.1f\n", peakRssMb());
    std::printf("pool_wait_ms_max: %.1f\n", double(poolWaitMax.load()) / 1e6);
    std::printf("gui_stall_ms_max: %.1f\n", stalls.longestMs());
    std::printf("idle_cpu_percent: %.2f\n", idleCpu);

    // Back to the top, where nothing is made any more, and closed at once.
    bar->setValue(bar->maximum() / 4);
    browser->filesView()->viewport()->repaint();
    const int pending = model->pendingThumbnails();
    QElapsedTimer end;
    end.start();
    panel.reset();
    if (!serveUntil(
            [] { return ThumbnailWorkers::threadsAlive() == 0 && fm::dispatch::globalQueueIdle(); }, 60000)) {
        std::fprintf(stderr, "the browser's threads did not end\n");
        return 1;
    }
    std::printf("end_ms: %.1f\n", end.nsecsElapsed() / 1e6);
    std::printf("end_pending_thumbnails: %d\n", pending);
    return 0;
}

constexpr int kLargePhotos = 18;
constexpr int kHugePhotos = 6;

// A progressive JPEG of camera-like detail; with `claimed` sides in its frame header when
// valid (its scans then end early, as a cut file's do).
QByteArray progressiveJpeg(int width, int height, QSize claimed = {})
{
    QImage picture(width, height, QImage::Format_RGB32);
    quint32 noise = 7;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            line[x] = qRgb((x / 7 + int(noise >> 28)) & 255, (y / 5) & 255, 90 + int(noise >> 29));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(92);
    if (!writer.write(picture)) {
        return {};
    }
    if (claimed.isValid()) {
        const qsizetype frame = bytes.indexOf(QByteArrayView("\xFF\xC2", 2));
        if (frame < 0) {
            return {};
        }
        bytes[frame + 5] = char(claimed.height() >> 8);
        bytes[frame + 6] = char(claimed.height() & 0xFF);
        bytes[frame + 7] = char(claimed.width() >> 8);
        bytes[frame + 8] = char(claimed.width() & 0xFF);
    }
    return bytes;
}

int progressiveBench(const QString& root)
{
    QTemporaryDir temp(root + QStringLiteral("/media_panel_bench-XXXXXX"));
    const QString pictures
        = temp.isValid() ? useScratchHome(temp.filePath(QStringLiteral("home"))) : QString();
    if (pictures.isEmpty()) {
        return 1;
    }
    const time_t hourAgo = std::time(nullptr) - 3600;
    const utimbuf stamp {hourAgo, hourAgo};
    const struct {
        const char* name;
        QSize claimed;
        int links;
    } sources[] = {{"large", {}, kLargePhotos}, {"huge", {15000, 15000}, kHugePhotos}};
    int made = 0;
    for (const auto& source : sources) {
        const QString file = temp.filePath(QStringLiteral("%1.jpg").arg(QString::fromLatin1(source.name)));
        const QByteArray bytes = progressiveJpeg(6000, 4500, source.claimed);
        QFile out(file);
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write the %s photo\n", source.name);
            return 1;
        }
        out.close();
        const QByteArray from = QFile::encodeName(file);
        if (::utime(from.constData(), &stamp) != 0) {
            return 1;
        }
        // Mixed in the order of the names.
        for (int i = 0; i < source.links; ++i, ++made) {
            const int at
                = source.claimed.isValid() ? i * (kLargePhotos + kHugePhotos) / kHugePhotos + 1 : made;
            const QByteArray link = QFile::encodeName(QStringLiteral("%1/IMG_%2_%3.jpg")
                                                          .arg(pictures)
                                                          .arg(at, 4, 10, QLatin1Char('0'))
                                                          .arg(QString::fromLatin1(source.name)));
            if (::link(from.constData(), link.constData()) != 0) {
                std::fprintf(stderr, "cannot link photo %d\n", made);
                return 1;
            }
        }
    }

    auto panel = shownPanel();
    MediaBrowserViewController* browser = panel->mediaBrowser();
    RecordBrowserModel* model = browser->model();
    // The projects page first, for a while, as the photos' case.
    serveUntil([] { return false; }, 2000);
    if (!resetPeak()) {
        std::fprintf(stderr, "the peak of resident memory cannot be set back here\n");
        return 1;
    }
    StallProbe stalls;
    stalls.start();
    panel->switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    // Done: every shown row has its picture, or says why it has none.
    const auto shownDone = [&] {
        return unresolvedShownRows(browser, kLargePhotos + kHugePhotos) == 0
            && model->pendingThumbnails() == 0 && !browser->isBusy();
    };
    if (!serveUntil(shownDone, 600000)) {
        std::fprintf(stderr, "the browser did not show the photos (%d rows)\n", model->rowCount());
        return 1;
    }
    const double shownS = stalls.seconds();
    stalls.stop();
    int tooLarge = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        tooLarge += model->index(row).data(RecordBrowserModel::kNoteRole).toString().isEmpty() ? 0 : 1;
    }
    std::printf("progressive_peak_rss_mb: %.1f\n", peakRssMb());
    std::printf("progressive_gui_stall_ms_max: %.1f\n", stalls.longestMs());
    std::printf("progressive_shown_s: %.2f\n", shownS);
    std::printf("progressive_too_large: %d\n", tooLarge);
    panel.reset();
    serveUntil(
        [] { return ThumbnailWorkers::threadsAlive() == 0 && fm::dispatch::globalQueueIdle(); }, 60000);
    return 0;
}

constexpr int kVideoRows = 24;

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

int videosBench(const QString& root, int idleSeconds)
{
    QTemporaryDir temp(root + QStringLiteral("/media_panel_bench-XXXXXX"));
    const QString pictures
        = temp.isValid() ? useScratchHome(temp.filePath(QStringLiteral("home"))) : QString();
    if (pictures.isEmpty()) {
        return 1;
    }
    const struct {
        const char* name;
        QStringList args;
    } sources[] = {
        {"4k-hevc",
            {"-f", "lavfi", "-i", "testsrc2=s=3840x2160:r=30:d=1", "-c:v", "libx265", "-preset", "ultrafast",
                "-x265-params", "log-level=error", "-pix_fmt", "yuv420p", "-tag:v", "hvc1"}},
        {"4k-hevc-standing",
            {"-f", "lavfi", "-i", "testsrc2=s=3840x2160:r=30:d=1", "-c:v", "libx265", "-preset", "ultrafast",
                "-x265-params", "log-level=error", "-pix_fmt", "yuv420p", "-tag:v", "hvc1", "-metadata:s:v",
                "rotate=90"}},
        {"4k-h264",
            {"-f", "lavfi", "-i", "testsrc2=s=3840x2160:r=30:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                "-pix_fmt", "yuv420p"}},
        {"8k-hevc",
            {"-f", "lavfi", "-i", "testsrc2=s=7680x4320:r=10:d=1", "-c:v", "libx265", "-preset", "ultrafast",
                "-x265-params", "log-level=error", "-pix_fmt", "yuv420p", "-tag:v", "hvc1"}},
    };
    const time_t hourAgo = std::time(nullptr) - 3600;
    const utimbuf stamp {hourAgo, hourAgo};
    constexpr int kSources = int(std::size(sources));
    for (int s = 0; s < kSources; ++s) {
        const QString file
            = temp.filePath(QStringLiteral("%1.mp4").arg(QString::fromLatin1(sources[s].name)));
        if (!bench::runFfmpeg(sources[s].args + QStringList {file})) {
            std::fprintf(stderr, "cannot make the %s video\n", sources[s].name);
            return 1;
        }
        const QByteArray from = QFile::encodeName(file);
        if (::utime(from.constData(), &stamp) != 0) {
            return 1;
        }
        // Mixed in the order of the names.
        for (int row = s; row < kVideoRows; row += kSources) {
            const QByteArray link = QFile::encodeName(QStringLiteral("%1/VID_%2_%3.mp4")
                                                          .arg(pictures)
                                                          .arg(row, 4, 10, QLatin1Char('0'))
                                                          .arg(QString::fromLatin1(sources[s].name)));
            if (::link(from.constData(), link.constData()) != 0) {
                std::fprintf(stderr, "cannot link video %d\n", row);
                return 1;
            }
        }
    }

    auto panel = shownPanel();
    MediaBrowserViewController* browser = panel->mediaBrowser();
    RecordBrowserModel* model = browser->model();
    serveUntil([] { return false; }, 2000);
    if (!resetPeak()) {
        std::fprintf(stderr, "the peak of resident memory cannot be set back here\n");
        return 1;
    }
    StallProbe stalls;
    stalls.start();
    panel->switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    const auto unresolved = [&] { return unresolvedShownRows(browser, kVideoRows); };
    const bool done = serveUntil(
        [&] { return unresolved() == 0 && model->pendingThumbnails() == 0 && !browser->isBusy(); }, 600000);
    const double shownS = stalls.seconds();
    stalls.stop();
    const double peak = peakRssMb();
    int tooLarge = 0;
    int failed = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString note = model->index(row).data(RecordBrowserModel::kNoteRole).toString();
        tooLarge += note == QStringLiteral("Too large to show") ? 1 : 0;
        failed += !note.isEmpty() && note != QStringLiteral("Too large to show") ? 1 : 0;
    }
    std::printf("videos_peak_rss_mb: %.1f\n", peak);
    std::printf("videos_shown_s: %.2f\n", shownS);
    std::printf("videos_gui_stall_ms_max: %.1f\n", stalls.longestMs());
    std::printf("videos_too_large: %d\n", tooLarge);
    std::printf("videos_failed: %d\n", failed);
    std::printf("videos_rows_unresolved: %d\n", unresolved());
    std::fflush(stdout);
    // The page left standing, as a person leaves it.
    serveUntil([] { return false; }, idleSeconds * 1000);
    std::printf("videos_idle_rss_mb: %.1f\n", rssMb());
    panel.reset();
    serveUntil(
        [] { return ThumbnailWorkers::threadsAlive() == 0 && fm::dispatch::globalQueueIdle(); }, 60000);
    return done ? 0 : 1;
}

constexpr int kRecordings = 20;
constexpr int kRecordingPhotos = 40;
constexpr qint64 kRecordingBytes = qint64 {200} << 20;

// A camcorder's recording of kRecordingBytes at `path`: `part` (a 10 s transport stream)
// joined on itself byte for byte until it is that long.
bool writeRecording(const QByteArray& part, const QString& path)
{
    QFile out(path);
    if (part.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    while (out.size() < kRecordingBytes) {
        if (out.write(part) != part.size()) {
            return false;
        }
    }
    return true;
}

// Shows the media browser of a new panel on the scratch home's Pictures (its listing of
// `rows` files) and serves it until every photo (.jpg) has its thumbnail, then until every
// row has its picture or the words saying why; the seconds to each in *photosS, *allS.
bool showPhotosAndRecordings(int rows, double* photosS, double* allS, double* stallMs)
{
    auto panel = shownPanel();
    panel->resize(1100, 1000);
    MediaBrowserViewController* browser = panel->mediaBrowser();
    RecordBrowserModel* model = browser->model();
    serveUntil([] { return false; }, 2000);
    const auto photosDone = [&] {
        if (model->rowCount() != rows) {
            return false;
        }
        for (int row = 0; row < rows; ++row) {
            if (model->pathAt(row).endsWith(QStringLiteral(".jpg")) && model->thumbnailAt(row).isNull()) {
                return false;
            }
        }
        return true;
    };
    const auto allDone = [&] {
        if (model->rowCount() != rows || model->pendingThumbnails() > 0 || browser->isBusy()) {
            return false;
        }
        for (int row = 0; row < rows; ++row) {
            if (model->thumbnailAt(row).isNull()
                && model->index(row).data(RecordBrowserModel::kNoteRole).toString().isEmpty()) {
                return false;
            }
        }
        return true;
    };
    StallProbe stalls;
    stalls.start();
    panel->switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    if (!serveUntil(photosDone, 600000)) {
        std::fprintf(stderr, "the photos' thumbnails did not come (%d rows)\n", model->rowCount());
        return false;
    }
    *photosS = stalls.seconds();
    if (!serveUntil(allDone, 600000)) {
        std::fprintf(stderr, "the recordings' thumbnails did not come\n");
        return false;
    }
    *allS = stalls.seconds();
    stalls.stop();
    *stallMs = stalls.longestMs();
    panel.reset();
    return serveUntil(
        [] { return ThumbnailWorkers::threadsAlive() == 0 && fm::dispatch::globalQueueIdle(); }, 60000);
}

int recordingsBench(const QString& root)
{
    QTemporaryDir temp(root + QStringLiteral("/media_panel_bench-XXXXXX"));
    const QString pictures
        = temp.isValid() ? useScratchHome(temp.filePath(QStringLiteral("home"))) : QString();
    if (pictures.isEmpty()) {
        return 1;
    }
    const time_t hourAgo = std::time(nullptr) - 3600;
    const utimbuf stamp {hourAgo, hourAgo};
    // The photos first, alone: a phone's pictures, each a file of its own.
    QImage picture(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            line[x] = qRgb((x / 9) & 255, (y / 7) & 255, ((x + y) / 11) & 255);
        }
    }
    for (int i = 0; i < kRecordingPhotos; ++i) {
        const QString photo
            = QStringLiteral("%1/2024-05-01 %2.jpg").arg(pictures).arg(i * 2, 3, 10, QLatin1Char('0'));
        if (!picture.save(photo, "JPEG", 90) || ::utime(QFile::encodeName(photo).constData(), &stamp) != 0) {
            std::fprintf(stderr, "cannot write the photos\n");
            return 1;
        }
    }
    double aloneS = 0.0;
    double aloneAllS = 0.0;
    double aloneStallMs = 0.0;
    if (!showPhotosAndRecordings(kRecordingPhotos, &aloneS, &aloneAllS, &aloneStallMs)) {
        return 1;
    }
    // The recordings among them, in another folder's Pictures.
    const QString part = temp.filePath(QStringLiteral("part.mts"));
    if (!bench::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=10", "-f", "lavfi", "-i",
            "sine=f=440:r=48000:d=10", "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "24M", "-maxrate",
            "24M", "-bufsize", "8M", "-pix_fmt", "yuv420p", "-c:a", "ac3", "-f", "mpegts", part})) {
        std::fprintf(stderr, "cannot make the recording\n");
        return 1;
    }
    QFile partFile(part);
    const QByteArray partBytes = partFile.open(QIODevice::ReadOnly) ? partFile.readAll() : QByteArray();
    const QString pictures2 = useScratchHome(temp.filePath(QStringLiteral("home2")));
    if (pictures2.isEmpty()) {
        return 1;
    }
    for (int i = 0; i < kRecordingPhotos; ++i) {
        const QString name = QStringLiteral("/2024-05-01 %1.jpg").arg(i * 2, 3, 10, QLatin1Char('0'));
        if (!QFile::copy(pictures + name, pictures2 + name)
            || ::utime(QFile::encodeName(pictures2 + name).constData(), &stamp) != 0) {
            std::fprintf(stderr, "cannot copy the photos\n");
            return 1;
        }
    }
    for (int i = 0; i < kRecordings; ++i) {
        const QString recording
            = QStringLiteral("%1/2024-05-01 %2.mts").arg(pictures2).arg(i * 2 + 1, 3, 10, QLatin1Char('0'));
        if (!writeRecording(partBytes, recording)
            || ::utime(QFile::encodeName(recording).constData(), &stamp) != 0) {
            std::fprintf(stderr, "cannot write the recordings\n");
            return 1;
        }
    }
    if (!resetPeak()) {
        std::fprintf(stderr, "the peak of resident memory cannot be set back here\n");
        return 1;
    }
    double photosS = 0.0;
    double allS = 0.0;
    double stallMs = 0.0;
    const bool shown = showPhotosAndRecordings(kRecordingPhotos + kRecordings, &photosS, &allS, &stallMs);
    const double peak = peakRssMb();
    if (!shown) {
        return 1;
    }
    std::printf("recordings_photos_alone_s: %.2f\n", aloneS);
    std::printf("recordings_photo_thumbnails_s: %.2f\n", photosS);
    std::printf("recordings_shown_s: %.2f\n", allS);
    std::printf("recordings_peak_rss_mb: %.1f\n", peak);
    std::printf("recordings_gui_stall_ms_max: %.1f\n", stallMs);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The heaps as the program's start sets them (before any thread), for the videos' and
    // the recordings' cases, whose figures are the program's.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--videos") == 0 || std::strcmp(argv[i], "--recordings") == 0) {
            fm::returnLargeBlocksWhenFreed();
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    const QStringList args = app.arguments();
    QString root = QDir::tempPath();
    int photos = 0;
    int idleSeconds = 60;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--dir")) {
            root = args[i + 1];
        } else if (args[i] == QStringLiteral("--photos")) {
            photos = args[i + 1].toInt();
        } else if (args[i] == QStringLiteral("--idle-seconds")) {
            idleSeconds = args[i + 1].toInt();
        }
    }
    if (photos > 0) {
        return photosBench(root, photos);
    }
    if (args.contains(QStringLiteral("--progressive"))) {
        return progressiveBench(root);
    }
    if (args.contains(QStringLiteral("--recordings"))) {
        return recordingsBench(root);
    }
    if (args.contains(QStringLiteral("--videos"))) {
        return videosBench(root, idleSeconds);
    }
    QTemporaryDir temp(root + QStringLiteral("/media_panel_bench-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a working folder\n");
        return 1;
    }

    // 200 recordings: one generated movie, copied.
    const QString videos = temp.filePath(QStringLiteral("RecordVideo"));
    QDir().mkpath(videos);
    const QString movie = temp.filePath(QStringLiteral("source.mp4"));
    if (!bench::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:d=3:r=30", "-c:v", "libx264", "-preset",
            "veryfast", "-pix_fmt", "yuv420p", movie})) {
        return 1;
    }
    for (int i = 0; i < 200; ++i) {
        if (!QFile::copy(
                movie, QStringLiteral("%1/Recording %2.mp4").arg(videos).arg(i, 3, 10, QLatin1Char('0')))) {
            std::fprintf(stderr, "cannot copy the movie\n");
            return 1;
        }
    }
    RecordBrowserModel::makeThumbnail(movie, true);
    // The warm-up's decoding thread, too, may still hold its movie for a moment.
    spinUntil([&] { return descriptorsOpenIn(temp.path()) == 0; }, 5000);
    const int baseline = descriptorsOpenIn(temp.path());

    RecordMediaViewController page(true);
    page.resize(600, 400);
    page.show();
    QElapsedTimer timer;
    timer.start();
    page.updateRecordDirectoryPath(videos);
    const double listMs = timer.nsecsElapsed() / 1e6;
    if (!spinUntil([&] { return !page.model()->isListing(); }, 600000)) {
        std::fprintf(stderr, "the listing did not come in\n");
        return 1;
    }
    const double listedMs = timer.nsecsElapsed() / 1e6;
    if (!spinUntil([&] { return page.model()->pendingThumbnails() == 0; }, 600000)) {
        std::fprintf(stderr, "thumbnails did not arrive\n");
        return 1;
    }
    const double thumbnailsS = timer.nsecsElapsed() / 1e9;
    std::printf("list_200_videos_ms: %.1f\n", listMs);
    std::printf("listed_200_videos_ms: %.1f\n", listedMs);
    std::printf("thumbnails_200_videos_s: %.2f\n", thumbnailsS);
    // What is still open after a bounded wait stays counted.
    spinUntil([&] { return descriptorsOpenIn(temp.path()) <= baseline; }, 5000);
    std::printf("fds_leaked: %d\n", descriptorsOpenIn(temp.path()) - baseline);

    // 500 projects through the real store into the list.
    const QString projects = temp.filePath(QStringLiteral("ProjectInfo"));
    if (!makeProjects(projects, 500)) {
        std::fprintf(stderr, "cannot write the projects\n");
        return 1;
    }
    ProjectStore store;
    UniversalMediaViewController panel(&store, nullptr);
    panel.resize(420, 700);
    panel.show();
    QCoreApplication::processEvents();
    auto* list = panel.vCtrlProjectInfoBrowserController();
    timer.restart();
    store.updateProjectInfoDirecotry(projects);
    if (!spinUntil([&] { return !store.isBusy(); }, 60000)) {
        std::fprintf(stderr, "the listing did not end\n");
        return 1;
    }
    list->repaint();
    const double projectsMs = timer.nsecsElapsed() / 1e6;
    if (list->rows().size() != 500) {
        std::fprintf(stderr, "listed %zu projects\n", list->rows().size());
        return 1;
    }
    std::printf("list_500_projects_ms: %.1f\n", projectsMs);
    return 0;
}
