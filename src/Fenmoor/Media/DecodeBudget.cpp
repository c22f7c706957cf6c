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

DecodeBudget::Lease::Lease(DecodeBudget* budget, qint64 bytes)
    : budget_(budget)
    , bytes_(bytes)
{ }

DecodeBudget::Lease::Lease(Lease&& other) noexcept
    : budget_(other.budget_)
    , bytes_(other.bytes_)
{
    other.budget_ = nullptr;
}

DecodeBudget::Lease::~Lease()
{
    if (budget_) {
        budget_->giveBack(bytes_);
    }
}

std::optional<DecodeBudget::Lease> DecodeBudget::take(qint64 bytes, const std::function<bool()>& wanted)
{
    bytes = std::max<qint64>(bytes, 0);
    if (!fits(bytes)) {
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    const quint64 ticket = next_++;
    queue_.push_back(ticket);
    for (;;) {
        if (queue_.front() == ticket && used_ + bytes <= total_) {
            queue_.pop_front();
            used_ += bytes;
            // The next in line may fit too.
            freed_.notify_all();
            return Lease(this, bytes);
        }
        freed_.wait_for(lock, std::chrono::milliseconds(kLookMs));
        if (wanted) {
            lock.unlock();
            const bool still = wanted();
            lock.lock();
            if (!still) {
                queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
                freed_.notify_all();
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

void DecodeBudget::giveBack(qint64 bytes)
{
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    freed_.notify_all();
}
