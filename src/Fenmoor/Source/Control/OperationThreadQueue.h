#pragma once
// The application's serial work thread. Everything that reads the project model, the
// photo track and the shared render state off the GUI thread runs here, one operation
// at a time, first in first out: preview frames, export frames, template previews,
// clip-frame decoding and every change to an array that the renderer reads. That order
// is the only synchronisation between those pieces of work.
//
// Any thread may add operations; adding returns at once. The GUI thread never waits for
// the queue (an operation may itself wait for the GUI thread); waiting from one of the
// queue's own operations is refused with a log line instead of hanging.

#include "platform/foundation/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>

// One unit of work; cancelling it before its turn makes it finish without running.
class BlockOperation {
public:
    static std::shared_ptr<BlockOperation> blockOperationWithBlock(std::function<void()> block);

    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }
    // Runs the block unless cancelled; marks the operation finished either way.
    void start();

private:
    explicit BlockOperation(std::function<void()> block)
        : block_(std::move(block))
    { }
    std::function<void()> block_;
    std::atomic<bool> cancelled_ {false};
    std::atomic<bool> finished_ {false};
};

class OperationThreadQueue {
public:
    // The process-wide executor, made on first use (thread-safe).
    static OperationThreadQueue& share();
    // A second, independent executor with its own thread.
    static OperationThreadQueue& share2();
    // A one-wide queue of its own, for frame images.
    static fm::SerialQueue& currentFrameImageQueue();

    OperationThreadQueue();

    void addOperation(std::shared_ptr<BlockOperation> operation);
    void addOperationWithBlock(std::function<void()> block);
    // Returns when every operation added before the call has finished.
    void waitUntilAllOperationsAreFinished();
    // Does nothing: operations already added still run.
    void cancelAllOperations() { }
    bool isCurrentThread() const { return queue_.isCurrentThread(); }

private:
    fm::SerialQueue queue_;
};
