#pragma once
// GerneralScreenRecorder: records a rectangle of the main screen into a movie. A
// capture thread grabs the rectangle at 1/max(framerate, 5) s, draws it scaled into a
// frame buffer of the movie writer (GeneralMovieGenerator) and hands the frame to a
// serial encoding queue, which appends it with the real time since the frame before
// (the first from the start, after a resume from the resume). While 11 or more
// operations are on the queue, capture sleeps in steps of 0.1 s, so at most 10 frames
// wait. Pause suspends the queue and idles capture; stop writes every queued frame,
// then finishes the movie.
//
// Rectangles are screen rectangles: bottom-left origin, y up, on the main screen; they
// are turned into the X server's top-left coordinates where a grab is made.
//
// Threads: one caller thread starts, pauses, resumes and stops; the capture thread and
// the encoding queue are the recorder's own. Settings (frame rate, cursor, crop
// rectangle) may change from the caller while recording.
// Failure: start answers false with lastError() set (no X11 session, a movie that
// cannot start) and writes no file; a frame the writer refuses is logged and the
// recording goes on; stop answers false when the movie could not be finished.

#include "QuorvinARecord/movie/GeneralMovieGenerator.h"
#include "QuorvinARecord/screen/ScreenRecorderDelegate.h"
#include "platform/foundation/Guarded.h"

#include <QRectF>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class EncodingQueue;
class X11ScreenGrabber;

class GerneralScreenRecorder {
public:
    static constexpr int kQueueLimit = 11;
    static constexpr int kMinimumFramerate = 5;
    static constexpr double kSlack = 0.005;

    GerneralScreenRecorder();
    virtual ~GerneralScreenRecorder();
    GerneralScreenRecorder(const GerneralScreenRecorder&) = delete;
    GerneralScreenRecorder& operator=(const GerneralScreenRecorder&) = delete;

    // `path`'s last extension picks the writer (see GeneralMovieGenerator); the movie's
    // frame is the rectangle's size times `scalingRate`, cut down to even numbers.
    virtual bool startScreenRecord(const QString& path, const QRectF& rect, float scalingRate);
    void pauseRecord();
    void resumeRecord();
    bool stopScreenRecord();
    bool isStart() const { return started_.load(); }
    bool isPause() const;

    // A new frame buffer of the writer, drawn by generateImageInContext; null when the
    // writer has none to give.
    QImage nextImageBuffer();
    // Draws the picture of `cropRect` into the frame (capture thread).
    virtual bool generateImageInContext(QImage& context, const QRectF& cropRect);
    void drawCursorInContext(QImage& context);
    // Appends a frame lasting `nanoseconds` (encoding queue).
    void appendPixelBufferToQueue(const QImage& buffer, int64_t nanoseconds);

    ScreenRecorderDelegate* delegate() const { return _delegate.load(); }
    void setDelegate(ScreenRecorderDelegate* delegate) { _delegate.store(delegate); }
    QRectF cropRect() const { return _cropRect.get(); }
    void setCropRect(const QRectF& rect) { _cropRect.set(rect); }
    int framerate() const { return _framerate.load(); }
    void setFramerate(int framerate) { _framerate.store(framerate); }
    bool recrodCursor() const { return _recrodCursor.load(); }
    void setRecrodCursor(bool on) { _recrodCursor.store(on); }
    std::shared_ptr<GeneralMovieGenerator> generator() const { return _generator.get(); }
    // Only while not recording.
    void setGenerator(std::shared_ptr<GeneralMovieGenerator> generator);
    QString lastError() const { return error_.get(); }

    // Frames captured since the start, and the most that waited for encoding at once.
    int64_t capturedFrames() const { return captured_.load(); }
    size_t maxWaitingFrames() const { return maxWaiting_.load(); }
    static double frameInterval(int framerate);

protected:
    // Whether capture can run here; the default needs an X11 session.
    virtual bool canCapture(QString& why);
    // The main screen's height, which turns screen rectangles into display ones.
    double screenHeight() const { return screenHeight_.load(); }
    // Draws the display rectangle `grab` of the screen into `context` under `painterSetup`
    // (capture thread); false when the grab failed.
    bool drawScreen(QImage& context, const QRect& grab, const QTransform& transform);
    bool grabberDrawsCursor() const;

private:
    void generateImageOperationFunction();
    void sleepFor(double seconds);
    static int64_t now();

    std::atomic<int64_t> lastTime {0};
    std::atomic<bool> _recrodCursor {true};
    std::atomic<int> _framerate {30};
    std::atomic<ScreenRecorderDelegate*> _delegate {nullptr};
    std::thread _generateImageOperation;
    std::unique_ptr<EncodingQueue> _queue;
    fm::Guarded<std::shared_ptr<GeneralMovieGenerator>> _generator;
    fm::Guarded<QRectF> _cropRect;

    std::atomic<bool> started_ {false};
    std::atomic<bool> cancelled_ {false};
    std::atomic<double> screenHeight_ {0};
    std::atomic<int64_t> captured_ {0};
    std::atomic<size_t> maxWaiting_ {0};
    std::atomic<bool> appendFailed_ {false};
    fm::Guarded<QString> error_;
    std::unique_ptr<X11ScreenGrabber> grabber_; // capture thread only
    std::mutex sleepMutex_; // guards nothing: pairs with sleepWake_ so stop ends a sleep
    std::condition_variable sleepWake_;
};
