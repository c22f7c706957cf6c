#pragma once
// DecodeBudget: the memory that decodes may hold at once, in bytes, in the whole process
// (thumbnails(): the media pages' pictures and videos' first pictures). A decode takes
// its bytes before it starts and gives them back when it is done (the Lease going); one
// that does not fit waits until enough is given back, and gives up once it is no longer
// wanted. A decode that needs more than the whole budget never fits: its caller refuses
// it first (fits()).
//
// Order: a decode that fits in what is free goes ahead, past larger ones that wait (a
// small photo never waits for a huge one's turn). So that a large one is not passed for
// ever, once the one that has waited longest has waited kPatienceMs the decodes that pass
// it may together hold no more than what it leaves free: the others give their bytes back
// and it runs.
//
//     if (auto lease = DecodeBudget::thumbnails().take(bytes, wanted)) { decode...; }
//
// Threads: any. The bytes taken and the decodes waiting are under one mutex, with a
// condition the waiting decodes wait on (they look again at `wanted`, and at the time the
// first has waited, every kLookMs).

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class DecodeBudget {
public:
    static constexpr int kLookMs = 100;
    static constexpr int kPatienceMs = 2000;

    explicit DecodeBudget(qint64 bytes);
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // The bytes of one decode, given back as it goes.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

    private:
        friend class DecodeBudget;
        Lease(DecodeBudget* budget, qint64 bytes, bool passed);
        DecodeBudget* budget_;
        qint64 bytes_;
        bool passed_; // taken past decodes that waited
    };

    // The memory the thumbnails' decodes hold at once at the most (never destroyed).
    static DecodeBudget& thumbnails();

    qint64 total() const { return total_.load(); }
    bool fits(qint64 bytes) const { return bytes <= total_.load(); }
    // The whole budget from now on (tests).
    void setTotal(qint64 bytes);
    // `bytes` (at least 0), once they fit beside the decodes under way and no decode that
    // has waited kPatienceMs waits before them; none when they never can, or once `wanted`
    // (when given) says false.
    std::optional<Lease> take(qint64 bytes, const std::function<bool()>& wanted = {});
    // The bytes taken now, and the decodes waiting for theirs.
    qint64 inUse() const;
    int waiting() const;

private:
    void giveBack(qint64 bytes, bool passed);

    std::atomic<qint64> total_;
    mutable std::mutex mutex_; // guards used_, passed_, queue_, next_
    std::condition_variable freed_;
    qint64 used_ = 0;
    qint64 passed_ = 0; // of used_, what decodes that went past others waiting hold
    struct Waiting {
        quint64 ticket;
        qint64 bytes;
        std::chrono::steady_clock::time_point since;
    };
    std::deque<Waiting> queue_; // the decodes waiting, first come first
    quint64 next_ = 0;
};
