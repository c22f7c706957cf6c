#pragma once
// Own copies of outside files. A file the person may rewrite in place (an imported
// clip, a song) never shares an inode with a file of ours: a hard link would let their
// edit change a saved project. cloneOrCopyFile makes a reflink (ioctl FICLONE) where
// the file system can share blocks copy-on-write, else copies the bytes.
//
// Threads: any; one call works on its own descriptors.

#include <QString>

#include <cstdint>
#include <functional>

namespace fm {

enum class CloneKind { None, Reflinked, Copied };

// Bytes done and total; returning false stops the copy (it then fails with ECANCELED).
using CloneProgress = std::function<bool(int64_t done, int64_t total)>;

struct CloneResult {
    int error = 0; // 0, or the errno value of the step that failed (EEXIST: target taken)
    CloneKind kind = CloneKind::None;
    bool ok() const { return error == 0; }
};

// A new file at `target` (never replacing one: EEXIST when the name is taken) with the
// bytes of `source`, written to disk when `sync` is set. A failure leaves no file at
// `target` unless the name was taken by someone else.
CloneResult cloneOrCopyFile(
    const QString& source, const QString& target, bool sync = false, const CloneProgress& progress = {});

// Whether reflinks work in `folder` (a probe file is made and removed).
bool folderCanReflink(const QString& folder);

} // namespace fm
