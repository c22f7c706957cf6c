// Closing the application while an export waits for its save or runs, in the real main
// window: Share shows the progress window at once and its Cancel during the save's wait
// starts nothing; a close or a session's end asks whether to stop the export (a session
// that ends with nobody to ask stops it); stopping it removes what it had written before
// the window goes, keeping it lets it finish; a stop held up by a read that does not
// return lets the close go on after its bound, having said what it waits for; and the
// message that says where the movie or DVD is stands in the progress window's place.
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectFileSystem.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/ExportController/ExportTargets.h"
#include "Fenmoor/Source/ExportController/MovieConversion.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "platform/foundation/WorkUnderWay.h"
#include "support/file_reads.h"
#include "support/held_writes.h"
#include "support/log_catcher.h"

#include <QAction>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using fmtest::HeldWrites;

// Every file under a folder, by its path below it.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

class QuitDuringExport : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    std::shared_ptr<HeldWrites> files = std::make_shared<HeldWrites>();
    fmtest::ShowWindow show {scratch.path()};
    QString movies;

    void SetUp() override
    {
        show.projectFiles = files;
        ASSERT_TRUE(show.launch());
        const QString media = QDir(scratch.path()).filePath(QStringLiteral("media"));
        const QStringList photos = fmtest::makePhotos(media, 4, QSize(640, 480));
        ASSERT_EQ(photos.size(), 4);
        ASSERT_TRUE(show.importPhotos(photos));
        ASSERT_TRUE(show.save());
        movies = QDir(scratch.path()).filePath(QStringLiteral("movies"));
        ASSERT_TRUE(QDir().mkpath(movies));
    }
    void TearDown() override { files->hold.store(false); }

    ExportCoordinator& coordinator() const
    {
        return show.window().findChild<MainWndExport*>()->coordinator();
    }
    QString temporaryFolder() const { return QDir(scratch.path()).filePath(QStringLiteral("cache/tmp")); }
    QStringList moviesMade() const { return QDir(movies).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    // Export ▸ Movie… on an edited project, whose save is held in its middle, and Share
    // pressed meanwhile: true when the run waits for the save with its progress window up.
    bool shareDuringTheSave()
    {
        files->hold.store(true);
        show.window().setWindowModified(true);
        coordinator().exportToMovie();
        if (!fmtest::spinUntil([&] { return files->holding.load(); }, 30000)) {
            return false;
        }
        ExportWndController& window = coordinator().exportWindow();
        show.chooser.directoryAnswers = {movies};
        window.changePath();
        window.edtVideoName()->setText(QStringLiteral("Held"));
        QTest::mouseClick(window.btnShare(), Qt::LeftButton);
        return coordinator().isExporting() && coordinator().progressWindow().isVisible()
            && !coordinator().conversion() && show.window().projectStore().isBusy();
    }

    // A movie export that has begun writing into the temporary folder, which held
    // `before` when it began.
    bool exportUnderWay(const QStringList& before)
    {
        if (!show.startMovieExport(movies, QStringLiteral("Trip"))) {
            return false;
        }
        const QDir temporary(temporaryFolder());
        return fmtest::spinUntil(
                   [&] {
                       for (const QString& file : filesUnder(temporary.path())) {
                           if (!before.contains(file) && QFileInfo(temporary.filePath(file)).size() > 0) {
                               return true;
                           }
                       }
                       return !coordinator().isExporting();
                   },
                   fmtest::kExportWaitMs)
            && coordinator().isExporting();
    }
};

} // namespace

// Cancel while Share waits for the save: no export starts when the save ends, and no
// file is left anywhere.
TEST_F(QuitDuringExport, CancelDuringSharesWaitForTheSaveStartsNothing)
{
    const QStringList before = filesUnder(temporaryFolder());
    QSignalSpy ended(&coordinator(), &ExportCoordinator::exportEnded);
    ASSERT_TRUE(shareDuringTheSave());
    QTest::mouseClick(coordinator().progressWindow().cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(coordinator().progressWindow().isVisible());
    EXPECT_FALSE(coordinator().isExporting());
    files->hold.store(false);
    ASSERT_TRUE(fmtest::spinUntil([&] { return show.storeIdle(); }, 30000));
    fmtest::spinFor(ExportCoordinator::kPollMs + 200);
    EXPECT_EQ(coordinator().conversion(), nullptr) << "an export started after the save";
    EXPECT_FALSE(coordinator().isWorking());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(1).toBool());
    EXPECT_TRUE(moviesMade().isEmpty());
    EXPECT_EQ(filesUnder(temporaryFolder()), before);
    EXPECT_TRUE(show.asker.asked.empty()) << show.asker.lastMessage().toStdString();
    EXPECT_FALSE(show.window().isWindowModified()) << "the save did not end well";
}

// A close while Share waits for the save, or while the export runs, asks first. Stop
// Export ends the export, removes what it wrote, and closes (after the unsaved-edits
// question when the project was edited); Cancel keeps the export, which finishes, and
// the window.
TEST_F(QuitDuringExport, AClosePutsTheQuestionThenStopsOrKeepsTheExport)
{
    const struct {
        const char* what;
        bool duringWait;
        bool stop;
        bool edited;
    } cases[] = {{"stopped during the save's wait", true, true, false},
        {"kept during the save's wait", true, false, false},
        {"stopped while it runs, the project edited", false, true, true},
        {"kept while it runs", false, false, false}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!first) {
            ASSERT_TRUE(show.launch());
            ASSERT_EQ(show.photoBlocks(), 4);
        }
        first = false;
        for (const QString& made : moviesMade()) {
            QFile::remove(QDir(movies).filePath(made));
        }
        show.asker.asked.clear();
        const QStringList before = filesUnder(temporaryFolder());
        MainWndController& window = show.window();
        QSignalSpy ended(&coordinator(), &ExportCoordinator::exportEnded);
        QSignalSpy approved(&window, &MainWndController::closeApproved);
        // What is on the disk at the moment the window is let go.
        QStringList temporaryAtClose, moviesAtClose;
        bool workingAtClose = true;
        QObject::connect(&window, &MainWndController::closeApproved, &window, [&] {
            temporaryAtClose = filesUnder(temporaryFolder());
            moviesAtClose = moviesMade();
            workingAtClose = coordinator().isWorking();
        });

        if (c.duringWait) {
            ASSERT_TRUE(shareDuringTheSave());
        } else {
            ASSERT_TRUE(exportUnderWay(before));
        }
        window.setWindowModified(c.edited);
        show.asker.answers
            = {c.stop ? MainWndController::kStopExportButton : MainWndController::kCancelButton,
                MainWndController::kDontSaveButton};
        window.close();
        ASSERT_GE(show.asker.asked.size(), 1u);
        EXPECT_EQ(show.asker.asked[0].informative, MainWndController::kExportRunningInformative);
        EXPECT_EQ(show.asker.asked[0].buttons,
            (QStringList {MainWndController::kStopExportButton, MainWndController::kCancelButton}));
        EXPECT_EQ(approved.count(), 0) << "closed before the export had stopped";
        files->hold.store(false);

        if (c.stop) {
            ASSERT_TRUE(fmtest::spinUntil([&] { return approved.count() == 1; }, 60000));
            EXPECT_FALSE(window.isVisible());
            EXPECT_FALSE(workingAtClose);
            EXPECT_EQ(temporaryAtClose, before) << "the export's pieces outlived the close";
            EXPECT_TRUE(moviesAtClose.isEmpty());
            ASSERT_EQ(ended.count(), 1);
            EXPECT_FALSE(ended.at(0).at(1).toBool());
            ASSERT_EQ(show.asker.asked.size(), c.edited ? 2u : 1u);
            if (c.edited) {
                EXPECT_EQ(show.asker.asked[1].informative, MainWndController::kCloseInformative);
            }
            continue;
        }
        EXPECT_TRUE(window.isVisible());
        ASSERT_TRUE(fmtest::spinUntil([&] { return ended.count() == 1; }, fmtest::kExportWaitMs));
        EXPECT_TRUE(ended.at(0).at(1).toBool()) << show.asker.lastMessage().toStdString();
        EXPECT_EQ(moviesMade().size(), 1);
        EXPECT_EQ(approved.count(), 0);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(show.asker.asked.size(), 1u) << show.asker.lastMessage().toStdString();
    }
}

// Ctrl+Q while the progress window is in front (it is modal, so the main window's own
// shortcut does not reach past it) asks what a close asks: Cancel keeps the export and
// the window; Stop Export ends the export, and then the program. The window carries its
// own Quit on Ctrl+Q; the offscreen platform has no focus window for a key's shortcut,
// so the action is triggered as the key would.
TEST_F(QuitDuringExport, CtrlQOverTheProgressWindowAsksAsACloseDoes)
{
    MainWndController& window = show.window();
    QSignalSpy approved(&window, &MainWndController::closeApproved);
    ASSERT_TRUE(shareDuringTheSave());
    ProgressWndController& progress = coordinator().progressWindow();
    QAction* quit = progress.quitAction();
    ASSERT_TRUE(quit && progress.actions().contains(quit)) << "the progress window has no Quit of its own";
    EXPECT_EQ(quit->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(quit->shortcutContext(), Qt::WindowShortcut);
    show.asker.asked.clear();

    show.asker.answers = {MainWndController::kCancelButton};
    quit->trigger();
    ASSERT_EQ(show.asker.asked.size(), 1u) << "Quit asked nothing";
    EXPECT_EQ(show.asker.asked[0].informative, MainWndController::kExportRunningInformative);
    EXPECT_EQ(show.asker.asked[0].buttons,
        (QStringList {MainWndController::kStopExportButton, MainWndController::kCancelButton}));
    EXPECT_TRUE(coordinator().isExporting());
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(approved.count(), 0);

    show.asker.answers = {MainWndController::kStopExportButton, MainWndController::kDontSaveButton};
    quit->trigger();
    ASSERT_EQ(show.asker.asked.size(), 2u);
    EXPECT_EQ(show.asker.asked[1].informative, MainWndController::kExportRunningInformative);
    files->hold.store(false);
    ASSERT_TRUE(fmtest::spinUntil([&] { return approved.count() == 1; }, 60000))
        << show.asker.lastMessage().toStdString();
    EXPECT_FALSE(coordinator().isWorking());
    EXPECT_FALSE(window.isVisible());
}

// The session's end during an export asks as a close does: Stop Export lets the session
// end once the export's files are gone; Cancel keeps the session and the export.
TEST_F(QuitDuringExport, ASessionEndDuringAnExportAsksAndEndsOnlyOnceItHasStopped)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "kept");
        for (const QString& made : moviesMade()) {
            QFile::remove(QDir(movies).filePath(made));
        }
        show.asker.asked.clear();
        const QStringList before = filesUnder(temporaryFolder());
        QSignalSpy ended(&coordinator(), &ExportCoordinator::exportEnded);
        ASSERT_TRUE(exportUnderWay(before));
        show.asker.answers = {stop ? MainWndController::kStopExportButton : MainWndController::kCancelButton};
        const bool mayEnd = show.window().commitSession();
        ASSERT_EQ(show.asker.asked.size(), 1u);
        EXPECT_EQ(show.asker.asked[0].informative, MainWndController::kExportRunningInformative);
        EXPECT_EQ(mayEnd, stop);
        if (stop) {
            EXPECT_FALSE(coordinator().isWorking());
            EXPECT_EQ(filesUnder(temporaryFolder()), before);
            EXPECT_TRUE(moviesMade().isEmpty());
            ASSERT_EQ(ended.count(), 1);
            EXPECT_FALSE(ended.at(0).at(1).toBool());
            continue;
        }
        EXPECT_TRUE(coordinator().isExporting());
        ASSERT_TRUE(fmtest::spinUntil([&] { return ended.count() == 1; }, fmtest::kExportWaitMs));
        EXPECT_TRUE(ended.at(0).at(1).toBool()) << show.asker.lastMessage().toStdString();
        EXPECT_EQ(moviesMade().size(), 1);
    }
}

// A session that ends with nobody to ask: the running export is stopped as Stop Export
// stops it (its files removed, no movie made) and the edited project saved; the close
// that follows asks nothing.
TEST_F(QuitDuringExport, ASessionEndWithNobodyToAskStopsTheExportAndSavesTheProject)
{
    const QStringList before = filesUnder(temporaryFolder());
    QSignalSpy ended(&coordinator(), &ExportCoordinator::exportEnded);
    ASSERT_TRUE(exportUnderWay(before));
    show.window().setWindowModified(true);
    show.asker.asked.clear();
    show.window().endSessionWithoutAsking();
    EXPECT_FALSE(coordinator().isExporting()) << "the export runs on into the session's end";
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(1).toBool());

    QSignalSpy approved(&show.window(), &MainWndController::closeApproved);
    show.window().close();
    ASSERT_TRUE(fmtest::spinUntil([&] { return approved.count() == 1; }, 120000));
    EXPECT_TRUE(show.asker.asked.empty()) << show.asker.lastMessage().toStdString();
    EXPECT_TRUE(show.storeIdle());
    EXPECT_FALSE(show.window().isWindowModified()) << "the edited project was not saved";
    EXPECT_TRUE(fmtest::spinUntil([&] { return filesUnder(temporaryFolder()) == before; }, 30000))
        << filesUnder(temporaryFolder()).join(", ").toStdString();
    EXPECT_TRUE(moviesMade().isEmpty());
}

namespace {

// The show with music, whose export holds the read of each piece of the music (as a
// disk that stopped answering holds it) while the test holds it.
class QuitDuringAHeldRead : public QuitDuringExport {
protected:
    static constexpr std::chrono::milliseconds kStopWait {1500};
    struct Hold {
        std::atomic<bool> held {true};
        std::atomic<int> holding {0}; // the pieces held now
    };
    std::shared_ptr<Hold> hold = std::make_shared<Hold>();

    void SetUp() override
    {
        show.exportServices.stopWait = kStopWait;
        show.exportServices.conversions = [hold = hold] {
            auto conversion = std::make_unique<TimelineMovieConversion>();
            conversion->converter()->setPieceHook([hold](size_t) {
                hold->holding.fetch_add(1);
                while (hold->held.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                hold->holding.fetch_sub(1);
            });
            return conversion;
        };
        QuitDuringExport::SetUp();
        const QString music = fmtest::makeMusic(QDir(scratch.path()).filePath(QStringLiteral("media")), 6);
        ASSERT_FALSE(music.isEmpty());
        ASSERT_TRUE(show.importMusic(music));
        ASSERT_TRUE(show.save());
    }
    void TearDown() override
    {
        letTheReadGo();
        QuitDuringExport::TearDown();
    }
    void letTheReadGo() { hold->held.store(false); }
    bool readHeld() const { return hold->holding.load() > 0; }
    // The music's file as the export reads it (the project's copy).
    QString musicFile()
    {
        const auto clips = show.window().tracks().music->musicLine()->aryMusicItems();
        return clips.empty() ? QString() : clips.front()->audioPath();
    }
};

// What ffprobe says of a stream of a movie ("v" or "a"): its length in seconds, or -1
// when the movie has no such stream.
double streamLength(const QString& movie, const char* stream)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", stream, "-show_entries", "stream=duration", "-of",
            "default=nw=1:nk=1", movie});
    if (!probe.waitForFinished(60000)) {
        return -1;
    }
    bool number = false;
    const double length = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(&number);
    return number ? length : -1;
}

} // namespace

// Stop Export while the sound's read does not return: the progress window says that the
// export stops and what it still waits for, the close goes on after the stop's bound
// (saying so in the log), and the export's work, counted as under way for the program's
// end, ends once the read returns.
TEST_F(QuitDuringAHeldRead, StopExportIsAnsweredWithinItsBoundSayingWhatItWaitsFor)
{
    const int before = fm::workUnderWay();
    ASSERT_TRUE(show.startMovieExport(movies, QStringLiteral("Held")));
    ASSERT_TRUE(fmtest::spinUntil([&] { return readHeld(); }, 120000));
    EXPECT_GT(fm::workUnderWay(), before) << "the export's sound is not counted as work under way";

    fmtest::LogCatcher log;
    QSignalSpy approved(&show.window(), &MainWndController::closeApproved);
    show.asker.answers = {MainWndController::kStopExportButton};
    show.window().close();
    ProgressWndController& progress = coordinator().progressWindow();
    const QString waitsFor = QStringLiteral("the sound of \u201cmusic.m4a\u201d to be read");
    const QString words
        = ExportCoordinator::kStopping + QLatin1Char(' ') + ExportCoordinator::kStillWaitingFor.arg(waitsFor);
    ASSERT_TRUE(fmtest::spinUntil(
        [&] { return (progress.isVisible() && progress.makingText() == words) || approved.count() > 0; },
        60000))
        << progress.makingText().toStdString();
    EXPECT_EQ(approved.count(), 0) << "the close went on without saying what it waited for";
    EXPECT_FALSE(progress.cancelButton()->isEnabled());

    ASSERT_TRUE(fmtest::spinUntil([&] { return approved.count() == 1; }, 60000))
        << "the close waited for the read without a bound";
    EXPECT_FALSE(progress.isVisible());
    EXPECT_TRUE(coordinator().isWorking()) << "the held read ended before the close";
    const QStringList said = log.lines().filter(QStringLiteral("it still waits for ") + waitsFor);
    EXPECT_EQ(said.size(), 1) << log.lines().join("\n").toStdString();

    letTheReadGo();
    EXPECT_TRUE(fmtest::spinUntil([&] { return !coordinator().isWorking(); }, 60000));
    EXPECT_TRUE(fmtest::spinUntil([&] { return fm::workUnderWay() == before; }, 60000));
    EXPECT_TRUE(moviesMade().isEmpty());
}

// Cancel while the music's reads do not return: once they return, the export opens and
// reads the music no more (before, each piece held went on to read its whole stretch of
// it), and its work ends; a Share pressed meanwhile waits for that end, then makes the
// whole movie, its picture and sound as long as the show.
TEST_F(QuitDuringAHeldRead, ACancelReadsTheMusicNoMoreAndAShareMeanwhileMakesAWholeMovie)
{
    const QString music = musicFile();
    ASSERT_TRUE(QFileInfo::exists(music)) << music.toStdString();
    const int before = fm::workUnderWay();
    ProgressWndController& progress = coordinator().progressWindow();
    for (const bool shareMeanwhile : {false, true}) {
        SCOPED_TRACE(shareMeanwhile ? "a Share meanwhile" : "a cancel alone");
        hold->held.store(true);
        ASSERT_TRUE(show.startMovieExport(movies, QStringLiteral("Held")));
        ASSERT_TRUE(fmtest::spinUntil([&] { return readHeld(); }, 120000));
        // The new export reads the music anew: only a cancel alone is watched.
        fmtest::FileReads reads;
        if (!shareMeanwhile) {
            ASSERT_TRUE(reads.watch(music));
        }
        QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(progress.isVisible());
        EXPECT_TRUE(coordinator().isWorking()) << "the held read ended before the cancel";
        QSignalSpy ended(&coordinator(), &ExportCoordinator::exportEnded);
        if (shareMeanwhile) {
            ASSERT_TRUE(show.startMovieExport(movies, QStringLiteral("Again")));
        }
        letTheReadGo();
        if (!shareMeanwhile) {
            EXPECT_TRUE(fmtest::spinUntil([&] { return !coordinator().isWorking(); }, 60000))
                << "the cancelled export's work did not end";
            EXPECT_TRUE(fmtest::spinUntil([&] { return fm::workUnderWay() == before; }, 60000));
            const QStringList read = reads.since();
            EXPECT_TRUE(read.isEmpty()) << "after the cancel: " << read.join(", ").toStdString();
            EXPECT_TRUE(moviesMade().isEmpty());
            EXPECT_TRUE(ended.isEmpty());
            continue;
        }
        ASSERT_TRUE(fmtest::spinUntil([&] { return ended.count() == 1; }, fmtest::kExportWaitMs));
        ASSERT_TRUE(ended.at(0).at(1).toBool()) << show.asker.lastMessage().toStdString();
        const QString movie = ended.at(0).at(0).toString();
        EXPECT_EQ(moviesMade(), QStringList {QFileInfo(movie).fileName()});
        const double length = show.window().getVideoLength();
        EXPECT_NEAR(streamLength(movie, "v"), length, 0.1);
        EXPECT_NEAR(streamLength(movie, "a"), length, 0.1) << "the movie's sound is not whole";
    }
}

// A DVD being made when the window closes: Stop Export removes its title, the menus made
// so far and the DVD's work folder before the window goes, and makes no DVD.
TEST_F(QuitDuringExport, AStoppedDVDLeavesNoWorkFolderBehind)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty()) {
        GTEST_SKIP() << "dvdauthor is not installed (scripts/install-deps.sh installs it)";
    }
    const QStringList before = filesUnder(temporaryFolder());
    QStringList temporaryAtClose;
    QObject::connect(&show.window(), &MainWndController::closeApproved, &show.window(),
        [&] { temporaryAtClose = filesUnder(temporaryFolder()); });
    coordinator().exportToDVD();
    ExportWndController& w = coordinator().exportWindow();
    ASSERT_TRUE(w.isVisible());
    w.burnTypeChanged(fm::exporting::kDVDFolder);
    show.chooser.directoryAnswers = {movies};
    w.changeDVDOuputDir();
    w.edtDVDName()->setText(QStringLiteral("Trip"));
    QTest::mouseClick(w.btnShare(), Qt::LeftButton);
    ASSERT_TRUE(coordinator().isExporting()) << show.asker.lastMessage().toStdString();
    // Under way: the title is being written and its menus made in the work folder.
    const QString work = QDir(temporaryFolder()).filePath(QStringLiteral("temp/dvd-temp-work"));
    ASSERT_TRUE(fmtest::spinUntil(
        [&] { return !filesUnder(work).isEmpty() || !coordinator().isExporting(); }, fmtest::kExportWaitMs));
    ASSERT_TRUE(coordinator().isExporting()) << "the DVD was made before the test could close";

    QSignalSpy approved(&show.window(), &MainWndController::closeApproved);
    show.asker.asked.clear();
    show.asker.answers = {MainWndController::kStopExportButton};
    show.window().close();
    ASSERT_TRUE(fmtest::spinUntil([&] { return approved.count() == 1; }, 60000));
    ASSERT_EQ(show.asker.asked.size(), 1u) << show.asker.lastMessage().toStdString();
    // The title's converter may still be removing its partial title when the close is
    // approved; it must be gone moments later, and no DVD is made.
    EXPECT_TRUE(fmtest::spinUntil([&] { return filesUnder(temporaryFolder()) == before; }, 30000))
        << "the DVD's pieces outlived the stop: " << filesUnder(temporaryFolder()).join(", ").toStdString()
        << " (at the close: " << temporaryAtClose.join(", ").toStdString() << ")";
    EXPECT_TRUE(moviesMade().isEmpty());
}

// The message that says where the movie or DVD is (no file manager here) comes once the
// progress window has gone, not over it.
TEST_F(QuitDuringExport, TheReadyMessageTakesTheProgressWindowsPlace)
{
    const bool withDVD = !QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty();
    show.desktop.succeed = false;
    for (const bool dvd : {false, true}) {
        if (dvd && !withDVD) {
            continue;
        }
        SCOPED_TRACE(dvd ? "a DVD" : "a movie");
        show.asker.asked.clear();
        bool progressShown = true;
        show.asker.onAsk
            = [&](const fm::AskRequest&) { progressShown = coordinator().progressWindow().isVisible(); };
        QSignalSpy ended(&coordinator(), &ExportCoordinator::exportEnded);
        if (dvd) {
            coordinator().exportToDVD();
            ExportWndController& w = coordinator().exportWindow();
            w.burnTypeChanged(fm::exporting::kDVDFolder);
            show.chooser.directoryAnswers = {movies};
            w.changeDVDOuputDir();
            w.edtDVDName()->setText(QStringLiteral("Trip"));
            QTest::mouseClick(w.btnShare(), Qt::LeftButton);
        } else {
            ASSERT_TRUE(show.startMovieExport(movies, QStringLiteral("Trip")));
        }
        ASSERT_TRUE(fmtest::spinUntil(
            [&] { return ended.count() == 1 && !show.asker.asked.empty(); }, fmtest::kExportWaitMs))
            << "no message";
        EXPECT_TRUE(ended.at(0).at(1).toBool());
        ASSERT_EQ(show.asker.asked.size(), 1u);
        EXPECT_EQ(show.asker.asked[0].message, dvd ? DVDExporter::kDVDReady : ExportCoordinator::kMovieReady);
        EXPECT_FALSE(progressShown) << "the message came over the progress window";
    }
    show.asker.onAsk = nullptr;
}
