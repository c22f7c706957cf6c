#pragma once
// AudioImport: the file work of an audio import, apart from the track: each file's
// length probed (through the media engine), files without sound or shorter than 0.5 s
// left out, and each kept file given its own copy in a folder (a reflink where the file system can).
//
// Own files are named after the source: the first free one of a.mp3, a_1.mp3, a_1_2.mp3,
// ... (each suffix added to the name before it). A name is claimed atomically (an
// exclusive create), so imports running at once never share a file. A
// name with leading dots loses them, so it can be stored in a project.
//
// Threads: any thread; prepareAudioFiles is meant for a worker (it probes and copies).
// Failure: every file left out comes back as "path: reason"; a copy that fails midway
// leaves nothing behind.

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
// the file system can, else the bytes; never a hard link to the person's file.
// The new path, or empty with *error.
QString makeOwnCopy(const QString& source, const QString& folder, QString* error);

// The first name, by the rule above, that `isFree` accepts (tries at most 1000).
QString firstFreeName(const QString& name, const std::function<bool(const QString&)>& isFree);

struct PreparedAudio {
    QString source;
    QString ownPath;
    float length = 0.0f; // seconds
};

struct PreparedImport {
    std::vector<PreparedAudio> files; // in the order given
    QStringList skipped; // "path: reason"
};

// A file's length in seconds when it has sound, else a negative number.
using LengthProbe = std::function<float(const QString& path)>;
// The engine's probe (AudioPlayControl::getAudioLength).
float probeAudioLength(const QString& path);

// Probes each file, leaves out those without sound or too short, and makes own copies
// in `folder`. Stops (leaving the rest out unmade) once `cancel` is set.
PreparedImport prepareAudioFiles(const QStringList& paths, const QString& folder,
    const std::atomic<bool>& cancel, const LengthProbe& probe = probeAudioLength);

// Removes the own copies of files that did not become clips.
void discard(const std::vector<PreparedAudio>& files);

} // namespace audioimport
