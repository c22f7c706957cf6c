#pragma once
// AudioImport: the file work of an audio import, apart from the track: each file's
// length probed (the media verdict the opening and Share ask, fm::mediaVerdict: the
// seconds of sound its data holds, not what its header says), files without sound or
// shorter than 0.5 s left out, and each kept file given its own copy in a folder (a
// reflink where the file system can). A file whose data ends before its header says is
// kept for what it holds, and says so (PreparedAudio::claimed).
//
// Own files are named after the source: the first free one of a.mp3, a_1.mp3, a_1_2.mp3,
// ... (each suffix added to the name before it). A name is claimed atomically (an
// exclusive create), so imports running at once never share a file. A
// name with leading dots loses them, so it can be stored in a project.
//
// Threads: any thread; prepareAudioFiles is meant for a worker (it probes and copies).
// Failure: every file left out comes back as "path: reason"; a copy that fails midway
// leaves nothing behind.

#include "QuorvinMedia/demux/LMMeasureControl.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace audioimport {

// Files shorter than this are left out.
inline constexpr float kLeastLength = 0.5f;

// The name after `name` for the i-th try: its name without extension + "_i" + its
// extension.
QString nextName(const QString& name, int i);
// `name` with its leading dots removed ("audio" when nothing is left).
QString storableName(const QString& name);

// Copies `source` into `folder` under the first free name (see above): a reflink where
// the file system can, else the bytes; never a hard link to the person's file. The copy
// takes the file's measurement; `control` stops it (fm::copyIntoFolder), leaving nothing.
// The new path, or empty with *error.
QString makeOwnCopy(
    const QString& source, const QString& folder, QString* error, const LMMeasureControl& control = {});

// The first name, by the rule above, that `isFree` accepts (tries at most 1000).
QString firstFreeName(const QString& name, const std::function<bool(const QString&)>& isFree);

struct PreparedAudio {
    QString source;
    QString ownPath;
    float length = 0.0f; // seconds of sound its data holds
    float claimed = 0.0f; // seconds its header says (0: as long as it holds)
    // Its data ends before its header says.
    bool shorter() const { return claimed > length + 0.1f; }
};

struct PreparedImport {
    std::vector<PreparedAudio> files; // in the order given
    QStringList skipped; // "path: reason"
};

// What a probe finds of a file: the seconds of sound its data holds (negative when it has
// none that reads, with the reason), and the seconds its header says (0 when the same or
// not known).
struct SoundLength {
    float length = -1.0f;
    float claimed = 0.0f;
    QString why;
};
// `control` stops the reading of a long file (the import is cancelled).
using LengthProbe = std::function<SoundLength(const QString& path, const LMMeasureControl& control)>;
// The media verdict's probe (fm::mediaVerdict of a sound file).
SoundLength probeSound(const QString& path, const LMMeasureControl& control = {});
// Its length alone (negative without sound that reads).
float probeAudioLength(const QString& path);
// The probe the tracks' imports use, taken on the GUI thread as an import starts:
// probeSound, unless another was put in place (a test's that holds an import under way).
LengthProbe importProbe();
// Empty: probeSound again.
void setImportProbe(LengthProbe probe);

// Probes each file, leaves out those without sound or too short, and makes own copies
// in `folder` (which take the files' measurements: they are not read through again).
// Stops (leaving the rest out unmade) once `cancel` is set, a probe reading a long file
// or a copy under way too (what the copy wrote is removed).
PreparedImport prepareAudioFiles(const QStringList& paths, const QString& folder,
    const std::atomic<bool>& cancel, const LengthProbe& probe = probeSound);

// Removes the own copies of files that did not become clips.
void discard(const std::vector<PreparedAudio>& files);

} // namespace audioimport
