#pragma once
// LMMeasureCache: the measurements of media files (LMFileMeasure), kept for each file's
// identity (device, inode, size, change time): the check of a file at its import, every
// engine open of it (thumbnails, grabbers, the preview, the export) ask it, and a file
// measured is not read through again until it changes.
//
// Threads: the cache is safe from any thread; a file being measured on one thread is
// waited for by the others that ask for it (measuring runs on workers and decode queues,
// never the GUI thread), and a measurement given up (interrupted) is not kept.

#include "QuorvinMedia/demux/LMFileMeasure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct LMFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t changed = 0; // nanoseconds
    bool operator==(const LMFileIdentity&) const = default;
};

// The identity of an open file, or of the file at a path; none when it cannot be looked at.
std::optional<LMFileIdentity> lm_file_identity(int fd);
std::optional<LMFileIdentity> lm_file_identity(const char* path);

// The measurements kept, by file identity.
class LMMeasureCache {
public:
    using Measure = std::shared_ptr<const LMFileMeasure>;
    // The kept one, else one made by `measure` (null from it: given up, not kept). When
    // another thread is measuring the file, waits for its measurement; `interrupted`
    // ends the wait with null.
    static Measure obtain(const LMFileIdentity& id, const std::function<Measure()>& measure,
        const std::function<bool()>& interrupted = {});
    // How many files have been measured (not found kept) since the start; tests read it.
    static int64_t measuredCount();
};
