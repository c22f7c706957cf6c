#pragma once
// LMMeasureStore: the measurements of media files kept on disk, so that the next start of
// the program does not read a file through again to measure it while it stays the same.
//
// One entry a file, in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache, then
// org.fenmoor.Fenmoor/measurements), named by the file's identity. The two folders below
// the cache folder are reached without following a link: either one a link, or the
// entries' folder another user's, nothing is read or kept there (and nothing is changed
// where the link leads); the entries' folder is made private to the user, and closed to
// others when it is found open.
//
// An entry is input from disk and decides where seeks land, so it is never taken on
// trust: only a regular file is opened (without following a link, without waiting on a
// pipe), read within kMostEntryBytes. It carries a tag (the entry format's version, the
// version of the measuring rules, the demuxers' version, the machine) and the whole
// identity of the file, and ends with a digest of what it holds; one whose tag, identity
// or digest differ, that is cut short, or whose values do not hold together with the file
// (key pictures or clock steps outside it or out of order, streams out of range, lengths
// and times no stream of its size could hold) is ignored, and the file is measured again,
// its new entry replacing it. An entry is written whole under a temporary name and
// renamed into place, so a reader never sees half of one, and a write that fails (a full
// disk) leaves nothing behind. The entries together stay within kMostBytes, looked at
// with every entry written: past it, those least recently read or written go.
//
// Threads: any thread; entries of different files are read and written side by side, and
// a file's entry is written by the one thread that measured it (LMMeasureCache).
// Failure: nothing is kept where the cache folder cannot be made or written (read()
// then finds nothing); no error reaches the caller.

#include "QuorvinMedia/demux/LMMeasureCache.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace LMMeasureStore {

// The entries together stay below this many bytes.
constexpr int64_t kMostBytes = int64_t(64) << 20;
// An entry larger than this is no entry of ours (a recording of many hours holds some
// hundred thousand key pictures, a few megabytes).
constexpr int64_t kMostEntryBytes = int64_t(32) << 20;

// What an entry must carry to be taken: its format's version, the version of the rules
// the file was measured by (kLMMeasureRules), the version of the demuxers that measured
// it, and the machine's identity.
struct Tag {
    uint32_t format = 0;
    uint32_t rules = 0;
    uint32_t demuxers = 0;
    QByteArray machine;
    // This program's on this machine.
    static Tag current();
};

// The folder of the entries; empty when the user has no cache folder.
QString folder();
// The entry of the file of identity `id`; null when there is none that can be taken.
std::shared_ptr<const LMFileMeasure> read(const LMFileIdentity& id);
// Keeps `measure` as the entry of the file of identity `id`.
void write(const LMFileIdentity& id, const LMFileMeasure& measure);
// Lets the entry of the file of identity `id` go (a file no longer of that identity).
void remove(const LMFileIdentity& id);

// An entry's bytes, and the measurement they hold for the file of identity `id` when they
// can be taken under `tag` (null otherwise): read() and write() use these with
// Tag::current(); tests make entries of other tags with them.
QByteArray encode(const LMFileIdentity& id, const LMFileMeasure& measure, const Tag& tag);
std::shared_ptr<const LMFileMeasure> decode(
    const QByteArray& bytes, const LMFileIdentity& id, const Tag& tag);
// Where the entry of the file of identity `id` lies; empty without a cache folder.
QString entryPath(const LMFileIdentity& id);

} // namespace LMMeasureStore
