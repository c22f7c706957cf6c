#include "QuorvinMedia/demux/LMMeasureCache.h"

#include "platform/foundation/Guarded.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// The files whose measurements are kept.
constexpr size_t kMostKept = 512;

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

struct Kept {
    LMFileIdentity id;
    LMMeasureCache::Measure measure;
};

struct CacheState {
    std::list<Kept> kept; // the latest asked for first
    std::vector<LMFileIdentity> measuring;
    int64_t measured = 0;

    LMMeasureCache::Measure find(const LMFileIdentity& id)
    {
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->id == id) {
                kept.splice(kept.begin(), kept, it);
                return it->measure;
            }
        }
        return nullptr;
    }
};

fm::Guarded<CacheState>& cache()
{
    // Never destroyed: a measurement on a worker may end during the exit.
    static auto* c = new fm::Guarded<CacheState>;
    return *c;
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
            if (std::find(c.measuring.begin(), c.measuring.end(), id) != c.measuring.end()) {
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
    Measure made;
    try {
        made = measure ? measure() : nullptr;
    } catch (...) {
        made = nullptr;
    }
    cache().update([&](CacheState& c) {
        c.measuring.erase(std::find(c.measuring.begin(), c.measuring.end(), id));
        if (made) {
            ++c.measured;
            c.kept.push_front({id, made});
            if (c.kept.size() > kMostKept) {
                c.kept.pop_back();
            }
        }
    });
    return made;
}

int64_t LMMeasureCache::measuredCount()
{
    return cache().update([](CacheState& c) { return c.measured; });
}
