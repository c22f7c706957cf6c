// The disk half of the project store: a save replaces a project folder without ever
// losing it, whatever step fails and wherever the process dies; the launch puts back
// what a killed save left; listing reads only project folders.
#include "Fenmoor/Media/ProjectDisk.h"
#include "Fenmoor/Media/ProjectFolder.h"
#include "Fenmoor/Shell/AppFolders.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "store/store_fixtures.h"
#include "support/fixtures.h"
#include "support/unindexed_media.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <QDirIterator>

#include <chrono>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace storetest;

namespace {

const QString kName = QStringLiteral("2024-03-05 09:07:41");

// Two versions of one project: v1 holds photos A and B, v2 drops A, keeps B (linked
// from the project folder, where v1 put it) and adds C.
class TwoVersions : public ::testing::Test {
protected:
    void SetUp() override
    {
        projects = dir.file("ProjectInfo");
        ASSERT_TRUE(QDir().mkpath(projects));
        ASSERT_TRUE(QDir().mkpath(dir.file("outside")));
        a = drawPicture(dir.file("outside/a.png"), 1);
        b = drawPicture(dir.file("outside/b.png"), 2);
        c = drawPicture(dir.file("outside/c.png"), 3);
        project = ProjectFolder::projectPath(projects, kName);
        v1 = make(1);
        v2 = make(2);
    }

    ProjectSaveContent make(int v) const
    {
        ProjectInfoItem record(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 41)));
        record.setStrProjectName(QStringLiteral("v%1").arg(v));
        ProjectSaveContent content;
        content.projectInfo = record.archivedData();
        content.projectData = QStringLiteral("timeline of v%1").arg(v).toUtf8();
        if (v == 1) {
            content.media = {{a, "SourceImage1"}, {b, "SourceImage2"}};
        } else {
            content.media = {{project + "/SourceImage2", "SourceImage1"}, {c, "SourceImage2"}};
        }
        return content;
    }

    // What the project folder must hold after saving `content`.
    static FolderContent expected(const ProjectSaveContent& content)
    {
        FolderContent files;
        files["ProjectInfo"] = digest(content.projectInfo);
        files["ProjectData"] = digest(content.projectData);
        for (const auto& m : content.media) {
            files[m.name.toStdString()] = digest(fileBytes(m.source));
        }
        return files;
    }

    void saveV1()
    {
        const auto outcome = ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, kName, v1);
        ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    }

    QStringList leftovers() const
    {
        QStringList extra = entries(projects);
        extra.removeAll(kName);
        return extra;
    }

    fmtest::TempDir dir;
    ProjectSaveContent v1;
    ProjectSaveContent v2;
    QString projects;
    QString project;
    QString a, b, c;
};

} // namespace

TEST_F(TwoVersions, SaveLeavesExactlyTheNewFilesLinkedFromWhereTheyLay)
{
    saveV1();
    const auto newFiles = expected(v2);
    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(project + "/SourceImage2").constData(), &before), 0);

    const auto outcome = ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, kName, v2);
    ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_EQ(folderContent(project), newFiles);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    // B moved from SourceImage2 to SourceImage1 without a copy: the same file.
    struct stat after { };
    ASSERT_EQ(::stat(QFile::encodeName(project + "/SourceImage1").constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(TwoVersions, AStepThatFailsLeavesTheOldProjectWholeOrTheNewOneInPlace)
{
    saveV1();
    const auto oldFiles = folderContent(project);
    const auto newFiles = expected(v2);
    int failures = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        FaultyFileSystem fs;
        fs.reset(step);
        const auto outcome = ProjectDisk::saveProject(fs, projects, kName, v2);
        if (fs.count() < step) {
            EXPECT_TRUE(outcome.ok);
            break; // every step has failed once
        }
        SCOPED_TRACE(fs.steps.value(step - 1).toStdString());
        const auto now = folderContent(project);
        if (outcome.ok || !outcome.unchanged) {
            EXPECT_EQ(now, newFiles);
        } else {
            EXPECT_FALSE(outcome.message.isEmpty());
            EXPECT_TRUE(outcome.message.contains("No space left on device")) << outcome.message.toStdString();
            EXPECT_EQ(now, oldFiles);
            ++failures;
        }
        // What a failed clean-up left is put right by the next launch.
        ProjectDisk::recover(*ProjectFileSystem::real(), projects);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
        EXPECT_EQ(folderContent(project), now);

        if (outcome.ok || !outcome.unchanged) {
            // Back to v1 for the next round.
            ASSERT_TRUE(ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, kName, v1).ok);
            ASSERT_EQ(folderContent(project), oldFiles);
        }
    }
    EXPECT_GE(failures, 8);
}

TEST_F(TwoVersions, AProcessKilledAtAnyStepLeavesTheOldOrTheNewProjectAfterTheNextLaunch)
{
    saveV1();
    const auto oldFiles = folderContent(project);
    const auto newFiles = expected(v2);
    bool sawNew = false;
    for (int crash = 1;; ++crash) {
        SCOPED_TRACE(crash);
        FaultyFileSystem fs;
        fs.reset(0, crash);
        const auto outcome = ProjectDisk::saveProject(fs, projects, kName, v2);
        const bool finished = !fs.crashed();

        QStringList recovered;
        ProjectDisk::recover(*ProjectFileSystem::real(), projects, &recovered);
        const auto now = folderContent(project);
        EXPECT_TRUE(now == oldFiles || now == newFiles) << recovered.join("; ").toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
        // Once a kill comes late enough to keep the new version, every later one does.
        if (sawNew) {
            EXPECT_EQ(now, newFiles);
        }
        sawNew = sawNew || now == newFiles;
        if (finished) {
            EXPECT_TRUE(outcome.ok);
            EXPECT_EQ(now, newFiles);
            break;
        }
        if (now == newFiles) {
            ASSERT_TRUE(ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, kName, v1).ok);
        }
        ASSERT_LT(crash, 100);
    }
    EXPECT_TRUE(sawNew);
}

// A project folder the person cannot write in: the save says so before it starts and
// leaves no backup behind, so every later save says the same, and once the folder is
// writable again the next save goes through.
TEST_F(TwoVersions, AReadOnlyProjectFolderIsNamedBeforeTheSaveAndLeavesNoBackup)
{
    saveV1();
    const auto oldFiles = folderContent(project);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_TRUE(fmtest::ownForChild(projects));
    for (QDirIterator it(
             projects, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        ASSERT_TRUE(fmtest::ownForChild(it.next()));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), 0555), 0);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto seen = fmtest::runUnprivileged([&] {
            if (::access(QFile::encodeName(project).constData(), W_OK) == 0) {
                return std::string("precondition: the project folder is writable");
            }
            const auto outcome = ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, kName, v2);
            return std::string(outcome.ok ? "saved|" : "failed|") + (outcome.unchanged ? "unchanged|" : "|")
                + outcome.message.toStdString();
        });
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->rfind("failed|unchanged|", 0), 0u) << *seen;
        EXPECT_NE(seen->find(("project folder \"" + project + "\"").toStdString()), std::string::npos)
            << *seen;
        EXPECT_NE(seen->find("Permission denied"), std::string::npos) << *seen;
        EXPECT_EQ(folderContent(project), oldFiles);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }

    ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), 0755), 0);
    const auto newFiles = expected(v2);
    const auto outcome = ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, kName, v2);
    ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_EQ(folderContent(project), newFiles);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

TEST_F(TwoVersions, ANameThatIsNotAProjectNameTouchesNothing)
{
    saveV1();
    QFile marker(dir.file("marker"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("keep");
    marker.close();
    const auto before = folderContent(dir.path());
    for (const QString& name :
        {QString(), QString(".."), QString("../x"), QString("../outside"), QString(".")}) {
        SCOPED_TRACE(name.toStdString());
        FaultyFileSystem fs;
        EXPECT_FALSE(ProjectDisk::saveProject(fs, projects, name, v2).ok);
        EXPECT_FALSE(ProjectDisk::deleteProject(fs, projects, name).ok);
        EXPECT_FALSE(ProjectDisk::writeRecord(fs, projects, name, QByteArray("x")).ok);
        EXPECT_EQ(fs.count(), 0) << fs.steps.join("; ").toStdString();
    }
    EXPECT_EQ(folderContent(dir.path()), before);
}

TEST_F(TwoVersions, MediaNamesThatWouldLeaveTheFolderOrRepeatFailTheSave)
{
    saveV1();
    const auto oldFiles = folderContent(project);
    for (const QString& bad :
        {QString("../escape"), QString(".hidden"), QString("ProjectInfo"), QString("")}) {
        SCOPED_TRACE(bad.toStdString());
        ProjectSaveContent content = v2;
        content.media.push_back({c, bad});
        EXPECT_FALSE(ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, kName, content).ok);
        EXPECT_EQ(folderContent(project), oldFiles);
        EXPECT_TRUE(leftovers().isEmpty());
    }
    ProjectSaveContent twice = v2;
    twice.media.push_back({a, "SourceImage1"});
    EXPECT_FALSE(ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, kName, twice).ok);
    EXPECT_EQ(folderContent(project), oldFiles);
    EXPECT_FALSE(QFile::exists(dir.file("escape")));
}

// A file that is gone, or that its clip's test refuses (a background that is no picture),
// is left out and named in the outcome; the save goes on and puts the others in place.
TEST_F(TwoVersions, AMissingOrRefusedFileIsSkippedAndNamed)
{
    ProjectSaveContent content = v1;
    content.media.push_back({dir.file("outside/gone.png"), "Background1"});
    ProjectMediaFile refused {c, "Background2"};
    refused.admits = [this](const QString& source) { return source != c; };
    content.media.push_back(refused);
    ProjectMediaFile taken {c, "Background3"};
    taken.admits = [](const QString&) { return true; };
    content.media.push_back(taken);

    double copied = 0.0;
    const auto outcome = ProjectDisk::saveProject(
        *ProjectFileSystem::real(), projects, kName, content, [&](double fraction) { copied = fraction; });
    ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_EQ(outcome.skipped, QStringList({"Background1", "Background2"}));
    EXPECT_DOUBLE_EQ(copied, 1.0) << "the bar counted a file that was not copied";
    const QStringList saved = QDir(project).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(
        saved, QStringList({"Background3", "ProjectData", "ProjectInfo", "SourceImage1", "SourceImage2"}));
    EXPECT_TRUE(leftovers().isEmpty());
}

// A clip's file linked or copied into the project's folder by a save holds the bytes it
// held: it keeps its measurement, and a long recording is not read through again after
// each save (a link moves the change time of the file under both its names).
TEST(ProjectDiskMedia, AFileLinkedOrCopiedByASaveKeepsItsMeasurement)
{
    fmtest::TempDir dir;
    const QString recording = dir.file("recording.mts");
    ASSERT_TRUE(fmtest::unindexed::writeJoined(fmtest::unindexed::transportStream(12, 25), recording));
    const auto opened = [](const QString& path) {
        const auto source = LMMediaSource::mediaWithPath(path);
        return source->open() ? source->duration() : fftime {-1};
    };
    const fftime lasts = opened(recording);
    ASSERT_GT(lasts, 0);
    const int64_t measured = LMMeasureCache::measuredCount();
    QString error;
    ASSERT_TRUE(ProjectFileSystem::real()->linkFile(recording, dir.file("linked.mts"), &error))
        << error.toStdString();
    ASSERT_TRUE(ProjectFileSystem::real()->copyFile(recording, dir.file("copied.mts"), &error))
        << error.toStdString();
    for (const char* name : {"recording.mts", "linked.mts", "copied.mts"}) {
        EXPECT_EQ(opened(dir.file(name)), lasts) << name;
    }
    EXPECT_EQ(LMMeasureCache::measuredCount(), measured)
        << "a file the save linked or copied was read through";
}

// The program's own changes of a recording's names move its change time, never its bytes:
// a save that links it from the temporary folder, a second save that links it from the
// project and discards the first one's folder, the temporary folder emptied at a start,
// a name moved and moved back, another name made and removed. None has it read through
// again. Changed by something else, in place with its size and times put back, it is
// measured again.
TEST(ProjectDiskMedia, TheProgramsOwnLinksAndRemovalsKeepAFilesMeasurementAndOtherChangesDoNot)
{
    fmtest::TempDir dir;
    const QString temporary = dir.file("tmp");
    const QString projects = dir.file("ProjectInfo");
    ASSERT_TRUE(QDir().mkpath(temporary) && QDir().mkpath(projects));
    const QString imported = temporary + "/recording.mts";
    ASSERT_TRUE(fmtest::unindexed::writeJoined(fmtest::unindexed::transportStream(12, 25), imported));
    const auto opened = [](const QString& path) {
        const auto source = LMMediaSource::mediaWithPath(path);
        return source->open() ? source->duration() : fftime {-1};
    };
    const fftime lasts = opened(imported);
    ASSERT_GT(lasts, 0);
    const QString project = ProjectFolder::projectPath(projects, kName);
    const QString saved = project + "/recording.mts";
    const auto save = [&](const QString& source) {
        ProjectInfoItem record(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 41)));
        ProjectSaveContent content;
        content.projectInfo = record.archivedData();
        content.media = {{source, "recording.mts", true}};
        return ProjectDisk::saveProject(*ProjectFileSystem::real(), projects, kName, content).ok;
    };
    ProjectFileSystem& fs = *ProjectFileSystem::real();
    QString error;
    const struct {
        const char* name;
        std::function<bool()> change;
    } steps[] = {
        {"a save from the temporary folder", [&] { return save(imported); }},
        {"a save from the project", [&] { return save(saved); }},
        {"the temporary folder emptied",
            [&] { return fm::AppFolders::resetPrivateFolder(temporary, &error); }},
        {"a name moved and moved back",
            [&] {
                return fs.rename(saved, project + "/moved.mts", &error)
                    && fs.rename(project + "/moved.mts", saved, &error);
            }},
        {"another name made and removed",
            [&] {
                return fs.linkFile(saved, project + "/other.mts", &error)
                    && fs.removeFile(project + "/other.mts", &error);
            }},
    };
    const int64_t measured = LMMeasureCache::measuredCount();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const std::optional<LMFileIdentity> before
            = lm_file_identity(QFile::encodeName(QFile::exists(saved) ? saved : imported).constData());
        // The file system's clock moves on before the step (it counts in ticks), so that
        // the step moves the file's change time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(step.change()) << error.toStdString();
        ASSERT_NE(lm_file_identity(QFile::encodeName(saved).constData()), before) << "the change time stayed";
        EXPECT_EQ(opened(saved), lasts);
        EXPECT_EQ(LMMeasureCache::measuredCount(), measured) << "the recording was read through again";
    }
    EXPECT_FALSE(QFile::exists(imported));

    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(188);
    file.close();
    ASSERT_TRUE(fmtest::rewriteInPlace(saved, head));
    EXPECT_EQ(opened(saved), lasts);
    EXPECT_EQ(LMMeasureCache::measuredCount(), measured + 1)
        << "a file changed in place was taken as measured";
}

TEST(ProjectDiskCreate, ATakenNameMovesOnOneSecond)
{
    fmtest::TempDir dir;
    const QString projects = dir.file("ProjectInfo");
    QDir().mkpath(projects + "/2024-10-27 02:30:00");
    QDir().mkpath(projects + "/2024-10-27 02:30:01");
    std::shared_ptr<ProjectInfoItem> record;
    const auto outcome = ProjectDisk::createProject(
        *ProjectFileSystem::real(), projects, "2024-10-27 02:30:00", true, &record);
    ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->strProjectCreationDate(), "2024-10-27 02:30:02");
    EXPECT_EQ(record->strProjectName(), "New Project");
    EXPECT_TRUE(ProjectDisk::isComplete(*ProjectFileSystem::real(), projects + "/2024-10-27 02:30:02"));

    // A folder that cannot be made is a failure, and leaves nothing behind.
    FaultyFileSystem fs;
    fs.reset(2); // the record's write
    EXPECT_FALSE(ProjectDisk::createProject(fs, projects, "2024-10-27 03:00:00", true, &record).ok);
    EXPECT_FALSE(QFile::exists(projects + "/2024-10-27 03:00:00"));
}

TEST(ProjectDiskList, OnlyReadableProjectFoldersAreListedNewestFirst)
{
    fmtest::TempDir dir;
    const QString projects = dir.file("ProjectInfo");
    QDir().mkpath(projects);
    auto make = [&](const QString& folder, const QString& created, const QByteArray& raw = {}) {
        QDir().mkpath(projects + "/" + folder);
        QFile file(projects + "/" + folder + "/ProjectInfo");
        file.open(QIODevice::WriteOnly);
        if (!raw.isEmpty()) {
            file.write(raw);
            return;
        }
        ProjectInfoItem record;
        record.setStrProjectCreationDate(created);
        file.write(record.archivedData());
    };
    make("2024-01-01 00:00:01", "2024-01-01 00:00:01");
    make("2024-01-01 00:00:03", "2024-01-01 00:00:03");
    make("2024-01-01 00:00:02", ""); // crafted: no creation date
    make("2024-01-01 00:00:04", "../x"); // crafted: a path
    make("2024-01-01 00:00:05", "", QByteArray("not an archive")); // unreadable
    make("2024-01-01 00:00:06", "2023-06-06 06:06:06"); // copied by hand: the folder's name counts
    make("TemporarySaveDirectory", "2024-01-01 00:00:01");
    make("2024-01-01 00:00:01.backup", "2024-01-01 00:00:01");
    make("Holiday", "2024-01-01 00:00:07");
    QDir().mkpath(dir.file("elsewhere/2024-01-01 00:00:08"));
    QFile::link(dir.file("elsewhere/2024-01-01 00:00:08"), projects + "/2024-01-01 00:00:08");
    QFile file(projects + "/2024-01-01 00:00:09");
    file.open(QIODevice::WriteOnly);

    std::vector<ListedProject> listed;
    ASSERT_TRUE(ProjectDisk::listProjects(*ProjectFileSystem::real(), projects, &listed).ok);
    QStringList names;
    QStringList damaged;
    for (const auto& p : listed) {
        names << p.name;
        EXPECT_EQ(p.record->strProjectCreationDate(), p.name);
        if (p.record->isDamaged()) {
            damaged << p.name;
            // Listed under its folder's name, with the reason.
            EXPECT_EQ(p.record->strProjectName(), p.name);
            EXPECT_FALSE(p.record->strDamage().isEmpty());
        }
    }
    // Project folders whose record cannot be used stay listed, as damaged.
    EXPECT_EQ(names,
        QStringList({"2024-01-01 00:00:06", "2024-01-01 00:00:05", "2024-01-01 00:00:04",
            "2024-01-01 00:00:03", "2024-01-01 00:00:02", "2024-01-01 00:00:01"}));
    EXPECT_EQ(damaged, QStringList({"2024-01-01 00:00:05", "2024-01-01 00:00:04", "2024-01-01 00:00:02"}));

    EXPECT_FALSE(ProjectDisk::listProjects(*ProjectFileSystem::real(), dir.file("missing"), &listed).ok);
    EXPECT_TRUE(listed.empty());
}
