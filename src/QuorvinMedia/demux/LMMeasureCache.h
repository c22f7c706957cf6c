#pragma once
// LMMeasureCache: the measurements of media files (LMFileMeasure), kept for each file's
// identity (device, inode, size, change time): the check of a file at its import and at
// a project's opening, every engine open of it (grabbers, the preview, the export) ask
// it, and a file measured is not read through again while it stays the same, across
// starts too: each measurement made is also kept on disk (LMMeasureStore), and found there
// by the next start. Those kept in memory are bounded by the memory they hold (a long
// recording's holds thousands of key pictures), the least recently asked for going first.
//
// lm_obtain_measure is the one way a file's measurement is asked for: the engine's sources
// and the application's checks of files both go through it.
//
// Threads: the cache is safe from any thread; a file being measured on one thread is
// waited for by the others that ask for it (measuring runs on workers and decode queues,
// never the GUI thread), and a measurement given up (interrupted) is not kept.

#include "QuorvinMedia/demux/LMFileMeasure.h"
#include "QuorvinMedia/demux/LMMeasureControl.h"

#include <cstddef>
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

// The program's own changes of a file's names move the file's change time, never its
// bytes: a link made to it, a name of it moved, one of its names removed while others
// stay (a save's folder discarded, the temporary folder emptied at a start). Made through
// these, the file keeps its measurement under its new identity and is not read through
// again. The file is looked at just before and just after the change: when its size or
// modification time differ (something else wrote it meanwhile), nothing is carried. Each
// returns 0, or the errno of the call that failed.
// link(2): a new name `to` of the file named `from`.
int lm_link_keeping_measure(const char* from, const char* to);
// rename(2).
int lm_rename_keeping_measure(const char* from, const char* to);
// unlinkat(2) of a name that is no folder, in the folder `dir` (AT_FDCWD: the current one).
int lm_unlink_keeping_measure(int dir, const char* name);

// The measurement of the file of identity `id`: the one kept (in memory, else on disk),
// else made now from the file's demuxer that `context` gives (opened, its streams found;
// null: the file does not open), and kept. `context` is asked only when a measurement is
// to be made, so a file measured before is not even opened. A demuxer that reads the file
// by its path is measured on another one opened aside where it can, and is otherwise
// sought back to its start when it was read; one that reads through custom I/O (a
// descriptor) is measured itself, and left wherever its reads stopped. Without an identity
// the file is measured, and its measurement not kept. Null when the file does not open,
// or when `control` was interrupted first (nothing is kept then).
std::shared_ptr<const LMFileMeasure> lm_obtain_measure(const std::optional<LMFileIdentity>& id,
    const std::function<AVFormatContext*()>& context, const LMMeasureControl& control = {});

// The measurements kept, by file identity.
class LMMeasureCache {
public:
    using Measure = std::shared_ptr<const LMFileMeasure>;
    // The memory the measurements kept in memory may hold at most.
    static constexpr size_t kMostKeptBytes = size_t(16) << 20;

    // The kept one, else one made by `measure` (null from it: given up, not kept). When
    // another thread is measuring the file, waits for its measurement; `interrupted`
    // ends the wait with null.
    static Measure obtain(const LMFileIdentity& id, const std::function<Measure()>& measure,
        const std::function<bool()>& interrupted = {});
    // The file at `path` holds the bytes of the file of identity `from`, as the program has
    // just copied or linked it (a link moves the change time of both its names): it takes
    // the measurement kept for `from`, if one is, and is not read through again. Nothing
    // when none is kept, or when the sizes differ.
    static void carry(const LMFileIdentity& from, const char* path);
    // The same for the file of identity `to`. A file measured at this moment takes its
    // measurement once it is made (those asking for `to` meanwhile wait for it). The
    // entry of `from` goes when `to` is the same file (its old identity never comes back).
    static void carry(const LMFileIdentity& from, const LMFileIdentity& to);
    // How many files have been measured (neither found kept in memory nor on disk) since
    // the start; tests read it.
    static int64_t measuredCount();
    // The memory the measurements kept in memory hold now (at most kMostKeptBytes); tests
    // read it.
    static size_t keptBytes();
};
