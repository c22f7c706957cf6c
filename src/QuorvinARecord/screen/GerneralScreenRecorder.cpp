/*
 * Records the screen with two threads. The capture thread loops in generateImageOperationFunction,
 * draws the screen into a buffer from the generator and queues it with the time since the previous
 * frame; the queue's thread appends it to the movie. lastTime links the frames and is restarted on
 * resume. Stopping has a fixed order: end the capture thread, queue the finish behind the waiting
 * frames, then drain the queue.
 */
#include "QuorvinARecord/screen/GerneralScreenRecorder.h"

#include "QuorvinARecord/screen/EncodingQueue.h"
#include "QuorvinARecord/screen/X11Display.h"
#include "QuorvinARecord/screen/X11ScreenGrabber.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <chrono>

#include <pthread.h>

namespace {

// Seconds the capture thread waits before it looks again while paused or while the queue is full.
constexpr double kIdleStep = 0.1;
// Live capture cannot wait for a slow encoder preset.
constexpr const char* kLivePreset = "ultrafast";

} // namespace

GerneralScreenRecorder::GerneralScreenRecorder()
    : _generator(std::make_shared<GeneralMovieGenerator>())
{
    _generator.get()->setVideoPreset(QString::fromLatin1(kLivePreset));
}

GerneralScreenRecorder::~GerneralScreenRecorder()
{
    // A std::thread destroyed while still joinable ends the program, so a running recording is
    // stopped first.
    if (isStart()) {
        stopScreenRecord();
    }
}

int64_t GerneralScreenRecorder::now()
{
    // A steady clock, so setting the system time does not distort frame durations.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double GerneralScreenRecorder::frameInterval(int framerate)
{
    return 1.0 / double(std::max(framerate, kMinimumFramerate));
}

void GerneralScreenRecorder::setGenerator(std::shared_ptr<GeneralMovieGenerator> generator)
{
    // Refused while recording: each queued frame and the finish fetch the generator anew, so a
    // swap would split one movie between two.
    if (generator && !isStart()) {
        generator->setVideoPreset(QString::fromLatin1(kLivePreset));
        _generator.set(std::move(generator));
    }
}

bool GerneralScreenRecorder::canCapture(QString& why)
{
    why = arecord::x11CaptureUnavailableReason();
    if (!why.isEmpty()) {
        return false;
    }
    const QSize screen = arecord::X11Display().screenSize();
    // Refreshed at each check, because the crop rectangle is converted to screen coordinates with
    // this height.
    screenHeight_.store(screen.height());
    return true;
}

bool GerneralScreenRecorder::startScreenRecord(const QString& path, const QRectF& rect, float scalingRate)
{
    if (isStart()) {
        error_.set(QStringLiteral("already recording"));
        return false;
    }
    QString why;
    if (!canCapture(why)) {
        qWarning().noquote() << "screen recorder:" << why;
        error_.set(why);
        return false;
    }
    // The capture thread reads the crop anew for each frame, while the frame size below stays
    // fixed for the movie. Clearing the lowest bit makes that size even: 101 by 75 at scale 1.5 is
    // 151.5 by 112.5, cut to 151 by 112, then to 150 by 112.
    setCropRect(rect);
    // Encoders of 4:2:0 pictures take even sizes only: an odd window would fail to start.
    const QSize frame(
        int(rect.width() * double(scalingRate)) & ~1, int(rect.height() * double(scalingRate)) & ~1);
    const std::shared_ptr<GeneralMovieGenerator> generator = _generator.get();
    // A side under 2 pixels becomes 0 and is refused before the generator touches the path.
    if (frame.isEmpty() || !generator->startMovieGenerator(frame, path)) {
        error_.set(frame.isEmpty() ? QStringLiteral("empty recording rectangle") : generator->lastError());
        return false;
    }
    error_.set(QString());
    // Everything from here to started_ must be ready before the thread begins, since its loop uses
    // it at once.
    _queue = std::make_unique<EncodingQueue>(QStringLiteral("screen-encode"));
    grabber_ = std::make_unique<X11ScreenGrabber>();
    captured_.store(0);
    maxWaiting_.store(0);
    appendFailed_.store(false);
    cancelled_.store(false);
    // The first frame's duration is counted from this moment.
    lastTime.store(now());
    started_.store(true);
    _generateImageOperation = std::thread([this] {
        pthread_setname_np(pthread_self(), "screen-capture");
        generateImageOperationFunction();
    });
    return true;
}

void GerneralScreenRecorder::pauseRecord()
{
    if (_queue) {
        _queue->setSuspended(true);
    }
}

void GerneralScreenRecorder::resumeRecord()
{
    if (_queue) {
        _queue->setSuspended(false);
        // Restarts the clock, so the pause does not become part of the next frame's duration.
        lastTime.store(now());
    }
}

bool GerneralScreenRecorder::isPause() const
{
    return isStart() && _queue && _queue->isSuspended();
}

bool GerneralScreenRecorder::stopScreenRecord()
{
    if (!isStart()) {
        return false;
    }
    {
        // Taken so the capture thread cannot miss the wake-up between testing cancelled_ and going
        // to sleep.
        std::lock_guard lock(sleepMutex_);
        cancelled_.store(true);
    }
    sleepWake_.notify_all();
    // After the join no frame can be queued behind the finish, and the grabber is no longer in
    // use.
    _generateImageOperation.join();
    grabber_.reset();
    // Frames only: the finishing operation below is not one.
    maxWaiting_.store(_queue->maxWaitingCount());

    const std::shared_ptr<GeneralMovieGenerator> generator = _generator.get();
    bool finished = false;
    // Capturing locals by reference works because the wait below does not return before this
    // operation has run.
    _queue->addOperation([&] { finished = generator->stopMovieGenerator(); });
    // A paused queue would not run the finish, and the wait would not end.
    _queue->setSuspended(false);
    _queue->waitUntilAllOperationsAreFinished();
    _queue.reset();
    // Cleared after the file is finished, so isStart() stays true and a new generator is refused
    // until then.
    started_.store(false);
    if (!finished) {
        error_.set(generator->lastError());
    }
    // One frame that could not be written makes the whole recording answer false, even if the
    // finish worked.
    return finished && !appendFailed_.load();
}

void GerneralScreenRecorder::sleepFor(double seconds)
{
    std::unique_lock lock(sleepMutex_);
    // Ends early on cancellation, also when that came before the wait began.
    sleepWake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return cancelled_.load(); });
}

void GerneralScreenRecorder::generateImageOperationFunction()
{
    while (!cancelled_.load()) {
        if (_queue->isSuspended()) {
            sleepFor(kIdleStep);
            continue;
        }
        if (_queue->operationCount() >= size_t(kQueueLimit)
            || _queue->waitingCount() >= size_t(kQueueLimit - 1)) {
            // Frames are not captured faster than they are written; the second test
            // holds while the encoder has not yet taken its first frame.
            sleepFor(kIdleStep);
            continue;
        }
        const int64_t t = now();
        const double elapsed = double(t - lastTime.load()) / 1e9;
        const double interval = frameInterval(framerate());
        // Sleeps off the rest of the interval, then starts the loop over so a pause or stop in the
        // meantime is seen. With an interval of 0.04 s and 0.01 s gone, the rest is 0.03 s.
        if (interval > elapsed + kSlack) {
            sleepFor(interval - elapsed);
            continue;
        }
        QImage buffer = nextImageBuffer();
        // lastTime is left alone, so the time lost here goes to the next frame that succeeds.
        if (buffer.isNull()) {
            sleepFor(interval);
            continue;
        }
        // Frames taken 40 ms and 90 ms after the start get durations of 40 and 50 ms. The exchange
        // reads and replaces in one step because resumeRecord writes lastTime from another thread.
        const int64_t previous = lastTime.exchange(t);
        captured_.fetch_add(1);
        // Copying the QImage into the operation shares its pixels rather than duplicating them.
        _queue->addOperation(
            [this, buffer, duration = t - previous] { appendPixelBufferToQueue(buffer, duration); });
    }
}

QImage GerneralScreenRecorder::nextImageBuffer()
{
    const std::shared_ptr<GeneralMovieGenerator> generator = _generator.get();
    QImage buffer = generator->createImageBuffer();
    if (buffer.isNull()) {
        return buffer;
    }
    const QRectF crop = cropRect();
    generator->fillImageBuffer(buffer, [&](QImage& context) { generateImageInContext(context, crop); });
    return buffer;
}

bool GerneralScreenRecorder::grabberDrawsCursor() const
{
    const ScreenRecorderDelegate* d = delegate();
    // Either the grab or the delegate draws the cursor, not both.
    return recrodCursor() && !(d && d->drawsCursor());
}

bool GerneralScreenRecorder::drawScreen(QImage& context, const QRect& grab, const QTransform& transform)
{
    // Made on demand for drawing outside a recording, as stopping drops the grabber.
    if (!grabber_) {
        grabber_ = std::make_unique<X11ScreenGrabber>();
    }
    const double height = screenHeight();
    // Only the screen's height is kept, so the width is bounded by 65536, as is the height while
    // it is unknown. Parts left of or above the screen are cut off.
    const QRect screen(0, 0, 1 << 16, height > 0 ? int(height) : 1 << 16);
    const QRect part = grab.intersected(screen);
    if (part.isEmpty()) {
        return false;
    }
    return grabber_->grab(part, grabberDrawsCursor(), [&](const QImage& image) {
        QPainter painter(&context);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(
            QPainter::SmoothPixmapTransform, !transform.isIdentity() && transform.isScaling());
        painter.setTransform(transform);
        // Drawn at its screen position; the transform moves it into the frame, so a clipped part
        // still lands in the right place.
        painter.drawImage(part.topLeft(), image);
    });
}

bool GerneralScreenRecorder::generateImageInContext(QImage& context, const QRectF& cropRect)
{
    const QRectF display = arecord::flipRect(cropRect, screenHeight());
    QTransform transform;
    if (!cropRect.isEmpty()) {
        transform.scale(context.width() / cropRect.width(), context.height() / cropRect.height());
    }
    // QTransform applies the later call first: points are shifted, then scaled. With the area at x
    // 100 and 200 wide in a 400-pixel frame, screen x 150 becomes 50, then 100.
    transform.translate(-display.x(), -display.y());
    // toAlignedRect rounds outwards, so partly covered edge pixels are grabbed too. An area wholly
    // off the screen leaves the buffer as it was, and the frame is still used.
    drawScreen(context, display.toAlignedRect(), transform);
    drawCursorInContext(context);
    return true;
}

void GerneralScreenRecorder::drawCursorInContext(QImage& context)
{
    // The grab already holds the system cursor when it is recorded; a delegate that
    // draws its own draws it here instead.
    ScreenRecorderDelegate* d = delegate();
    if (d && d->drawsCursor()) {
        d->drawCursorInContext(context);
    }
}

void GerneralScreenRecorder::appendPixelBufferToQueue(const QImage& buffer, int64_t nanoseconds)
{
    const std::shared_ptr<GeneralMovieGenerator> generator = _generator.get();
    // The exchange lets just the first failure set the error and the log; later frames are still
    // tried.
    if (!generator->appendImageBuffer(buffer, MediaTime::fromNanoseconds(nanoseconds))
        && !appendFailed_.exchange(true)) {
        error_.set(generator->lastError());
        qWarning().noquote() << "screen recorder: frame not written:" << generator->lastError();
    }
}
