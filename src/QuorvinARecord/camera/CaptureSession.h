#pragma once
// CaptureSession: the camera pipeline. While it runs, a capture thread reads its input
// (one camera), keeps the last picture for the preview, and while a recording is on,
// hands each picture to the engine's movie writer: an H.264 QuickTime movie of
// 640x480, each frame lasting until the next one came (camera timestamps, 1/6000 s
// ticks), frames of a pause left out.
//
// Threads: one owner thread calls the set-up, run and recording calls; the capture
// thread is the session's own. A recording is reached only under recordingMutex_, so
// stopping it from the owner thread finishes the file at once, between two frames.
// Failure: startRecording answers false with the reason; a camera error while running
// ends capture and is reported through onError (on the capture thread).

#include "QuorvinARecord/camera/CaptureDeviceInput.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class LMFFMovieFileOutput;

class CaptureSession {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    CaptureSession();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    QList<std::shared_ptr<CaptureDeviceInput>> inputs() const { return inputs_.get(); }
    void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);

    void startRunning();
    void stopRunning();
    bool isRunning() const { return running_.load(); }

    // Starts a movie at `path` (replacing a file there); false with `error` set.
    bool startRecording(const QString& path, QString& error);
    // Finishes the movie; `onFinished` hears of it. Nothing when not recording.
    void stopRecording();
    void pauseRecording();
    void resumeRecording();
    bool isRecording() const;
    bool isRecordingPaused() const;
    // The file being recorded; empty when none.
    QString outputPath() const { return outputPath_.get(); }

    // The last picture captured, or null.
    std::shared_ptr<const QImage> previewFrame() const { return preview_.get(); }
    int64_t capturedFrames() const { return captured_.load(); }

    // Called with the file and an error text (empty when the movie is whole).
    std::function<void(const QString& path, const QString& error)> onFinished;
    std::function<void(const QString& error)> onError;

private:
    struct Recording;
    void captureLoop(std::shared_ptr<CaptureDeviceInput> input);
    void restart();
    void record(const AVFrame* frame, const CaptureDeviceInput& input);
    void finish(std::unique_ptr<Recording> recording);
    void updatePreview(const AVFrame* frame);

    fm::Guarded<QList<std::shared_ptr<CaptureDeviceInput>>> inputs_;
    std::atomic<bool> running_ {false};
    std::atomic<bool> stopping_ {false};
    std::thread captureThread_;
    std::shared_ptr<CaptureDeviceInput> capturing_; // owner thread: the input being read

    mutable std::mutex recordingMutex_; // guards recording_
    std::unique_ptr<Recording> recording_;
    fm::Guarded<QString> outputPath_;

    fm::Guarded<std::shared_ptr<const QImage>> preview_;
    std::atomic<int64_t> captured_ {0};
    ff::Sws previewScaler_; // capture thread
};
