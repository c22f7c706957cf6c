#include "Fenmoor/Source/Convert/FrameDrawStage.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/ParallelBands.h"
#include "platform/foundation/WorkUnderWay.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr int kMostThreads = 8;

} // namespace

struct FrameDrawStage::State {
    // A frame is work under way from its hand-in until it has been handed on and what its
    // draw and delivery held is gone (the mark is let go last).
    struct Job {
        fm::WorkUnderWay mark;
        uint64_t number = 0;
        Draw draw;
        Deliver deliver;
        std::size_t bytes = 0;
    };
    struct Done {
        fm::WorkUnderWay mark;
        VCMovieImage::Ptr frame;
        Deliver deliver;
        std::size_t bytes = 0;
    };

    explicit State(std::size_t budget)
        : budget(budget)
    { }

    const std::size_t budget;
    mutable std::mutex mutex; // guards every field below
    // A drawing thread waits on `work` for a frame (one is woken per frame handed in);
    // submit() and waitUntilIdle() wait on `room` for frames to be handed on.
    std::condition_variable work;
    std::condition_variable room;
    std::deque<Job> waiting; // handed in, not yet taken by a thread
    std::map<uint64_t, Done> done; // drawn, waiting for the frames before them
    uint64_t nextNumber = 0; // the number of the next frame handed in
    uint64_t nextOut = 0; // the number of the next frame to hand on
    bool delivering = false; // a thread is handing frames on
    std::size_t heldBytes = 0;
    int heldFrames = 0;
    int mostHeldFrames = 0;
    bool stopping = false;
    int threads = 0; // drawing threads started
    int sideBySide = 1; // frames the stage may draw at once
    // Why the stage can draw no more (a thread of it stopped by an exception, or none
    // could be started); frames handed in from then on are handed on failed at once.
    QString broken;
};

FrameDrawStage::FrameDrawStage(int threads, std::size_t budgetBytes)
    : state_(std::make_shared<State>(budgetBytes))
    , mostThreads_(std::max(1, threads))
{ }

FrameDrawStage::~FrameDrawStage()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->work.notify_all();
}

std::size_t FrameDrawStage::frameCost(const QSize& size)
{
    return std::size_t(std::max(1, size.width())) * std::size_t(std::max(1, size.height())) * 4u
        * kLayersPerFrame;
}

int FrameDrawStage::exportThreads()
{
    return std::clamp(fm::usableCores(), 1, kMostThreads);
}

void FrameDrawStage::submit(Draw draw, Deliver deliver, std::size_t bytes)
{
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.room.wait(
        lock, [&] { return s.heldFrames == 0 || s.heldBytes + bytes <= s.budget || !s.broken.isEmpty(); });
    if (!s.broken.isEmpty()) {
        const QString reason = s.broken;
        lock.unlock();
        deliver(VCMovieImage::failure(reason));
        return;
    }
    s.heldBytes += bytes;
    ++s.heldFrames;
    s.mostHeldFrames = std::max(s.mostHeldFrames, s.heldFrames);
    s.waiting.push_back({fm::WorkUnderWay(), s.nextNumber++, std::move(draw), std::move(deliver), bytes});
    // A drawing thread keeps its working layers between frames: no more threads than
    // frames in drawing fit the budget, however many drawn frames wait beside them.
    const int drawingFit = int(std::max<std::size_t>(1, s.budget / std::max<std::size_t>(1, bytes)));
    s.sideBySide = std::min(mostThreads_, drawingFit);
    const bool another = s.threads < std::min(s.sideBySide, s.heldFrames);
    if (another) {
        ++s.threads;
    }
    lock.unlock();
    if (another) {
        try {
            std::thread([state = state_] { work(state); }).detach();
        } catch (const std::system_error& e) {
            lock.lock();
            --s.threads;
            if (s.threads == 0) {
                // No thread draws: the frames waiting would never come.
                lock.unlock();
                abandon(s,
                    QStringLiteral("no thread could be started to draw the frames: ")
                        + QString::fromLocal8Bit(e.what()));
                return;
            }
        }
    }
    s.work.notify_one();
}

void FrameDrawStage::abandon(State& s, const QString& reason)
{
    std::deque<State::Job> waiting;
    std::map<uint64_t, State::Done> done;
    {
        std::lock_guard lock(s.mutex);
        if (s.broken.isEmpty()) {
            s.broken = reason;
        }
        waiting.swap(s.waiting);
        done.swap(s.done);
        s.heldFrames = 0;
        s.heldBytes = 0;
        s.delivering = false;
    }
    s.room.notify_all();
    s.work.notify_all();
    // Every frame held is handed on failed (out of order: the first failure ends the
    // export), so that nothing waits for a frame that will not come.
    const auto failed = VCMovieImage::failure(reason);
    for (State::Job& job : waiting) {
        fm::runCatching([&] { job.deliver(failed); }, [](const QString&) {});
    }
    for (auto& entry : done) {
        fm::runCatching([&] { entry.second.deliver(failed); }, [](const QString&) {});
    }
}

void FrameDrawStage::waitUntilIdle()
{
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.room.wait(lock, [&] { return s.heldFrames <= 0 || !s.broken.isEmpty(); });
}

int FrameDrawStage::held() const
{
    std::lock_guard lock(state_->mutex);
    return state_->heldFrames;
}

int FrameDrawStage::mostHeld() const
{
    std::lock_guard lock(state_->mutex);
    return state_->mostHeldFrames;
}

void FrameDrawStage::work(const std::shared_ptr<State>& state)
{
    fm::dispatch::nameThisThread("export draw");
    fm::runCatching([&] { drawFrames(*state); },
        [&](const QString& reason) {
            abandon(*state, QStringLiteral("drawing the frames stopped: ") + reason);
        });
}

void FrameDrawStage::drawFrames(State& s)
{
    std::unique_lock lock(s.mutex);
    // Frames drawn side by side on (about) half the cores or more keep each its pixel work
    // on its own thread: the band workers would only take turns with the other frames.
    std::optional<fm::BandsOnThisThread> ownBands;
    if (s.sideBySide * 2 >= fm::usableCores()) {
        ownBands.emplace();
    }
    for (;;) {
        s.work.wait(lock, [&] { return !s.waiting.empty() || s.stopping; });
        if (s.waiting.empty()) {
            return; // stopping, and nothing is left to draw
        }
        State::Job job = std::move(s.waiting.front());
        s.waiting.pop_front();
        lock.unlock();
        VCMovieImage::Ptr frame;
        try {
            frame = job.draw();
        } catch (const std::exception& e) {
            frame = VCMovieImage::failure(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            frame = VCMovieImage::failure(QStringLiteral("unknown exception while drawing a frame"));
        }
        job.draw = nullptr; // what the description held goes with it, before the wait below
        // A drawn frame waiting for its turn holds only its picture: the working layers
        // of its drawing are gone, and the room they took lets the next frames in.
        const std::size_t kept = std::min(job.bytes, frame ? frame->pictureBytes() : 0);
        lock.lock();
        if (kept > 0 && kept < job.bytes) {
            s.heldBytes -= std::min(s.heldBytes, job.bytes - kept);
            job.bytes = kept;
            s.room.notify_all();
        }
        s.done.emplace(job.number,
            State::Done {std::move(job.mark), std::move(frame), std::move(job.deliver), job.bytes});
        // One thread hands frames on at a time, in their order; the others go back to
        // drawing.
        if (s.delivering) {
            continue;
        }
        s.delivering = true;
        for (auto next = s.done.find(s.nextOut); next != s.done.end(); next = s.done.find(s.nextOut)) {
            State::Done out = std::move(next->second);
            s.done.erase(next);
            lock.unlock();
            // A delivery that throws loses its frame only; the next ones still go on.
            fm::runCatching([&] { out.deliver(out.frame); }, [](const QString&) {});
            const std::size_t bytes = out.bytes;
            out = {};
            lock.lock();
            ++s.nextOut;
            s.heldBytes -= std::min(s.heldBytes, bytes);
            --s.heldFrames;
            s.room.notify_all();
        }
        s.delivering = false;
    }
}
