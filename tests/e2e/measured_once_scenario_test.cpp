// A recording measured once across saves and starts. A person imports a recording without
// an index (read through to be measured), saves with Ctrl+S twice and quits with Save;
// the program's own links and removals of the recording's names (its copy in the
// temporary folder linked into the project, the folders each save replaces, the
// temporary folder emptied at the next start) never have it read through again: the
// sessions measure it once, at the import, and the next start not at all. Changed by
// something else (written in place, its size and times put back), it is measured again
// at the start after.
//
// Each session is the program in a child process (this test binary again, with the
// test's own name), sharing the folders and the cache folder as two starts of the
// program share them.
#include "support/fixtures.h"
#include "support/process_temporary_root.h"
#include "support/unindexed_media.h"
#include "support/widgets/child_test_run.h"
#include "support/widgets/show_window.h"

#include "QuorvinMedia/demux/LMMeasureCache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kRole[] = "FENMOOR_MEASURED_ONCE_ROLE"; // "session" or "start"
constexpr char kFolder[] = "FENMOOR_MEASURED_ONCE_FOLDER";
constexpr char kRecording[] = "FENMOOR_MEASURED_ONCE_RECORDING";
constexpr char kMeasured[] = "files measured: ";

[[noreturn]] void failed(const char* why)
{
    std::fprintf(stderr, "the child failed: %s\n", why);
    std::fflush(nullptr);
    std::_Exit(98);
}

// An edit saved as Ctrl+S saves it.
void editAndSave(fmtest::ShowWindow& show, float zoom)
{
    show.window().changeSlideZoomValue(zoom);
    show.window().changeTheProject();
    if (!show.save()) {
        failed("the save");
    }
}

// A session: the import, two saves, the quit with Save. Says how many files it measured
// after the import's.
[[noreturn]] void session(const QString& folder, const QString& recording)
{
    {
        fmtest::ShowWindow show(folder);
        if (!show.launch() || !show.importPhotos({recording})) {
            failed("the import");
        }
        const int64_t imported = LMMeasureCache::measuredCount();
        editAndSave(show, 0.8f);
        editAndSave(show, 0.7f);
        show.window().changeSlideZoomValue(0.6f);
        show.window().changeTheProject();
        QSignalSpy approved(&show.window(), &MainWndController::closeApproved);
        show.asker.answers = {MainWndController::kSaveButton};
        show.window().close();
        if (!fmtest::spinUntil([&] { return approved.count() == 1; }, 120000)) {
            failed("the quit's save");
        }
        // The saves' folders are put in place and the clips read again from them.
        fmtest::spinFor(MainWndController::kOpeningSettleMs + 500);
        fmtest::drainWorkThread();
        std::printf("measured at the import: %lld\n", static_cast<long long>(imported));
        std::printf(
            "%s%lld\n", kMeasured, static_cast<long long>(LMMeasureCache::measuredCount() - imported));
    }
    std::fflush(nullptr);
    std::exit(0);
}

// The next start: the project opened, its clip shown in the preview. Says how many files
// it measured.
[[noreturn]] void start(const QString& folder)
{
    {
        fmtest::ShowWindow show(folder);
        if (!show.launch() || show.photoBlocks() != 1 || !show.showFrameAt(3.0f)) {
            failed("the start");
        }
        fmtest::drainWorkThread();
        std::printf("%s%lld\n", kMeasured, static_cast<long long>(LMMeasureCache::measuredCount()));
    }
    std::fflush(nullptr);
    std::exit(0);
}

// The child of `role` run to its end: how many files it measured (as it said), -1 when it
// failed.
long long measuredBy(const char* role, const QString& folder, const QString& recording = {})
{
    fmtest::ChildTestRun child;
    if (!child.start({{QString::fromLatin1(kRole), QString::fromLatin1(role)},
            {QString::fromLatin1(kFolder), folder}, {QString::fromLatin1(kRecording), recording},
            {QString::fromLatin1(fmtest::kKeepCacheHome), QStringLiteral("1")}})) {
        ADD_FAILURE() << "the " << role << " did not start";
        return -1;
    }
    if (!child.waitForEnd(900000) || child.process().exitStatus() != QProcess::NormalExit
        || child.process().exitCode() != 0) {
        ADD_FAILURE() << "the " << role << " failed:\n" << child.lastSaid();
        return -1;
    }
    for (const QByteArray& line : child.output().split('\n')) {
        if (line.startsWith(kMeasured)) {
            return line.mid(int(sizeof kMeasured) - 1).toLongLong();
        }
    }
    ADD_FAILURE() << "the " << role << " said nothing of what it measured:\n" << child.lastSaid();
    return -1;
}

} // namespace

TEST(MeasuredOnce, ARecordingSavedAndQuitIsNotReadThroughAgainUntilSomethingElseChangesIt)
{
    if (const QByteArray role = qgetenv(kRole); role == "session") {
        session(qEnvironmentVariable(kFolder), qEnvironmentVariable(kRecording));
    } else if (role == "start") {
        start(qEnvironmentVariable(kFolder));
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString recording = QDir(scratch.path()).filePath(QStringLiteral("media/joined.mts"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(recording).absolutePath()));
    ASSERT_TRUE(fmtest::unindexed::writeJoined(fmtest::unindexed::transportStream(12, 25), recording));

    EXPECT_EQ(measuredBy("session", scratch.path(), recording), 0)
        << "the saves or the quit read the recording through again";
    EXPECT_EQ(measuredBy("start", scratch.path()), 0) << "the next start read the recording through again";

    // The project's copy (its clip's file, "Video1") written in place by something else, its
    // size and times put back.
    const fmtest::ShowWindow names(scratch.path());
    QStringList saved;
    for (QDirIterator it(
             names.projectsFolder(), {QStringLiteral("Video*")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        saved << it.next();
    }
    ASSERT_EQ(saved.size(), 1) << saved.join(QLatin1Char(' ')).toStdString();
    QFile file(saved.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(188);
    file.close();
    ASSERT_TRUE(fmtest::rewriteInPlace(saved.front(), head));
    EXPECT_EQ(measuredBy("start", scratch.path()), 1) << "a recording changed in place was taken as measured";
}
