// Own copies of outside files: a new file with the same bytes and an inode of its own,
// never replacing a file, telling how far it has come, and leaving nothing behind when
// it fails or is stopped.
#include "platform/foundation/FileClone.h"
#include "support/fixtures.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Gives an empty array when the file cannot be opened.
QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating an existing file keeps its inode, so a second call on the same path rewrites it in
// place. A short write counts as failure.
bool write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Gives 0 when the path cannot be examined.
ino_t inodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(FileClone, TheCopyHasItsOwnInodeAndKeepsItsBytesWhenTheOriginalIsRewritten)
{
    fmtest::TempDir dir;
    const QString source = dir.file("clip.mov");
    QByteArray content(20 << 20, '\0'); // more than one chunk of the copy
    for (int i = 0; i < content.size(); ++i) {
        // The first term repeats every 256 bytes, and the second shifts the pattern by one for
        // each block of 4096. Blocks within the same 1 MiB therefore differ, and one copied to the
        // wrong place there shows up in the comparison.
        content[i] = char(i * 7 + i / 4096);
    }
    ASSERT_TRUE(write(source, content));
    std::vector<int64_t> seen;
    // The callback is told the bytes done and the total, and returns true to let the copy go on.
    const fm::CloneResult made
        = fm::cloneOrCopyFile(source, dir.file("own.mov"), true, [&](int64_t done, int64_t total) {
              EXPECT_EQ(total, content.size());
              seen.push_back(done);
              return true;
          });
    ASSERT_TRUE(made.ok()) << made.error;
    // Which kind is right depends on the file system under the temporary folder, so the test asks
    // first.
    EXPECT_EQ(made.kind, fm::folderCanReflink(dir.path()) ? fm::CloneKind::Reflinked : fm::CloneKind::Copied);
    EXPECT_NE(inodeOf(dir.file("own.mov")), inodeOf(source));
    ASSERT_FALSE(seen.empty());
    // Progress may repeat a value but must not go back, and it has to end at the full size.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), content.size());

    // Had the new name been a hard link, this write would change its bytes as well.
    ASSERT_TRUE(write(source, "rewritten in place"));
    EXPECT_EQ(bytes(dir.file("own.mov")), content);
}

TEST(FileClone, ATakenNameAFailureOrAStopLeavesNoNewFile)
{
    fmtest::TempDir dir;
    const QString source = dir.file("song.m4a");
    ASSERT_TRUE(write(source, QByteArray(3 << 20, 's')));
    ASSERT_TRUE(write(dir.file("taken.m4a"), "mine"));

    // The expected errors are errno values. An empty progress function is allowed and means that
    // nobody is told.
    const struct {
        const char* what;
        QString source;
        QString target;
        fm::CloneProgress progress;
        int error;
    } cases[] = {
        {"a taken name is never replaced", source, dir.file("taken.m4a"), {}, EEXIST},
        {"a missing source", dir.file("gone.m4a"), dir.file("a.m4a"), {}, ENOENT},
        {"a folder is no file", dir.path(), dir.file("b.m4a"), {}, EINVAL},
        {"a folder that is not there", source, dir.file("no/such/c.m4a"), {}, ENOENT},
        {"stopped half way", source, dir.file("d.m4a"), [](int64_t, int64_t) { return false; }, ECANCELED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool reflinks = fm::folderCanReflink(dir.path());
        const fm::CloneResult result = fm::cloneOrCopyFile(c.source, c.target, false, c.progress);
        if (c.error == ECANCELED && reflinks) {
            EXPECT_TRUE(result.ok()) << "a reflink is made at once, with nothing to stop";
            continue;
        }
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.kind, fm::CloneKind::None);
        // Only here did the target exist before the call, so its old bytes must still be there. In
        // the other cases not even a partial file may remain.
        if (c.error == EEXIST) {
            EXPECT_EQ(bytes(c.target), "mine");
        } else {
            EXPECT_FALSE(QFileInfo::exists(c.target));
        }
    }
}
