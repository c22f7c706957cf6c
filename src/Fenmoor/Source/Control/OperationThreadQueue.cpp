/*
 * Runs blocks one after another on a serial queue, each wrapped in a BlockOperation that can be
 * cancelled until its turn comes. addOperationWithBlock wraps a bare block and passes it to
 * addOperation, so both share one order.
 */
#include "Fenmoor/Source/Control/OperationThreadQueue.h"

#include "platform/foundation/ProcessThreads.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

std::shared_ptr<BlockOperation> BlockOperation::blockOperationWithBlock(std::function<void()> block)
{
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<BlockOperation>(new BlockOperation(std::move(block)));
}

void BlockOperation::start()
{
    // Cancelling is looked at only here; a block already running is not interrupted.
    if (!cancelled_ && block_) {
        block_();
    }
    // Releases what the block captured, even after a cancel, and before isFinished turns true.
    block_ = nullptr;
    finished_ = true;
}

OperationThreadQueue& OperationThreadQueue::share()
{
    static OperationThreadQueue queue;
    return queue;
}

OperationThreadQueue& OperationThreadQueue::share2()
{
    // Work here has no order relative to work in share().
    static OperationThreadQueue queue;
    return queue;
}

fm::SerialQueue& OperationThreadQueue::currentFrameImageQueue()
{
    static fm::SerialQueue queue("currentFrameImageQueue");
    // A static reference, so the queue is registered once, on first use.
    static fm::SerialQueue& registered = fm::endWithTheProcess(queue);
    return registered;
}

OperationThreadQueue::OperationThreadQueue()
    : queue_("OperationThreadQueue")
{
    // Its thread renders with Qt's fonts and painters: it ends before Qt's state goes.
    fm::endWithTheProcess(queue_);
}

void OperationThreadQueue::addOperation(std::shared_ptr<BlockOperation> operation)
{
    if (!operation) {
        return;
    }
    // The lambda shares ownership, so the caller may drop its pointer at once.
    queue_.addOperation([operation = std::move(operation)] { operation->start(); });
}

void OperationThreadQueue::addOperationWithBlock(std::function<void()> block)
{
    addOperation(BlockOperation::blockOperationWithBlock(std::move(block)));
}

void OperationThreadQueue::waitUntilAllOperationsAreFinished()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // Operations may wait for the GUI thread; the GUI thread waiting here can deadlock.
        qWarning() << "OperationThreadQueue: the GUI thread must not wait for the work thread";
        // Stops builds with assertions on; others go on to wait.
        Q_ASSERT_X(false, "OperationThreadQueue", "GUI thread waits for the work thread");
    }
    queue_.waitUntilAllOperationsAreFinished();
}
