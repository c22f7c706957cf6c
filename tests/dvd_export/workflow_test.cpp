// The DVD build: its step lists, a whole build to a folder, an image and a file drive, and
// the ways a build can go wrong without losing or faking anything.

#include "dvd_export/dvd_export_support.h"
#include "dvd_make/fake_burn_backend.h"

#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Control/WhereItIs.h"
#include "Fenmoor/Source/Convert/dvd/BurnDVDWorkflow.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "QuorvinDVDMake/DVDBurn.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDTool.h"
#include "platform/foundation/SharedState.h"
#include "support/fixtures.h"
#include "support/log_catcher.h"
#include "support/small_disk.h"
#include "support/widgets/ui_fakes.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace dvdexport;
using W = BurnDVDWorkflow;

namespace {

// A file that cannot be opened reads as an empty array, just as an empty file does, so a caller
// that compares contents has to learn elsewhere that the file is there.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a project of one title, with one menu page if asked. With link set, the title's output
// file is the given file itself, so it counts as already converted and the workflow links it into
// the work folder. Without link the workflow puts a title step in front to convert it.
std::shared_ptr<DVDLibrary> project(const QString& titleFile, bool menu, bool link = true)
{
    auto dvd = std::make_shared<DVDLibrary>();
    dvd->setAspectType(1);
    dvd->setDvdBitrate(8000);
    dvd->setLoopVideo(true);
    if (menu) {
        dvd->setCurrentMenu(defaultPage(1));
    }
    auto title = DVDExporter::createNewTitleByPath(titleFile);
    EXPECT_TRUE(title);
    if (link) {
        title->setOutputTitleFile(titleFile);
    }
    dvd->setTitles({title});
    // The menu is updated last, when both the page and the list of titles are in place.
    dvd->updateDVDMenu();
    return dvd;
}

// Runs a built workflow on a thread of its own while the GUI thread's events turn;
// checks that progress never goes back and ends at exactly 1.
void runWorkflow(W& workflow, const std::function<void()>& whileRunning = {})
{
    // Written by the worker and read by the GUI thread, hence atomic. It is set only after start()
    // has returned, so the pump does not end while a step is still running.
    std::atomic<bool> done {false};
    std::thread worker([&] {
        workflow.start();
        done.store(true);
    });
    double last = 0.0;
    bool grew = true;
    // Each turn of the pump compares the progress with the reading before it. An unchanged value
    // is allowed, while a single drop leaves grew false for the rest of the run. The last argument
    // is the limit in milliseconds.
    pumpUntil(
        [&] {
            const double now = workflow.progress();
            grew = grew && now >= last;
            last = now;
            // The hook runs here on the GUI thread, between two readings of the progress, so it
            // can look at the fakes and answer a sheet while the worker waits in a step.
            if (whileRunning) {
                whileRunning();
            }
            return done.load();
        },
        240000);
    // The join comes even when the pump ran out of time, because destroying a std::thread that is
    // still joinable ends the process. It has no limit of its own and waits until start() returns.
    worker.join();
    // Events the worker posted just before it ended may still be queued. They are delivered here,
    // so the caller sees their effects.
    QCoreApplication::processEvents();
    EXPECT_TRUE(grew) << "progress went back";
    EXPECT_EQ(workflow.progress(), 1.0);
}

// Compares the device numbers of the two paths. A path that cannot be examined gives false, the
// same answer as two different file systems.
bool sameFileSystem(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// One export through the exporter, with fakes for the questions, the sheet and the desktop. The
// exporter gets the addresses of the fakes, which are declared before it, so the run lets go of
// the exporter before the fakes are destroyed. The finished handler captures this object, so the
// run has to stay where it is, alive, until the export ends.
class ExportRun {
public:
    explicit ExportRun(bool menu = false)
    {
        exporter = DVDExporter::create({&asker, &sheet, &desktop});
        // The calls are counted as well as the outcome stored, so a test can check that the end is
        // told exactly once.
        exporter->setFinishedHandler([this](const DVDExporter::Outcome& o) {
            outcome = o;
            ++finished;
        });
        // A null page stands for a DVD without a menu.
        exporter->buildDVDMenu(menu ? defaultPage(1) : nullptr, 1, 0);
    }
    void waitForEnd()
    {
        // Turns the event loop until the exporter reports its end. A failed ASSERT leaves only
        // this helper, not the test that called it, so the test goes on to its own checks.
        ASSERT_TRUE(pumpUntil([this] { return exporter->isFinished(); }, 240000));
    }

    fmtest::FakeAsker asker;
    FakeSheet sheet;
    fmtest::SpyDesktopServices desktop;
    std::shared_ptr<DVDExporter> exporter;
    DVDExporter::Outcome outcome;
    int finished = 0;
};

// The tests share one short title, generated once for the suite, while their targets and work
// folders go into folders of their own. The suite also moves the process-wide temporary root,
// which has to be put back at the end for the suites that run after it.
class DVDBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media_ = new fmtest::TempDir;
        // A temporary root of this suite's own: builds of parallel test processes never
        // meet in one work folder.
        rootBefore_ = fm::SharedState::instance().g_TempPath.get();
        // The old root has been saved by now. From here on, builds that use the shared setting
        // work inside the suite's own folder.
        fm::SharedState::instance().g_TempPath.set(media_->file(QStringLiteral("temporary-root")));
        // The title is written into the media folder, so that folder has to be made first.
        ASSERT_TRUE(writeTimeCodedTitle(title(), 3.0));
    }
    static void TearDownTestSuite()
    {
        // The setting goes back before the folder is deleted, so it does not point at a folder
        // that is gone.
        fm::SharedState::instance().g_TempPath.set(rootBefore_);
        delete media_;
        media_ = nullptr;
    }
    // Valid only between the suite's set-up and tear-down, since it goes through media_.
    static QString title() { return media_->file(QStringLiteral("tempVideo.dvd")); }
    static fmtest::TempDir* media_;
    static inline QString rootBefore_;
    // GoogleTest makes a new fixture object for each test, so two tests can use the same target
    // name. Exports within one test share this folder and need different names.
    fmtest::TempDir out_;
};
fmtest::TempDir* DVDBuild::media_ = nullptr;

} // namespace

TEST(BurnDVDWorkflow, StepListsFollowTheTargetsAndTheMenu)
{
    fmtest::TempDir dir;
    const QString file = dir.file(QStringLiteral("title.dvd"));
    ASSERT_TRUE(writeTimeCodedTitle(file, 1.5));
    // The burner is made on a fake backend and handed only to the case that burns. No step runs in
    // the loop below, so the fake is not written to.
    auto burner = std::make_shared<DVDBurn>(std::make_shared<dvdtest::FakeBurnBackend>());
    struct Case {
        const char* what;
        bool menu, link, folder, iso, burn;
        QStringList steps;
    };
    // The three menu steps keep this order and come as a block before the authoring.
    const QStringList menuSteps {W::kMenuVideoStep, W::kMenuStep, W::kMenuCleanStep};
    // The image step appears when an image is asked for and also when only a burner is given,
    // since the burn writes an image. A folder alone needs none, and a folder with an image needs
    // just one. A title that is not linked adds the title step at the front, and the final step
    // closes each list.
    const Case cases[] = {
        {"no menu, folder", false, true, true, false, false,
            {W::kAuthorStep, W::kStreamCleanStep, W::kFinalStep}},
        {"no menu, image", false, true, false, true, false,
            {W::kAuthorStep, W::kStreamCleanStep, W::kImageStep, W::kFinalStep}},
        {"no menu, burner", false, true, false, false, true,
            {W::kAuthorStep, W::kStreamCleanStep, W::kImageStep, W::kBurnStep, W::kFinalStep}},
        {"menu, folder and image", true, true, true, true, false,
            menuSteps + QStringList {W::kAuthorStep, W::kStreamCleanStep, W::kImageStep, W::kFinalStep}},
        {"title to convert", false, false, true, false, false,
            {W::kTitleStep, W::kAuthorStep, W::kStreamCleanStep, W::kFinalStep}},
    };
    for (const Case& c : cases) {
        W workflow;
        const QString folder = c.folder ? dir.file(QStringLiteral("folder")) : QString();
        const QString iso = c.iso ? dir.file(QStringLiteral("image.iso")) : QString();
        // burn() lays out the steps and makes the work folder but runs nothing; that is left to
        // start(). The list can therefore be checked without building a DVD.
        ASSERT_TRUE(workflow.burn(project(file, c.menu, c.link), QStringLiteral("NAME"), dir.file("work"),
            folder, iso, c.burn ? burner : nullptr))
            << c.what;
        EXPECT_EQ(workflow.stepNames(), c.steps) << c.what;
        EXPECT_TRUE(QFileInfo(workflow.workFolder()).isDir()) << c.what;
        // The work folder is a direct child of the work path given, not the work path itself.
        EXPECT_EQ(
            QFileInfo(workflow.workFolder()).dir().absolutePath(), QDir(dir.file("work")).absolutePath());
        // A converted title is not copied: the work folder holds a symbolic link to it, named
        // after its index, title0.dvd for the first.
        if (c.link) {
            EXPECT_TRUE(QFileInfo(workflow.workFolder() + "/title0.dvd").isSymLink()) << c.what;
        }
        // The workflow was never started, so its final step cannot remove the work folder and the
        // test does it.
        QDir(workflow.workFolder()).removeRecursively();
    }

    // Without a work path nothing is made beside the root: the build only ends, failed.
    W nowhere;
    EXPECT_FALSE(nowhere.burn(project(file, false), "N", QString(), dir.file("f3"), {}, nullptr));
    // The failed burn() leaves the final step alone in the list, so start() may still be called
    // and leads to a proper end.
    EXPECT_EQ(nowhere.stepNames(), QStringList {W::kFinalStep});
    nowhere.start();
    EXPECT_EQ(nowhere.outcome(), W::Outcome::Failed);
    EXPECT_FALSE(QFileInfo::exists(dir.file("f3")));

    // A linked title of M MiB counts only in the part the divisor leaves out.
    W linked;
    ASSERT_TRUE(linked.burn(project(file, false), "N", dir.file("work"), dir.file("f2"), {}, nullptr));
    const double mib = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    // For a title of 10 MiB, zeroProgress() is 10 and totalProgress() is 10.3. The difference,
    // 0.3, is the work this build has to do itself. The small tolerance only covers floating-point
    // rounding.
    EXPECT_NEAR(linked.zeroProgress(), mib, 1e-9);
    EXPECT_NEAR(linked.totalProgress() - linked.zeroProgress(), 0.03 * mib, 1e-9);
    // The linked title's megabytes do not show as progress, so the build starts at 0 although that
    // part is already there.
    EXPECT_EQ(linked.progress(), 0.0);
    QDir(linked.workFolder()).removeRecursively();

    struct Music {
        double menu, piece;
        int copies;
    };
    // The count is the menu's length divided by the piece's, rounded up: 15 / 4 is 3.75 and gives
    // 4 copies, 15 / 3 gives 5. A piece as long as the menu, or longer, gives 1. A menu or a piece
    // of half a second gives 0.
    for (const Music& m : {Music {15, 4, 4}, Music {15, 0.5, 0}, Music {0.5, 4, 0}, Music {15, 15, 1},
             Music {15, 20, 1}, Music {15, 3, 5}}) {
        EXPECT_EQ(W::musicRepeatCount(m.menu, m.piece), m.copies) << m.menu << " / " << m.piece;
    }
}

TEST_F(DVDBuild, AShowBecomesAFolderAnImageAndABurnedDiscWithAMenu)
{
    // A 20 s show with the default 15 s menu, NTSC 16:9, to a folder and an image in one build.
    const QString show = out_.file(QStringLiteral("show.dvd"));
    ASSERT_TRUE(writeTimeCodedTitle(show, 20.0));
    fmtest::FakeAsker asker;
    W workflow;
    // This build has no burner, so no sheet for a failed burn is supplied.
    workflow.setServices({&asker, nullptr});
    workflow.setPollIntervals(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
    const QString folder = out_.file(QStringLiteral("My DVD"));
    const QString iso = out_.file(QStringLiteral("My DVD.iso"));
    ASSERT_TRUE(workflow.burn(
        project(show, true), QStringLiteral("MY_DVD"), out_.file("work"), folder, iso, nullptr));
    // The path is noted before the run, so that the removal of the folder can be checked after it.
    const QString work = workflow.workFolder();
    // The catcher has to exist before the run starts, or the first lines of the tools would be
    // missed.
    fmtest::LogCatcher log;
    runWorkflow(workflow);

    EXPECT_EQ(workflow.outcome(), W::Outcome::Succeeded)
        << workflow.failedStep().toStdString() << ": " << workflow.errorString().toStdString();
    EXPECT_TRUE(asker.asked.empty()) << asker.lastMessage().toStdString();
    // The targets are listed with the folder first and the image after it.
    EXPECT_EQ(workflow.writtenTargets(), (QStringList {folder, iso}));
    EXPECT_FALSE(QFileInfo::exists(work)) << "the work folder is removed";
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.filter(QStringLiteral("dvdauthor:")).size() > 0) << "the tools' output is logged";
    EXPECT_TRUE(lines.filter(QStringLiteral("spumux:")).size() > 0);
    // A single warning in the log fails the test, even when the build itself succeeded and the
    // disc can be read.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QLatin1String("WARN"))) << line.toStdString();
    }

    const dvdtest::DiscInfo disc = dvdtest::readDisc(folder);
    ASSERT_TRUE(disc.opened);
    EXPECT_EQ(disc.titles, 1);
    EXPECT_EQ(disc.menuPgcs, 2) << "the root menu and the one page";
    EXPECT_GT(disc.menuButtons, 0);
    // The length is read back from the authored disc, with half a second of tolerance around the
    // 20 s that went in.
    EXPECT_NEAR(disc.firstTitleSeconds, 20.0, 0.5);
    EXPECT_EQ(dvdtest::isoVolumeName(iso), QStringLiteral("MY_DVD"));
    EXPECT_EQ(dvdtest::readDisc(iso).titles, 1);

    // The image burnt onto a file drive is the image, byte for byte.
    const QString drive = out_.file(QStringLiteral("disc.bin"));
    DVDBurn burner;
    // The stdio: prefix makes the burner take an ordinary file as its drive, so a real write runs
    // without any hardware.
    burner.setDevice(DVDBurn::Device {QStringLiteral("stdio:") + drive, QStringLiteral("file")});
    burner.prepareForBurn();
    ASSERT_TRUE(burner.burnISOPath(iso));
    EXPECT_TRUE(burner.isFinished()) << burner.errorString().toStdString();
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both images into the log on a
    // mismatch.
    EXPECT_TRUE(readAll(drive) == readAll(iso));
}

TEST_F(DVDBuild, AnExportToAFolderRevealsItAndFinishes)
{
    ExportRun run;
    // "X.ISO" is not an image: the test of the extension is exact.
    const QString target = out_.file(QStringLiteral("X.ISO"));
    ASSERT_TRUE(run.exporter->startBurnDVDVideo(title(), target, QStringLiteral("X")));
    // The kind of target is settled by the time startBurnDVDVideo() returns: X.ISO is stored as
    // the folder, and the image path stays empty.
    EXPECT_EQ(run.exporter->outputfolder(), target);
    EXPECT_TRUE(run.exporter->outputIso().isEmpty());
    EXPECT_FALSE(run.exporter->isFinished());
    run.waitForEnd();
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Succeeded) << run.outcome.message.toStdString();
    EXPECT_TRUE(QFileInfo(target + "/VIDEO_TS").isDir());
    EXPECT_EQ(dvdtest::readDisc(target).titles, 1);
    EXPECT_EQ(run.desktop.revealedFiles, QStringList {target});
    // The exporter drops its project at the end but still knows the path of the work folder, which
    // the next check uses.
    EXPECT_FALSE(run.exporter->dvd()) << "the project is released";
    EXPECT_FALSE(QFileInfo::exists(run.exporter->workFolder()));
}

TEST_F(DVDBuild, WithoutAFileManagerTheFinishedDVDIsToldInWordsAndItsPathCopied)
{
    // A desktop that takes the request and then finds nothing to open, and one that
    // refuses at once; a folder and an image.
    const struct {
        const char* name;
        // With succeed and failLater both true, the desktop accepts the request and reports the
        // failure afterwards. With succeed false it refuses in the call itself. The message has to
        // be the same either way.
        bool succeed, failLater;
    } cases[] = {{"Trip", true, true}, {"Trip.iso", false, false}};
    for (const auto& c : cases) {
        ExportRun run;
        run.desktop.succeed = c.succeed;
        run.desktop.failLater = c.failLater;
        // The answer is queued before the export starts, because the question may come while the
        // test is still waiting for the end.
        run.asker.answers = {fm::kCopyPath};
        // Emptied for each case, so text left by the case before cannot satisfy the check below.
        QGuiApplication::clipboard()->clear();
        const QString target = out_.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(run.exporter->startBurnDVDVideo(title(), target, QStringLiteral("TRIP")));
        run.waitForEnd();
        ASSERT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Succeeded)
            << run.outcome.message.toStdString();
        // The DVD is revealed first in both cases. The words come only after that has failed.
        EXPECT_EQ(run.desktop.revealedFiles, QStringList {target}) << c.name;
        // A late refusal can arrive after the exporter has finished, so the message gets up to two
        // more seconds.
        ASSERT_TRUE(pumpUntil([&] { return !run.asker.asked.empty(); }, 2000)) << c.name;
        ASSERT_EQ(run.asker.asked.size(), 1u) << c.name;
        const fm::AskRequest& said = run.asker.asked[0];
        EXPECT_EQ(said.message, DVDExporter::kDVDReady);
        // The folder and the file name are given as two separate parts. The folder is written with
        // the platform's own separators, as is the path on the clipboard.
        EXPECT_EQ(said.informative,
            fm::kIsInTheFolder.arg(QDir::toNativeSeparators(out_.path()), QString::fromLatin1(c.name)));
        EXPECT_EQ(said.buttons, (QStringList {QStringLiteral("OK"), fm::kCopyPath}));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(target)) << c.name;
    }
    // Shown by the desktop: nothing is said.
    ExportRun shown;
    ASSERT_TRUE(shown.exporter->startBurnDVDVideo(title(), out_.file("Shown"), QStringLiteral("SHOWN")));
    shown.waitForEnd();
    // The condition is never true, so the pump runs its full 100 ms and gives a late message time
    // to show up.
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(shown.asker.asked.empty()) << shown.asker.lastMessage().toStdString();
}

TEST_F(DVDBuild, FailuresMakeNoTargetAndSaySo)
{
    {
        // No dvdauthor: the failure panel names the step; no target, nothing revealed.
        fmtest::TempDir noTools;
        // An empty folder takes the place of the tools' folder, so dvdauthor is not found. The
        // title is already converted and there is no menu, so authoring is the first step that
        // needs a tool.
        DVDTool::setOverrideFolder(noTools.path());
        ExportRun run;
        const QString target = out_.file(QStringLiteral("no-tools"));
        ASSERT_TRUE(run.exporter->startBurnDVDVideo(title(), target, QStringLiteral("N")));
        run.waitForEnd();
        // The override is static and would hold for later exports too. It is lifted only after the
        // build has ended, since the tools are looked for while the build runs.
        DVDTool::setOverrideFolder({});
        EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Failed);
        EXPECT_EQ(run.outcome.failedStep, W::kAuthorStep);
        // Exactly one panel is shown: the failure is told once.
        ASSERT_EQ(run.asker.asked.size(), 1u);
        EXPECT_EQ(run.asker.asked.front().message, QStringLiteral("The DVD could not be made."));
        EXPECT_TRUE(run.asker.asked.front().informative.contains(QLatin1String("dvdauthor")));
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(run.desktop.revealedFiles.isEmpty());
    }
    {
        // A target that exists is refused and kept as it was.
        const QString target = out_.file(QStringLiteral("taken"));
        ASSERT_TRUE(QDir().mkpath(target));
        QFile mine(target + QStringLiteral("/mine.txt"));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("keep me");
        mine.close();
        ExportRun run;
        // The start is accepted although the target exists. The refusal arrives as the outcome of
        // the export, so the test has to wait for the end.
        ASSERT_TRUE(run.exporter->startBurnDVDVideo(title(), target, QStringLiteral("T")));
        run.waitForEnd();
        EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Failed);
        EXPECT_TRUE(run.outcome.message.contains(QLatin1String("already exists")));
        EXPECT_EQ(readAll(target + QStringLiteral("/mine.txt")), QByteArray("keep me"));
        // One entry is left, the file put there beforehand, so the refused build added nothing to
        // the folder.
        EXPECT_EQ(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
        EXPECT_TRUE(run.desktop.revealedFiles.isEmpty());
    }
    {
        // A converted file under 1 s cannot be a title.
        const QString shortFile = out_.file(QStringLiteral("short.dvd"));
        ASSERT_TRUE(writeTimeCodedTitle(shortFile, 0.5));
        ExportRun run;
        // Unlike an occupied target, a title that is too short is refused within the call. The
        // exporter is then already finished and its handler has been called, so there is nothing
        // to wait for.
        EXPECT_FALSE(run.exporter->startBurnDVDVideo(shortFile, out_.file("short"), QStringLiteral("S")));
        EXPECT_TRUE(run.exporter->isFinished());
        EXPECT_EQ(run.finished, 1);
        ASSERT_EQ(run.asker.asked.size(), 1u);
        EXPECT_EQ(run.asker.lastMessage(), QStringLiteral("Convert failed"));
    }
}

// A DVD into a folder that is not there: the folder is made with its parents, as a
// movie's is, and the DVD lands in it. Where a file stands in the way the build is
// refused, naming the folder, in words that carry none of the build's own step names.
TEST_F(DVDBuild, ATargetsMissingFolderIsMadeOrWhatStandsInTheWayIsNamed)
{
    {
        ExportRun run;
        // Neither Movies nor Holiday exists yet, so more than one level has to be made.
        const QString target = out_.file(QStringLiteral("Movies/Holiday/Trip"));
        ASSERT_TRUE(run.exporter->startBurnDVDVideo(title(), target, QStringLiteral("TRIP")));
        run.waitForEnd();
        EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Succeeded)
            << run.outcome.failedStep.toStdString() << ": " << run.outcome.message.toStdString();
        EXPECT_TRUE(QFileInfo(target + QStringLiteral("/VIDEO_TS")).isDir());
        EXPECT_EQ(run.desktop.revealedFiles, QStringList {target});
    }
    {
        // An ordinary file whose path is then used as if it were a folder, so no folder can be
        // made below it.
        QFile notes(out_.file(QStringLiteral("notes.txt")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.close();
        const QString folder = out_.file(QStringLiteral("notes.txt/Movies"));
        ExportRun run;
        ASSERT_TRUE(run.exporter->startBurnDVDVideo(title(), folder + QStringLiteral("/Trip.iso"), "TRIP"));
        run.waitForEnd();
        EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Failed);
        ASSERT_EQ(run.asker.asked.size(), 1u);
        const QString said = run.asker.asked.front().informative;
        // The folder named is the one that was to hold the image, notes.txt/Movies, not the file
        // that blocks it.
        EXPECT_TRUE(said.startsWith(QStringLiteral("The export folder \u201c%1\u201d").arg(folder)))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("prepare"))) << said.toStdString();
        // With no step to blame, failedStep stays empty and the message has to explain the failure
        // by itself.
        EXPECT_TRUE(run.outcome.failedStep.isEmpty()) << run.outcome.failedStep.toStdString();
        EXPECT_TRUE(run.desktop.revealedFiles.isEmpty());
    }
}

TEST_F(DVDBuild, TargetsOnAnotherFileSystemArriveWhole)
{
    const QString shm = QStringLiteral("/dev/shm");
    const QString root = FileManagerExtention::temporaryRoot();
    // The target has to be on another file system than the work folder: a rename cannot cross from
    // one to the other, so the finished DVD has to be copied. Where both are the same, or there is
    // no /dev/shm, the test is skipped rather than failed.
    if (!QFileInfo(shm).isDir() || sameFileSystem(shm, root)) {
        GTEST_SKIP() << "no second file system beside the temporary folder here";
    }
    // Removes itself and what was exported into it when the test ends.
    QTemporaryDir far(shm + QStringLiteral("/fenmoor-test-XXXXXX"));
    ASSERT_TRUE(far.isValid());
    ExportRun run;
    const QString folder = far.filePath(QStringLiteral("far"));
    ASSERT_TRUE(run.exporter->startBurnDVDVideo(title(), folder, QStringLiteral("FAR")));
    run.waitForEnd();
    EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Succeeded) << run.outcome.message.toStdString();
    EXPECT_EQ(dvdtest::readDisc(folder).titles, 1);
    EXPECT_TRUE(
        QDir(folder).entryList(QDir::Hidden | QDir::NoDotAndDotDot | QDir::AllEntries).contains("VIDEO_TS"));
    // Hidden entries are listed too, so a partial copy under a dotted name would also be found.
    // This check has to come before the image export, which adds a second entry.
    EXPECT_EQ(QDir(far.path()).entryList(QDir::Hidden | QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList {QStringLiteral("far")})
        << "no partial copy is left beside it";

    ExportRun image;
    const QString iso = far.filePath(QStringLiteral("far.iso"));
    ASSERT_TRUE(image.exporter->startBurnDVDVideo(title(), iso, QStringLiteral("FAR")));
    image.waitForEnd();
    EXPECT_EQ(dvdtest::isoVolumeName(iso), QStringLiteral("FAR"));
    EXPECT_EQ(image.desktop.revealedFiles, QStringList {iso});
}

TEST_F(DVDBuild, ABurnNeedsRoomAndRetriesOnlyWithABlankDisc)
{
    // The test keeps its own hold on the backend, so it can change the disc while a burn is
    // running. The count of writes carries over from one block to the next.
    auto backend = std::make_shared<dvdtest::FakeBurnBackend>();
    auto burner = std::make_shared<DVDBurn>(backend);
    burner->setDevice(DVDBurn::Device {QString::fromLatin1(dvdtest::FakeBurnBackend::kAddress), "FAKE"});
    {
        // Writable space equal to the image: refused, nothing burnt.
        fmtest::FakeAsker asker;
        W workflow;
        workflow.setServices({&asker, nullptr});
        // Neither a folder nor an image is asked for, so the disc is the only target and the image
        // exists just inside the work folder, as dvd.iso.
        ASSERT_TRUE(workflow.burn(project(title(), false), "ROOM", out_.file("work"), {}, {}, burner));
        // The image is not written yet, so its size is unknown. The backend gets its path instead,
        // and the writable space then equals whatever size the image turns out to have. The path
        // is known only after burn() and is needed before the run.
        backend->setWritableFromFile(workflow.workFolder() + QStringLiteral("/dvd.iso"));
        runWorkflow(workflow);
        backend->setWritableFromFile({});
        ASSERT_FALSE(asker.asked.empty());
        // Space equal to the image is not enough; the disc must have more.
        EXPECT_EQ(asker.asked.front().message, QStringLiteral("DVD Disc space is not enough."));
        EXPECT_EQ(
            asker.asked.front().informative, QStringLiteral("you can remove some video and try again."));
        EXPECT_EQ(backend->writes(), 0);
        EXPECT_FALSE(workflow.burnSuccess());
        EXPECT_FALSE(QFileInfo::exists(workflow.workFolder()));
    }
    {
        // A failed burn: the sheet offers Retry once a blank disc with room is in.
        backend->setBlankDisc(4700000000LL);
        // The first write fails and the disc is ejected with it, so the sheet comes up with no
        // disc in the burner.
        backend->setFailNextWrite(true);
        backend->setEjectOnFailure(true);
        fmtest::FakeAsker asker;
        FakeSheet sheet;
        W workflow;
        workflow.setServices({&asker, &sheet});
        workflow.setPollIntervals(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
        ASSERT_TRUE(workflow.burn(project(title(), false), "RETRY", out_.file("work"), {}, {}, burner));
        bool sawDisabled = false;
        bool inserted = false;
        bool answered = false;
        // Works across several turns of the pump. Nothing happens until the sheet is up. On the
        // first turn that sees it, the state of Retry is noted and a blank disc goes in. On a
        // later turn, once Retry has become enabled, it is pressed, and answered keeps it from
        // being pressed twice.
        runWorkflow(workflow, [&] {
            if (!sheet.up) {
                return;
            }
            if (!inserted) {
                sawDisabled = !sheet.retryEnabled;
                backend->setBlankDisc(4700000000LL);
                inserted = true;
            } else if (sheet.retryEnabled && !answered) {
                answered = true;
                // Button 0 is Retry, the first in the sheet's list.
                sheet.answer(0);
            }
        });
        ASSERT_EQ(sheet.requests.size(), 1u);
        EXPECT_EQ(sheet.requests.front().message, QStringLiteral("Burn Failed"));
        EXPECT_EQ(sheet.requests.front().buttons, (QStringList {"Retry", "Cancel"}));
        EXPECT_TRUE(sawDisabled) << "Retry starts disabled while no disc is in";
        EXPECT_TRUE(answered);
        // The block before wrote nothing, so these are the failed write and the repeated one.
        EXPECT_EQ(backend->writes(), 2);
        EXPECT_TRUE(workflow.burnSuccess());
        ASSERT_FALSE(asker.asked.empty());
        EXPECT_EQ(asker.lastMessage(), QStringLiteral("DVD Burn Success"));
        // The backend is shared with the next block, which should not inherit the ejecting.
        backend->setEjectOnFailure(false);
    }
    {
        // A disc holding data is erased only when the person agrees.
        backend->setMedia({true, false, true, 4700000000, 0, 4000000});
        fmtest::FakeAsker asker;
        asker.answers.push_back(QStringLiteral("Cancel"));
        W workflow;
        workflow.setServices({&asker, nullptr});
        // The earlier burns have already been counted, so the check compares with this number
        // instead of with 0.
        const int before = backend->writes();
        ASSERT_TRUE(workflow.burn(project(title(), false), "KEEP", out_.file("work"), {}, {}, burner));
        runWorkflow(workflow);
        EXPECT_EQ(backend->writes(), before);
        // Refusing the erase counts as the person's choice: the outcome is Cancelled, not Failed.
        EXPECT_EQ(workflow.outcome(), W::Outcome::Cancelled);
        ASSERT_FALSE(asker.asked.empty());
        EXPECT_EQ(asker.asked.front().message, QStringLiteral("The disc in the burner holds data."));
    }
}

// A step that throws (here the burn, with no memory for its write) fails as that step
// with its reason instead of ending the process; the final step still runs and removes
// the work folder.
TEST_F(DVDBuild, AStepThatThrowsFailsAsThatStepAndTheWorkFolderGoes)
{
    auto backend = std::make_shared<dvdtest::FakeBurnBackend>();
    auto burner = std::make_shared<DVDBurn>(backend);
    burner->setDevice(DVDBurn::Device {QString::fromLatin1(dvdtest::FakeBurnBackend::kAddress), "FAKE"});
    backend->setThrowOnNextWrite(true);
    fmtest::FakeAsker asker;
    W workflow;
    workflow.setServices({&asker, nullptr});
    ASSERT_TRUE(workflow.burn(project(title(), false), "THROWS", out_.file("work"), {}, {}, burner));
    // The workflow runs on a std::thread here, where an exception that got out of start() would
    // end the process.
    runWorkflow(workflow);
    EXPECT_TRUE(workflow.isFinished());
    EXPECT_EQ(workflow.outcome(), W::Outcome::Failed);
    EXPECT_EQ(workflow.failedStep(), W::kBurnStep);
    EXPECT_TRUE(workflow.errorString().contains(QLatin1String("not enough memory")))
        << workflow.errorString().toStdString();
    EXPECT_FALSE(workflow.burnSuccess());
    // The write that threw is not counted, unlike the failed write in the retry test.
    EXPECT_EQ(backend->writes(), 0);
    EXPECT_FALSE(QFileInfo::exists(workflow.workFolder())) << "the work folder is removed";
}

TEST_F(DVDBuild, CancelDuringTheMenuStillEndsTheBuild)
{
    // A menu is asked for because its steps come first, which makes the early progress theirs.
    ExportRun run(true);
    const QString target = out_.file(QStringLiteral("cancelled"));
    ASSERT_TRUE(run.exporter->startBurnDVDVideo(title(), target, QStringLiteral("C")));
    bool cancelled = false;
    // The cancel is sent once, from the GUI thread, as soon as the progress leaves 0. The pump
    // then keeps turning until the exporter has wound the build down.
    pumpUntil(
        [&] {
            if (!cancelled && run.exporter->progress() > 0.0) {
                run.exporter->cancel();
                cancelled = true;
            }
            return run.exporter->isFinished();
        },
        240000);
    ASSERT_TRUE(run.exporter->isFinished());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(run.finished, 1) << "the end is told";
    EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(run.desktop.revealedFiles.isEmpty());
    // A cancelled export shows no panel, whereas a failed one shows exactly one.
    EXPECT_TRUE(run.asker.asked.empty());
    // An empty path would pass the check below without proving anything, as no file exists under
    // it.
    ASSERT_FALSE(run.exporter->workFolder().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(run.exporter->workFolder())) << "the work folder is removed";
}

// A full disk under the work folder or under the target: the person is told the disk is
// full (the tools themselves say "Error 0 -- Success" or "Input/output error"); a DVD
// made but not put in place is kept in the data folder, which no launch empties; no
// target and no work folder are left behind.
TEST_F(DVDBuild, AFullDiskIsNamedAndWhatWasMadeIsKept)
{
    struct Case {
        const char* what;
        bool workOnFullDisk; // else the target is there
        bool image;
    };
    auto& shared = fm::SharedState::instance();
    // Both settings belong to the whole process, so their values are kept for putting back after
    // each case.
    const QString rootBefore = shared.g_TempPath.get();
    const QString dataBefore = shared.g_StrBundleIDPath.get();
    for (const Case c :
        {Case {"work folder, folder target", true, false}, Case {"work folder, image", true, true},
            Case {"folder target", false, false}, Case {"image target", false, true}}) {
        SCOPED_TRACE(c.what);
        fmtest::SmallDisk disk(QStringLiteral("600k"));
        // A system that does not allow the mount skips the test here instead of failing it.
        if (!disk.mounted()) {
            GTEST_SKIP() << "a small file system needs the right to mount one";
        }
        // Each case has a data folder of its own, so a DVD kept by one case cannot be found by the
        // next.
        const QString data = out_.file(QStringLiteral("data-%1").arg(c.what));
        shared.g_StrBundleIDPath.set(data);
        if (c.workOnFullDisk) {
            shared.g_TempPath.set(disk.file("root"));
        }
        const QString name = c.image ? QStringLiteral("disc.iso") : QStringLiteral("disc");
        // Only one side is on the small disk. For the case "work folder, image" the target is in
        // the ordinary output folder, as "work folder, image disc.iso". For "image target" it is
        // disc.iso on the small disk, and the work folder stays at the usual root.
        const QString target
            = c.workOnFullDisk ? out_.file(QStringLiteral("%1 %2").arg(c.what, name)) : disk.file(name);
        ExportRun run;
        ASSERT_TRUE(run.exporter->startBurnDVDVideo(title(), target, QStringLiteral("FULL")));
        run.waitForEnd();
        // Put back as soon as the build has ended and before the checks, since a failed ASSERT
        // below leaves the test at once.
        shared.g_TempPath.set(rootBefore);
        shared.g_StrBundleIDPath.set(dataBefore);

        EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Failed);
        const QString said = run.outcome.message;
        EXPECT_TRUE(said.contains(QLatin1String("The disk is full"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("Input/output error"))) << said.toStdString();
        ASSERT_EQ(run.asker.asked.size(), 1u);
        EXPECT_TRUE(run.asker.asked.front().informative.contains(QLatin1String("The disk is full")));
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(QFileInfo::exists(run.exporter->workFolder()));
        const QString kept = data + QStringLiteral("/Kept Exports/") + name;
        // With the work folder on the full disk no DVD was finished, so there is nothing to keep.
        // With the target on it the DVD was complete, and the message has to give the place where
        // it now lies.
        if (c.workOnFullDisk) {
            EXPECT_FALSE(QFileInfo::exists(kept));
        } else {
            EXPECT_TRUE(said.contains(QStringLiteral("It is kept at %1.").arg(kept))) << said.toStdString();
            // The kept DVD is opened and read, so it has to be whole and not just present.
            EXPECT_EQ(dvdtest::readDisc(kept).titles, 1);
            EXPECT_TRUE(QDir(disk.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                << "no partial copy beside the target";
        }
    }
}
