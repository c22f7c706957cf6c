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
//                [--make-photos N]   (first writes N made-up 4000x3000 photos like a camera's
//                                     into DIR, keeping those already there)
//                [--load N]          (N busy threads spinning on the bench's cores from the
//                                     project's build to the end of the re-encode)
//
// Prints load_threads, frames, fps, wall_s (the whole export), wall_per_output_s, peak_rss_mb,
// page_faults (the minor page faults of wall_s) and cpu_percent (the processor time of
// wall_s over wall_s, in percent of one core; the --load threads' own time left out), then,
// measured beside it, reencode_s: decoding the exported movie's frames and encoding them
// again with the same encoder settings, and export_to_reencode (wall_s / reencode_s).
//
// The export's speed figures are taken with 20 such photos and a music file of half a
// minute or more (any AAC or MP3; `ffmpeg -f lavfi -i sine=f=440:d=30 -c:a aac music.m4a`
// will do), seed 7, at 1280x720 and 1920x1080, each the median of three runs on a quiet
// machine; two cores by running it under `taskset -c 0,1`:
//
//   export_bench --photos photos --make-photos 20 --music music.m4a --out show.mov
//                --seed 7 --width 1920 --height 1080
//   taskset -c 0,1 export_bench --photos photos --music music.m4a --out show.mov --seed 7 ...
#include "BenchShow.h"
#include "BenchSupport.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/NumericLocale.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace benchshow;

namespace {

constexpr const char* kUsage = "export_bench --photos DIR --music FILE --out FILE.mov [--width W --height H] "
                               "[--seed N] [--make-photos N] [--load N]";

QList<QCommandLineOption> frameOptions()
{
    return {{"width", "frame width", "W", "1280"}, {"height", "frame height", "H", "720"},
        {"seed", "random seed", "N", "1"}, {"make-photos", "first write N made-up photos into DIR", "N", "0"},
        {"load", "N busy threads on the same cores for the whole run", "N", "0"}};
}

} // namespace

int main(int argc, char** argv)
{
    fm::returnLargeBlocksWhenFreed();
    preferOffscreen();
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    ShowArguments args("movie to write", frameOptions(), kUsage);
    if (!args.parse(app)) {
        return 2;
    }
    const int width = args.value("width").toInt();
    const int height = args.value("height").toInt();
    if (width < 16 || height < 16) {
        std::fprintf(stderr, "the frame must be at least 16x16\n");
        return 2;
    }
    if (!makePhotos(args.photos, args.value("make-photos").toInt())) {
        return 1;
    }
    bench::BusyLoad load(std::max(0, args.value("load").toInt()));
    QTemporaryDir scratch;
    const auto templates = setUpExport(QSizeF(width, height));
    BenchWindow window;
    if (!buildProject(ShowOptions {args.photos, args.music, width, args.value("seed").toUInt(), 0.0}, window,
            *templates, scratch.path())) {
        return 1;
    }

    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = width;
    format.height = height;
    format.video_codec = lm_get_codec_id_by_name("h264");
    format.video_bitrate = 6000 * 1000;
    format.framerate = 30;

    QFile::remove(args.out);
    Clock::time_point start;
    const bench::Usage before = bench::Usage::now();
    const double loadBefore = load.cpuSeconds();
    if (!exportShow(app, window, format, args.out, &start)) {
        return 1;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const bench::Usage after = bench::Usage::now();
    const double cpu = after.cpuSeconds - before.cpuSeconds - (load.cpuSeconds() - loadBefore);

    const double rss = peakRssMb();
    const auto [frames, seconds] = videoOf(args.out);
    const double again = reencode(args.out, format, scratch.filePath("reencoded.mov"));
    std::printf("load_threads: %d\n", load.threads());
    std::printf("frames: %lld\n", static_cast<long long>(frames));
    std::printf("fps: %.2f\n", double(frames) / wall);
    std::printf("wall_s: %.2f\n", wall);
    std::printf("wall_per_output_s: %.3f\n", seconds > 0 ? wall / seconds : 0.0);
    std::printf("peak_rss_mb: %.1f\n", rss);
    std::printf("page_faults: %ld\n", after.minorFaults - before.minorFaults);
    std::printf("cpu_percent: %.0f\n", wall > 0 ? 100.0 * cpu / wall : 0.0);
    std::printf("reencode_s: %.2f\n", again);
    std::printf("export_to_reencode: %.2f\n", again > 0 ? wall / again : 0.0);
    return 0;
}
