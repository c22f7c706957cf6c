// The packet-copy tools against the ffmpeg program, and reading a DVD title.
//
// remux_copy_ratio: time to stream-copy a 60 s 1280x720 H.264/AAC ".mov" through the
// video converter in packet-copy mode (opening the movie included), over the time of
// `ffmpeg -i in.mov -c copy out.mov` on the same file, median of 5 runs each, measured
// in the same run. dvd_title_read_mb_s: a 60 s NTSC title read start to end through the
// DVD source's read callback, 1 MiB at a time (median of 5).
//
// The inputs are made with the ffmpeg program and dvdauthor into a temporary folder,
// or into --work DIR, where they are kept for the next run.
#include "QuorvinMedia/convert/LMVideoConverter.h"
#include "QuorvinMedia/dvd/LMDVD.h"
#include "QuorvinMedia/dvd/LMDVDSource.h"
#include "platform/foundation/LargeBlocks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr int kRuns = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

bool run(const QString& program, const QStringList& args, const char* videoFormat = nullptr)
{
    QProcess p;
    if (videoFormat) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VIDEO_FORMAT", videoFormat);
        p.setProcessEnvironment(env);
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAll().constData());
        return false;
    }
    return true;
}

bool ffmpeg(const QStringList& args)
{
    return run("ffmpeg", QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
}

QString makeMovie(const QString& dir)
{
    const QString path = dir + "/in.mov";
    if (QFileInfo::exists(path)
        || ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=60", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=60", "-ac", "2", "-c:v", "libx264", "-preset",
            "ultrafast", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac", path})) {
        return path;
    }
    return {};
}

QString makeDisc(const QString& dir)
{
    const QString disc = dir + "/disc";
    if (QFileInfo::exists(disc + "/VIDEO_TS/VTS_01_1.VOB")) {
        return disc;
    }
    const QString title = dir + "/title.mpg";
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=60", "-f", "lavfi",
            "-i", "sine=frequency=440:sample_rate=48000:duration=60", "-target", "ntsc-dvd", "-aspect", "4:3",
            title})) {
        return {};
    }
    QDir(disc).removeRecursively();
    return run("dvdauthor", {"-o", disc, "-t", title}, "NTSC") && run("dvdauthor", {"-o", disc, "-T"}, "NTSC")
        ? disc
        : QString();
}

// Tells the waiting bench that a conversion has finished. Without an application object
// the converter tells it on its own thread; the bench sleeps until then instead of
// polling, which on a busy machine would take turns with the converter's threads.
class FinishWait : public LMVideoConverterDelegate {
public:
    void converterDidFinished(LMVideoConverter*) override
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        told_.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex_);
        told_.wait(lock, [&] { return finished_; });
        finished_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable told_;
    bool finished_ = false;
};

// Seconds for one packet copy through the converter, or −1 when it failed.
double converterCopy(const QString& in, const QString& out)
{
    // Lives as long as the program: the converter keeps a plain pointer to it.
    static FinishWait finish;
    QFile::remove(out);
    QElapsedTimer timer;
    timer.start();
    auto segment = LMSegmentMovie::movieWithPath(in);
    if (!segment) {
        return -1;
    }
    auto converter = LMVideoConverter::create();
    converter->setMovies({segment});
    converter->setPath(out);
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = 1280;
    format.height = 720;
    format.framerate = 30;
    format.frameTime = 1;
    converter->setMovieOutputFormat(format);
    converter->updateConverterSpeedFast(true, true);
    converter->setDelegate(&finish);
    converter->startConvert();
    finish.wait();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (converter->isFailed() || !converter->skipDecodeImage() || !converter->skipDecodeAudio()) {
        std::fprintf(stderr, "converter: %s (copy %d %d)\n", qPrintable(converter->errorString()),
            int(converter->skipDecodeImage()), int(converter->skipDecodeAudio()));
        return -1;
    }
    return seconds;
}

double programCopy(const QString& in, const QString& out)
{
    QElapsedTimer timer;
    timer.start();
    if (!ffmpeg({"-i", in, "-c", "copy", out})) {
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// MB/s for one pass over the title through the read callback, or −1.
double readTitle(const QString& disc, int64_t* bytes)
{
    const auto dvd = LMDVD::open(disc);
    const auto sources = dvd ? dvd->titleSources() : LMDVD::SourceList {};
    if (sources.empty()) {
        return -1;
    }
    const auto& source = sources.front();
    QElapsedTimer timer;
    timer.start();
    AVIOContext* io = source->avio_context();
    if (!io) {
        return -1;
    }
    std::vector<uint8_t> buffer(LMDVDSource::kBufferSize);
    int64_t total = 0;
    for (;;) {
        const int got = io->read_packet(io->opaque, buffer.data(), int(buffer.size()));
        if (got <= 0) {
            break;
        }
        total += got;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    *bytes = total;
    return total == source->filesize() ? double(total) / 1e6 / seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // The engine's memory set up as in the application (and the export benches).
    fm::returnLargeBlocksWhenFreed();
    QString work;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString(argv[i]) == "--work") {
            work = argv[i + 1];
        }
    }
    QTemporaryDir temp;
    if (work.isEmpty()) {
        work = temp.path();
    }
    QDir().mkpath(work);

    const QString movie = makeMovie(work);
    const QString disc = makeDisc(work);
    if (movie.isEmpty() || disc.isEmpty()) {
        std::fprintf(stderr, "cannot make the inputs in %s\n", qPrintable(work));
        return 1;
    }

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < kRuns; ++i) {
        // Taken in turn, so both meet the same load on a shared machine.
        const double a = programCopy(movie, work + "/program.mov");
        const double b = converterCopy(movie, work + "/converter.mov");
        if (a < 0 || b < 0) {
            return 1;
        }
        theirs.push_back(a);
        ours.push_back(b);
    }
    std::printf("ffmpeg_copy_s: %.3f\n", median(theirs));
    std::printf("converter_copy_s: %.3f\n", median(ours));
    std::printf("remux_copy_ratio: %.2f\n", median(ours) / median(theirs));

    std::vector<double> rates;
    int64_t bytes = 0;
    for (int i = 0; i < kRuns; ++i) {
        const double rate = readTitle(disc, &bytes);
        if (rate < 0) {
            std::fprintf(stderr, "the title could not be read to its end\n");
            return 1;
        }
        rates.push_back(rate);
    }
    std::printf("dvd_title_mb: %.1f\n", double(bytes) / 1e6);
    std::printf("dvd_title_read_mb_s: %.0f\n", median(rates));
    return 0;
}
