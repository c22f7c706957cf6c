#pragma once
// VideoDecoding: the frame grabber of a video clip. It opens one file, returns the frame
// at a time in seconds with the movie's picture effects applied (crop, rotation, zoom
// into the output size, colour controls, named effect, watermark), and copies every
// frame into one reused pixel buffer.
//
// Seeking: a request seeks only when it goes backwards or jumps 1 s or more forward;
// nearby forward requests decode on from where the last one stopped. A request at or
// after the length minus 0.1 s is taken at the length minus 0.3 s, so the very end still
// finds a frame; for a movie shorter than 0.3 s that is time 0, never a negative time.
//
// Threads: any thread; grabs are serialised by the grabber (one at a time) and block the
// caller until the movie's decode queue has produced the frame. Pictures are QImage
// values, safe on the work thread.
// Ownership: the grabber shares its engine movie; pictures returned are the caller's.
// Failure: a file the engine refuses (or one without video) leaves the grabber without
// a movie: its length is 0 and every picture is null.

#include "QuorvinMedia/image/LMDataImage.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class VideoDecoding {
public:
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
    float videoLength() const;

    QImage getSourceImageForTime(float seconds);
    QImage getPreviewImageForTime(float seconds) { return getSourceImageForTime(seconds); }

    LMFFMovie::Ptr video() const { return video_.get(); }
    double lastImageTime() const;
    // How many seeks the grabs have asked for since loading.
    int64_t seekCount() const { return seekCount_.load(); }
    bool isShowBigImage() const { return isShowBigImage_.load(); }
    void setIsShowBigImage(bool v) { isShowBigImage_.store(v); }

private:
    // The frame of the action's movie image with the movie's effects, or null.
    QImage effectedFrame(const LMMovieImage::Ptr& image);

    fm::Guarded<LMFFMovie::Ptr> video_;
    std::atomic<int64_t> seekCount_ {0};
    std::atomic<bool> isShowBigImage_ {false};
    mutable std::mutex grabMutex_; // guards lastImageTime_ and cached_image_: one grab at a time
    double lastImageTime_ = 0.0;
    std::shared_ptr<LMDataImage> cached_image_;
};
