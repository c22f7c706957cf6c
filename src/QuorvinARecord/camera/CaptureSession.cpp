/*
 * Runs one camera on a capture thread and feeds its pictures to a preview image and, while a
 * recording exists, to a movie. Starting, stopping and changing inputs go through restart(), which
 * joins the old thread before it makes a new one. A picture's length is known when the next one
 * arrives, so record() holds one back and writes it late; pausing and stopping flush that last
 * one. The recording passes between owner and capture thread under recordingMutex_.
 */
#include "QuorvinARecord/camera/CaptureSession.h"

#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/image/LMImageSupport.h"
#include "QuorvinMedia/image/LMVideoColour.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

#include <pthread.h>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

constexpr int kTimeBase = 6000;
constexpr int kBitRate = 4000000;
constexpr const char* kPreset = "veryfast";

} // namespace

struct CaptureSession::Recording {
    QString path;
    std::unique_ptr<LMFFMovieFileOutput> movie;
    ff::Frame pending;
    bool hasPending = false;
    int64_t pendingTick = 0;
    // Ticks written before the last resume, and the first camera time since then.
    int64_t baseTick = 0;
    int64_t firstPts = AV_NOPTS_VALUE;
    int64_t lastTick = 0;
    int nominalTicks = kTimeBase / 30;
    bool paused = false;
    QString error;

    // Writes the held picture with the given length, at least one tick so that equal or backward
    // camera times still give a positive duration. The first failure is kept in error for finish()
    // to report, since record() ignores the result.
    bool writePending(int64_t ticks)
    {
        if (!hasPending) {
            return true;
        }
        hasPending = false;
        const bool ok = movie->writeRawVideoFrame(
            pending.get(), AVRational {int(std::max<int64_t>(1, ticks)), kTimeBase});
        av_frame_unref(pending.get());
        if (!ok && error.isEmpty()) {
            error = movie->lastError();
        }
        return ok;
    }
};

CaptureSession::CaptureSession() = default;

CaptureSession::~CaptureSession()
{
    // The thread is joined first, so no picture arrives while the movie is being closed.
    stopRunning();
    stopRecording();
}

// Further inputs wait in the list: restart() reads just the first, and a second is used once the
// first is removed.
void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (input) {
        inputs_.update([&](QList<std::shared_ptr<CaptureDeviceInput>>& list) { list.append(input); });
        restart();
    }
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    inputs_.update([&](QList<std::shared_ptr<CaptureDeviceInput>>& list) { list.removeAll(input); });
    restart();
}

void CaptureSession::startRunning()
{
    if (running_.exchange(true)) {
        return;
    }
    restart();
}

void CaptureSession::stopRunning()
{
    running_.store(false);
    restart();
}

void CaptureSession::restart()
{
    // Stops the capture thread, then starts it again on the first input while running.
    stopping_.store(true);
    // stopping_ is seen between two pictures, while interrupt() ends a read that is blocking;
    // without it the join could wait on a silent camera.
    if (capturing_) {
        capturing_->interrupt();
    }
    if (captureThread_.joinable()) {
        captureThread_.join();
    }
    // Cleared after the join, so the old thread cannot miss it, and before reuse, since a flag
    // left set would end the next thread's first read.
    if (capturing_) {
        capturing_->clearInterrupt();
    }
    capturing_.reset();
    stopping_.store(false);
    const QList<std::shared_ptr<CaptureDeviceInput>> list = inputs();
    if (running_.load() && !list.isEmpty()) {
        capturing_ = list.first();
        captureThread_ = std::thread([this, input = capturing_] {
            pthread_setname_np(pthread_self(), "camera-capture");
            captureLoop(input);
        });
    }
}

void CaptureSession::captureLoop(std::shared_ptr<CaptureDeviceInput> input)
{
    ff::Frame frame = ff::allocFrame();
    while (!stopping_.load()) {
        QString error;
        const int got = input->readFrame(frame.get(), error);
        if (got <= 0) {
            if (got < 0) {
                qWarning().noquote() << "camera:" << error;
                // This runs on the capture thread. A handler that called stopRunning() directly
                // would make the thread join itself.
                if (onError) {
                    onError(error);
                }
            }
            return;
        }
        captured_.fetch_add(1);
        updatePreview(frame.get());
        record(frame.get(), *input);
        av_frame_unref(frame.get());
    }
}

void CaptureSession::updatePreview(const AVFrame* frame)
{
    QImage image = lm::paddedImage(QSize(frame->width, frame->height), QImage::Format_RGB32);
    // The cached call may free the old scaler and return a new one when size or format changes, so
    // ownership is released to it first.
    previewScaler_.reset(sws_getCachedContext(previewScaler_.release(), frame->width, frame->height,
        AVPixelFormat(frame->format), frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
        nullptr, nullptr));
    if (image.isNull() || !previewScaler_) {
        return;
    }
    // Read by the camera's own matrix and range, as the recording is.
    lm::applyColour(previewScaler_.get(), lm::sourceColour(*frame), {});
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(previewScaler_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    preview_.set(std::make_shared<const QImage>(std::move(image)));
}

void CaptureSession::record(const AVFrame* frame, const CaptureDeviceInput& input)
{
    std::lock_guard lock(recordingMutex_);
    Recording* r = recording_.get();
    if (!r || r->paused) {
        return;
    }
    int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE) {
        pts = av_rescale_q(r->lastTick + r->nominalTicks, AVRational {1, kTimeBase}, input.timeBase());
    }
    // The first picture, also after a resume, sets the zero for camera time. One frame's length is
    // the inverted rate: 25 frames a second give 6000 / 25 = 240 ticks.
    if (r->firstPts == AV_NOPTS_VALUE) {
        r->firstPts = pts;
        r->nominalTicks = int(
            std::max<int64_t>(1, av_rescale_q(1, av_inv_q(input.frameRate()), AVRational {1, kTimeBase})));
    }
    // With microsecond camera times and baseTick 0, a picture 33333 after firstPts lands on tick
    // 200, so the picture held from tick 0 is written with 200 ticks.
    const int64_t tick
        = r->baseTick + av_rescale_q(pts - r->firstPts, input.timeBase(), AVRational {1, kTimeBase});
    r->writePending(tick - r->pendingTick);
    if (!r->pending) {
        r->pending = ff::allocFrame();
    }
    // A new reference keeps the picture's data alive after captureLoop() drops its own.
    if (r->pending && av_frame_ref(r->pending.get(), frame) >= 0) {
        r->hasPending = true;
        r->pendingTick = tick;
        r->lastTick = tick;
    }
}

bool CaptureSession::startRecording(const QString& path, QString& error)
{
    stopRecording();
    if (inputs().isEmpty()) {
        error = QStringLiteral("no camera is configured");
        return false;
    }
    auto r = std::make_unique<Recording>();
    r->path = path;
    QFile::remove(path);
    r->movie = std::make_unique<LMFFMovieFileOutput>();
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = kWidth;
    format.height = kHeight;
    format.video_codec = lm_get_codec_id_by_name(QStringLiteral("h264"));
    format.video_bitrate = kBitRate;
    format.framerate = kTimeBase;
    format.frameTime = 1;
    r->movie->setMovieFormat(format);
    r->movie->setPath(path);
    r->movie->setVideoPreset(QString::fromLatin1(kPreset));
    r->movie->openVideo();
    if (!r->movie->isVideoOpen() || !r->movie->startOutput()) {
        error = r->movie->hasError() ? r->movie->lastError() : QStringLiteral("no H.264 encoder");
        r.reset();
        QFile::remove(path);
        return false;
    }
    outputPath_.set(path);
    {
        std::lock_guard lock(recordingMutex_);
        // The capture thread sees the recording only once its movie is open.
        recording_ = std::move(r);
    }
    startRunning();
    return true;
}

// The recording is taken out under the lock and finished outside it, so an onFinished handler may
// call isRecording() without deadlock. The last picture has no successor to measure against and
// gets the nominal length.
void CaptureSession::stopRecording()
{
    std::unique_ptr<Recording> r;
    {
        std::lock_guard lock(recordingMutex_);
        r = std::move(recording_);
        if (r) {
            r->writePending(r->nominalTicks);
        }
    }
    if (r) {
        finish(std::move(r));
    }
}

void CaptureSession::finish(std::unique_ptr<Recording> r)
{
    if (!r->movie->stopOutput() && r->error.isEmpty()) {
        r->error = r->movie->lastError();
    }
    outputPath_.set(QString());
    if (!r->error.isEmpty()) {
        qWarning().noquote() << "camera recording" << r->path << "failed:" << r->error;
    }
    if (onFinished) {
        onFinished(r->path, r->error);
    }
}

// Closes the held picture and moves the zero past it. With lastTick 1200 and 200 nominal ticks,
// the picture is written for 200 and the first one after the resume starts at 1400, however long
// the pause was.
void CaptureSession::pauseRecording()
{
    std::lock_guard lock(recordingMutex_);
    if (recording_ && !recording_->paused) {
        recording_->writePending(recording_->nominalTicks);
        recording_->baseTick = recording_->lastTick + recording_->nominalTicks;
        recording_->firstPts = AV_NOPTS_VALUE;
        recording_->pendingTick = recording_->baseTick;
        recording_->paused = true;
    }
}

void CaptureSession::resumeRecording()
{
    std::lock_guard lock(recordingMutex_);
    if (recording_) {
        recording_->paused = false;
    }
}

bool CaptureSession::isRecording() const
{
    std::lock_guard lock(recordingMutex_);
    return recording_ != nullptr;
}

bool CaptureSession::isRecordingPaused() const
{
    std::lock_guard lock(recordingMutex_);
    return recording_ && recording_->paused;
}
