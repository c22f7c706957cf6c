#pragma once
// What the export tests share: a scripted movie source (numbered frames, a tone, and
// faults on request), a delegate that records the end, waiting with the GUI event loop
// running, a private temporary root per test, and readers of what was written.

#include "Fenmoor/Source/Convert/LMImageMovieImage.h"
#include "Fenmoor/Source/Convert/VCAudioChunk.h"
#include "Fenmoor/Source/Convert/VCMovieSource.h"
#include "Fenmoor/Source/Convert/VCVideoConverter.h"
#include "output/output_probe.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/SharedState.h"
#include "support/fixtures.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporttest {

constexpr int kRate = 44100;

// The grey of frame k: neighbouring frames differ by 37 levels, so a decoded frame
// tells its number within a few levels of encoding error.
inline int greyOfFrame(int64_t k)
{
    return int((k * 37) % 200 + 28);
}

// The luma (limited range) that a grey picture encodes to.
inline double lumaOfGrey(int grey)
{
    return 16.0 + 219.0 * grey / 255.0;
}

// Runs the GUI event loop until the condition holds or the time is up.
inline bool waitUntil(
    const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(120))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class RecordingDelegate : public VCVideoConverterDelegate {
public:
    void converterDidFinished(VCVideoConverter* converter) override
    {
        onMainThread = fm::dispatch::isMainThread();
        statusAtEnd = converter->statusType();
        calls.fetch_add(1);
    }
    std::atomic<int> calls {0};
    bool onMainThread = false;
    int64_t statusAtEnd = 0;
};

// Frames alive at once, counted from their making to the last reference let go.
struct LiveFrames {
    std::atomic<int> now {0};
    std::atomic<int> most {0};

    // A picture of `size` whose pixels are counted while anything holds them.
    QImage make(const QSize& size)
    {
        const int n = now.fetch_add(1) + 1;
        for (int seen = most.load(); n > seen && !most.compare_exchange_weak(seen, n);) { }
        auto* pixels = new uchar[size_t(size.width()) * size_t(size.height()) * 4];
        return QImage(
            pixels, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32,
            [](void* info) {
                auto* counted = static_cast<std::pair<LiveFrames*, uchar*>*>(info);
                counted->first->now.fetch_sub(1);
                delete[] counted->second;
                delete counted;
            },
            new std::pair<LiveFrames*, uchar*>(this, pixels));
    }
};

// A movie source whose frame k (at k / fps) is a solid grey (greyOfFrame), whose sound
// is a sine of `amplitude` at `hz` on both channels, continuous from its trim start, and
// which fails on request: a frame that cannot be made, or one that never comes.
class ScriptedSource : public VCMovieSource,
                       public VCMovieSource::Decoding,
                       public std::enable_shared_from_this<ScriptedSource> {
public:
    struct Script {
        fftime duration = 5000000;
        fftime trimStart = 0;
        fftime start = 0;
        fftime fadeIn = 0;
        fftime fadeOut = 0;
        bool audio = true;
        bool video = true;
        double hz = 1000;
        float amplitude = 0.5f;
        int fps = 30;
        QSize size {160, 120};
        // Frames at or after this time fail (-1: none), or are never answered.
        fftime failFrom = -1;
        fftime dropFrom = -1;
        // Frames at or after this time never finish rendering until release().
        fftime hangFrom = -1;
        std::chrono::milliseconds frameDelay {0};
        // Counts the frames alive when set (it must outlive the source's frames).
        LiveFrames* live = nullptr;
        // What the source is to the person (sourceWords); none when empty.
        QString words;
        // What it says of the frame it was asked for longest ago (awaitedFrameWords).
        QString awaited;
    };

    explicit ScriptedSource(Script script)
        : script_(script)
    { }
    static std::shared_ptr<ScriptedSource> make(Script script)
    {
        return std::make_shared<ScriptedSource>(script);
    }

    std::shared_ptr<VCMovieSource::Decoding> movie() override { return shared_from_this(); }
    fftime trimStart() const override { return script_.trimStart; }
    fftime start() const override { return script_.start; }
    fftime trimDuration() const override { return script_.duration; }
    fftime fadeIn() const override { return script_.fadeIn; }
    fftime fadeOut() const override { return script_.fadeOut; }
    bool hasAudio() const override { return script_.audio; }
    QString sourceWords() const override { return script_.words; }
    bool hasVideo() const override { return script_.video; }

    void configOutputFormat(const LMFFAudioFormat& format) override { rate_ = format.sample_rate; }
    void setDisableVideo(bool disable) override { videoDisabled_ = disable; }
    void setExportMovie(bool exportMovie) override { exporting_ = exportMovie; }
    void setCurrentTime(fftime t) override
    {
        position_ = int64_t(lm_ff_time_to_double(t - script_.trimStart) * rate_);
    }
    void flushOperation() override { queue_.waitUntilAllOperationsAreFinished(); }
    QString awaitedFrameWords() const override { return script_.awaited; }
    fftime currentVideoMediaMaxTime() const override
    {
        return script_.video ? script_.trimStart + script_.duration : 0;
    }
    void decodeImageAtTime(fftime t, const ImageAction& action, bool) override
    {
        requests_.update([&](std::vector<fftime>& r) { r.push_back(t); });
        queue_.addOperation([this, t, action] {
            if (script_.frameDelay.count() > 0) {
                std::this_thread::sleep_for(script_.frameDelay);
            }
            if (script_.dropFrom >= 0 && t >= script_.dropFrom) {
                return;
            }
            while (script_.hangFrom >= 0 && t >= script_.hangFrom && !released_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (script_.failFrom >= 0 && t >= script_.failFrom) {
                action(VCMovieImage::failure("scripted failure"));
                return;
            }
            const auto k = std::llround(lm_ff_time_to_double(t - script_.start) * script_.fps);
            QImage frame = script_.live ? script_.live->make(script_.size)
                                        : QImage(script_.size, QImage::Format_RGB32);
            const int g = greyOfFrame(k);
            frame.fill(QColor(g, g, g));
            answered_.fetch_add(1);
            action(LMImageMovieImage::imageWithImage(frame));
        });
    }
    bool readSample(std::span<float> buffer, int, int frames) override
    {
        if (!script_.audio) {
            return false;
        }
        for (int i = 0; i < frames; ++i) {
            const double t = double(position_ + i) / rate_;
            const auto v = float(script_.amplitude * std::sin(2 * std::numbers::pi * script_.hz * t));
            buffer[size_t(2 * i)] = v;
            buffer[size_t(2 * i + 1)] = v;
        }
        position_ += frames;
        // How far the sound read has run past the frames answered so far.
        const double lead = double(position_.load()) / rate_ - double(answered_.load()) / script_.fps;
        mostSoundLead_.update([&](double& most) { most = std::max(most, lead); });
        return true;
    }
    double mostSoundLead() const { return mostSoundLead_.get(); }

    std::vector<fftime> requests() const { return requests_.get(); }
    // Lets a hanging frame finish (the queue joins its thread when the source goes).
    void release() { released_.store(true); }
    bool exporting() const { return exporting_; }

private:
    const Script script_;
    std::atomic<int> rate_ {kRate};
    std::atomic<int64_t> position_ {0};
    std::atomic<bool> videoDisabled_ {false};
    std::atomic<bool> exporting_ {false};
    std::atomic<bool> released_ {false};
    std::atomic<int64_t> answered_ {0};
    fm::Guarded<double> mostSoundLead_ {-1e9};
    fm::Guarded<std::vector<fftime>> requests_;
    fm::SerialQueue queue_ {QStringLiteral("scripted source")};
};

// A 1 kHz tone at 0.5 on both channels, 6 s, as float samples.
inline QString floatToneFile()
{
    return fmtest::cachedFixture("export-tone-1k.wav",
        {"-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t)':s=44100:d=6", "-c:a",
            "pcm_f32le"});
}

// A named pipe standing for a file on a disk that stops answering: a read waits in the
// kernel, which no cancel can end, until the test gives more of the file's bytes. The
// test holds it open for reading and writing, so it has a writer from the start (and
// opening it never waits); its end lets a reader still waiting go.
class StalledPipe {
public:
    StalledPipe(const QString& path, QByteArray bytes)
        : bytes_(std::move(bytes))
    {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0) {
            fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR);
        }
    }
    ~StalledPipe() { close(); }
    StalledPipe(const StalledPipe&) = delete;
    StalledPipe& operator=(const StalledPipe&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Gives the bytes up to `to` (from where the last gift ended) on a thread of its own,
    // as a reader takes them, in pieces the pipe has room for.
    void give(qsizetype to)
    {
        join();
        const qsizetype from = given_;
        given_ = std::min(to, bytes_.size());
        giving_.store(true);
        giver_ = std::thread([this, from, to = given_] {
            for (qsizetype at = from; at < to && !stop_.load();) {
                pollfd room {fd_, POLLOUT, 0};
                if (::poll(&room, 1, 20) <= 0) {
                    continue;
                }
                const ssize_t wrote
                    = ::write(fd_, bytes_.constData() + at, size_t(std::min<qsizetype>(to - at, 512)));
                if (wrote <= 0) {
                    break;
                }
                at += wrote;
            }
            giving_.store(false);
        });
    }
    // Whether a reader has taken everything given so far.
    bool taken() const
    {
        int waiting = -1;
        return !giving_.load() && ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0;
    }
    void close()
    {
        stop_.store(true);
        join();
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    void join()
    {
        if (giver_.joinable()) {
            giver_.join();
        }
    }

    const QByteArray bytes_;
    int fd_ = -1;
    qsizetype given_ = 0;
    std::atomic<bool> giving_ {false};
    std::atomic<bool> stop_ {false};
    std::thread giver_;
};

// Every test gets its own temporary root, so parallel tests never see each other's
// temporary files and a test can check that none are left.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootBefore_ = fm::SharedState::instance().g_TempPath.get();
        fm::SharedState::instance().g_TempPath.set(tempRoot.file("tmp"));
    }
    void TearDown() override { fm::SharedState::instance().g_TempPath.set(rootBefore_); }

    // Files left anywhere below the temporary root (an export's own folders included).
    QStringList leftoverTempFiles() const
    {
        QStringList files;
        const QDir root(tempRoot.file("tmp"));
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << root.relativeFilePath(it.next());
        }
        return files;
    }

    fmtest::TempDir tempRoot;
    fmtest::TempDir out;

private:
    QString rootBefore_;
};

inline LMFFMovieFileOutputFormat movFormat(int width = 160, int height = 120, int fps = 30)
{
    LMFFMovieFileOutputFormat f = lm_get_default_movie_file_ouput_format();
    f.width = width;
    f.height = height;
    f.framerate = fps;
    f.frameTime = 1;
    f.video_bitrate = 1000000;
    f.video_codec = lm_get_codec_id_by_name("h264");
    return f;
}

// The mean luma of the decoded frame whose time is nearest to t.
inline double lumaAt(const QString& path, double t)
{
    double best = 1e9;
    double luma = -1;
    outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double time) {
        if (std::fabs(time - t) < best) {
            best = std::fabs(time - t);
            luma = outtest::meanLuma(frame);
        }
    });
    return luma;
}

// Root mean square of samples [from, from + n) of the decoded left channel.
inline double rms(const std::vector<float>& s, size_t from, size_t n)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = from; i < from + n && i < s.size(); ++i) {
        sum += double(s[i]) * s[i];
        ++count;
    }
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

} // namespace exporttest
