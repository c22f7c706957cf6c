#include "QuorvinMedia/demux/LMMeasureCache.h"

#include "QuorvinMedia/demux/LMMeasureStore.h"
#include "QuorvinMedia/demux/LMReadableLength.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Guarded.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <list>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a measurement kept in memory costs beyond its own vectors: the list's and the
// index's nodes, the shared pointer's block.
constexpr size_t kKeptOverhead = 160;

std::optional<LMFileIdentity> identityOf(const struct stat& info)
{
    if (!S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    LMFileIdentity id;
    id.device = uint64_t(info.st_dev);
    id.inode = uint64_t(info.st_ino);
    id.size = int64_t(info.st_size);
    id.changed = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return id;
}

struct IdentityHash {
    size_t operator()(const LMFileIdentity& id) const
    {
        size_t h = std::hash<uint64_t>()(id.inode);
        for (const uint64_t v : {id.device, uint64_t(id.size), uint64_t(id.changed)}) {
            h ^= std::hash<uint64_t>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};

size_t bytesOf(const LMFileMeasure& m)
{
    return sizeof(LMFileMeasure) + m.streams.capacity() * sizeof(LMStreamFacts)
        + m.keys.capacity() * sizeof(LMKeyPicture) + m.steps.capacity() * sizeof(LMClockStep)
        + m.successors.capacity() * sizeof(LMStreamSuccessor) + m.damaged.capacity() * sizeof(LMClockSpan)
        + kKeptOverhead;
}

struct Kept {
    LMFileIdentity id;
    LMMeasureCache::Measure measure;
    size_t bytes = 0;
};

struct CacheState {
    std::list<Kept> kept; // the latest asked for first
    std::unordered_map<LMFileIdentity, std::list<Kept>::iterator, IdentityHash> byIdentity;
    size_t bytes = 0; // of those kept
    std::vector<LMFileIdentity> measuring;
    // Files the program changed the names of while they were being measured: the
    // measurement of the first of each pair, once made, is the second's too.
    std::vector<std::pair<LMFileIdentity, LMFileIdentity>> carriedOnceMade;
    int64_t measured = 0;

    bool isMeasuring(const LMFileIdentity& id) const
    {
        return std::find(measuring.begin(), measuring.end(), id) != measuring.end()
            || std::any_of(carriedOnceMade.begin(), carriedOnceMade.end(),
                [&id](const auto& carried) { return carried.second == id; });
    }

    // The files that take the measurement of `id` once it is made (those carried on from
    // them too), no longer waiting for it.
    std::vector<LMFileIdentity> takeCarriedFrom(const LMFileIdentity& id)
    {
        std::vector<LMFileIdentity> to;
        std::vector<LMFileIdentity> from {id};
        while (!from.empty()) {
            const LMFileIdentity next = from.back();
            from.pop_back();
            for (auto it = carriedOnceMade.begin(); it != carriedOnceMade.end();) {
                if (it->first == next) {
                    to.push_back(it->second);
                    from.push_back(it->second);
                    it = carriedOnceMade.erase(it);
                } else {
                    ++it;
                }
            }
        }
        return to;
    }

    LMMeasureCache::Measure find(const LMFileIdentity& id)
    {
        const auto it = byIdentity.find(id);
        if (it == byIdentity.end()) {
            return nullptr;
        }
        kept.splice(kept.begin(), kept, it->second);
        return it->second->measure;
    }

    // Kept first; those asked for least recently go while the kept hold more than
    // their bound.
    void keep(const LMFileIdentity& id, const LMMeasureCache::Measure& measure)
    {
        // One kept for the identity already (carried to it as it was measured) goes.
        if (const auto it = byIdentity.find(id); it != byIdentity.end()) {
            bytes -= it->second->bytes;
            kept.erase(it->second);
            byIdentity.erase(it);
        }
        const size_t size = bytesOf(*measure);
        kept.push_front({id, measure, size});
        byIdentity[id] = kept.begin();
        bytes += size;
        while (bytes > LMMeasureCache::kMostKeptBytes && !kept.empty()) {
            bytes -= kept.back().bytes;
            byIdentity.erase(kept.back().id);
            kept.pop_back();
        }
    }
};

fm::Guarded<CacheState>& cache()
{
    // Never destroyed: a measurement on a worker may end during the exit.
    static auto* c = new fm::Guarded<CacheState>;
    return *c;
}

int interruptedBy(void* control)
{
    return static_cast<const LMMeasureControl*>(control)->stopped() ? 1 : 0;
}

// The measurement of the file `context` reads (opened, its streams found).
LMMeasureCache::Measure measureOpened(AVFormatContext* context, const LMMeasureControl& control)
{
    if (!context) {
        return nullptr;
    }
    // Measured on another demuxer of the file where it can: this one is read next from
    // its first packet. One reading through custom I/O (a descriptor) is never opened
    // again by its name, which may name another file by now.
    ff::FormatInput aside;
    if (!(context->flags & AVFMT_FLAG_CUSTOM_IO)) {
        aside = lm_look_aside(
            context, AVIOInterruptCB {&interruptedBy, const_cast<LMMeasureControl*>(&control)});
        if (control.stopped()) {
            return nullptr;
        }
    }
    AVFormatContext* reader = aside ? aside.get() : context;
    const int64_t at = context->pb ? avio_tell(context->pb) : 0;
    auto made = lm_measure_file(context, reader, -1, control);
    // Measured on this one (an MP4 by its index reads nothing): back to its start only
    // when it was read, as a seek may step over packets before the first picture.
    if (reader == context && !(context->flags & AVFMT_FLAG_CUSTOM_IO) && context->pb
        && avio_tell(context->pb) != at) {
        const fftime start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
        av_seek_frame(context, -1, start, AVSEEK_FLAG_BACKWARD);
    }
    return made;
}

} // namespace

std::optional<LMFileIdentity> lm_file_identity(int fd)
{
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return identityOf(info);
}

std::optional<LMFileIdentity> lm_file_identity(const char* path)
{
    struct stat info { };
    if (!path || ::stat(path, &info) != 0) {
        return std::nullopt;
    }
    return identityOf(info);
}

LMMeasureCache::Measure LMMeasureCache::obtain(const LMFileIdentity& id,
    const std::function<Measure()>& measure, const std::function<bool()>& interrupted)
{
    for (;;) {
        enum class Next { Kept, Measure, Wait };
        Measure kept;
        const Next next = cache().update([&](CacheState& c) {
            if ((kept = c.find(id))) {
                return Next::Kept;
            }
            if (c.isMeasuring(id)) {
                return Next::Wait;
            }
            c.measuring.push_back(id);
            return Next::Measure;
        });
        if (next == Next::Kept) {
            return kept;
        }
        if (next == Next::Measure) {
            break;
        }
        // Another thread measures the file: its measurement will be ours.
        if (interrupted && interrupted()) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Kept by an earlier start, else measured now and kept for the next.
    Measure made;
    bool found = false;
    try {
        made = LMMeasureStore::read(id);
        found = made != nullptr;
        if (!found && measure && (made = measure()) && made->readError == 0) {
            LMMeasureStore::write(id, *made);
        }
    } catch (...) {
        made = nullptr;
    }
    // A measurement that met a read error holds only what was read: never kept.
    const bool keep = made && made->readError == 0;
    std::vector<LMFileIdentity> carried;
    cache().update([&](CacheState& c) {
        c.measuring.erase(std::find(c.measuring.begin(), c.measuring.end(), id));
        c.measured += made && !found ? 1 : 0;
        carried = c.takeCarriedFrom(id);
        if (keep) {
            c.keep(id, made);
            for (const LMFileIdentity& to : carried) {
                c.keep(to, made);
            }
        }
    });
    for (const LMFileIdentity& to : keep ? carried : std::vector<LMFileIdentity> {}) {
        try {
            LMMeasureStore::write(to, *made);
        } catch (...) { }
    }
    return made;
}

int64_t LMMeasureCache::measuredCount()
{
    return cache().update([](CacheState& c) { return c.measured; });
}

void LMMeasureCache::carry(const LMFileIdentity& from, const char* path)
{
    if (const std::optional<LMFileIdentity> to = lm_file_identity(path)) {
        carry(from, *to);
    }
}

void LMMeasureCache::carry(const LMFileIdentity& from, const LMFileIdentity& to)
{
    if (to.size != from.size || to == from) {
        return;
    }
    Measure kept;
    const bool waits = cache().update([&](CacheState& c) {
        if ((kept = c.find(from)) || !c.isMeasuring(from)) {
            return false;
        }
        c.carriedOnceMade.emplace_back(from, to);
        return true;
    });
    if (waits) {
        return;
    }
    try {
        if (!kept && !(kept = LMMeasureStore::read(from))) {
            return;
        }
        cache().update([&](CacheState& c) {
            if (!c.find(to)) {
                c.keep(to, kept);
            }
        });
        LMMeasureStore::write(to, *kept);
        if (to.device == from.device && to.inode == from.inode) {
            LMMeasureStore::remove(from);
        }
    } catch (...) { }
}

size_t LMMeasureCache::keptBytes()
{
    return cache().update([](CacheState& c) { return c.bytes; });
}

std::shared_ptr<const LMFileMeasure> lm_obtain_measure(const std::optional<LMFileIdentity>& id,
    const std::function<AVFormatContext*()>& context, const LMMeasureControl& control)
{
    const auto measure = [&] { return context ? measureOpened(context(), control) : nullptr; };
    return id ? LMMeasureCache::obtain(*id, measure, control.interrupted) : measure();
}

namespace {

// A regular file as the program's own change of its names finds it, and as it leaves it.
struct Looked {
    LMFileIdentity id;
    timespec modified {};
};

std::optional<Looked> looked(const struct stat& info)
{
    const std::optional<LMFileIdentity> id = identityOf(info);
    if (!id) {
        return std::nullopt;
    }
    return Looked {*id, info.st_mtim};
}

std::optional<Looked> lookedAt(const char* path)
{
    struct stat info { };
    return path && ::lstat(path, &info) == 0 ? looked(info) : std::nullopt;
}

// The change between `before` and `after` was the program's own (the same file, its bytes
// as they were): its measurement goes on under its new identity.
void carryOver(const std::optional<Looked>& before, const std::optional<Looked>& after)
{
    if (before && after && after->id.device == before->id.device && after->id.inode == before->id.inode
        && after->id.size == before->id.size && after->modified.tv_sec == before->modified.tv_sec
        && after->modified.tv_nsec == before->modified.tv_nsec) {
        LMMeasureCache::carry(before->id, after->id);
    }
}

} // namespace

int lm_link_keeping_measure(const char* from, const char* to)
{
    const std::optional<Looked> before = lookedAt(from);
    if (::link(from, to) != 0) {
        return errno;
    }
    carryOver(before, lookedAt(to));
    return 0;
}

int lm_rename_keeping_measure(const char* from, const char* to)
{
    const std::optional<Looked> before = lookedAt(from);
    if (::rename(from, to) != 0) {
        return errno;
    }
    carryOver(before, lookedAt(to));
    return 0;
}

int lm_unlink_keeping_measure(int dir, const char* name)
{
    struct stat info { };
    // A file with other names: held (without opening it for reading) to be looked at after.
    const bool others
        = ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1;
    const fm::UniqueFd held(others ? ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
    std::optional<Looked> before;
    if (held.valid() && ::fstat(held.get(), &info) == 0) {
        before = looked(info);
    }
    if (::unlinkat(dir, name, 0) != 0) {
        return errno;
    }
    if (held.valid() && ::fstat(held.get(), &info) == 0 && info.st_nlink > 0) {
        carryOver(before, looked(info));
    }
    return 0;
}
