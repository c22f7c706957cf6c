// A DVD export stopped by closing the window, and the program ended right after the
// close as main() ends it: the application's delegate goes (with the window), then the
// application object, then the process exits. Whatever stage the DVD was at (its title's
// first frames and menu pages being drawn, spumux, dvdauthor or mkisofs running), the
// process ends with status 0: a thread of the stopped export still drawing when the
// application object goes takes the process down on its way out. As that is a matter of
// timing, the child also looks whether a menu page is still being drawn at the close
// and once the delegate has gone.
//
// Each stage runs in a child process, this test binary again with the test's own name,
// whose end is the real one: the test, the delegate, the application object, exit().
#include "support/widgets/show_window.h"

#include "Fenmoor/Source/Convert/dvd/DVDMenuAhead.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleRoad.h"
#include "Fenmoor/Source/ExportController/DVDExporterJob.h"
#include "Fenmoor/Source/ExportController/ExportWndLogic.h"
#include "Fenmoor/Source/ExportController/MovieConversion.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDTool.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <thread>

namespace {

constexpr char kChildStage[] = "FENMOOR_QUIT_AFTER_DVD_STOP_STAGE";
// The child's folder, the parent's: the child leaves it as it is at its end, which then
// follows the close as closely as main()'s end does.
constexpr char kChildFolder[] = "FENMOOR_QUIT_AFTER_DVD_STOP_FOLDER";
// The child's own waits; the parent waits a little longer for the child.
constexpr int kChildWaitMs = 200000;
constexpr int kParentWaitMs = 280000;

struct Stage {
    const char* name;
    // The tool held running (its stand-in waits until the stop ends it); none for the
    // stages inside the title's conversion.
    const char* heldTool;
    bool image; // an ISO image as the target (mkisofs runs), else a DVD folder
};

// The stage's name in the test's listing.
void PrintTo(const Stage& stage, std::ostream* os)
{
    *os << stage.name;
}

const Stage kStages[] = {
    {"TitleFirstFrames", nullptr, false},
    {"MenuPagesDrawn", nullptr, false},
    {"Spumux", "spumux", false},
    {"Dvdauthor", "dvdauthor", false},
    {"Mkisofs", "mkisofs", true},
};

// Stand-ins for the DVD tools in `folder`, used instead of the installed ones: each notes
// in `marks` that it started, then runs the real tool, or, for the held one, waits until
// it is stopped. The tools run with one variable in their environment: every path is
// whole. False when one cannot be written.
bool writeToolStandIns(const QString& folder, const QString& marks, const QString& held)
{
    const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleeper.isEmpty() || !QDir().mkpath(folder) || !QDir().mkpath(marks)) {
        return false;
    }
    for (const QString& tool :
        {QStringLiteral("spumux"), QStringLiteral("dvdauthor"), QStringLiteral("mkisofs")}) {
        const QString real = QStandardPaths::findExecutable(tool);
        if (real.isEmpty()) {
            return false;
        }
        const QString run = tool == held ? QStringLiteral("exec '%1' 600\n").arg(sleeper)
                                         : QStringLiteral("exec '%1' \"$@\"\n").arg(real);
        QFile script(QDir(folder).filePath(tool));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        script.write(QStringLiteral("#!/bin/sh\n: > '%1'\n%2").arg(QDir(marks).filePath(tool), run).toUtf8());
        script.close();
        if (!script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return false;
        }
    }
    return true;
}

// The threads that draw a DVD's menu pages (DVDMenuVideo's two queues) that are at work,
// running or ready to run, in more than half of `looks` looks 50 ms apart; by name and id.
QStringList pagesBeingDrawn(int looks)
{
    std::map<QString, int> busy;
    for (int look = 0; look < looks; ++look) {
        if (look > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
            if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            // The state follows the name in parentheses: "pid (name) S ...".
            const QString state
                = QString::fromUtf8(stat.readAll()).section(QLatin1Char(')'), -1).trimmed().left(1);
            if ((name == QLatin1String("menu video") || name == QLatin1String("menu slots"))
                && (state == QLatin1String("R") || state == QLatin1String("D"))) {
                ++busy[name + QLatin1Char(' ') + task];
            }
        }
    }
    QStringList found;
    for (const auto& [thread, seen] : busy) {
        if (seen * 2 > looks) {
            found << thread;
        }
    }
    return found;
}

class QuitAfterADVDStop : public ::testing::TestWithParam<Stage> {
protected:
    // The child's part: the DVD export stopped at the stage by a close, and the window let
    // go the moment the close is approved; the rest is the test binary's own end.
    void stopAndQuit(const Stage& stage)
    {
        const QDir scratch(qEnvironmentVariable(kChildFolder));
        ASSERT_TRUE(scratch.exists()) << "no folder for the child";
        const QString marks = scratch.filePath(QStringLiteral("marks"));
        ASSERT_TRUE(writeToolStandIns(scratch.filePath(QStringLiteral("tools")), marks,
            stage.heldTool ? QString::fromLatin1(stage.heldTool) : QString()));
        DVDTool::setOverrideFolder(scratch.filePath(QStringLiteral("tools")));

        auto show = std::make_unique<fmtest::ShowWindow>(scratch.path());
        ASSERT_TRUE(show->launch());
        const QStringList photos
            = fmtest::makePhotos(scratch.filePath(QStringLiteral("media")), 4, QSize(640, 480));
        ASSERT_EQ(photos.size(), 4);
        ASSERT_TRUE(show->importPhotos(photos));
        ASSERT_TRUE(show->save());
        const QString movies = scratch.filePath(QStringLiteral("movies"));
        ASSERT_TRUE(QDir().mkpath(movies));

        ExportCoordinator& coordinator = show->window().findChild<MainWndExport*>()->coordinator();
        coordinator.exportToDVD();
        ExportWndController& w = coordinator.exportWindow();
        ASSERT_TRUE(w.isVisible());
        w.burnTypeChanged(stage.image ? fm::exporting::kISOImage : fm::exporting::kDVDFolder);
        show->chooser.directoryAnswers = {movies};
        w.changeDVDOuputDir();
        w.edtDVDName()->setText(QStringLiteral("Trip"));
        QTest::mouseClick(w.btnShare(), Qt::LeftButton);
        ASSERT_TRUE(coordinator.isExporting()) << show->asker.lastMessage().toStdString();

        const auto making = [&]() -> std::shared_ptr<DVDMenuAhead> {
            const auto* job = dynamic_cast<DVDExporterJob*>(coordinator.dvdJob());
            return job ? job->exporter()->menusAhead() : nullptr;
        };
        const auto titleProgress
            = [&] { return coordinator.conversion() ? coordinator.conversion()->progress() : 0.0; };
        const std::string name = stage.name;
        const auto reached = [&] {
            if (name == "TitleFirstFrames") {
                const auto ahead = making();
                const auto road = ahead && ahead->title() ? ahead->title()->road() : nullptr;
                return road && road->mostKeptBytes() > 0;
            }
            if (name == "MenuPagesDrawn") {
                // The first page's video under way (after its music, when it has some),
                // drawn in step with the title.
                const auto ahead = making();
                if (!ahead || ahead->pages().empty()) {
                    return false;
                }
                const bool musicMade = !ahead->pages().front()->music()
                    || QFileInfo::exists(QDir(ahead->folder()).filePath(QStringLiteral("menu-music-0.dvd")));
                const double page = ahead->pageProgress(0);
                return musicMade && page >= 0.05 && page < 0.95;
            }
            return QFileInfo::exists(QDir(marks).filePath(QString::fromLatin1(stage.heldTool)));
        };
        ASSERT_TRUE(fmtest::spinUntil([&] { return reached() || !coordinator.isExporting(); }, kChildWaitMs));
        ASSERT_TRUE(coordinator.isExporting())
            << "the DVD ended before its stage: " << show->asker.lastMessage().toStdString();
        if (!stage.heldTool) {
            EXPECT_LT(titleProgress(), 0.9) << "the title was nearly done";
        }

        QSignalSpy approved(&show->window(), &MainWndController::closeApproved);
        show->asker.answers = {MainWndController::kStopExportButton};
        show->window().close();
        ASSERT_TRUE(fmtest::spinUntil([&] { return approved.count() == 1; }, kChildWaitMs));
        // Stopped: nothing of the DVD draws any more when the close is approved (one quick
        // look, as main() goes on at once), nor once the delegate has gone, which it does
        // at once as in main() (the moment main() lets the application object go).
        const QStringList atTheClose = pagesBeingDrawn(1);
        EXPECT_TRUE(atTheClose.isEmpty())
            << "pages still drawn at the close: " << atTheClose.join(", ").toStdString();
        show.reset();
        const QStringList atTheEnd = pagesBeingDrawn(3);
        EXPECT_TRUE(atTheEnd.isEmpty())
            << "pages still drawn once the delegate had gone: " << atTheEnd.join(", ").toStdString();
        DVDTool::setOverrideFolder(QString());
    }
};

} // namespace

TEST_P(QuitAfterADVDStop, TheProgramEndsWithStatusZero)
{
    const Stage& stage = GetParam();
    if (!qEnvironmentVariableIsEmpty(kChildStage)) {
        stopAndQuit(stage);
        return;
    }
    for (const char* tool : {"dvdauthor", "spumux", "mkisofs"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
        }
    }
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildStage), QString::fromLatin1(stage.name));
    environment.insert(QString::fromLatin1(kChildFolder), folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
    ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
    const bool ended = child.waitForFinished(kParentWaitMs);
    const QByteArray output = child.readAll();
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "the child never ended:\n" << output.right(6000).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the child crashed:\n"
                                                        << output.right(6000).toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.right(6000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stages, QuitAfterADVDStop, ::testing::ValuesIn(kStages),
    [](const ::testing::TestParamInfo<Stage>& info) { return std::string(info.param.name); });
