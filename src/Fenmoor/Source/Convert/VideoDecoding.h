#pragma once
// VideoDecoding: the frame grabber of a video clip. It opens one file, returns the frame
// at a time in seconds with the movie's picture effects applied (its pixels' shape, crop,
// rotation, zoom into the output size, colour controls, named effect, watermark): a
// picture of the movie's shown size (LMFFMovie::videoShownSize) as it opens, and copies
// every frame into one reused pixel buffer.
//
// Pictures: the picture returned for a time is the last one whose presentation time is at
// or before it (the time itself taken to the nearest microsecond; on a clock that rounds
// the times it stores, within half its tick: LMFFMedia::lastDueTick). A time at or past
// the last picture gives the last picture; a time before 0 is taken at 0.
//
// Seeking: a request seeks only when it goes backwards or jumps 1 s or more forward;
// nearby forward requests decode on from where the last one stopped, as far as the
// picture asked for (the first grab after a load, or after the movie was opened again,
// decodes on from 0 in the same way).
//
// Open movies: a movie open for decoding holds its decoder's threads and their pictures
// (a 1920x1080 10-bit HEVC clip about 85 MB), so a show of many clips would hold them all
// once each had been drawn. A grabber held by a shared pointer therefore lets its movie go
// once it has not grabbed for the idle time and the grabbers of more recent grabs (or
// loads) keep their movies open up to the limit (kOpenLimit, kIdleTime; setOpenLimit for
// tests): each grab or load looks for such grabbers, and looks again once the idle time
// has passed (timed on the window's thread, made on the shared pool). A grabber whose
// movie was let go opens it again at its next grab, from the descriptor of the file it
// loaded (held open from the load, so the file reads on after a save renamed or removed
// its folder, as an open movie's does), and seeks there; its length is the one it loaded.
// A grabber in use within the idle time is never closed, so clips drawn side by side (a
// transition, a slideshow's slots) never open and close each other's movies. While a show
// is drawn in order from its start to its end (an export: InOrderDrawing), a clip it drew
// is not drawn by it again: of the grabbers whose last grab was the drawing's own (made
// in one of its frames, InOrderDrawing::Frame), only the latest keeps its movie past the
// idle time, so a clip the export has left holds no decoder through the clips after it.
// The other grabbers (the preview's, an editor's) keep the limit they have without it.
//
// Threads: any thread; grabs are serialised by the grabber (one at a time) and block the
// caller until the movie's decode queue has produced the frame. Pictures are QImage
// values, safe on the work thread. Letting a movie go takes the grabber's grab lock only
// when it is free (a grab under way keeps its movie) and never while another grabber's
// is held.
// Ownership: the grabber shares its engine movie; pictures returned are the caller's.
// Failure: a file the engine refuses (or one without video) leaves the grabber without
// a movie: every picture is null, and its length is 0 (a file without video: the file's).

#include "Fenmoor/Timeline/Common/RegularFile.h"
#include "QuorvinMedia/image/LMDataImage.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

class VideoDecoding : public std::enable_shared_from_this<VideoDecoding> {
public:
    // How many grabbers keep their movies open whatever their idle time, and how long a
    // grabber beyond them keeps its movie after its last grab.
    static constexpr int kOpenLimit = 2;
    static constexpr std::chrono::milliseconds kIdleTime {2000};

    VideoDecoding() = default;
    VideoDecoding(const VideoDecoding&) = delete;
    VideoDecoding& operator=(const VideoDecoding&) = delete;

    // The engine movie of the file opened as the application's movie; null when the
    // engine refuses it.
    static LMFFMovie::Ptr movieWithPath(const QString& path);
    // The file's length in seconds when it opens and has video; -1 otherwise (the
    // importer refuses such a file).
    static float loadVideoFromPath(const QString& path);

    // Opens the file for export decoding at time 0. False (no movie) when it cannot be
    // opened or has no video.
    bool loadMovieFromPath(const QString& path);
    // The movie's length in seconds (0 without a movie).
    double videoLength() const;

    // The picture at `seconds` into the movie with its effects; null without a movie.
    QImage getSourceImageForTime(double seconds);
    QImage getPreviewImageForTime(double seconds) { return getSourceImageForTime(seconds); }

    // The movie open now; null before a load, after a load that failed, and while the
    // movie is let go (see above).
    LMFFMovie::Ptr video() const { return video_.get(); }
    // The last load found a movie with video (it may be let go now and open again later).
    bool isLoaded() const { return loaded_.load(); }
    // The limits of the open movies of every grabber from now on (tests).
    static void setOpenLimit(int count, std::chrono::milliseconds idle);
    // The limit of the grabbers of grabs made here now: at most one within a frame of a
    // show drawn in order.
    static int openLimit();
    // While one lives, the show is drawn in order (see above). Any thread; several may
    // live at once.
    class InOrderDrawing {
    public:
        InOrderDrawing();
        ~InOrderDrawing();
        InOrderDrawing(const InOrderDrawing&) = delete;
        InOrderDrawing& operator=(const InOrderDrawing&) = delete;

        // While one lives on a thread, the grabs made there are the drawing's own (the
        // export describing a frame). One thread's; may nest.
        class Frame {
        public:
            Frame();
            ~Frame();
            Frame(const Frame&) = delete;
            Frame& operator=(const Frame&) = delete;
        };
    };
    // A later look at the open movies is timed: some movie past the limit is kept for now
    // (tests).
    static bool openMoviesLookPending();
    double lastImageTime() const;
    // How many seeks the grabs have asked for since loading.
    int64_t seekCount() const { return seekCount_.load(); }
    bool isShowBigImage() const { return isShowBigImage_.load(); }
    void setIsShowBigImage(bool v) { isShowBigImage_.store(v); }

private:
    class OpenMovies;

    // The frame of the action's movie image with the movie's effects, or null.
    QImage effectedFrame(const LMMovieImage::Ptr& image);
    // The movie, opened again when it was let go; null when it does not open. Under the
    // grab lock.
    LMFFMovie::Ptr openMovie();
    // Lets the movie go unless a grab holds it or it was used since `idleBefore`; the
    // movie, for the caller to drop outside every lock.
    LMFFMovie::Ptr letGoIfIdleSince(std::chrono::steady_clock::time_point idleBefore);
    // Tells the open movies that this grabber used its movie now; lets idle ones go.
    void noteUse();

    fm::Guarded<LMFFMovie::Ptr> video_;
    // The loaded file, open while the grabber lives.
    fm::Guarded<std::shared_ptr<const fm::RegularFile>> file_;
    std::atomic<bool> loaded_ {false};
    std::atomic<double> length_ {0.0};
    std::atomic<std::chrono::steady_clock::rep> lastUse_ {0};
    // The last grab or load was made within a frame of a show drawn in order.
    std::atomic<bool> drawnInOrder_ {false};
    std::atomic<int64_t> seekCount_ {0};
    std::atomic<bool> isShowBigImage_ {false};
    mutable std::mutex grabMutex_; // guards lastImageTime_ and cached_image_: one grab at a time
    double lastImageTime_ = 0.0;
    std::shared_ptr<LMDataImage> cached_image_;
};
