#pragma once
// CaptureDeviceInput: one camera opened through libavdevice, with its video decoder.
// Opening it is what tells whether the camera can be used at all.
//
// Threads: made on any thread, then read by one capture thread at a time; interrupt()
// may be called from any thread to end a blocking read.
// Failure: create answers null with the reason in `error`.

#include "QuorvinARecord/camera/CaptureDevice.h"
#include "QuorvinMedia/core/ff_ptr.h"

#include <atomic>
#include <memory>

class CaptureDeviceInput {
public:
    static std::shared_ptr<CaptureDeviceInput> create(const CaptureDevice& device, QString& error);
    ~CaptureDeviceInput();

    const CaptureDevice& device() const { return device_; }
    // Reads and decodes until a picture comes out: 1 with a frame in `frame`, 0 when the
    // read was interrupted, -1 on an error (`error` says which).
    int readFrame(AVFrame* frame, QString& error);
    AVRational timeBase() const;
    // Frames a second the source announces, 30 when it says nothing.
    AVRational frameRate() const;
    void interrupt() { interrupted_.store(true); }
    void clearInterrupt() { interrupted_.store(false); }

private:
    CaptureDeviceInput() = default;
    static int interruptCallback(void* opaque);

    CaptureDevice device_;
    ff::FormatInput input_;
    ff::CodecContext decoder_;
    ff::Packet packet_;
    int stream_ = -1;
    std::atomic<bool> interrupted_ {false};
};
