// The launch's folders: the temporary folder emptied and private, never following a
// link at its root; the single-instance lock, which fails closed; a folder that cannot
// be made is named.
#include "Fenmoor/Shell/AppFolders.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Also makes the missing parent folders. A failed assertion here returns from this helper only;
// the calling test is marked failed but runs on.
void plant(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("left over");
}

// Gives the nine permission bits of the path itself: lstat does not follow a link, so a link left
// at the path is not mistaken for the folder it points to.
int modeOf(const QString& path)
{
    // Zeroed so that a failed lstat yields mode 0, which cannot equal the expected 0700.
    struct stat st { };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(AppFolders, LaunchEmptiesTheTemporaryFolderAndMakesEverythingPrivate)
{
    QTemporaryDir scratch;
    const QString data = scratch.filePath("Videos/org.fenmoor.Fenmoor");
    const QString temp = scratch.filePath("cache/tmp");
    plant(temp + "/imported.jpg");
    // A file one level down, so that emptying has to go into subfolders.
    plant(temp + "/nested/recording.m4a");
    // Opens the folder to others, mode 0705, so that the 0700 found later must come from
    // prepare().
    QFile::setPermissions(temp,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther);

    fm::AppFolders folders;
    folders.prepare(data, temp);
    EXPECT_FALSE(folders.alreadyRunning());
    EXPECT_TRUE(folders.failedFolders().isEmpty()) << folders.failedFolders().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(temp).isDir());
    // Hidden entries are counted too, or a left-over dot file would go unnoticed.
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(modeOf(temp), 0700);
    for (const QString& sub :
        {folders.recordAudioDirectory(), folders.recordVideoDirectory(), folders.projectInfoDirectory()}) {
        EXPECT_TRUE(QFileInfo(sub).isDir()) << sub.toStdString();
    }
}

TEST(AppFolders, ALinkAtTheTemporaryRootIsRemovedNotFollowed)
{
    QTemporaryDir scratch;
    const QString victim = scratch.filePath("victim");
    plant(victim + "/precious.txt");
    const QString temp = scratch.filePath("cache/tmp");
    // Only the parent is made: the link itself has to take the place of the temporary folder.
    QDir().mkpath(scratch.filePath("cache"));
    ASSERT_TRUE(QFile::link(victim, temp));

    fm::AppFolders folders;
    folders.prepare(scratch.filePath("data"), temp);
    // Emptying through the link would have deleted this file.
    EXPECT_TRUE(QFileInfo::exists(victim + "/precious.txt"));
    EXPECT_FALSE(QFileInfo(temp).isSymLink());
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_EQ(modeOf(temp), 0700);
}

TEST(AppFolders, ASecondInstanceLeavesTheFirstOnesTemporaryFolderAlone)
{
    QTemporaryDir scratch;
    const QString data = scratch.filePath("data");
    const QString temp = scratch.filePath("tmp");
    // Stays in scope to the end of the test, so that its lock is still held when the second one
    // prepares.
    fm::AppFolders first;
    first.prepare(data, temp);
    ASSERT_FALSE(first.alreadyRunning());
    // Planted after the first prepare(), which would have emptied it away.
    plant(temp + "/recording.m4a");

    fm::AppFolders second;
    second.prepare(data, temp);
    EXPECT_TRUE(second.alreadyRunning());
    EXPECT_TRUE(QFileInfo::exists(temp + "/recording.m4a"));
}

TEST(AppFolders, ASubfolderThatCannotBeMadeIsNamed)
{
    QTemporaryDir scratch;
    const QString data = scratch.filePath("data");
    plant(data + "/RecordAudio"); // a file where the folder should be

    fm::AppFolders folders;
    folders.prepare(data, scratch.filePath("tmp"));
    // Exactly one failure: the blocked folder is reported, and the check of the project folder
    // below shows that the others are still made.
    ASSERT_EQ(folders.failedFolders().size(), 1);
    // Compares the start only, so an entry may carry more text after the path.
    EXPECT_TRUE(folders.failedFolders().first().startsWith(folders.recordAudioDirectory()));
    EXPECT_TRUE(QFileInfo(folders.projectInfoDirectory()).isDir());
}

// A data folder the lock cannot be made in (read-only for the person): the instance may
// not know whether another one runs, so it touches nothing, not even the temporary
// folder another instance may be using, and says why.
TEST(AppFolders, ALockThatCannotBeTakenTouchesNothing)
{
    QTemporaryDir scratch;
    // QTemporaryDir makes its folder for the owner alone; another user could not even pass through
    // it to the data folder.
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);
    const QString data = scratch.filePath("data");
    const QString temp = scratch.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(data));
    // Mode 0555 lets the folder be read and entered, but no lock file be created in it.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0555), 0);
    plant(temp + "/recording.m4a");
    ASSERT_TRUE(fmtest::ownForChild(temp) && fmtest::ownForChild(temp + "/recording.m4a"));

    const auto seen = fmtest::runUnprivileged([&] {
        // Where the mode does not bind the process, the test would prove nothing. The text
        // returned here lacks the "not running|" prefix, so the check below fails and prints it.
        if (::access(QFile::encodeName(data).constData(), W_OK) == 0) {
            return std::string("precondition: the data folder is writable");
        }
        fm::AppFolders folders;
        folders.prepare(data, temp);
        // Packs both answers into one string, such as "not running|" followed by the lock error,
        // for the checks outside.
        return std::string(folders.alreadyRunning() ? "running" : "not running") + "|"
            + folders.lockError().toStdString();
    });
    ::chmod(QFile::encodeName(data).constData(), 0755);
    ASSERT_TRUE(seen.has_value());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(seen->rfind("not running|", 0), 0u) << *seen;
    EXPECT_NE(seen->find((data + "/.Fenmoor.lock").toStdString()), std::string::npos) << *seen;
    EXPECT_NE(seen->find("Permission denied"), std::string::npos) << *seen;
    EXPECT_TRUE(QFileInfo::exists(temp + "/recording.m4a"));
    // The lock's name begins with a dot, so only a listing with hidden entries would show one left
    // behind.
    EXPECT_TRUE(QDir(data).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}
