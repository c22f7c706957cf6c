// Model benchmark: the clip pictures and the project archive as the application asks for
// them, pinned to one core (so the decoder runs one thread too).
//
// Usage: model_bench
// Prints:
//   grab_720p_fps: frames a video clip's grabber returns per second, walking a 1280x720
//       H.264 clip frame by frame (decoded, converted, effects applied)
//   source_24mp_to_slot_ms: a 24 MP JPEG photo to its 1536x864 slideshow slot picture
//       (the export's request), mean milliseconds
//   small_image_ms: a 1920x1280 small image to its 1280x720 slot picture (the preview's
//       request), mean milliseconds
//   small_image_24mp_ms: the same when the small image is the 24 MP source itself
//   archive_1000_clips_write_ms: 1,000 photo clips archived into a fresh project folder,
//       their files hard-linked
//   archive_1000_clips_read_ms: the same archive read back and every clip rebased on the
//       folder (thumbnails made again), as opening a project does

#include "BenchSupport.h"
#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NumericLocale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sched.h>
#include <vector>

namespace {

bool runFfmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A photo-like picture: smooth gradients with fine detail, so the JPEG is of a usual size.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(
                (x * 255 / width) ^ ((y / 7) & 15), (y * 255 / height) ^ ((x / 5) & 15), (x + y) & 255);
        }
    }
    return image;
}

double meanMs(int runs, const std::function<void()>& run)
{
    run(); // warm up
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        run();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / runs;
}

double grabFps(const QString& clip)
{
    VideoDecoding grabber;
    if (!grabber.loadMovieFromPath(clip)) {
        return 0.0;
    }
    constexpr int kFrames = 240;
    QElapsedTimer timer;
    timer.start();
    int got = 0;
    for (int i = 0; i < kFrames; ++i) {
        got += grabber.getSourceImageForTime(static_cast<float>(i) / 30.0f).isNull() ? 0 : 1;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (got != kFrames) {
        std::fprintf(stderr, "only %d of %d frames\n", got, kFrames);
    }
    return got / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    bench::pinToOneCore();
    QTemporaryDir dir;
    const QString clip = dir.filePath("bench-720p.mp4");
    if (!dir.isValid()
        || !runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=10", "-c:v", "libx264", "-preset",
            "veryfast", "-pix_fmt", "yuv420p", clip})) {
        return 1;
    }
    std::printf("grab_720p_fps: %.1f\n", grabFps(clip));

    const QString large = dir.filePath("large.jpg");
    const QString small = dir.filePath("small.jpg");
    if (!photo(6000, 4000).save(large, "JPEG", 90) || !photo(1920, 1280).save(small, "JPEG", 90)) {
        std::fprintf(stderr, "cannot write the photos\n");
        return 1;
    }
    auto clipOfLarge = PhotoLineItem::itemWithSourceImagePath(large, small);
    const double slotMs = meanMs(5, [&] {
        clipOfLarge->sourceSlideshowCIImageAtTime(0, QSizeF(1536, 864)).render({0, 0, 1, 1});
    });
    std::printf("source_24mp_to_slot_ms: %.1f\n", slotMs);
    const double smallMs = meanMs(20, [&] {
        clipOfLarge->smallSlideshowCIImageAtTime(0, QSizeF(1280, 720)).render({0, 0, 1, 1});
    });
    std::printf("small_image_ms: %.1f\n", smallMs);
    auto sameFile = PhotoLineItem::itemWithSourceImagePath(large, large);
    const double sameMs = meanMs(5, [&] {
        sameFile->smallSlideshowCIImageAtTime(0, QSizeF(1280, 720)).render({0, 0, 1, 1});
    });
    std::printf("small_image_24mp_ms: %.1f\n", sameMs);

    // 1,000 clips, each with its own small picture.
    const QString media = dir.filePath("media");
    QDir().mkpath(media);
    std::vector<std::shared_ptr<PhotoLineItem>> clips;
    for (int i = 0; i < 1000; ++i) {
        const QString path = QString("%1/p%2.jpg").arg(media).arg(i);
        if (!photo(160, 120).save(path, "JPEG", 85)) {
            return 1;
        }
        clips.push_back(PhotoLineItem::itemWithSourceImagePath(path, path));
    }
    const QString project = dir.filePath("project");
    QDir().mkpath(project);
    QElapsedTimer timer;
    timer.start();
    fm::KeyedArchiver archiver;
    PhotoLineItem::prepareToSave(archiver);
    for (const auto& c : clips) {
        c->setStrProjectPath(project);
    }
    archiver.encodeObjects("clips", clips);
    const QByteArray data = archiver.finishEncoding();
    const double writeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (archiver.hasError()) {
        std::fprintf(stderr, "archive failed: %s\n", qPrintable(archiver.errorString()));
        return 1;
    }
    std::printf("archive_1000_clips_write_ms: %.1f\n", writeMs);

    timer.restart();
    auto reader = fm::KeyedUnarchiver::fromData(data);
    const auto opened = reader ? reader->decodeObjectsOf<PhotoLineItem>("clips") : decltype(clips)();
    for (const auto& c : opened) {
        c->updateProjectPathAfterIniting(project);
    }
    const double readMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (opened.size() != clips.size()) {
        std::fprintf(stderr, "read %zu of %zu clips\n", opened.size(), clips.size());
        return 1;
    }
    std::printf("archive_1000_clips_read_ms: %.1f\n", readMs);
    return 0;
}
