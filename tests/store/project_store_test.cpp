// The project store as the main window drives it: launch, new, save, switch, rename and
// delete on a real projects folder, with photo clips whose files are small pictures.
#include "Fenmoor/Media/ProjectDisk.h"
#include "Fenmoor/Media/ProjectFolder.h"
#include "Fenmoor/Shell/ClipOpeningWords.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/AudioImport.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemImport.h"
#include "Fenmoor/Source/WndController/BusyWindowController.h"
#include "store/store_fixtures.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <semaphore>
#include <sys/stat.h>
#include <unistd.h>

using namespace storetest;

namespace {

class CountingSheet : public BusyWindowPresenter {
public:
    int shown = 0;
    int hidden = 0;
    bool visible = false;
    void showBusySheet(QObject*) override
    {
        ++shown;
        visible = true;
    }
    void hideBusySheet() override
    {
        ++hidden;
        visible = false;
    }
    std::vector<double> progress;
    void showBusyProgress(double fraction) override { progress.push_back(fraction); }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        projects = dir.file("Movies/org.fenmoor.Fenmoor/ProjectInfo");
        QDir().mkpath(dir.file("Movies/org.fenmoor.Fenmoor"));
        QDir().mkpath(dir.file("pictures"));
        busy.setPresenter(&sheet);
    }

    void TearDown() override
    {
        store.reset();
        // The busy window's queued steps have run: it is down.
        waitFor([this] { return busy.iModal() == 0; });
        EXPECT_FALSE(sheet.visible);
    }

    // A store over the projects folder, launched, idle again.
    void launch(std::shared_ptr<ProjectFileSystem> files = nullptr)
    {
        store = std::make_unique<ProjectStore>(files);
        asker.busy = [this] { return store && store->isBusy(); };
        store->setDelegate(&window);
        store->setTrackSource(&tracks);
        store->setAsker(&asker);
        store->setBusyWindow(&busy, &windowObject);
        if (clock) {
            store->setClock(clock);
        }
        store->updateProjectInfoDirecotry(projects);
        idle();
    }

    void idle()
    {
        ASSERT_TRUE(waitFor([this] { return !store->isBusy(); }));
    }

    // The pictures of a seed are drawn once: a clip made again of the same seed is the
    // same file, so its archive (which records the file's time) is the same too.
    std::shared_ptr<PhotoLineItemImage> photo(int seed, bool ownSmall = false)
    {
        const auto picture = [this](const QString& name, int s) {
            const QString path = dir.file(name);
            return QFileInfo::exists(path) ? path : drawPicture(path, s);
        };
        const QString source = picture(QString("pictures/p%1.png").arg(seed), seed);
        const QString small
            = ownSmall ? picture(QString("pictures/p%1-small.png").arg(seed), seed + 100) : source;
        return std::make_shared<PhotoLineItemImage>(source, small);
    }

    void save()
    {
        window.edited = true;
        ASSERT_TRUE(store->saveProject());
        idle();
    }

    QString folder() const { return store->currentProjectFolder(); }

    QStringList leftovers() const
    {
        QStringList extra;
        for (const QString& e : entries(projects)) {
            if (!ProjectFolder::isProjectName(e)) {
                extra << e;
            }
        }
        return extra;
    }

    fmtest::TempDir dir;
    QString projects;
    FakeWindow window;
    FakeTracks tracks;
    CountingSheet sheet;
    BusyWindowController busy;
    QObject windowObject;
    // Records what the person is told, and whether the store still worked then.
    class Asker : public fmtest::FakeAsker {
    public:
        std::function<bool()> busy;
        std::vector<bool> busyWhenAsked;
        int ask(const fm::AskRequest& request) override
        {
            busyWhenAsked.push_back(busy && busy());
            return FakeAsker::ask(request);
        }
    } asker;
    QStringList alerts() const
    {
        QStringList texts;
        for (const auto& request : asker.asked) {
            texts << request.message + "\n" + request.informative;
        }
        return texts;
    }
    ProjectStore::Clock clock;
    std::unique_ptr<ProjectStore> store;
};

} // namespace

TEST_F(StoreTest, LaunchInATemporaryHomeOpensTheMostRecentlyModifiedProject)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.file(".config").toLocal8Bit());
    const QString data = ProjectFolder::dataFolderPath();
    qputenv("HOME", home);
    config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
    ASSERT_TRUE(data.startsWith(QDir(dir.path()).canonicalPath())) << data.toStdString();
    projects = ProjectFolder::projectsFolderPath(data);

    // An empty folder: a new project.
    launch();
    ASSERT_EQ(store->numberOfProjectInfos(), 1);
    EXPECT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), "New Project");
    EXPECT_EQ(window.created, 1);
    EXPECT_FALSE(window.openedWithTracks);
    EXPECT_EQ(fm::SharedState::instance().g_ProjectPath.get(), folder());
    QDir(projects).removeRecursively();

    // The modification dates decide; among equal ones the last in the list wins.
    QDir().mkpath(projects);
    makeProject(
        projects, "2024-01-01 10:00:00", rawRecord("2024-01-01 10:00:00", "2024-06-01 12:00:00", "A"));
    makeProject(
        projects, "2024-01-02 10:00:00", rawRecord("2024-01-02 10:00:00", "2024-05-01 12:00:00", "B"));
    makeProject(
        projects, "2024-01-03 10:00:00", rawRecord("2024-01-03 10:00:00", "2024-06-01 12:00:00", "C"));
    window = FakeWindow();
    launch();
    ASSERT_EQ(store->numberOfProjectInfos(), 3);
    EXPECT_EQ(store->projectInfoOfIndex(0)->strProjectName(), "C");
    EXPECT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), "A");
    EXPECT_EQ(store->appliedIndex(), 2);
    EXPECT_TRUE(window.opened);
    EXPECT_EQ(window.created, 0);
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join("\n").toStdString();
}

TEST_F(StoreTest, NewTwiceWithinOneSecondMakesOneProject)
{
    QDateTime now(QDate(2024, 5, 1), QTime(12, 0, 0));
    clock = [&now] { return now; };
    launch();
    ASSERT_EQ(store->numberOfProjectInfos(), 1);

    struct Step {
        int afterMs;
        bool made;
    };
    // Every request restarts the second, also one that is refused.
    const Step steps[] = {{5000, true}, {500, false}, {700, false}, {1000, true}, {999, false}, {1001, true}};
    int expected = 1;
    for (const Step& step : steps) {
        now = now.addMSecs(step.afterMs);
        SCOPED_TRACE(now.toString().toStdString());
        EXPECT_EQ(store->createProject(), step.made);
        idle();
        expected += step.made ? 1 : 0;
        EXPECT_EQ(store->numberOfProjectInfos(), expected);
    }
    // Each new project is open, on top, and named after its creation time.
    EXPECT_EQ(store->appliedIndex(), 0);
    EXPECT_EQ(store->oCurrentProjectInfoItem()->strProjectCreationDate(), "2024-05-01 12:00:09");
    EXPECT_EQ(window.created, 4);
}

// A new project keeps the auto-crop flag in force, in memory and in its folder's record,
// at the launch's first project as at New.
TEST_F(StoreTest, ANewProjectKeepsTheAutoCropFlagInForce)
{
    auto& shared = fm::SharedState::instance();
    const bool before = shared.g_AutoCrop.load();
    QDateTime now(QDate(2024, 5, 1), QTime(12, 0, 0));
    clock = [&now] { return now; };
    for (const bool autoCrop : {true, false, true}) {
        SCOPED_TRACE(autoCrop);
        shared.g_AutoCrop.store(autoCrop);
        if (!store) {
            launch();
        } else {
            now = now.addSecs(5);
            ASSERT_TRUE(store->createProject());
            idle();
        }
        const auto record = store->oCurrentProjectInfoItem();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->bKeepStandardRatio(), autoCrop);
        QString error;
        const auto stored
            = ProjectInfoItem::fromArchivedData(fileBytes(folder() + QStringLiteral("/ProjectInfo")), &error);
        ASSERT_TRUE(stored) << error.toStdString();
        EXPECT_EQ(stored->bKeepStandardRatio(), autoCrop);
    }
    shared.g_AutoCrop.store(before);
}

TEST_F(StoreTest, SaveLeavesExactlyTheNewMediaAndReopensThem)
{
    launch();
    auto a = photo(1);
    auto b = photo(2, true);
    const QByteArray bSource = fileBytes(b->strSourceImagePath());
    const QByteArray bSmall = fileBytes(b->strSmallImagePath());

    tracks.clips = {a, b};
    save();
    EXPECT_EQ(window.saved, 1);
    EXPECT_EQ(entries(folder()),
        QStringList({"ProjectData", "ProjectInfo", "SmallImage2", "SourceImage1", "SourceImage2"}));
    // The clips now read their files from the project.
    EXPECT_EQ(b->strSourceImagePath(), folder() + "/SourceImage2");

    // Every live clip follows a save into the project folder: a new one comes after.
    auto c = photo(3);
    const QByteArray cSource = fileBytes(c->strSourceImagePath());
    tracks.clips = {b, c};
    save();
    EXPECT_EQ(window.saved, 2);
    EXPECT_FALSE(window.edited);
    EXPECT_EQ(entries(folder()),
        QStringList({"ProjectData", "ProjectInfo", "SmallImage1", "SourceImage1", "SourceImage2"}));
    EXPECT_EQ(fileBytes(folder() + "/SourceImage1"), bSource);
    EXPECT_EQ(fileBytes(folder() + "/SmallImage1"), bSmall);
    EXPECT_EQ(fileBytes(folder() + "/SourceImage2"), cSource);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    EXPECT_EQ(fm::SharedState::instance().g_ProjectPath.get(), folder());
    EXPECT_EQ(sheet.shown, sheet.hidden + (sheet.visible ? 1 : 0));

    // The items were archived while g_ProjectPath named the save folder.
    EXPECT_EQ(tracks.probe->whileArchived, projects + "/TemporarySaveDirectory");

    // Reopened at the next launch, the clips find their pictures.
    const QString saved = folder();
    fm::SharedState::instance().g_ProjectPath.set(QStringLiteral("/left/from/before"));
    window = FakeWindow();
    launch();
    ASSERT_EQ(folder(), saved);
    ASSERT_TRUE(window.openedWithTracks);
    const QVariantList items = window.openedTracks.value(kAllPhotoTemplateItemsKey).toList();
    ASSERT_EQ(items.size(), 2);
    auto first = std::dynamic_pointer_cast<PhotoLineItemImage>(items[0].value<fm::ArchivablePtr>());
    auto second = std::dynamic_pointer_cast<PhotoLineItemImage>(items[1].value<fm::ArchivablePtr>());
    ASSERT_TRUE(first && second);
    // They were read while g_ProjectPath named the project's folder.
    const QVariantList probes = window.openedTracks.value(kTextAryTextViewItemsKey).toList();
    ASSERT_EQ(probes.size(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<PathProbe>(probes[0].value<fm::ArchivablePtr>())->whileRead, saved);
    first->updateProjectPathAfterIniting(saved);
    second->updateProjectPathAfterIniting(saved);
    EXPECT_EQ(fileBytes(first->strSmallImagePath()), bSmall);
    EXPECT_EQ(fileBytes(second->strSourceImagePath()), cSource);
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join("\n").toStdString();
}

TEST_F(StoreTest, AFaultBetweenAnyTwoSaveStepsKeepsTheProjectAndTellsThePerson)
{
    auto fs = std::make_shared<FaultyFileSystem>();
    launch(fs);
    // Fresh clips for every save, as on a timeline: every live clip follows a save.
    auto v1 = [this] { return std::vector {photo(1), photo(2, true)}; };
    auto v2 = [this] { return std::vector {photo(3), photo(4)}; };
    // The folder without its record, whose modification stamp changes with every save.
    auto content = [this] {
        auto files = folderContent(folder());
        EXPECT_TRUE(ProjectDisk::isComplete(*ProjectFileSystem::real(), folder()));
        files.erase("ProjectInfo");
        return files;
    };
    tracks.clips = v1();
    save();
    const auto oldFiles = content();

    int failures = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        asker.asked.clear();
        tracks.clips = v2();
        fs->reset(step);
        save();
        if (fs->count() < step) {
            break; // the save has fewer steps
        }
        SCOPED_TRACE(fs->steps.value(step - 1).toStdString());
        const auto now = content();
        if (window.edited) {
            // Failed: said so, in words, and the folder is whole: the old one unless
            // the message says otherwise.
            ++failures;
            ASSERT_EQ(alerts().size(), 1);
            EXPECT_TRUE(alerts()[0].contains("could not be saved")) << alerts()[0].toStdString();
            EXPECT_TRUE(alerts()[0].contains("No space left on device")) << alerts()[0].toStdString();
            EXPECT_EQ(alerts()[0].contains("as it was before"), now == oldFiles) << alerts()[0].toStdString();
        } else {
            EXPECT_TRUE(alerts().isEmpty());
            EXPECT_NE(now, oldFiles);
        }
        ProjectDisk::recover(*ProjectFileSystem::real(), projects);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
        if (now != oldFiles) {
            fs->reset();
            tracks.clips = v1();
            save();
            ASSERT_EQ(content(), oldFiles);
        }
    }
    EXPECT_GE(failures, 8);
}

// The project keeps its own media: after an import and a save, the person rewriting
// their original file in place (an editor saving over it) leaves the project's copy as
// it was, whether the clip was imported into the temporary folder first (a video, a
// song) or saved straight from the person's file.
TEST_F(StoreTest, RewritingAnOriginalInPlaceAfterImportAndSaveLeavesTheProjectUnchanged)
{
    const QString temp = dir.file("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    auto& tempPath = fm::SharedState::instance().g_TempPath;
    const QString tempBefore = tempPath.get();
    tempPath.set(temp);
    launch();

    struct Original {
        QString path;
        QString clipFile; // what the clip holds after the import
    };
    std::vector<Original> originals;
    QString why;
    const QString video = drawPicture(dir.file("pictures/video.mov"), 1);
    const auto importedVideo = PhotoItemImport::importVideo(video, temp, &why);
    ASSERT_TRUE(importedVideo) << why.toStdString();
    originals.push_back({video, *importedVideo});
    const QString song = drawPicture(dir.file("pictures/song.m4a"), 2);
    const QString importedSong = audioimport::makeOwnCopy(song, temp, &why);
    ASSERT_FALSE(importedSong.isEmpty()) << why.toStdString();
    originals.push_back({song, importedSong});
    const QString photo = drawPicture(dir.file("pictures/photo.png"), 3);
    originals.push_back({photo, photo});
    tracks.clips.clear();
    for (const Original& original : originals) {
        tracks.clips.push_back(std::make_shared<PhotoLineItemImage>(original.clipFile, original.clipFile));
    }
    save();
    ASSERT_TRUE(alerts().isEmpty()) << alerts().join("\n").toStdString();
    const auto saved = folderContent(folder());
    ASSERT_EQ(saved.size(), 2 + originals.size()); // each picture is its own small image

    for (const Original& original : originals) {
        SCOPED_TRACE(original.path.toStdString());
        struct stat before { };
        ASSERT_EQ(::stat(QFile::encodeName(original.path).constData(), &before), 0);
        QFile file(original.path); // same file, new bytes
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(QByteArray(4096, 'x')), 4096);
        file.close();
        struct stat after { };
        ASSERT_EQ(::stat(QFile::encodeName(original.path).constData(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 1u) << "the original shares its inode";
    }
    EXPECT_EQ(folderContent(folder()), saved);
    tempPath.set(tempBefore);
}

// A clip whose file name in the project could not be used (a damaged ProjectData) has
// no file to save: the save fails with that reason in words after the colon, and the
// project on disk stays as it was.
// A clip whose file is there but can be neither linked nor copied (a folder where its
// picture was) fails the save, and the alert names the file and the reason in words; a clip whose file
// name in the project could not be used is a clip whose data could not be read, which is
// kept without a file and saved.
TEST_F(StoreTest, AClipWithoutAUsableFileFailsTheSaveWithItsReason)
{
    launch();
    tracks.clips = {photo(1)};
    save();
    const auto before = folderContent(folder());
    const QString notAFile = dir.file("pictures/a folder");
    ASSERT_TRUE(QDir().mkpath(notAFile));
    tracks.clips = {photo(2), std::make_shared<PhotoLineItemImage>(notAFile, notAFile)};
    save();
    EXPECT_TRUE(window.edited);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_TRUE(alerts()[0].contains("could not be saved")) << alerts()[0].toStdString();
    EXPECT_TRUE(alerts()[0].contains(notAFile + "\" to")) << alerts()[0].toStdString();
    EXPECT_FALSE(alerts()[0].contains("Error In")) << alerts()[0].toStdString();
    EXPECT_EQ(folderContent(folder()), before);

    tracks.clips = {photo(2), std::make_shared<PhotoLineItemImage>(QString(), QString())};
    save();
    EXPECT_FALSE(window.edited);
    EXPECT_EQ(alerts().size(), 1) << alerts().join("\n").toStdString();
}

// Copying the person's files into the project can take a while: the busy window shows
// how far it has come, up to the whole; media the project already holds are linked, and
// a save of only those shows no measure.
TEST_F(StoreTest, CopyingOutsideMediaShowsHowFarTheSaveHasCome)
{
    launch();
    tracks.clips = {photo(1), photo(2, true), photo(3)};
    save();
    ASSERT_TRUE(alerts().isEmpty()) << alerts().join("\n").toStdString();
    ASSERT_GE(sheet.progress.size(), 4u) << "one step per copied file at least";
    EXPECT_TRUE(std::is_sorted(sheet.progress.begin(), sheet.progress.end()));
    EXPECT_GT(sheet.progress.front(), 0.0);
    EXPECT_DOUBLE_EQ(sheet.progress.back(), 1.0);

    sheet.progress.clear();
    for (const auto& clip : tracks.clips) {
        clip->updateProjectPathAfterIniting(folder());
    }
    save();
    EXPECT_TRUE(sheet.progress.empty());
}

TEST_F(StoreTest, ASaveIntoAReadOnlyFolderChangesNothing)
{
    auto fs = std::make_shared<FaultyFileSystem>();
    launch(fs);
    tracks.clips = {photo(1)};
    save();
    const QString project = folder();
    const auto before = folderContent(project);

    ASSERT_EQ(::chmod(QFile::encodeName(projects).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), 0555), 0);
    // Permissions do not bind a superuser: then the folder refuses writes through the
    // file operations instead.
    fs->readOnly = ::access(QFile::encodeName(projects).constData(), W_OK) == 0;
    tracks.clips = {photo(2)};
    save();
    ::chmod(QFile::encodeName(projects).constData(), 0755);
    ::chmod(QFile::encodeName(project).constData(), 0755);

    EXPECT_TRUE(window.edited);
    EXPECT_EQ(window.failedSaves, 1);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_TRUE(alerts()[0].contains(fs->readOnly ? "Read-only file system" : "Permission denied"))
        << alerts()[0].toStdString();
    EXPECT_EQ(folderContent(project), before);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    // Told once the store is done and the busy window is on its way down.
    EXPECT_EQ(asker.busyWhenAsked, std::vector<bool>({false}));
}

TEST_F(StoreTest, ASaveKilledBetweenItsRenamesIsRecoveredAtTheNextLaunch)
{
    for (const QString& killedAfter : {QString(".backup"), QString("TemporarySaveDirectory -> ")}) {
        SCOPED_TRACE(killedAfter.toStdString());
        QDir(projects).removeRecursively();
        auto fs = std::make_shared<FaultyFileSystem>();
        window = FakeWindow();
        launch(fs);
        tracks.clips = {photo(1)};
        save();
        const QString project = folder();

        tracks.clips = {photo(2), photo(3)};
        fs->crashAfterMatching = killedAfter == ".backup"
            ? project + " -> " + project + ".backup"
            : projects + "/TemporarySaveDirectory -> " + project;
        save();
        ASSERT_TRUE(fs->crashed());
        // A backup or both copies are on disk, and no complete project folder.
        ASSERT_TRUE(QFileInfo::exists(project + ".backup"));

        window = FakeWindow();
        launch();
        EXPECT_EQ(folder(), project);
        EXPECT_TRUE(window.openedWithTracks);
        EXPECT_EQ(window.openedTracks.value(kAllPhotoTemplateItemsKey).toList().size(), 2);
        EXPECT_EQ(
            entries(project), QStringList({"ProjectData", "ProjectInfo", "SourceImage1", "SourceImage2"}));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }
}

// The line of a clip that reached past the end of its file says what is known: the
// file's length now and what the clip played or lasted before and now, on the track too;
// never that a sound file was longer once (a project keeps no sound file's length), and a
// part that lay wholly past the end is said to be the whole file now.
TEST(ClipOpeningWords, EachClipSaysWhatItPlayedAndPlaysNow)
{
    const fm::MediaEntry music {fm::musicPlace(1, false), "song.m4a", {}, fm::MediaKind::Sound};
    const fm::MediaEntry voice {fm::musicPlace(2, true), "voice.m4a", {}, fm::MediaKind::Sound};
    const fm::MediaEntry video {fm::photoTrackPlace(2, true), "boat.mov", {}, fm::MediaKind::Movie};
    const struct {
        const char* name;
        fm::MediaEntry entry;
        fm::bounds::ShorterFile found;
        const char* line;
    } cases[] = {
        {"a music file cut from 40 s to 10 s", music,
            {.file = 10.3,
                .before = 40.0,
                .after = 10.3,
                .partEnd = 40.0,
                .spanBefore = 40.0,
                .spanAfter = 10.3},
            "\u201csong.m4a\u201d (music clip 1): the file is 10 s long, and the clip played 40 s of it; it "
            "now "
            "plays 10 s, and lasts 10 s on the track, no longer 40 s."},
        {"a span the part still fills", music,
            {.file = 30.0,
                .before = 60.0,
                .after = 30.0,
                .partEnd = 60.0,
                .spanBefore = 20.0,
                .spanAfter = 20.0},
            "\u201csong.m4a\u201d (music clip 1): the file is 30 s long, and the clip played 1 min of it; it "
            "now "
            "plays 30 s."},
        {"a part wholly past the end", music,
            {.file = 4.0,
                .before = 100.0,
                .after = 4.0,
                .partStart = 100.0,
                .partEnd = 200.0,
                .wholeFile = true,
                .spanBefore = 100.0,
                .spanAfter = 4.0},
            "\u201csong.m4a\u201d (music clip 1): the file is 4 s long, and the clip played 1 min 40 s to 3 "
            "min "
            "20 s of it, past its end; it now plays the whole file, 4 s, and lasts 4 s on the track, no "
            "longer 1 "
            "min 40 s."},
        {"lengths that read alike", voice,
            {.file = 5.3, .before = 5.8, .after = 5.3, .partEnd = 5.8, .spanBefore = 5.8, .spanAfter = 5.3},
            "\u201cvoice.m4a\u201d (voice-over clip 2): the file is 5 s long, and the clip played 5 s of it; "
            "it "
            "now plays 5 s."},
        {"a movie cut short", video, {1.0, 3.0, 1.0},
            "\u201cboat.mov\u201d (video clip 2 of the photo track): the file is 1 s long, and the clip "
            "lasted 3 "
            "s; it now lasts 1 s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            fm::shorterFileLine(c.entry, c.found).toStdString(), QString::fromUtf8(c.line).toStdString());
    }
}

// A sound clip's value brought back is named with the clip, in the audio editor's units,
// never by its key alone; a line of another form is kept as it is.
TEST(ClipOpeningWords, ASoundClipsValueIsNamedWithTheClip)
{
    const fm::MediaEntry music {fm::musicPlace(1, false), "Sommer_Musik.mp3", {}, fm::MediaKind::Sound};
    const fm::MediaEntry voice {fm::musicPlace(2, true), "voice.m4a", {}, fm::MediaKind::Sound};
    const struct {
        fm::MediaEntry entry;
        const char* noted;
        const char* line;
    } cases[] = {
        {music, "VolumeValue: 7.5 \u2192 2",
            "The volume of music clip 1 \u201cSommer_Musik.mp3\u201d: 750 % \u2192 200 %"},
        {voice, "VolumeValue: nan \u2192 1",
            "The volume of voice-over clip 2 \u201cvoice.m4a\u201d: nan \u2192 100 %"},
        {music, "FadeOutTime: 100 \u2192 10",
            "The fade-out of music clip 1 \u201cSommer_Musik.mp3\u201d: 100 s \u2192 10 s"},
        {music, "TrimStartTime: 3 \u2192 0",
            "The trim start of music clip 1 \u201cSommer_Musik.mp3\u201d: 3 s \u2192 0 s"},
        {music, "ItemEndTime: a value of type QString \u2192 0",
            "The end on the track of music clip 1 \u201cSommer_Musik.mp3\u201d: a value of type QString "
            "\u2192 0 s"},
        {music, "Frame: 1e12 \u2192 0",
            "A stored value of music clip 1 \u201cSommer_Musik.mp3\u201d: 1e+12 \u2192 0"},
        {music, "The title \u201cHi\u201d (title 1 of the text track): a text \u2192 the text",
            "The title \u201cHi\u201d (title 1 of the text track): a text \u2192 the text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noted);
        EXPECT_EQ(fm::soundValueLine(c.entry, QString::fromUtf8(c.noted)).toStdString(), c.line);
    }
}

// Every other clip's value, and the project's, is named with its clip (its place, and its
// file where it has one) in the words and units of the panel that makes it; a key two
// kinds of clip share reads as each one's, and a key no panel shows is a stored value.
TEST(ClipOpeningWords, EveryClipsValueIsNamedWithTheClipInItsPanelsWords)
{
    using Owner = fm::ValueOwner;
    const fm::MediaEntry photo {fm::photoTrackPlace(1, false), "beach.jpg", {}, fm::MediaKind::Picture};
    const fm::MediaEntry video {fm::photoTrackPlace(4, true), "boat.mov", {}, fm::MediaKind::Movie};
    const fm::MediaEntry card {fm::textCardPlace(3), {}, {}};
    const fm::MediaEntry block {"block 2 of the photo track", {}, {}};
    const fm::MediaEntry title {fm::titlePlace(2), {}, {}};
    const struct {
        Owner owner;
        fm::MediaEntry entry;
        const char* noted;
        const char* line;
    } cases[] = {
        {Owner::PhotoTrackClip, photo, "MI_X: -1 \u2192 0",
            "The left edge of the mask of photo 1 of the photo track \u201cbeach.jpg\u201d: -100 % \u2192 0 "
            "%"},
        {Owner::PhotoTrackClip, photo, "MI_UIDuration: 1000000000 \u2192 20",
            "The duration of photo 1 of the photo track \u201cbeach.jpg\u201d: 1e+09 s \u2192 20 s"},
        {Owner::PhotoTrackClip, photo, "MSI_StartWidthRatio: 1000 \u2192 100",
            "The zoom of the motion's start frame of photo 1 of the photo track \u201cbeach.jpg\u201d: "
            "1000 \u2192 100"},
        {Owner::PhotoTrackClip, photo, "ICI_RotationDegree: 5 \u2192 1",
            "The rotation of the crop of photo 1 of the photo track \u201cbeach.jpg\u201d: 450\u00b0 \u2192 "
            "90\u00b0"},
        {Owner::PhotoTrackClip, photo, "ICI_WidthRatio: 0 \u2192 0.001",
            "The width of the crop of photo 1 of the photo track \u201cbeach.jpg\u201d: 0 % \u2192 0.1 %"},
        // The filter panel's positions: brightness -1 ... 1 and contrast 0 ... 4 as 0 ... 200 %.
        {Owner::PhotoTrackClip, photo, "FI_Brightness: 5 \u2192 1",
            "The brightness of photo 1 of the photo track \u201cbeach.jpg\u201d: 600 % \u2192 200 %"},
        {Owner::PhotoTrackClip, photo, "FI_Contrast: 7 \u2192 4",
            "The contrast of photo 1 of the photo track \u201cbeach.jpg\u201d: 300 % \u2192 200 %"},
        {Owner::PhotoTrackClip, video, "VideoLength: -1 \u2192 0",
            "The stored length of the video of video clip 4 of the photo track \u201cboat.mov\u201d: -1 s "
            "\u2192 "
            "0 s"},
        {Owner::PhotoTrackClip, video, "TI_Duration: nan \u2192 0",
            "The length of the transition of video clip 4 of the photo track \u201cboat.mov\u201d: nan "
            "\u2192 0 s"},
        {Owner::PhotoTrackClip, card, "TI_FontSize: 0 \u2192 8",
            "The font size of text card 3 of the photo track: 0 \u2192 8"},
        {Owner::Block, block, "SI_SlideDuration: a value of type QString \u2192 5",
            "The slide duration of block 2 of the photo track: a value of type QString \u2192 5 s"},
        {Owner::Block, block, "SBG_BackgroundType: 7 \u2192 1",
            "The kind of the background of block 2 of the photo track: 7 \u2192 image"},
        {Owner::Block, block, "SBG_ColorType: -1 \u2192 0",
            "The color kind of the background of block 2 of the photo track: -1 \u2192 none"},
        // Numbers far past the choices are no choice (nor the first one).
        {Owner::Block, block, "SBG_BackgroundType: 1e30 \u2192 1",
            "The kind of the background of block 2 of the photo track: 1e+30 \u2192 image"},
        {Owner::Block, block, "SBG_ColorType: 18446744073709551616 \u2192 0",
            "The color kind of the background of block 2 of the photo track: 1.84467e+19 \u2192 none"},
        {Owner::Block, block, "SBG_ColorType: 1.5 \u2192 0",
            "The color kind of the background of block 2 of the photo track: 1.5 \u2192 none"},
        {Owner::Title, title, "TI_Duration: -4 \u2192 0",
            "The stored length of the title's template of title 2 of the text track: -4 s \u2192 0 s"},
        {Owner::Title, title, "SI_PositionY: -1000000000 \u2192 0",
            "The vertical place of title 2 of the text track: -1e+11 % \u2192 0 %"},
        {Owner::Title, title, "TI_MoveInDuration: 9 \u2192 5",
            "The move-in of title 2 of the text track: 9 s \u2192 5 s"},
        {Owner::Title, title, "VolumeValue: 3 \u2192 2",
            "A stored value of title 2 of the text track: 3 \u2192 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noted);
        EXPECT_EQ(fm::valueLine(c.owner, c.entry, QString::fromUtf8(c.noted)).toStdString(), c.line);
    }
    EXPECT_EQ(fm::projectValueLine("PI_ProjectResolution: 20000 x 1281 \u2192 3000 x 1280").toStdString(),
        "The project's output size: 20000 \u00d7 1281 \u2192 3000 \u00d7 1280");
}

// Clips the tracks found reaching past the end of their files are told in the opening's
// one alert by their file and place, apart from the values brought back within range, and
// never as one of them.
TEST_F(StoreTest, AnOpeningTellsClipsOfShorterFilesApartFromTheValuesBroughtBack)
{
    makeProject(
        projects, "2024-01-01 00:00:01", rawRecord("2024-01-01 00:00:01", "2024-01-01 00:00:01", "Sea"));
    const fm::MediaEntry music {fm::musicPlace(1, false), "song.m4a", {}, fm::MediaKind::Sound};
    const fm::MediaEntry video {fm::photoTrackPlace(2, true), "boat.mov", {}, fm::MediaKind::Movie};
    const fm::bounds::ShorterFile musicFound {5.2, 12.5, 5.2, 0.0, 12.5, false, 12.5, 5.2};
    const fm::bounds::ShorterFile videoFound {1.0, 3.0, 1.0};
    const QString shorter = "These clips reached past the end of their files and were fitted to them:\n"
        + fm::shorterFileLine(music, musicFound) + "\n" + fm::shorterFileLine(video, videoFound);
    const QString unchanged = "The project folder is unchanged until you save.";
    const struct {
        const char* name;
        bool value; // a value brought back besides
        QString told;
    } cases[] = {
        {"shorter files alone", false, shorter + "\n\n" + unchanged},
        {"and a value brought back", true,
            shorter
                + "\n\nThese values were outside what Fenmoor makes and were brought back within range:\n"
                  "The font size of title 1 of the text track: 0 \u2192 8\n\n"
                + unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asker.asked.clear();
        window.whileOpening = [&] {
            fm::bounds::noteShorterFile(fm::shorterFileLine(music, musicFound));
            fm::bounds::noteShorterFile(fm::shorterFileLine(video, videoFound));
            if (c.value) {
                fm::bounds::BoundsNotes::note(fm::valueLine(
                    fm::ValueOwner::Title, {fm::titlePlace(1), {}, {}}, "TI_FontSize: 0 \u2192 8"));
            }
        };
        launch();
        ASSERT_EQ(asker.asked.size(), 1u) << alerts().join("\n").toStdString();
        EXPECT_EQ(
            asker.asked[0].message, ProjectStore::openedWithChangesMessage("Sea", "2024-01-01 00:00:01"));
        EXPECT_EQ(asker.asked[0].informative.toStdString(), c.told.toStdString());
    }
}

TEST_F(StoreTest, CraftedRecordsAreListedAsDamagedAndNothingOutsideTheProjectsFolderIsTouched)
{
    QDir().mkpath(projects);
    QDir().mkpath(dir.file("Movies/org.fenmoor.Fenmoor/x"));
    QFile marker(dir.file("Movies/org.fenmoor.Fenmoor/marker"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("beside the projects folder");
    marker.close();
    QFile inner(dir.file("Movies/org.fenmoor.Fenmoor/x/file"));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.write("outside");
    inner.close();
    makeProject(projects, "2024-01-01 00:00:02", rawRecord("", "2030-01-01 00:00:00", "empty date"));
    makeProject(projects, "2024-01-01 00:00:04", rawRecord("../x", "2030-01-01 00:00:00", "a path"));
    makeProject(projects, "2024-01-01 00:00:05", QByteArray("\x00\x01 not a record", 16));
    makeProject(
        projects, "2024-01-01 00:00:01", rawRecord("2024-01-01 00:00:01", "2024-01-01 00:00:01", "real"));
    const auto outside = folderContent(dir.file("Movies/org.fenmoor.Fenmoor"));

    // The newest folder is damaged: the launch says so and works on in a new project.
    launch();
    ASSERT_EQ(store->numberOfProjectInfos(), 5);
    EXPECT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), kDefaultProjectName);
    ASSERT_EQ(alerts().size(), 1) << alerts().join("\n").toStdString();
    EXPECT_TRUE(alerts()[0].contains("2024-01-01 00:00:05")) << alerts()[0].toStdString();
    QStringList damaged;
    for (int i = 0; i < store->numberOfProjectInfos(); ++i) {
        if (store->projectInfoOfIndex(i)->isDamaged()) {
            damaged << store->projectInfoOfIndex(i)->strProjectName();
        }
    }
    EXPECT_EQ(damaged, QStringList({"2024-01-01 00:00:05", "2024-01-01 00:00:04", "2024-01-01 00:00:02"}));
    // Everything the store can do, on every project it lists: a damaged one is neither
    // opened nor renamed (each said), the open project stays open.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(store->willOpenProjectItem(store->projectInfoOfIndex(i)));
        store->didUpdateProjectName(i, QStringLiteral("renamed"));
        idle();
    }
    EXPECT_EQ(alerts().size(), 7);
    EXPECT_EQ(store->oCurrentProjectInfoItem(), store->projectInfoOfIndex(0));
    ASSERT_TRUE(store->willOpenProjectItem(store->projectInfoOfIndex(4)));
    idle();
    EXPECT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), "real");
    tracks.clips = {photo(1)};
    save();
    ASSERT_TRUE(store->createProject());
    idle();
    ASSERT_EQ(store->numberOfProjectInfos(), 6);
    ASSERT_TRUE(store->willDeleteProjectItem(store->projectInfoOfIndex(5))); // "real", not open
    idle();
    ASSERT_TRUE(store->willDeleteProjectItem(store->projectInfoOfIndex(1))); // the first new one
    idle();
    ASSERT_TRUE(store->willDeleteProjectItem(store->projectInfoOfIndex(0))); // the open one
    idle();
    ASSERT_EQ(store->numberOfProjectInfos(), 4);

    EXPECT_TRUE(QFileInfo(projects).isDir());
    EXPECT_EQ(fileBytes(dir.file("Movies/org.fenmoor.Fenmoor/marker")), "beside the projects folder");
    EXPECT_EQ(fileBytes(dir.file("Movies/org.fenmoor.Fenmoor/x/file")), "outside");
    for (const char* crafted : {"2024-01-01 00:00:02", "2024-01-01 00:00:04", "2024-01-01 00:00:05"}) {
        EXPECT_TRUE(QFileInfo::exists(projects + "/" + crafted + "/ProjectInfo")) << crafted;
    }
    // Crafted folders are the only ones left beside the project the store made last.
    EXPECT_EQ(entries(projects).size(), 4) << entries(projects).join(", ").toStdString();
    auto now = folderContent(dir.file("Movies/org.fenmoor.Fenmoor"));
    for (auto it = now.begin(); it != now.end();) {
        it = it->first.rfind("ProjectInfo/", 0) == 0 ? now.erase(it) : std::next(it);
    }
    auto was = outside;
    for (auto it = was.begin(); it != was.end();) {
        it = it->first.rfind("ProjectInfo/", 0) == 0 ? was.erase(it) : std::next(it);
    }
    EXPECT_EQ(now, was);
}

TEST_F(StoreTest, AnEditedProjectWhoseSaveFailsIsNotClosed)
{
    auto fs = std::make_shared<FaultyFileSystem>();
    makeProject(
        projects, "2024-01-01 00:00:01", rawRecord("2024-01-01 00:00:01", "2024-01-01 00:00:01", "one"));
    makeProject(
        projects, "2024-01-01 00:00:02", rawRecord("2024-01-01 00:00:02", "2024-01-01 00:00:00", "two"));
    launch(fs);
    ASSERT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), "one");
    tracks.clips = {photo(1)};
    window.edited = true;
    fs->readOnly = true;

    ASSERT_TRUE(store->willOpenProjectItem(store->projectInfoOfIndex(0)));
    idle();
    ASSERT_TRUE(store->createProject());
    idle();
    ASSERT_TRUE(store->willDeleteProjectItem(store->projectInfoOfIndex(0)));
    idle();

    EXPECT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), "one");
    EXPECT_EQ(window.closed, 0);
    EXPECT_TRUE(window.edited);
    EXPECT_EQ(store->numberOfProjectInfos(), 2);
    EXPECT_EQ(alerts().size(), 3);
}

TEST_F(StoreTest, DeletingTheOpenProjectOpensTheMostRecentlyCreatedOne)
{
    makeProject(
        projects, "2024-01-01 00:00:01", rawRecord("2024-01-01 00:00:01", "2024-09-01 00:00:00", "one"));
    makeProject(
        projects, "2024-01-01 00:00:02", rawRecord("2024-01-01 00:00:02", "2024-01-01 00:00:00", "two"));
    makeProject(
        projects, "2024-01-01 00:00:03", rawRecord("2024-01-01 00:00:03", "2024-01-01 00:00:00", "three"));
    launch();
    ASSERT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), "one");

    ASSERT_TRUE(store->willDeleteProjectItem(store->oCurrentProjectInfoItem()));
    idle();
    EXPECT_EQ(window.deleted, 1);
    EXPECT_EQ(window.closed, 0);
    EXPECT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), "three");
    EXPECT_FALSE(QFileInfo::exists(projects + "/2024-01-01 00:00:01"));

    // A project that is not open goes alone.
    ASSERT_TRUE(store->willDeleteProjectItem(store->projectInfoOfIndex(1)));
    idle();
    EXPECT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), "three");
    EXPECT_EQ(window.deleted, 1);
    EXPECT_EQ(store->numberOfProjectInfos(), 1);

    // The last one: a new project takes its place.
    ASSERT_TRUE(store->willDeleteProjectItem(store->oCurrentProjectInfoItem()));
    idle();
    ASSERT_EQ(store->numberOfProjectInfos(), 1);
    EXPECT_EQ(store->oCurrentProjectInfoItem()->strProjectName(), "New Project");
    EXPECT_EQ(window.created, 1);
    EXPECT_EQ(entries(projects), QStringList({store->oCurrentProjectInfoItem()->strProjectCreationDate()}));
}

TEST_F(StoreTest, WhileASaveRunsStoreActionsAreRefusedAndQuitWaitsForIt)
{
    auto fs = std::make_shared<FaultyFileSystem>();
    makeProject(
        projects, "2024-01-01 00:00:01", rawRecord("2024-01-01 00:00:01", "2024-01-01 00:00:01", "one"));
    launch(fs);
    std::binary_semaphore entered(0);
    std::atomic<bool> hold {true};
    fs->onStep = [&](int step) {
        if (step == 1) {
            entered.release();
            while (hold) {
                QThread::msleep(1);
            }
        }
    };
    // Lets the disk queue go on however the test ends.
    const std::shared_ptr<void> letGo(nullptr, [&](void*) { hold = false; });
    fs->reset();
    tracks.clips = {photo(1)};
    window.edited = true;
    ASSERT_TRUE(store->saveProject());
    // The disk queue is inside the save, held there.
    ASSERT_TRUE(entered.try_acquire_for(std::chrono::seconds(10)));
    EXPECT_TRUE(store->isBusy());
    EXPECT_FALSE(store->saveProject());
    EXPECT_FALSE(store->createProject());
    EXPECT_FALSE(store->willDeleteProjectItem(store->projectInfoOfIndex(0)));
    bool quit = false;
    int savedWhenQuit = -1;
    store->quitWhenIdle([&] {
        quit = true;
        savedWhenQuit = window.saved;
    });
    waitFor([&] { return sheet.visible; }, 2000);
    EXPECT_TRUE(sheet.visible);
    EXPECT_FALSE(quit);

    hold = false;
    idle();
    EXPECT_TRUE(quit);
    EXPECT_EQ(savedWhenQuit, 1);
    EXPECT_EQ(window.busyChanges.back(), false);
    ASSERT_TRUE(waitFor([&] { return !sheet.visible; }));
    fs->onStep = nullptr;
}

TEST_F(StoreTest, ANewNameIsWrittenAtOnce)
{
    makeProject(
        projects, "2024-01-01 00:00:01", rawRecord("2024-01-01 00:00:01", "2024-09-01 00:00:00", "one"));
    makeProject(
        projects, "2024-01-01 00:00:02", rawRecord("2024-01-01 00:00:02", "2024-01-01 00:00:00", "two"));
    launch();
    ASSERT_EQ(store->appliedIndex(), 1);
    auto onDisk = [this](const char* folderName) {
        QByteArray data = fileBytes(projects + "/" + folderName + "/ProjectInfo");
        return ProjectInfoItem::fromArchivedData(data);
    };

    store->didUpdateProjectName(0, "Trip to the sea");
    ASSERT_TRUE(
        waitFor([&] { return onDisk("2024-01-01 00:00:02")->strProjectName() == "Trip to the sea"; }));
    EXPECT_GT(onDisk("2024-01-01 00:00:02")->strProjectModificationDate(), "2024-01-01 00:00:00");
    EXPECT_TRUE(window.names.isEmpty());

    store->didUpdateProjectName(1, "Garden");
    ASSERT_TRUE(waitFor([&] { return onDisk("2024-01-01 00:00:01")->strProjectName() == "Garden"; }));
    EXPECT_EQ(window.names, QStringList({"Garden"}));
    EXPECT_TRUE(alerts().isEmpty());
}
