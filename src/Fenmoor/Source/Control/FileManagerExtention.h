#pragma once
// FileManagerExtention: the application's temporary folders, folder creation, the
// default output folders, free file names, and putting a media file into a project
// folder by hard link or copy.
//
// Temporary files: the root is fm::TemporaryRoot (fm::SharedState's g_TempPath when the
// application has set it, else the system's temporary folder plus
// "org.fenmoor.Fenmoor-<uid>"), created with mode 0700 and refused when it is a symbolic
// link, belongs to another user or is open to others, so nobody else can place or swap
// files in it. Below it, one folder per prefix. tempFilePath creates the file exclusively (mkstemp) and
// returns its path: the caller owns a file that already exists, never a bare name;
// newTempFolder makes a caller's own folder the same way (mkdtemp).
//
// Failures: functions that return a path return an empty string when the folder or
// file cannot be made (and log why); the bool functions return false, and linkOrCopy
// puts the reason in *error.
//
// Threads: every function may be called from any thread; they keep no state besides
// the file system.

#include <QString>

class FileManagerExtention {
public:
    static const QString kApplicationId; // "org.fenmoor.Fenmoor"
    static const QString kDefaultRecordPrefix; // "defaultRecordPath"

    static bool isDirectoryAtPath(const QString& path);
    static bool isSymbolicLinkFileAtPath(const QString& path);
    // Creates the folder and its missing parents when nothing exists at the path;
    // true when a folder is there afterwards.
    static bool createDirectoryAtPathIfCan(const QString& path);

    // The private temporary root (created, checked); empty when it cannot be made safe.
    static QString temporaryRoot();
    // The prefix's folder under the root, created if missing. A prefix that is empty or
    // holds a path separator or is "." / ".." is refused (empty result).
    static QString tempFileDirectory(const QString& prefix);
    // A new, empty file of ours in the prefix's folder, named after the prefix.
    static QString tempFilePath(const QString& prefix);
    // A new, empty folder of ours (mode 0700) in the prefix's folder, named after the
    // prefix: the files of one caller, which it removes as a whole without touching what
    // others keep under the same prefix (one export's sound pieces beside another's).
    static QString newTempFolder(const QString& prefix);
    // A new, empty file of ours in `folder` (one made by newTempFolder), named after the
    // prefix; empty when the folder is not there or the prefix is refused.
    static QString tempFilePathIn(const QString& folder, const QString& prefix);
    static bool removeTempFile(const QString& prefix);
    static bool removeTempFiles();
    static bool removeAllRecordFiles();
    // Removes whatever is at the path and creates its parent folder if missing.
    static void prepareForCreateFilePath(const QString& path);

    // The user's movies folder plus the application id (created, links resolved), and
    // the same under music and pictures; the record file and the project and library
    // folders inside the movies one; the application's data folder (not created).
    static QString defaultOutputPath();
    static QString defaultOutputVideoPath() { return defaultOutputPath(); }
    static QString defaultSaveDocumentPath() { return defaultOutputPath(); }
    static QString defaultOutputMusicPath();
    static QString defaultOutputScreenshotPath();
    static QString defaultRecordPath();
    static QString projectPath();
    static QString libraryPath();
    static QString applicationSupportPath();

    // The path with "mov" added when it has no extension, or, when that is taken, the
    // first free "<name><n>.<ext>" for n = 1, 2, ... in the same folder.
    static QString fullPathWithNumberIncreaseIfExist(const QString& path);

    // Puts `source` at `target`: a hard link (link(2)) when the file system allows it,
    // else a copy. A stale file at the target is replaced; when target already is
    // source (the same file) nothing is done. False with *error when both ways fail.
    static bool linkOrCopy(const QString& source, const QString& target, QString* error = nullptr);
};
