#pragma once
// DecodeBudget: the memory that decodes may hold at once, in bytes, in the whole process
// (thumbnails(): the media pages' pictures). A decode takes its bytes before it starts
// and gives them back when it is done (the Lease going); one that does not fit waits for
// the decodes before it to give theirs back, in the order they asked, and gives up once
// it is no longer wanted. A decode that needs more than the whole budget never fits: its
// caller refuses it first (fits()).
//
//     if (auto lease = DecodeBudget::thumbnails().take(bytes, wanted)) { decode...; }
//
// Threads: any. The bytes taken and the decodes waiting are under one mutex, with a
// condition the waiting decodes wait on (they look again at `wanted` every kLookMs).

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class DecodeBudget {
public:
    static constexpr int kLookMs = 100;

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
        Lease(DecodeBudget* budget, qint64 bytes);
        DecodeBudget* budget_;
        qint64 bytes_;
    };

    // The memory the thumbnails' decodes hold at once at the most (never destroyed).
    static DecodeBudget& thumbnails();

    qint64 total() const { return total_; }
    bool fits(qint64 bytes) const { return bytes <= total_; }
    // `bytes` (at least 0), once they fit beside the decodes under way and the decodes
    // that asked before have theirs; none when they never can, or once `wanted` (when
    // given) says false.
    std::optional<Lease> take(qint64 bytes, const std::function<bool()>& wanted = {});
    // The bytes taken now.
    qint64 inUse() const;

private:
    void giveBack(qint64 bytes);

    const qint64 total_;
    mutable std::mutex mutex_; // guards used_, queue_, next_
    std::condition_variable freed_;
    qint64 used_ = 0;
    std::deque<quint64> queue_; // the tickets of the decodes waiting, first come first
    quint64 next_ = 0;
};
