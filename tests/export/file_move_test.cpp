// Putting a finished movie in place: never over an existing file, never losing the movie,
// on one file system or across two.
#include "Fenmoor/Source/Convert/TimelineOutputMusicItem.h"
#include "Fenmoor/Source/Convert/VCFileMove.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Checks that a move refuses an existing target and keeps its source when it fails, and that a
// music item comes through an archive and a copy intact. The helpers write and read small files
// and look for a second file system, so the same checks run within one file system and across two.
// Where there is no second one, the crossing part is skipped. Contents are compared as well as
// existence, so an overwritten or cut-off file shows up.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that can't be opened reads as empty, so a lost file fails the comparisons below, which
// all expect some bytes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder on another file system than the temporary folder, when there is one.
std::unique_ptr<QTemporaryDir> otherFileSystem(const QString& near)
{
    struct stat a {
    }, b {};
    // Equal st_dev values mean one file system, where a move would not cross anything; a failed
    // stat also counts as having no second one.
    if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(near).constData(), &a) != 0
        || a.st_dev == b.st_dev) {
        return nullptr;
    }
    // The folder is deleted with its QTemporaryDir, so the caller must keep the pointer for as
    // long as it uses paths inside.
    auto dir = std::make_unique<QTemporaryDir>("/dev/shm/fenmoor-move-XXXXXX");
    return dir->isValid() ? std::move(dir) : nullptr;
}

} // namespace

TEST(FileMove, MovesAndNeverReplaces)
{
    fmtest::TempDir here;
    const auto there = otherFileSystem(here.path());
    QStringList targets {here.file("target")};
    if (there) {
        targets << there->filePath("target");
    }
    for (const QString& target : targets) {
        const QString source = here.file("movie");
        writeFile(source, "movie bytes");
        writeFile(target, "user's file");
        QString error;
        EXPECT_FALSE(VCFileMove::moveItemAtPath(source, target, &error)) << target.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readFile(target), "user's file");
        EXPECT_EQ(readFile(source), "movie bytes");

        // With the target gone, the same call must now succeed, which shows that the refusal left
        // the source fit to move.
        ASSERT_TRUE(QFile::remove(target));
        EXPECT_TRUE(VCFileMove::moveItemAtPath(source, target, &error)) << error.toStdString();
        EXPECT_EQ(readFile(target), "movie bytes");
        EXPECT_FALSE(QFile::exists(source));
        // Nothing but the target is left beside it (no half-copied hidden file).
        EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList {"target"});
        QFile::remove(target);
    }
    if (!there) {
        GTEST_SKIP() << "no second file system at /dev/shm: only the same-file-system move was checked";
    }
}

TEST(FileMove, FailedCrossingKeepsTheMovie)
{
    fmtest::TempDir here;
    const auto there = otherFileSystem(here.path());
    if (!there) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const QString source = here.file("movie");
    writeFile(source, "movie bytes");
    QString error;
    // filePath only joins names and creates nothing, so the target's parent folders don't exist
    // and the move has to fail.
    EXPECT_FALSE(VCFileMove::moveItemAtPath(source, there->filePath("missing/folder/target"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(source), "movie bytes");
}

TEST(TimelineOutputMusicItem, ArchivesItsSevenKeysInOrder)
{
    TimelineOutputMusicItem item;
    EXPECT_EQ(item.allCoderKeys(),
        (QStringList {"path", "mediaStart", "mediaDuration", "start", "volume", "fadeIn", "fadeOut"}));
    item.path = "/music/a.m4a";
    // These numbers are exact in binary, so the values read back can be compared with EXPECT_EQ.
    item.mediaStart = 1.5;
    item.mediaDuration = 2.25;
    item.start = -0.5;
    item.volume = 0.75f;
    item.fadeIn = 0.5;
    item.fadeOut = 3.0;
    fmtest::TempDir dir;
    ASSERT_TRUE(item.writeToFile(dir.file("item"), true));
    TimelineOutputMusicItem back;
    ASSERT_TRUE(back.loadWithContentsOfFile(dir.file("item")));
    EXPECT_EQ(back.path, item.path);
    EXPECT_EQ(back.mediaStart, 1.5);
    EXPECT_EQ(back.mediaDuration, 2.25);
    EXPECT_EQ(back.start, -0.5);
    EXPECT_EQ(back.volume, 0.75f);
    EXPECT_EQ(back.fadeIn, 0.5);
    EXPECT_EQ(back.fadeOut, 3.0);
    const auto copy = std::dynamic_pointer_cast<TimelineOutputMusicItem>(item.copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->mediaDuration, 2.25);
}
