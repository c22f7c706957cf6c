/*
 * Shares out a limited number of bytes among threads that are about to decode. take() puts the
 * caller in a queue and loops under the mutex until its bytes fit, then returns a Lease that
 * remembers the amount and whether it overtook the head of the queue. The Lease's destructor
 * passes both to giveBack(), which lowers the counters and wakes the waiters to check again.
 */
#include "Fenmoor/Media/DecodeBudget.h"

#include "Fenmoor/Media/ThumbnailFile.h"

#include <algorithm>
#include <chrono>

DecodeBudget::DecodeBudget(qint64 bytes)
    : total_(bytes)
{ }

DecodeBudget& DecodeBudget::thumbnails()
{
    // Never destroyed: a decode on a worker may end during exit.
    static auto* budget = new DecodeBudget(ThumbnailFile::kDecodeBytes);
    return *budget;
}

DecodeBudget::Lease::Lease(DecodeBudget* budget, qint64 bytes, bool passed)
    : budget_(budget)
    , bytes_(bytes)
    , passed_(passed)
{ }

DecodeBudget::Lease::Lease(Lease&& other) noexcept
    : budget_(other.budget_)
    , bytes_(other.bytes_)
    , passed_(other.passed_)
{
    // The emptied lease must not give back too, or the same bytes would be subtracted twice.
    other.budget_ = nullptr;
}

DecodeBudget::Lease::~Lease()
{
    if (budget_) {
        budget_->giveBack(bytes_, passed_);
    }
}

void DecodeBudget::setTotal(qint64 bytes)
{
    total_.store(bytes);
    freed_.notify_all();
}

std::optional<DecodeBudget::Lease> DecodeBudget::take(qint64 bytes, const std::function<bool()>& wanted)
{
    using Clock = std::chrono::steady_clock;
    bytes = std::max<qint64>(bytes, 0);
    if (!fits(bytes)) {
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    const quint64 ticket = next_++;
    queue_.push_back({ticket, bytes, Clock::now()});
    const auto leave = [&] {
        queue_.erase(std::find_if(
            queue_.begin(), queue_.end(), [&](const Waiting& waiting) { return waiting.ticket == ticket; }));
        // One that waited behind this one may go now.
        freed_.notify_all();
    };
    for (;;) {
        // The one that has waited longest holds the others back once its patience is out:
        // those that pass it may hold only what it leaves free.
        const Waiting& first = queue_.front();
        const bool passes = first.ticket != ticket;
        // With a total of 100 and a first in line that needs 70 and is out of patience, passers
        // may hold 30 together: if they hold 20, a request for 10 may pass and one for 11 waits.
        const bool mayPass = !passes || Clock::now() - first.since < std::chrono::milliseconds(kPatienceMs)
            || passed_ + bytes <= total_.load() - first.bytes;
        if (mayPass && used_ + bytes <= total_.load()) {
            used_ += bytes;
            passed_ += passes ? bytes : 0;
            leave();
            return Lease(this, bytes, passes);
        }
        freed_.wait_for(lock, std::chrono::milliseconds(kLookMs));
        if (wanted) {
            // `wanted` runs unlocked so that a slow answer holds up no other decode; the queue may
            // change meanwhile, so each round reads its front afresh.
            lock.unlock();
            const bool still = wanted();
            lock.lock();
            if (!still) {
                leave();
                return std::nullopt;
            }
        }
    }
}

qint64 DecodeBudget::inUse() const
{
    std::lock_guard lock(mutex_);
    return used_;
}

int DecodeBudget::waiting() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

void DecodeBudget::giveBack(qint64 bytes, bool passed)
{
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
        passed_ -= passed ? bytes : 0;
    }
    freed_.notify_all();
}
