// Timeline benchmark: the photo track's cells, blocks and import, offscreen, pinned to one
// core.
//
// Usage: timeline_bench
// Prints:
//   cell_paint_10_tiles_ms: one paint of a photo cell of 10 tiles (its picture composed
//       anew, shadow and frame), mean milliseconds
//   block_layout_200_cells_ms: a slideshow block of 200 cells on screen resized to a new
//       zoom and laid out again (cells, block and their widgets), mean milliseconds
//   import_one_12mp_jpeg_ms: a 4000x3000 JPEG made a cell: the photo's check, the copy,
//       the decode at the small size, the 933x700 small JPEG and the thumbnail, median
//       milliseconds (a fresh file each round, so no verdict is remembered)
//   photo_check_12mp_jpeg_ms: that photo's check alone (header, end, the decode at 1/8
//       scale), as the import, the opening and the export make it of a file not checked
//       before, median milliseconds
//   music_import_10_files_ms: ten 3-minute files (five MP3, five AAC .m4a, made
//       beforehand) dropped on the music track at once, from the call to the last clip
//       placed: lengths probed, own copies made, clips laid out; median milliseconds
//   music_probe_max_error_s: the largest difference between a clip's probed length and
//       ffprobe's duration of its file, seconds
//   layout_1000_blocks_ms: the photo track of 1,000 blocks on screen laid out again, with
//       its reports to the main window, mean milliseconds
//   time_to_x_us: one time to x and one x to time on that track, mean microseconds
//   ruler_repaint_1000_ms: the ruler over that track's 1,000 block ends repainted over a
//       1280-px dirty rectangle, mean milliseconds
//   import_100_photos_s: 100 JPEGs of 4000x3000 (made beforehand) imported onto the photo
//       track on all cores, from the call to the last layout, seconds
//   import_gui_stall_max_ms: the worst lateness of a 10 ms timer on the GUI thread during
//       that import, the GUI thread waiting in its event loop, milliseconds
//   import_rss_growth_mb: the peak resident memory during that import minus the memory
//       before it, megabytes

#include "BenchSupport.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/View/Ruler/RulerViews.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicLineViewController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineBackView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineViewController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "platform/foundation/NumericLocale.h"
#include "platform/foundation/SharedState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

QImage photoLike(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(180, 120, 60));
    g.setColorAt(1, QColor(40, 90, 200));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(QPen(QColor(20, 20, 20), 3));
    for (int x = 0; x < size.width(); x += 37) {
        p.drawLine(x, 0, size.width() - x, size.height());
    }
    return image;
}

double milliseconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The main window's time axis for the music track: 10 px a second under a photo track
// of an hour.
class Timeline : public TimelineTrackDelegate {
public:
    float getScalePixelForTime(float seconds) override { return seconds * 10; }
    float getTimeForScalePixel(float x) override { return x / 10; }
    float allSlideshowLength() override { return 36000; }
};

// ffprobe's duration of a file in seconds, negative when it cannot tell.
double ffprobeDuration(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe",
        {"-v", "error", "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1",
            path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        return -1;
    }
    bool ok = false;
    const double d = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? d : -1;
}

} // namespace

// The main window as the tracks see it: the time axis forwarded to the photo track.
class AxisOfTrack : public TimelineTrackDelegate {
public:
    PhotoLineViewController* track = nullptr;
    float getScalePixelForTime(float seconds) override { return track->getScalePixelForTime(seconds); }
    float getTimeForScalePixel(float x) override { return track->getTimeForScalePixel(x); }
};

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 when unknown.
long statusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    cpu_set_t allCores;
    const bool haveCores = sched_getaffinity(0, sizeof allCores, &allCores) == 0;
    bench::pinToOneCore();
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    fm::look::install(app);
    QTemporaryDir dir;
    auto& shared = fm::SharedState::instance();
    QDir(dir.path()).mkpath("temp");
    shared.g_TempPath.set(dir.filePath("temp"));
    shared.g_ProjectPath.set(dir.path());

    const QString picture = dir.filePath("small.jpg");
    photoLike(QSize(640, 480)).save(picture);

    // A cell of 10 tiles painted again and again.
    {
        QWidget block;
        block.resize(800, 94);
        auto cell = std::make_shared<PhotoItemView>();
        cell->setPhotoLineItem(PhotoLineItem::itemWithSourceImagePath(picture, picture));
        cell->flushShowForDuration(28.0f);
        cell->setFrameOrigin(4, 4);
        PhotoCellWidget widget(cell, &block);
        QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
        const int rounds = 300;
        for (int i = 0; i < 20; ++i) {
            widget.render(&target);
        }
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i) {
            widget.render(&target);
        }
        std::printf("cell_paint_10_tiles_ms: %.3f\n", milliseconds(t) / rounds);
    }

    // A block of 200 cells laid out at another zoom.
    {
        QWidget track;
        track.resize(40000, 150);
        auto block = std::make_shared<PhotoTemplateView>();
        block->setIsSinglePhotoTemplate_(false);
        block->slideLineItem()->oSlideshowItem()->setDDuration(3);
        PhotoTemplateView::Cells cells;
        for (int i = 0; i < 200; ++i) {
            auto cell = std::make_shared<PhotoItemView>();
            cell->setPhotoLineItem(PhotoLineItem::itemWithSourceImagePath(picture, picture));
            cells.push_back(cell);
        }
        block->insertPhotoItems(cells, 0);
        auto* widget = new PhotoBlockWidget(block, &track);
        widget->show();
        track.show();
        QApplication::processEvents();
        const int rounds = 200;
        double total = 0;
        for (int i = 0; i < rounds + 10; ++i) {
            shared.g_TimeLineRate.store(i % 2 ? 1.1f : 1.0f);
            QElapsedTimer t;
            t.start();
            block->flushZoomValue();
            if (i >= 10) {
                total += milliseconds(t);
            }
        }
        shared.g_TimeLineRate.store(1.0f);
        std::printf("block_layout_200_cells_ms: %.3f\n", total / rounds);
    }

    // A 12-megapixel photo imported into a cell.
    {
        const QString large = dir.filePath("large.jpg");
        QImageWriter writer(large);
        writer.setQuality(90);
        writer.write(photoLike(QSize(4000, 3000)));
        std::vector<double> times;
        std::vector<double> checks;
        for (int i = 0; i < 7; ++i) {
            // A new file each round: a verdict is remembered for a file as it is.
            const QString fresh = dir.filePath(QStringLiteral("large-%1.jpg").arg(i));
            QFile::copy(large, fresh);
            const QString alone = dir.filePath(QStringLiteral("check-%1.jpg").arg(i));
            QFile::copy(large, alone);
            QElapsedTimer t;
            t.start();
            QString error;
            const auto cell = PhotoItemView::cellWithFile(fresh, true, &error);
            times.push_back(milliseconds(t));
            if (!cell || cell->thumbnailImage_().isNull()) {
                std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
                return 1;
            }
            t.restart();
            if (!PictureFileCheck::check(alone).usable()) {
                std::fprintf(stderr, "the photo's check refused it\n");
                return 1;
            }
            checks.push_back(milliseconds(t));
        }
        std::printf("import_one_12mp_jpeg_ms: %.1f\n", median(times));
        std::printf("photo_check_12mp_jpeg_ms: %.1f\n", median(checks));

        // The same photo after a link (a save makes one for every photo): its change time
        // moved alone, and the check reads the bytes' digest instead of decoding them.
        // And a PNG of it, which the check decodes whole.
        const QString png = dir.filePath("large.png");
        QImageWriter(png).write(photoLike(QSize(4000, 3000)));
        std::vector<double> relinked;
        std::vector<double> pngChecks;
        for (int i = 0; i < 7; ++i) {
            const QString checked = dir.filePath(QStringLiteral("check-%1.jpg").arg(i));
            const QString linked = dir.filePath(QStringLiteral("linked-%1.jpg").arg(i));
            // A tick of the file system's clock, so that the link moves the change time.
            QThread::msleep(20);
            if (::link(QFile::encodeName(checked).constData(), QFile::encodeName(linked).constData()) != 0) {
                std::fprintf(stderr, "no link\n");
                return 1;
            }
            QElapsedTimer t;
            t.start();
            const bool judged = PictureFileCheck::check(linked).usable();
            relinked.push_back(milliseconds(t));
            const QString alone = dir.filePath(QStringLiteral("check-%1.png").arg(i));
            QFile::copy(png, alone);
            t.restart();
            if (!judged || !PictureFileCheck::check(alone).usable()) {
                std::fprintf(stderr, "the photo's check refused it\n");
                return 1;
            }
            pngChecks.push_back(milliseconds(t));
        }
        std::printf("photo_check_12mp_jpeg_after_a_link_ms: %.1f\n", median(relinked));
        std::printf("photo_check_12mp_png_ms: %.1f\n", median(pngChecks));
    }

    // Ten 3-minute sound files dropped on the music track.
    {
        QDir(dir.path()).mkpath("music");
        QStringList files;
        for (int i = 0; i < 10; ++i) {
            const bool mp3 = i % 2 == 0;
            const QString file
                = dir.filePath(QStringLiteral("music/song%1.%2").arg(i).arg(mp3 ? "mp3" : "m4a"));
            const QString tone
                = QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=180").arg(220 + 40 * i);
            if (!bench::runFfmpeg({"-f", "lavfi", "-i", tone, "-ac", "2", "-c:a", mp3 ? "libmp3lame" : "aac",
                    "-b:a", "128k", file})) {
                return 1;
            }
            files << file;
        }
        Timeline timeline;
        MusicLineViewController track;
        track.setDelegate(&timeline);
        std::vector<double> times;
        double maxError = 0;
        for (int round = 0; round < 5; ++round) {
            track.clearAllData();
            QDir temp(shared.g_TempPath.get());
            temp.removeRecursively();
            QDir().mkpath(temp.path());
            QElapsedTimer t;
            t.start();
            if (!track.loadAudioItemFromPaths(files, -1)) {
                std::fprintf(stderr, "music import refused\n");
                return 1;
            }
            while (track.pendingImports() > 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            }
            times.push_back(milliseconds(t));
            const auto clips = track.musicItems();
            if (clips.size() != size_t(files.size())) {
                std::fprintf(stderr, "music import placed %zu of %lld files\n", clips.size(), files.size());
                return 1;
            }
            if (round == 0) {
                for (size_t i = 0; i < clips.size(); ++i) {
                    const double expected = ffprobeDuration(files[qsizetype(i)]);
                    maxError = std::max(maxError, std::abs(double(clips[i]->trimEnd_()) - expected));
                }
            }
        }
        std::printf("music_import_10_files_ms: %.1f\n", median(times));
        std::printf("music_probe_max_error_s: %.3f\n", maxError);
    }

    // The photo track of 1,000 blocks: layout, the axis both ways, the ruler over it.
    {
        PhotoLineViewController track;
        track.view()->resize(200000, PhotoLineBackView::kDefaultHeight);
        PhotoLineViewController::Blocks blocks;
        for (int i = 0; i < 1000; ++i) {
            auto cell = std::make_shared<PhotoItemView>();
            auto clip = PhotoLineItem::itemWithSourceImagePath(picture, picture);
            clip->oMotionItem()->setDDuration(3 + i % 5);
            cell->setPhotoLineItem(clip);
            auto block = std::make_shared<PhotoTemplateView>();
            block->insertPhotoItems({cell}, 0);
            block->setIsContainTransition_(i > 0);
            blocks.push_back(block);
        }
        track.loadTemplateFromTemplateItems(blocks, -1);
        AxisOfTrack axis;
        axis.track = &track;
        track.setDelegate(&axis);
        const int rounds = 50;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i) {
            track.refreshTemplateItemPoint();
        }
        std::printf("layout_1000_blocks_ms: %.3f\n", milliseconds(t) / rounds);

        std::mt19937 random(7);
        const float length = track.getPhotoLineTimeLength();
        const float width = track.getPhotoLinePixelLength();
        std::uniform_real_distribution<float> anyTime(0, length), anyX(0, width);
        const int lookups = 20000;
        float sink = 0;
        t.restart();
        for (int i = 0; i < lookups; ++i) {
            sink += track.getScalePixelForTime(anyTime(random));
            sink += track.getTimeForScalePixel(anyX(random));
        }
        std::printf("time_to_x_us: %.3f\n", milliseconds(t) * 1000.0 / (2.0 * lookups) + sink * 0.0);

        ruler::TimeLineScaleView scale;
        scale.setDelegate(&axis);
        scale.resize(1280, 250);
        scale.flushDrawLine(track.blockEndTimes());
        QImage target(scale.size(), QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 5; ++i) {
            scale.render(&target);
        }
        t.restart();
        for (int i = 0; i < rounds; ++i) {
            scale.render(&target, QPoint(), QRegion(0, 0, 1280, 250));
        }
        std::printf("ruler_repaint_1000_ms: %.3f\n", milliseconds(t) / rounds);
        track.setDelegate(nullptr);
    }

    // 100 photos of 12 megapixels imported onto the track, the GUI thread watched. The
    // import works on all cores, as it does for its users.
    if (haveCores) {
        sched_setaffinity(0, sizeof allCores, &allCores);
    }
    {
        const QString big = dir.filePath("big.jpg");
        photoLike(QSize(4000, 3000)).save(big, "JPEG", 90);
        QStringList paths;
        QDir(dir.path()).mkpath("photos");
        for (int i = 0; i < 100; ++i) {
            paths << dir.filePath(QStringLiteral("photos/photo%1.jpg").arg(i, 3, 10, QChar('0')));
            QFile::copy(big, paths.back());
        }
        PhotoLineViewController track;
        QTimer tick;
        QElapsedTimer sinceTick;
        double worst = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, milliseconds(sinceTick) - 10.0);
            sinceTick.restart();
        });
        {
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";
        }
        const long before = statusKb("VmRSS");
        QElapsedTimer t;
        t.start();
        track.loadTemplateFromPaths(paths, -1);
        sinceTick.start();
        tick.start(10);
        // The GUI thread waits in its event loop, as the application's does (a loop that
        // spins instead makes the scheduler hold the thread back behind the workers).
        while (track.isImporting()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        const double seconds = milliseconds(t) / 1000.0;
        tick.stop();
        const long peak = statusKb("VmHWM");
        if (track.aryTemplateItems().size() != 100) {
            std::fprintf(stderr, "import placed %zu of 100 photos\n", track.aryTemplateItems().size());
        }
        std::printf("import_100_photos_s: %.2f\n", seconds);
        std::printf("import_gui_stall_max_ms: %.1f\n", worst);
        std::printf("import_rss_growth_mb: %.1f\n", (peak - before) / 1024.0);
    }
    return 0;
}
