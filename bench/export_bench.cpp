// export_bench: a slideshow exported end to end. A project is built from a folder of
// photos and a music file through the real model (every photo in name order, each with
// a standard pan-and-zoom motion and a transition chosen at random from a fixed seed,
// one text clip, the music looped under the whole show with fades), then exported by
// the timeline export through the real frame road (the preview clock's road, rendering
// from the full source pictures) to a movie. A minimal main window stands in for the
// timeline widgets: it publishes the photo track, lays the text clip over each frame
// and lists the music pieces.
//
//   export_bench --photos DIR --music FILE --out FILE.mov [--width W --height H] [--seed N]
//
// Prints frames, fps, wall_s (the whole export), wall_per_output_s and peak_rss_mb, then,
// measured beside it, reencode_s: decoding the exported movie's frames and encoding them
// again with the same encoder settings, and export_to_reencode (wall_s / reencode_s).
#include "ExportShow.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <thread>

using namespace benchshow;

namespace {

struct Options {
    QString photos;
    QString music;
    QString out;
    int width = 1280;
    int height = 720;
    unsigned seed = 1;
};

bool parse(const QCoreApplication& app, Options* o)
{
    QCommandLineParser parser;
    parser.addOptions({{"photos", "folder of photos", "DIR"}, {"music", "music file", "FILE"},
        {"out", "movie to write", "FILE.mov"}, {"width", "frame width", "W", "1280"},
        {"height", "frame height", "H", "720"}, {"seed", "random seed", "N", "1"}});
    parser.process(app);
    o->photos = parser.value("photos");
    o->music = parser.value("music");
    o->out = parser.value("out");
    o->width = parser.value("width").toInt();
    o->height = parser.value("height").toInt();
    o->seed = parser.value("seed").toUInt();
    if (o->photos.isEmpty() || o->music.isEmpty() || o->out.isEmpty() || o->width < 16 || o->height < 16) {
        std::fprintf(stderr,
            "usage: export_bench --photos DIR --music FILE --out FILE.mov "
            "[--width W --height H] [--seed N]\n");
        return false;
    }
    return true;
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
    QTemporaryDir scratch;
    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_exportSize.set(QSizeF(o.width, o.height));
    auto templates = std::make_shared<RenderController>();
    shared.g_renderController.set(templates);

    BenchWindow window;
    if (!buildProject(
            ShowOptions {o.photos, o.music, o.width, o.seed, 0.0}, window, *templates, scratch.path())) {
        return 1;
    }

    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = o.width;
    format.height = o.height;
    format.video_codec = lm_get_codec_id_by_name("h264");
    format.video_bitrate = 6000 * 1000;
    format.framerate = 30;

    QFile::remove(o.out);
    shared.g_isConverting.store(true);
    window.play.clearPlay();
    auto converter = TimelineConverter::create();
    converter->setDelegate(&window);
    converter->setFormat(format);
    const auto start = Clock::now();
    converter->exportToFile(o.out);
    while (!converter->isConvertFinished()) {
        app.processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    shared.g_isConverting.store(false);
    converter->setDelegate(nullptr);
    if (converter->isFailed()) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(converter->errorString()));
        return 1;
    }

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto [frames, seconds] = videoOf(o.out);
    const double again = reencode(o.out, format, scratch.filePath("reencoded.mov"));
    std::printf("frames: %lld\n", static_cast<long long>(frames));
    std::printf("fps: %.2f\n", double(frames) / wall);
    std::printf("wall_s: %.2f\n", wall);
    std::printf("wall_per_output_s: %.3f\n", seconds > 0 ? wall / seconds : 0.0);
    std::printf("peak_rss_mb: %.1f\n", double(usage.ru_maxrss) / 1024.0);
    std::printf("reencode_s: %.2f\n", again);
    std::printf("export_to_reencode: %.2f\n", again > 0 ? wall / again : 0.0);
    return 0;
}
