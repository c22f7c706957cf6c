#pragma once
// AppFolders: the folders Fenmoor works in, made ready at launch.
//
// - The data folder: the user's movies folder (links resolved) plus the application id;
//   projects and recordings live below it ("RecordAudio", "RecordVideo", "ProjectInfo").
// - The temporary folder: private to the user (mode 0700, never a link at its root) and
//   emptied at every launch (a file a project links keeps its measurement). It sits in
//   the user's cache folder when that is on the same file system as the data folder (so
//   a save can hard-link imported media instead of copying them), else in a hidden
//   folder inside the data folder.
// - The single-instance lock, a lock file in the data folder: a second instance finds it
//   held, leaves the first one's temporary folder alone, and exits. The lock fails
//   closed: when it cannot be taken at all (a read-only data folder, a full disk),
//   nothing is touched and lockError says why; the instance must not start, since it
//   cannot tell whether another one is using the folders. The program lets it go as its
//   end is decided (releaseLock), once its project is on disk: a process that only
//   finishes its work does not keep a new start out.
//
// Failures are collected, never fatal on their own: a folder that cannot be made is
// named in failedFolders for the one start-up alert; a held lock is `alreadyRunning`, a
// lock that cannot be taken is `lockError`.
//
// Threads: GUI thread. Ownership: owns the lock from the launch until releaseLock (at
// the latest, the end of the process).

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace fm {

class AppFolders {
public:
    static inline const QString kRecordAudioFolder = QStringLiteral("RecordAudio");
    static inline const QString kRecordVideoFolder = QStringLiteral("RecordVideo");
    static inline const QString kProjectInfoFolder = QStringLiteral("ProjectInfo");
    static inline const QString kLockFileName = QStringLiteral(".Fenmoor.lock");

    // The data folder: the movies folder with links resolved, plus the application id.
    static QString dataFolderPath();
    // Where the temporary folder goes for that data folder (not created).
    static QString temporaryFolderPath(const QString& dataFolder);

    // Makes the data folder, takes the lock, empties and re-makes the temporary folder
    // and makes the data subfolders. Stops after the lock when another instance holds it
    // or when it cannot be taken.
    void prepare();
    // The same with both folders given (tests).
    void prepare(const QString& dataFolder, const QString& temporaryFolder);

    bool alreadyRunning() const { return alreadyRunning_; }
    // Lets the lock go (a new instance may start from now on); the folders stay named.
    void releaseLock() { lock_.reset(); }
    // Why the lock could not be taken ("<lock file>: <reason>"); empty when it is held.
    const QString& lockError() const { return lockError_; }
    // The lock could not be taken because the data folder's disk is full (it is
    // writable otherwise).
    bool lockDiskFull() const { return lockDiskFull_; }
    const QString& dataFolder() const { return dataFolder_; }
    const QString& temporaryFolder() const { return temporaryFolder_; }
    QString recordAudioDirectory() const { return dataFolder_ + QLatin1Char('/') + kRecordAudioFolder; }
    QString recordVideoDirectory() const { return dataFolder_ + QLatin1Char('/') + kRecordVideoFolder; }
    QString projectInfoDirectory() const { return dataFolder_ + QLatin1Char('/') + kProjectInfoFolder; }
    // Folders that could not be made, with why ("path: reason").
    const QStringList& failedFolders() const { return failedFolders_; }

    // Removes what is at `path` without following a link there (a link is removed
    // itself), then makes it again as a private folder. False, with *error, when the
    // folder belongs to someone else or cannot be made private.
    static bool resetPrivateFolder(const QString& path, QString* error);

private:
    void makeSubfolder(const QString& path, const char* what);
    // Why a folder at `path` could not be made: "the disk is full" when its parent's
    // disk has no room, else "the folder cannot be created".
    static QString whyCannotMake(const QString& path);

    QString dataFolder_;
    QString temporaryFolder_;
    QStringList failedFolders_;
    bool alreadyRunning_ = false;
    QString lockError_;
    bool lockDiskFull_ = false;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace fm
