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
// Then a show of two video clips is exported the same way: a 30 fps MP4 and a 60 fps MOV
// of 6 s each at the frame's size (made by ffmpeg, every picture carrying its number in
// bars), the second coming in by a 1 s dissolve. It prints clip_frames, clip_wall_s,
// clip_wall_per_output_s, clip_export_to_photo_export (its wall time per second of movie
// over the photo show's), clip_pictures_checked (every frame but the middle of the
// dissolve) and clip_pictures_off: the frames whose picture, read back, is not the clip's
// last picture at or before the frame's time (its times as ffprobe reads them), or over
// the dissolve's first part the first clip's last picture. It must be 0.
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
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/NumericLocale.h"
#include "support/numbered_media.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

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

namespace nb = fmtest::numbered;

struct ClipExport {
    int64_t frames = 0;
    double wall = 0;
    double seconds = 0; // the show's
    int checked = 0;
    int off = 0;
};

// The two numbered clips' show exported to `path` and read back; nullopt, with the reason
// on stderr, when a clip cannot be made or the export fails.
std::optional<ClipExport> exportClips(QGuiApplication& app, RenderController& templates,
    const LMFFMovieFileOutputFormat& format, const QString& folder, const QString& path)
{
    constexpr double kDissolve = 1.0;
    constexpr double kOutgoingPart = 0.15;
    const nb::Clip made[]
        = {{QStringLiteral("30"), QStringLiteral("mp4"), 6.0, false, format.width, format.height},
            {QStringLiteral("60"), QStringLiteral("mov"), 6.0, false, format.width, format.height}};
    QStringList paths;
    std::vector<nb::ShowClip> show;
    for (const nb::Clip& clip : made) {
        const QString file = folder + "/" + clip.name();
        if (!bench::runFfmpeg(nb::encodeArgs(clip) << file)) {
            return std::nullopt;
        }
        nb::ShowClip place;
        place.times = nb::pictureTimes(file);
        if (!place.times.ok) {
            std::fprintf(stderr, "ffprobe could not read %s\n", qPrintable(file));
            return std::nullopt;
        }
        place.numbers = nb::carriedNumbers(clip, place.times.pts.size());
        paths << file;
        show.push_back(std::move(place));
    }
    BenchWindow window;
    if (!buildClipShow(paths, window, templates, kDissolve)) {
        return std::nullopt;
    }
    // Where each block lies, as the track publishes it.
    const auto blocks = window.track->snapshot();
    double start = 0;
    for (size_t i = 0; i < show.size() && i < blocks->size(); ++i) {
        const auto clip = std::dynamic_pointer_cast<PhotoLineItem>((*blocks)[i].view->playData_());
        show[i].start = start;
        show[i].length = (*blocks)[i].fSlideDuration_;
        show[i].transition = clip ? clip->transitionDuration() : 0.0;
        start += show[i].length;
    }
    Clock::time_point begun;
    if (!exportShow(app, window, format, path, &begun)) {
        return std::nullopt;
    }
    ClipExport result;
    result.wall = std::chrono::duration<double>(Clock::now() - begun).count();
    result.seconds = window.length;
    decodePictures(path, {}, [&](const AVFrame* frame) {
        const nb::Fraction t = nb::fraction(format.frameTime, format.framerate) * result.frames++;
        const int expected = nb::expectedAt(show, t, kOutgoingPart);
        if (expected >= 0) {
            ++result.checked;
            result.off += nb::frameNumber(frame->data[0], frame->linesize[0], frame->width, frame->height)
                != expected;
        }
    });
    return result;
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

    const auto clips = exportClips(app, *templates, format, scratch.path(), scratch.filePath("clips.mov"));
    if (!clips) {
        return 1;
    }
    const double photoPerSecond = seconds > 0 ? wall / seconds : 0.0;
    const double clipPerSecond = clips->seconds > 0 ? clips->wall / clips->seconds : 0.0;
    std::printf("clip_frames: %lld\n", static_cast<long long>(clips->frames));
    std::printf("clip_wall_s: %.2f\n", clips->wall);
    std::printf("clip_wall_per_output_s: %.3f\n", clipPerSecond);
    std::printf(
        "clip_export_to_photo_export: %.2f\n", photoPerSecond > 0 ? clipPerSecond / photoPerSecond : 0.0);
    std::printf("clip_pictures_checked: %d\n", clips->checked);
    std::printf("clip_pictures_off: %d\n", clips->off);
    return clips->checked > 0 ? 0 : 1;
}
