#pragma once
// TemporaryRoot: the application's private temporary folder and the checks that keep it
// private, shared by the application and the engine's helper tasks.
//
// The root is SharedState's g_TempPath when the application has set it, else the
// system's temporary folder plus "org.fenmoor.Fenmoor-<uid>". It is created with mode
// 0700 and refused when it is a symbolic link, belongs to another user or cannot be
// closed to others, so nobody else can place or swap files in it. Below it, one folder
// per prefix, kept private the same way.
//
// Failures: an empty string (and a log line saying why) when a folder cannot be made safe.
// Threads: plain functions of the file system and the shared state; any thread.

#include <QString>

namespace fm {

class TemporaryRoot {
public:
    // "org.fenmoor.Fenmoor"
    static QString applicationId();

    // The private root (created, checked); empty when it cannot be made safe.
    static QString path();
    // The prefix's folder under the root, created if missing. A prefix that is empty,
    // holds a path separator or is "." / ".." is refused (empty result).
    static QString directoryForPrefix(const QString& prefix);

    // A folder that only this user can enter: made with mode 0700, or an existing one
    // that is a real folder (not a link), ours and closed to others. With closeIfOpen a
    // folder of ours that is open to others is closed first; without, it is refused.
    static bool ensurePrivateDirectory(const QString& path, bool closeIfOpen = true);
    // Whether the folder exists and passes the same checks, without creating or changing it.
    static bool isPrivateDirectory(const QString& path);
    // A single path component that cannot leave its folder.
    static bool isPlainComponent(const QString& name);
};

} // namespace fm
