// Faults on disk as a person meets them in the real main window: the project keeps its
// own copies of imported media however the originals are rewritten afterwards; a
// project folder that has become read-only is named before a save starts, every time,
// with nothing left behind and nothing lost, until it can be written again; a movie the
// disk plainly cannot hold is refused before it starts, and one whose disk fills while it
// is made is kept where the next launch leaves it, as the alert says.
#include "support/small_disk.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectFileSystem.h"
#include "Fenmoor/Media/ProjectFolder.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Every file of a folder by name, with a digest of its bytes.
std::map<QString, QByteArray> checksums(const QString& folder)
{
    std::map<QString, QByteArray> sums;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            sums[QDir(folder).relativeFilePath(path)]
                = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
    }
    return sums;
}

// The person's editor saving over their file: the same file, new bytes.
bool rewriteInPlace(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray(8192, 'x')) == 8192;
}

// The real file operations, with one folder read-only as a person's permissions make it:
// entries in it cannot be made, renamed or removed, and the folder stays read-only under
// a new name when it is renamed. (Permission bits do not bind the superuser the tests
// may run as, so the folder is read-only here rather than by chmod.)
class ReadOnlyFolder : public ProjectFileSystem {
public:
    void set(const QString& folder)
    {
        std::lock_guard lock(mutex_);
        folder_ = folder;
    }

    bool canChangeEntries(const QString& folder, QString* error) override
    {
        return !refused(folder + QStringLiteral("/x"), error)
            && ProjectFileSystem::canChangeEntries(folder, error);
    }
    bool makeDirectory(const QString& path, bool* alreadyExists, QString* error) override
    {
        return !refused(path, error) && ProjectFileSystem::makeDirectory(path, alreadyExists, error);
    }
    bool linkFile(const QString& source, const QString& target, QString* error) override
    {
        return !refused(target, error) && ProjectFileSystem::linkFile(source, target, error);
    }
    bool copyFile(const QString& source, const QString& target, QString* error,
        const fm::CloneProgress& progress = {}) override
    {
        return !refused(target, error) && ProjectFileSystem::copyFile(source, target, error, progress);
    }
    bool writeFile(const QString& path, const QByteArray& data, QString* error) override
    {
        return !refused(path, error) && ProjectFileSystem::writeFile(path, data, error);
    }
    bool rename(const QString& from, const QString& to, QString* error) override
    {
        if (refused(from, error) || refused(to, error) || !ProjectFileSystem::rename(from, to, error)) {
            return false;
        }
        std::lock_guard lock(mutex_);
        if (from == folder_) {
            folder_ = to;
        }
        return true;
    }
    bool removeFile(const QString& path, QString* error) override
    {
        return !refused(path, error) && ProjectFileSystem::removeFile(path, error);
    }
    bool removeTree(const QString& path, QString* error) override
    {
        {
            std::lock_guard lock(mutex_);
            if (!folder_.isEmpty() && (path == folder_ || path.startsWith(folder_ + QLatin1Char('/')))) {
                *error = QStringLiteral("Cannot remove the folder \"%1\": %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(EACCES)));
                return false;
            }
        }
        return ProjectFileSystem::removeTree(path, error);
    }

private:
    // An entry directly in the read-only folder.
    bool refused(const QString& entry, QString* error)
    {
        std::lock_guard lock(mutex_);
        if (folder_.isEmpty() || QFileInfo(entry).absolutePath() != folder_) {
            return false;
        }
        *error = QStringLiteral("Cannot change \"%1\": %2")
                     .arg(entry, QString::fromLocal8Bit(std::strerror(EACCES)));
        return true;
    }

    std::mutex mutex_;
    QString folder_;
};

class DiskFaults : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};

    MainWndController& window() const { return show.window(); }
    QString projectFolder() const { return window().projectStore().currentProjectFolder(); }
    bool edited()
    {
        window().changeTheProject();
        // The change lands after its quiet time: one landing after a save would mark the
        // project edited again (an import has marked it so already).
        return QTest::qWaitFor(
            [&] { return window().isWindowModified() && window().pendingChanges() == 0; }, 5000);
    }
    bool saveEnds()
    {
        window().saveProject();
        return QTest::qWaitFor([this] { return show.storeIdle(); }, 60000);
    }
    // Entries of the projects folder that are not projects (backups, save folders).
    QStringList leftovers() const
    {
        QStringList extra;
        for (const QString& e :
            QDir(show.projectsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (!ProjectFolder::isProjectName(e)) {
                extra << e;
            }
        }
        return extra;
    }
};

} // namespace

TEST_F(DiskFaults, RewritingImportedOriginalsInPlaceLeavesTheSavedProjectUnchanged)
{
    const QString media = scratch.filePath("media");
    const QStringList photos = fmtest::makePhotos(media, 1, QSize(320, 240)); // makes the folder
    const QString clip = fmtest::makeClip(media, 3);
    const QString music = fmtest::makeMusic(media, 4);
    ASSERT_TRUE(!clip.isEmpty() && !music.isEmpty() && photos.size() == 1);
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos({photos[0], clip}));
    ASSERT_TRUE(show.importMusic(music));
    ASSERT_TRUE(edited());
    ASSERT_TRUE(saveEnds());
    ASSERT_FALSE(window().isWindowModified()) << show.asker.lastMessage().toStdString();
    const auto saved = checksums(projectFolder());
    ASSERT_TRUE(saved.count("Video1") && saved.count("music.m4a")) << saved.size();

    for (const QString& original : {clip, music, photos[0]}) {
        ASSERT_TRUE(rewriteInPlace(original)) << original.toStdString();
    }
    EXPECT_EQ(checksums(projectFolder()), saved);
    // And the next save, of what the project holds, still holds the same media.
    ASSERT_TRUE(edited());
    ASSERT_TRUE(saveEnds());
    auto again = checksums(projectFolder());
    EXPECT_EQ(again.at("Video1"), saved.at("Video1"));
    EXPECT_EQ(again.at("music.m4a"), saved.at("music.m4a"));
    EXPECT_TRUE(show.asker.asked.empty()) << show.asker.lastMessage().toStdString();
}

TEST_F(DiskFaults, AReadOnlyProjectFolderIsNamedAtEverySaveAndNothingIsLeftBehind)
{
    auto files = std::make_shared<ReadOnlyFolder>();
    show.projectFiles = files;
    const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), 2, QSize(320, 240));
    ASSERT_EQ(photos.size(), 2);
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos({photos[0]}));
    ASSERT_TRUE(edited());
    ASSERT_TRUE(saveEnds());
    ASSERT_FALSE(window().isWindowModified());
    const QString folder = projectFolder();
    const auto before = checksums(folder);

    files->set(folder);
    ASSERT_TRUE(show.importPhotos({photos[1]}));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        show.asker.asked.clear();
        ASSERT_TRUE(edited());
        ASSERT_TRUE(saveEnds());
        EXPECT_TRUE(window().isWindowModified()) << "the changes are not taken for saved";
        ASSERT_EQ(show.asker.asked.size(), 1u);
        const QString said = show.asker.asked.front().message + "\n" + show.asker.asked.front().informative;
        EXPECT_TRUE(said.contains("could not be saved")) << said.toStdString();
        EXPECT_TRUE(said.contains("cannot create, rename or remove files in the project folder \"" + folder))
            << said.toStdString();
        EXPECT_TRUE(said.contains("Permission denied")) << said.toStdString();
        EXPECT_TRUE(said.contains("as it was before")) << said.toStdString();
        EXPECT_EQ(checksums(folder), before);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }

    // Writable again: the next save goes through with both photos.
    files->set({});
    show.asker.asked.clear();
    ASSERT_TRUE(saveEnds());
    EXPECT_FALSE(window().isWindowModified());
    EXPECT_TRUE(show.asker.asked.empty()) << show.asker.lastMessage().toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + "/SourceImage2"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

TEST_F(DiskFaults, AMovieExportedToAFullDiskIsKeptWhereTheAlertSaysAcrossTheNextLaunch)
{
    fmtest::SmallDisk tiny(QStringLiteral("64k"));
    fmtest::SmallDisk disk(QStringLiteral("256m"));
    if (!tiny.mounted() || !disk.mounted()) {
        GTEST_SKIP() << "a small file system needs the right to mount one";
    }
    const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), 2, QSize(320, 240));
    ASSERT_EQ(photos.size(), 2);
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    const double length = window().getVideoLength();
    auto* exporting = window().findChild<MainWndExport*>();
    ASSERT_TRUE(exporting);
    ExportCoordinator& coordinator = exporting->coordinator();
    QSignalSpy ended(&coordinator, &ExportCoordinator::exportEnded);
    const auto share = [&](const QString& folder) {
        QTest::mouseClick(window().btnExport(), Qt::LeftButton);
        QTest::mouseClick(coordinator.exportMenu().tileWithTitle(QStringLiteral("Movie...")), Qt::LeftButton);
        ExportWndController& w = coordinator.exportWindow();
        ASSERT_TRUE(w.isVisible());
        show.chooser.directoryAnswers = {folder};
        w.changePath();
        w.edtVideoName()->setText(QStringLiteral("Holiday"));
        QTest::mouseClick(w.btnShare(), Qt::LeftButton);
        ASSERT_TRUE(coordinator.isExporting()) << show.asker.lastMessage().toStdString();
    };

    // A disk that plainly cannot hold the movie: refused before anything is written, in
    // words that give the show's length and the room there is.
    share(tiny.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 60000)) << "the export never ended";
    EXPECT_FALSE(ended.at(0).at(1).toBool());
    ASSERT_FALSE(show.asker.asked.empty());
    const QString refused = show.asker.asked.back().informative;
    // Its whole seconds, as the project list counts them (11.52 s is 00:00:11 there).
    ASSERT_GT(length, 11.0);
    EXPECT_TRUE(refused.contains(QStringLiteral("The show is %1 s long").arg(static_cast<int>(length))))
        << length << " " << refused.toStdString();
    EXPECT_TRUE(refused.contains("64.0 kB is free")) << refused.toStdString();
    EXPECT_TRUE(QDir(tiny.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // A disk with room when the export begins that fills while it runs: the movie is kept
    // in the data folder, and the alert says where.
    show.asker.asked.clear();
    share(disk.path());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return ended.count() == 2
                || (coordinator.conversion() && coordinator.conversion()->progress() > 0.0);
        },
        60000));
    {
        QFile filler(disk.file(QStringLiteral(".filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 2; }, fmtest::kExportWaitMs))
        << "the export never ended";
    QFile::remove(disk.file(QStringLiteral(".filler")));

    EXPECT_FALSE(ended.at(1).at(1).toBool());
    ASSERT_FALSE(show.asker.asked.empty());
    const QString said = show.asker.asked.back().informative;
    const QString kept = show.dataFolder() + QStringLiteral("/Kept Exports/Holiday.mov");
    EXPECT_TRUE(said.contains("The disk is full")) << said.toStdString();
    EXPECT_TRUE(said.contains("the movie is kept at " + kept)) << said.toStdString();
    EXPECT_TRUE(QDir(disk.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "nothing half-written is left on the full disk";

    // The next launch empties the temporary folder; the kept movie stays, whole.
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(QFileInfo::exists(kept));
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", kept});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_NEAR(QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(), length, 0.1);
}
