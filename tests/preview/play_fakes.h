#pragma once
// Fakes for the preview clock: photo-track blocks, a block player whose frames tell
// which block and time they show (and which can be held until the test lets them
// finish: a slow frame, however fast the machine), and a main window that records what
// it is told.

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Play/BlockFramePlayer.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace previewtest {

class FakeBlock : public IPhotoTemplateView {
public:
    FakeBlock(int id, float duration)
        : id(id)
        , duration_(duration)
    { }
    bool isSinglePhotoTemplate_() const override { return true; }
    fm::ArchivablePtr playData_() const override { return nullptr; }
    float fSlideDuration_() const override { return duration_; }
    const int id;

private:
    float duration_;
};

// The photo track over the given block views, in order.
template <class View>
std::shared_ptr<PhotoTrackBlocks> trackOf(const std::vector<std::shared_ptr<View>>& blocks)
{
    auto track = std::make_shared<PhotoTrackBlocks>();
    std::vector<PhotoTrackBlocks::Block> list;
    for (const auto& b : blocks) {
        list.push_back({b, b->fSlideDuration_()});
    }
    track->publish(std::move(list));
    return track;
}

// A frame of 4 x 1 pixels: the block's id in green, the milliseconds into the block
// spread over the red channels.
inline QImage codedFrame(int blockId, float seconds)
{
    QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
    const auto ms = static_cast<uint32_t>(std::lround(seconds * 1000.0f));
    for (int i = 0; i < 4; ++i) {
        image.setPixel(i, 0, qRgb(static_cast<int>((ms >> (8 * i)) & 0xff), blockId, 0));
    }
    return image;
}

struct FrameCode {
    int block = -1;
    float seconds = -1.0f;
};

inline FrameCode decodeFrame(const QImage& frame)
{
    if (frame.isNull() || frame.width() < 4) {
        return {};
    }
    uint32_t ms = 0;
    for (int i = 0; i < 4; ++i) {
        ms |= static_cast<uint32_t>(qRed(frame.pixel(i, 0))) << (8 * i);
    }
    return {qGreen(frame.pixel(0, 0)), static_cast<float>(ms) / 1000.0f};
}

class FakeBlockPlayer : public BlockFramePlayer {
public:
    struct SetUp {
        int block;
        int previous;
        float seconds;
    };
    struct Render {
        int block;
        float seconds; // into the block
    };

    void setDataSource(const std::shared_ptr<IPhotoTemplateView>& block,
        const std::shared_ptr<IPhotoTemplateView>& previous, double seconds) override
    {
        std::lock_guard lock(mutex);
        current = std::static_pointer_cast<FakeBlock>(block);
        setUps.push_back({current ? current->id : -1,
            previous ? std::static_pointer_cast<FakeBlock>(previous)->id : -1, static_cast<float>(seconds)});
    }
    fm::EffectImage getImageForTime(double seconds) override
    {
        int id = -1;
        {
            std::unique_lock lock(mutex);
            id = current ? current->id : -1;
            renders.push_back({id, static_cast<float>(seconds)});
            const size_t index = renders.size() - 1;
            gateWake.wait(lock, [&] { return !held || index < letGo; });
        }
        return fm::EffectImage::fromImage(codedFrame(id, static_cast<float>(seconds)));
    }
    std::vector<SetUp> setUpsCopy()
    {
        std::lock_guard lock(mutex);
        return setUps;
    }
    std::vector<Render> rendersCopy()
    {
        std::lock_guard lock(mutex);
        return renders;
    }
    // While held, each render waits, once it has been recorded, until the test lets it
    // finish: one render for each letOneGo().
    void hold()
    {
        std::lock_guard lock(mutex);
        held = true;
    }
    void letOneGo()
    {
        {
            std::lock_guard lock(mutex);
            ++letGo;
        }
        gateWake.notify_all();
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        gateWake.notify_all();
    }

    std::mutex mutex; // guards current, setUps, renders, held, letGo
    std::condition_variable gateWake;
    std::shared_ptr<FakeBlock> current;
    std::vector<SetUp> setUps;
    std::vector<Render> renders;
    bool held = false;
    size_t letGo = 0;
};

class FakeMainWindow : public PlayControlDelegate {
public:
    struct Report {
        float seconds;
        double at; // seconds on the test's clock
    };
    void flushPlayTime(float seconds) override
    {
        times.push_back({seconds, clock ? clock->nsecsElapsed() / 1e9 : 0.0});
    }
    QImage flushPlayImage(const QImage& frame) override
    {
        std::lock_guard lock(mutex);
        if (QCoreApplication::instance()->thread() == QThread::currentThread()) {
            shown.push_back(frame);
        } else {
            exported.push_back(frame);
        }
        return frame;
    }
    // The export's frames are finished where they are drawn: nothing is laid over them.
    std::function<QImage(QImage)> exportFinishAtTime(float) override
    {
        return [](QImage frame) { return frame; };
    }
    std::vector<QImage> shownCopy()
    {
        std::lock_guard lock(mutex);
        return shown;
    }

    const QElapsedTimer* clock = nullptr;
    std::vector<Report> times; // GUI thread only
    std::mutex mutex; // guards shown and exported
    std::vector<QImage> shown;
    std::vector<QImage> exported;
};

// Runs the event loop until `done` holds (the limit only stops a broken build hanging).
template <class F> bool spinUntil(F done, int limitMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

inline void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

// Lets everything queued on the work thread so far run, and the deliveries it posts
// reach the GUI thread, without the GUI thread ever blocking on the queue.
inline bool drainWorkQueue()
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    OperationThreadQueue::share().addOperationWithBlock([done] { done->store(true); });
    if (!spinUntil([&] { return done->load(); })) {
        return false;
    }
    spinFor(20);
    return true;
}

} // namespace previewtest
