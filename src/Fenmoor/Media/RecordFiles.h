#pragma once
// RecordFiles: the file work of the recordings pages and the media browser: which files
// a folder lists, deleting recordings, and bringing a finished recording into its
// folder.
//
// Only regular, visible, readable files are listed: folders, FIFOs, sockets, devices,
// broken links and names starting with "." are left out. A deletion removes regular
// files (a link is removed, never what it points to) and never a folder, and skips
// files that are gone already. Bringing in never overwrites: a taken name makes the
// file "<name>_1.<ext>", "<name>_2.<ext>", ...
//
// Threads: plain functions, any thread; they keep no state.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace RecordFiles {

enum class Filter {
    AnyFile, // a recordings page lists every file
    MediaFile, // the media browser lists images, videos and sounds (type by name, see mediaKindOf)
};

// A listed file: its full path, what tells that it changed (its size and the time of its
// last write, in nanoseconds since 1970) and, in a listing of media files, its kind (as
// mediaKindOf gives it).
//
// A name whose bytes are not in the system's encoding (UTF-8: a name written under
// another one, as "caf\xe9.jpg") is listed too, its undecodable bytes shown as
// replacement characters in `path`; such a `path` names no file, so nameKept is false and
// the file opens only by `native`, the path's bytes as they are on disk.
struct Entry {
    QString path;
    qint64 size = 0;
    qint64 modified = 0;
    QString mediaKind;
    QByteArray native;
    bool nameKept = true;
    bool sameStamp(const Entry& other) const { return size == other.size && modified == other.modified; }
};

// The listed files of `folder`, by name (case-insensitive; equal names by path, then by bytes). A
// missing folder lists nothing and is no error; a folder that cannot be read lists
// nothing and returns false with *error. `wanted`, when given, is asked as the listing
// goes (a folder may hold tens of thousands of files): once it says no, the listing
// stops there and returns false with what it had, unsorted. `undecided`, when given, gets
// the files left out of a listing of media files only because they are too short yet to
// tell (see mediaKindOf), unsorted.
bool listFiles(const QString& folder, Filter filter, std::vector<Entry>* entries, QString* error = nullptr,
    const std::function<bool()>& wanted = {}, std::vector<Entry>* undecided = nullptr);

// The kind of a file: "image", "video", "audio" or empty. Its name tells, except where the
// name leaves open whether it is media at all (".ts" names a transport stream and a Qt
// translation file alike): then its first kilobyte does, read here (by `native`, the
// path's bytes on disk, when given). A transport stream is told by its packets' sync
// bytes, from two packets on (a recording just begun), or from five where its first byte
// is inside a packet (a stream cut from a longer one); any other type by the marks the
// shared MIME database gives it. A file whose bytes show none of the types its name
// allows is no media; *undecided then says whether it is shorter than the look, as one
// still being written may be.
QString mediaKindOf(const QString& path, const QByteArray& native = {}, bool* undecided = nullptr);

struct DeleteOutcome {
    QStringList deleted;
    QStringList skipped; // already gone
    QStringList failed; // "<file name>: <reason>", in plain words
};
DeleteOutcome deleteFiles(const QStringList& paths);

// Puts `source` into `folder` by hard link, or by copy when the link fails (another
// file system), under its own name or the first free numbered one. The new path, or
// empty with *error.
QString bringIn(
    const QString& source, const QString& folder, bool* linked = nullptr, QString* error = nullptr);

} // namespace RecordFiles
