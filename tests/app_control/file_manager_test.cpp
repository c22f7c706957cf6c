/*
 * Drives the static path helpers against the real file system and judges them by the modes, inodes
 * and entries found there afterwards. Temporary files and folders hang from one shared value,
 * g_TempPath, which TempRootScope replaces for as long as it lives, so calls that depend on that
 * root belong inside such a scope. The remaining tests pass full paths inside a folder of their
 * own, or ask for the default folders with Qt's test mode switched on.
 */
#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "platform/foundation/SharedState.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the temporary root at a folder of the test and puts the old one back after.
class TempRootScope {
public:
    // The old root is read in the initialiser list, before the body sets the new one. Read after
    // set(), it would be the test's own folder, and the destructor would restore nothing.
    explicit TempRootScope(const QString& root)
        : previous_(fm::SharedState::instance().g_TempPath.get())
    {
        fm::SharedState::instance().g_TempPath.set(root);
    }
    ~TempRootScope() { fm::SharedState::instance().g_TempPath.set(previous_); }

private:
    QString previous_;
};

mode_t modeOf(const QString& path)
{
    // lstat looks at the entry itself and does not follow a link. The mask drops the file type
    // bits, so a regular file with mode 0100600 compares equal to 0600.
    struct stat st { };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Two names with the same inode in one file system are the same file, which is how a hard link is
// told from a copy. A missing file gives 0, so two missing files would compare equal; the result
// of linkOrCopy is checked as well for that reason.
ino_t inodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test still runs
// on. The bytes are flushed when f is destroyed at the end, so the file is complete once touch
// returns.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(FileManagerExtention, TempFilesAreCreatedExclusivelyInAPrivateFolder)
{
    fmtest::TempDir dir;
    const QString root = dir.file("root");
    // Declared after dir and so destroyed before it: the shared root is put back while the test's
    // folder still stands.
    TempRootScope scope(root);

    const QString a = FileManagerExtention::tempFilePath("defaultRecordPath");
    const QString b = FileManagerExtention::tempFilePath("defaultRecordPath");
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    // The first call already left its file in place, so the second one with the same prefix has to
    // find another name.
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).path(), root + "/defaultRecordPath");
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("defaultRecordPath"));
    EXPECT_TRUE(QFileInfo(a).isFile()) << "the caller gets a file that exists and is theirs";
    EXPECT_EQ(QFileInfo(a).size(), 0);
    EXPECT_EQ(modeOf(a), 0600u);
    // Nothing in the test makes the root or the prefix folder. Both come into being with the first
    // tempFilePath call, and both must be closed to other users, not just the file inside.
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root + "/defaultRecordPath"), 0700u);
    EXPECT_EQ(FileManagerExtention::tempFileDirectory("defaultRecordPath"), root + "/defaultRecordPath");

    // A caller's own folder under the prefix, private as the prefix's, and its files.
    const QString own = FileManagerExtention::newTempFolder("defaultRecordPath");
    ASSERT_FALSE(own.isEmpty());
    EXPECT_NE(own, FileManagerExtention::newTempFolder("defaultRecordPath"));
    EXPECT_EQ(QFileInfo(own).path(), root + "/defaultRecordPath");
    EXPECT_TRUE(QFileInfo(own).fileName().startsWith("defaultRecordPath"));
    EXPECT_EQ(modeOf(own), 0700u);
    const QString inOwn = FileManagerExtention::tempFilePathIn(own, "defaultRecordPath");
    EXPECT_EQ(QFileInfo(inOwn).path(), own);
    EXPECT_TRUE(QFileInfo(inOwn).isFile());

    // The name becomes a single path component, so an empty one, the dot names and anything with a
    // slash are refused by all four calls. "../escape" would otherwise land beside the root, at
    // the very path checked after the loop.
    for (const char* bad : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_TRUE(FileManagerExtention::tempFileDirectory(bad).isEmpty()) << bad;
        EXPECT_TRUE(FileManagerExtention::tempFilePath(bad).isEmpty()) << bad;
        EXPECT_TRUE(FileManagerExtention::newTempFolder(bad).isEmpty()) << bad;
        EXPECT_TRUE(FileManagerExtention::tempFilePathIn(own, bad).isEmpty()) << bad;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("escape")));

    EXPECT_TRUE(FileManagerExtention::removeAllRecordFiles());
    EXPECT_FALSE(QFileInfo::exists(a));
    // Removing something that was never there counts as success, so callers need not check first.
    EXPECT_TRUE(FileManagerExtention::removeTempFile("never-made"));
    // Puts a file under a second prefix, so that removeTempFiles has to clear more than the record
    // folder before the root itself can go.
    FileManagerExtention::tempFilePath("other");
    EXPECT_TRUE(FileManagerExtention::removeTempFiles());
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(FileManagerExtention, AnUnsafeTemporaryRootIsRefusedOrClosed)
{
    fmtest::TempDir dir;
    // A symbolic link planted where the root should be.
    ASSERT_TRUE(QDir().mkpath(dir.file("elsewhere")));
    // The link leads to a real, writable folder, so simply following it would work. The refusal
    // must therefore come from looking at the link itself, and the empty target shows that nothing
    // was written through it.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("elsewhere")).constData(),
                  QFile::encodeName(dir.file("link")).constData()),
        0);
    {
        TempRootScope scope(dir.file("link"));
        EXPECT_TRUE(FileManagerExtention::tempFilePath("p").isEmpty());
        EXPECT_TRUE(QDir(dir.file("elsewhere")).isEmpty());
    }
    // A file in its place.
    touch(dir.file("plain"));
    {
        TempRootScope scope(dir.file("plain"));
        EXPECT_TRUE(FileManagerExtention::temporaryRoot().isEmpty());
    }
    // A folder of ours left open to everyone is closed first.
    ASSERT_TRUE(QDir().mkpath(dir.file("open")));
    // chmod sets exactly this mode, whereas a mode given at creation would be reduced by the
    // umask.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.file("open")).constData(), 0777), 0);
    {
        TempRootScope scope(dir.file("open"));
        EXPECT_FALSE(FileManagerExtention::tempFilePath("p").isEmpty());
        EXPECT_EQ(modeOf(dir.file("open")), 0700u);
    }
    // Someone else's folder (possible to set up only as root).
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(dir.file("theirs")));
        // Root could still write into this folder, so the refusal has to come from comparing the
        // owner and not from a failed write.
        ASSERT_EQ(::chown(QFile::encodeName(dir.file("theirs")).constData(), 65534, 65534), 0);
        TempRootScope scope(dir.file("theirs"));
        EXPECT_TRUE(FileManagerExtention::temporaryRoot().isEmpty());
    }
}

TEST(FileManagerExtention, FreeNamesCountFromTheNameAsGiven)
{
    fmtest::TempDir dir;
    // A name without an extension is given .mov, even when nothing is in the way.
    EXPECT_EQ(
        FileManagerExtention::fullPathWithNumberIncreaseIfExist(dir.file("clip")), dir.file("clip.mov"));
    touch(dir.file("clip.mov"));
    touch(dir.file("clip1.mov"));
    // With clip.mov and clip1.mov both taken, counting goes on to 2. The number stands before the
    // extension, and a free name, such as new.mp4 below, is returned without one.
    EXPECT_EQ(
        FileManagerExtention::fullPathWithNumberIncreaseIfExist(dir.file("clip")), dir.file("clip2.mov"));
    touch(dir.file("trip.mp4"));
    EXPECT_EQ(
        FileManagerExtention::fullPathWithNumberIncreaseIfExist(dir.file("trip.mp4")), dir.file("trip1.mp4"));
    EXPECT_EQ(
        FileManagerExtention::fullPathWithNumberIncreaseIfExist(dir.file("new.mp4")), dir.file("new.mp4"));
}

TEST(FileManagerExtention, FoldersAndPreparedPaths)
{
    fmtest::TempDir dir;
    EXPECT_TRUE(FileManagerExtention::createDirectoryAtPathIfCan(dir.file("a/b/c")));
    EXPECT_TRUE(FileManagerExtention::isDirectoryAtPath(dir.file("a/b/c")));
    touch(dir.file("file"));
    // A plain file at the path is not a folder, so the call reports failure instead of taking the
    // existing entry for success.
    EXPECT_FALSE(FileManagerExtention::createDirectoryAtPathIfCan(dir.file("file")));
    EXPECT_FALSE(FileManagerExtention::createDirectoryAtPathIfCan(QString()));
    // The target is relative, so it is resolved from the folder that holds the link, not from the
    // working directory.
    ASSERT_EQ(::symlink("file", QFile::encodeName(dir.file("link")).constData()), 0);
    EXPECT_TRUE(FileManagerExtention::isSymbolicLinkFileAtPath(dir.file("link")));
    EXPECT_FALSE(FileManagerExtention::isSymbolicLinkFileAtPath(dir.file("file")));

    // Whatever stands at the path is removed, here a folder that still holds c, while its parent
    // stays. For x/y/out.mov below there is nothing to remove, and the missing parents are made.
    FileManagerExtention::prepareForCreateFilePath(dir.file("a/b"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("a/b")));
    EXPECT_TRUE(QFileInfo(dir.file("a")).isDir());
    FileManagerExtention::prepareForCreateFilePath(dir.file("x/y/out.mov"));
    EXPECT_TRUE(QFileInfo(dir.file("x/y")).isDir());
}

TEST(FileManagerExtention, DefaultFoldersLiveUnderTheUsersFolders)
{
    // Test mode belongs to the whole process, so it is switched off at the end; otherwise later
    // tests would run with it too.
    QStandardPaths::setTestModeEnabled(true);
    const QString movies = FileManagerExtention::defaultOutputPath();
    EXPECT_TRUE(movies.endsWith("/org.fenmoor.Fenmoor"));
    EXPECT_TRUE(QFileInfo(movies).isDir());
    EXPECT_EQ(FileManagerExtention::projectPath(), movies + "/project");
    EXPECT_TRUE(QFileInfo(movies + "/project").isDir());
    EXPECT_EQ(FileManagerExtention::defaultRecordPath(), movies + "/RecordWavePath.mov");
    EXPECT_TRUE(FileManagerExtention::defaultOutputMusicPath().endsWith("/org.fenmoor.Fenmoor"));
    QDir(movies).removeRecursively();
    QDir(FileManagerExtention::defaultOutputMusicPath()).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

TEST(FileManagerExtention, LinkOrCopy)
{
    fmtest::TempDir dir;
    touch(dir.file("source"), "picture bytes");
    EXPECT_TRUE(FileManagerExtention::linkOrCopy(dir.file("source"), dir.file("linked")));
    // Source and target share a folder and so a file system, where a hard link is possible. The
    // equal inode shows that it was used and no bytes were copied.
    EXPECT_EQ(inodeOf(dir.file("linked")), inodeOf(dir.file("source")));

    // A stale target is replaced; the file itself as target is left alone.
    touch(dir.file("stale"), "old");
    EXPECT_TRUE(FileManagerExtention::linkOrCopy(dir.file("source"), dir.file("stale")));
    EXPECT_EQ(inodeOf(dir.file("stale")), inodeOf(dir.file("source")));
    EXPECT_TRUE(FileManagerExtention::linkOrCopy(dir.file("source"), dir.file("linked")));
    // Clearing the target first would destroy the only name of the source here. The bytes are read
    // back below to show that they survived.
    EXPECT_TRUE(FileManagerExtention::linkOrCopy(dir.file("source"), dir.file("source")));
    QFile source(dir.file("source"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), "picture bytes");

    QString error;
    // On failure the message names the source path, and no half-made target is left behind.
    EXPECT_FALSE(FileManagerExtention::linkOrCopy(dir.file("missing"), dir.file("t"), &error));
    EXPECT_TRUE(error.contains(dir.file("missing"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("t")));
}
