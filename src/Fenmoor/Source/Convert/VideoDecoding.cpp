#include "Fenmoor/Source/Convert/VideoDecoding.h"

#include "Fenmoor/Source/Convert/VCMovie.h"
#include "Fenmoor/Timeline/Common/RegularFile.h"
#include "QuorvinMedia/core/lm_time.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/LargeBlocks.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Forward steps shorter than this decode on instead of seeking.
constexpr double kSeekDistance = 1.0;

using SteadyClock = std::chrono::steady_clock;

// Seconds to engine time, to the nearest microsecond: a picture's time made from whole
// frames of the show (k / 30 s) is not moved below the picture it falls on.
fftime grabTime(double seconds)
{
    return static_cast<fftime>(std::llround(seconds * static_cast<double>(lm_default_time_base())));
}

SteadyClock::rep ticksOf(SteadyClock::time_point t)
{
    return t.time_since_epoch().count();
}

// The frames of a show drawn in order that this thread is within.
thread_local int framesDrawnInOrder = 0;

} // namespace

// The grabbers that have loaded or grabbed, most recently used first (those of a shared
// pointer only).
class VideoDecoding::OpenMovies {
public:
    static OpenMovies& shared()
    {
        static OpenMovies movies;
        return movies;
    }

    void setLimit(int count, std::chrono::milliseconds idle)
    {
        limit_.store(std::max(0, count));
        idle_.store(idle.count());
    }
    std::chrono::milliseconds idle() const { return std::chrono::milliseconds(idle_.load()); }
    void drawInOrder(int change) { inOrder_.fetch_add(change); }
    bool drawnInOrder() const { return inOrder_.load() > 0; }
    // The limit of the grabbers last used within a frame drawn in order (while a show is
    // so drawn), or else of the others.
    int limit(bool inOrderFrame) const
    {
        return inOrderFrame && drawnInOrder() ? std::min(limit_.load(), 1) : limit_.load();
    }

    // `used` first (none: the order as it is); the grabbers past the limits, whose movies
    // may be let go. The drawing's own grabbers and the others are counted apart.
    std::vector<std::shared_ptr<VideoDecoding>> use(const std::shared_ptr<VideoDecoding>& used)
    {
        const size_t mostInOrder = size_t(limit(true));
        const size_t mostOthers = size_t(limit(false));
        const bool inOrder = drawnInOrder();
        return order_.update([&](std::vector<std::weak_ptr<VideoDecoding>>& order) {
            std::vector<std::shared_ptr<VideoDecoding>> past;
            std::vector<std::weak_ptr<VideoDecoding>> next;
            size_t drawing = 0;
            size_t others = 0;
            const auto count = [&](const VideoDecoding& grabber) {
                return inOrder && grabber.drawnInOrder_.load() ? ++drawing > mostInOrder
                                                               : ++others > mostOthers;
            };
            if (used) {
                next.push_back(used);
                count(*used);
            }
            for (const std::weak_ptr<VideoDecoding>& weak : order) {
                std::shared_ptr<VideoDecoding> grabber = weak.lock();
                if (!grabber || grabber == used) {
                    continue;
                }
                next.push_back(weak);
                if (count(*grabber)) {
                    past.push_back(std::move(grabber));
                }
            }
            order = std::move(next);
            return past;
        });
    }

    struct LetGo {
        bool kept = false; // one past the limit keeps its movie for now (used lately, or grabbing)
        bool released = false; // a movie was let go
    };
    // Lets the movies past the limit go that have been idle for the idle time.
    LetGo letIdleGo(SteadyClock::time_point now, const std::shared_ptr<VideoDecoding>& used)
    {
        const SteadyClock::time_point idleBefore = now - idle();
        LetGo result;
        {
            std::vector<LMFFMovie::Ptr> letGo;
            for (const std::shared_ptr<VideoDecoding>& grabber : use(used)) {
                LMFFMovie::Ptr movie = grabber->letGoIfIdleSince(idleBefore);
                // Only a movie that may be let go later is worth another look.
                result.kept = result.kept || (!movie && grabber->video_.get() && grabber->file_.get());
                result.released = result.released || movie;
                letGo.push_back(std::move(movie));
            }
            // The movies let go end here, outside every lock (their decode queues finish
            // first).
        }
        if (result.released && !trimPending_.exchange(true)) {
            // Their pictures were blocks of the heaps, which keep what is freed in them, and
            // would weigh on through the next export: given back on the shared pool, as it
            // walks every heap under its lock.
            fm::dispatch::globalQueue([this] {
                trimPending_.store(false);
                fm::returnFreedMemory();
            });
        }
        return result;
    }

    // Looks again once the idle time has passed when a movie past the limit is kept now:
    // after an import or a play nothing may grab for a long time, and the movies it
    // opened would hold their decoders meanwhile (six phone videos some 300 MB). The look
    // is timed on the window's thread and made on the shared pool, as a movie let go ends
    // its decode queue first; without a window's event loop (a tool, a test) the next
    // grab or load looks.
    bool sweepPending() const { return sweepPending_.load(); }

    void sweepLater()
    {
        if (sweepPending_.exchange(true)) {
            return;
        }
        fm::dispatch::mainQueue([this] {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app || QThread::currentThread() != app->thread()) {
                sweepPending_.store(false);
                return;
            }
            QTimer::singleShot(idle() + kSweepMargin, app, [this] {
                fm::dispatch::globalQueue([this] {
                    sweepPending_.store(false);
                    if (letIdleGo(SteadyClock::now(), nullptr).kept) {
                        sweepLater();
                    }
                });
            });
        });
    }

private:
    std::atomic<int> limit_ {kOpenLimit};
    std::atomic<std::chrono::milliseconds::rep> idle_ {kIdleTime.count()};
    // The InOrderDrawing alive.
    std::atomic<int> inOrder_ {0};
    fm::Guarded<std::vector<std::weak_ptr<VideoDecoding>>> order_;
    // A later look is timed (one at a time).
    std::atomic<bool> sweepPending_ {false};
    // The heaps' free memory is to be given back (once for many movies let go together).
    std::atomic<bool> trimPending_ {false};
    static constexpr std::chrono::milliseconds kSweepMargin {100};
};

void VideoDecoding::setOpenLimit(int count, std::chrono::milliseconds idle)
{
    OpenMovies::shared().setLimit(count, idle);
}

int VideoDecoding::openLimit()
{
    return OpenMovies::shared().limit(framesDrawnInOrder > 0);
}

VideoDecoding::InOrderDrawing::InOrderDrawing()
{
    OpenMovies::shared().drawInOrder(1);
}

VideoDecoding::InOrderDrawing::~InOrderDrawing()
{
    OpenMovies::shared().drawInOrder(-1);
}

VideoDecoding::InOrderDrawing::Frame::Frame()
{
    ++framesDrawnInOrder;
}

VideoDecoding::InOrderDrawing::Frame::~Frame()
{
    --framesDrawnInOrder;
}

bool VideoDecoding::openMoviesLookPending()
{
    return OpenMovies::shared().sweepPending();
}

LMFFMovie::Ptr VideoDecoding::movieWithPath(const QString& path)
{
    // A named pipe, socket or device in a clip's place is not opened: its open and its
    // reads may never return.
    if (!fm::RegularFile::isRegular(path)) {
        return nullptr;
    }
    const auto movie = LMSegmentMovie::movieWithPath<VCMovie>(path);
    return movie ? movie->ffmovie() : nullptr;
}

float VideoDecoding::loadVideoFromPath(const QString& path)
{
    const LMFFMovie::Ptr movie = movieWithPath(path);
    if (!movie || movie->videos().empty()) {
        return -1.0f;
    }
    return static_cast<float>(lm_ff_time_to_double(movie->duration()));
}

bool VideoDecoding::loadMovieFromPath(const QString& path)
{
    auto file = std::make_shared<const fm::RegularFile>(path);
    const LMFFMovie::Ptr movie = file->isOpen() ? movieWithPath(path) : nullptr;
    const bool loaded = movie && movie->hasVideo();
    {
        std::lock_guard lock(grabMutex_);
        // A movie without video is not kept: it gives no picture, and without the file to
        // open it again it could never be let go.
        video_.set(loaded ? movie : nullptr);
        file_.set(loaded ? std::move(file) : nullptr);
        lastImageTime_ = 0.0;
        if (loaded) {
            movie->setExportMovie(true);
            movie->setCurrentTime(0);
        }
        seekCount_.store(0);
        length_.store(movie ? lm_ff_time_to_double(movie->duration()) : 0.0);
        loaded_.store(loaded);
    }
    noteUse();
    return loaded;
}

LMFFMovie::Ptr VideoDecoding::openMovie()
{
    LMFFMovie::Ptr movie = video_.get();
    const std::shared_ptr<const fm::RegularFile> file = file_.get();
    if (movie || !file) {
        return movie;
    }
    movie = movieWithPath(QStringLiteral("/proc/self/fd/%1").arg(file->descriptor()));
    if (!movie || !movie->hasVideo()) {
        return nullptr;
    }
    movie->setExportMovie(true);
    movie->setCurrentTime(0);
    lastImageTime_ = 0.0;
    video_.set(movie);
    return movie;
}

LMFFMovie::Ptr VideoDecoding::letGoIfIdleSince(SteadyClock::time_point idleBefore)
{
    std::unique_lock lock(grabMutex_, std::try_to_lock);
    if (!lock.owns_lock() || lastUse_.load() >= ticksOf(idleBefore) || !file_.get()) {
        return nullptr;
    }
    LMFFMovie::Ptr movie = video_.get();
    video_.set(nullptr);
    cached_image_.reset();
    return movie;
}

void VideoDecoding::noteUse()
{
    const SteadyClock::time_point now = SteadyClock::now();
    lastUse_.store(ticksOf(now));
    drawnInOrder_.store(framesDrawnInOrder > 0);
    const std::shared_ptr<VideoDecoding> self = weak_from_this().lock();
    if (!self) {
        return; // a grabber of the caller's own (a thumbnail's) lives only while it grabs
    }
    OpenMovies& movies = OpenMovies::shared();
    if (movies.letIdleGo(now, self).kept) {
        movies.sweepLater();
    }
}

double VideoDecoding::videoLength() const
{
    return length_.load();
}

double VideoDecoding::lastImageTime() const
{
    std::lock_guard lock(grabMutex_);
    return lastImageTime_;
}

QImage VideoDecoding::getSourceImageForTime(double seconds)
{
    QImage frame;
    {
        std::lock_guard lock(grabMutex_);
        const LMFFMovie::Ptr movie = openMovie();
        if (!movie) {
            return {};
        }
        // At or past the last picture the decoder reads to the end and shows the last one.
        // A time beyond the length is taken at the length (decoding on from there rather
        // than seeking), and asked for a microsecond before it: the movie holds its media
        // up to its end, not at it.
        const double length = std::max(videoLength(), 0.0);
        const double t = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, length);
        const double step = t - lastImageTime_;
        const fftime at = std::max<fftime>(0, std::min(grabTime(t), grabTime(length) - 1));
        if (!(step >= 0.0 && step < kSeekDistance)) {
            movie->setCurrentTime(at);
            seekCount_.fetch_add(1);
        }
        lastImageTime_ = t;
        // The caller waits, so the action may fill locals and the grabber's buffer.
        movie->decodeImageAtTime(
            at, [this, &frame](const LMMovieImage::Ptr& image) { frame = effectedFrame(image); }, true);
    }
    noteUse();
    return frame;
}

QImage VideoDecoding::effectedFrame(const LMMovieImage::Ptr& image)
{
    if (!image) {
        return {};
    }
    const LMFFImage::Ptr origin = image->originFFImage();
    const std::shared_ptr<LMDataImage> rgba = origin ? origin->get_rgba_image() : nullptr;
    if (!rgba || !rgba->isImageValid()) {
        return {};
    }
    if (!cached_image_) {
        cached_image_ = std::make_shared<LMDataImage>();
    }
    cached_image_->cacheFromDataImage(*rgba);
    const fm::EffectImage effected = image->applyEffectOnImage(cached_image_->ciimage());
    const QRectF extent = effected.extent();
    if (effected.isNull() || extent.isEmpty() || effected.isInfinite()) {
        return {};
    }
    return effected.render(extent);
}
