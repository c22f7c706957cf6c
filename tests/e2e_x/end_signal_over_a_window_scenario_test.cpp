// The program told to end by a signal (SIGTERM from a service manager or `kill`, SIGINT
// from Ctrl+C, SIGHUP as the terminal goes) while a window waits for the person: the
// close's Save / Don't Save question, its Stop Export question over a running export, or
// the "Adding Sound" window over a save that waits for music being added. The signal
// answers the window as the end answers it (the project saved, the export stopped, the
// wait given up) and the program ends by itself with status 0, without waiting for its
// last-work bound, its instance lock let go and the edit on disk.
//
// The program runs in a child process, this test binary again with the test's own name,
// on the X server with the real questions (QtAsker's message boxes), tied to its
// application object as main() ties it and ending as main() ends.
#include "support/widgets/child_test_run.h"
#include "support/widgets/held_sound_imports.h"
#include "support/widgets/show_window.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Shell/AppFolders.h"
#include "Fenmoor/Shell/EndSignals.h"
#include "Fenmoor/Source/View/Services/QtAsker.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportWaitWndController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kChildFolder[] = "FENMOOR_END_OVER_WINDOW_FOLDER";
// What the child says once the window waits for the person and the signals are heard.
constexpr char kReady[] = "the window is up";
// The end is promised within 5 s; a loaded machine may take longer, but never the
// last-work bound (AppDelegate::kLastWorkWait, 15 s) that an end held up by the window
// ran into.
constexpr qint64 kEndMs = 10000;

enum class Window { SaveQuestion, StopExportQuestion, AddingSound };

struct Case {
    Window window;
    int signal;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const char* window = info.param.window == Window::SaveQuestion ? "SaveQuestion"
        : info.param.window == Window::StopExportQuestion          ? "StopExportQuestion"
                                                                   : "AddingSound";
    return std::string(window) + "_" + fm::EndSignals::name(info.param.signal).toStdString();
}

[[noreturn]] void childFails(const char* why)
{
    std::fprintf(stderr, "the child failed: %s\n", why);
    std::fflush(nullptr);
    std::_Exit(98);
}

// The question up now, as the real asker shows it; null when none is.
QMessageBox* questionUp()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// The child's part: a saved show, an edit, the window up; then the program's own run and
// end. Never returns.
[[noreturn]] void runTheProgram(const Case& c, const QString& folder)
{
    int status = 99;
    {
        fm::QtAsker asker;
        fmtest::ShowWindow show(folder);
        show.launchAsker = &asker;
        if (!show.launch()) {
            childFails("launch");
        }
        const QString media = QDir(folder).filePath(QStringLiteral("media"));
        const QStringList photos = fmtest::makePhotos(media, 3, QSize(320, 240));
        if (photos.size() != 3 || !show.importPhotos(photos) || !show.save()) {
            childFails("the show");
        }
        MainWndController& window = show.window();
        const auto edit = [&] {
            if (!show.addText()
                || !fmtest::spinUntil(
                    [&] { return window.isWindowModified() && window.pendingChanges() == 0; }, 30000)) {
                childFails("the edit");
            }
        };
        fmtest::HeldImports held;
        std::function<bool()> up;
        switch (c.window) {
        case Window::SaveQuestion:
            edit();
            up = [&] { return questionUp() && !window.isExportRunning(); };
            break;
        case Window::StopExportQuestion:
            edit();
            if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("movies")))
                || !show.startMovieExport(
                    QDir(folder).filePath(QStringLiteral("movies")), QStringLiteral("Show"))) {
                childFails("the export did not start");
            }
            up = [&] { return questionUp() && window.isExportRunning(); };
            break;
        case Window::AddingSound: {
            const QString music = fmtest::makeMusic(media, 4);
            if (music.isEmpty()) {
                childFails("the music");
            }
            show.chooser.openAnswers = {{music}};
            window.importAudioItem();
            if (!fmtest::spinUntil([&] { return held.entered(); }, 30000)) {
                childFails("the music's import did not start");
            }
            edit();
            up = [&] { return window.importWaitWindow() && window.importWaitWindow()->isVisible(); };
            break;
        }
        }
        // The person asks: Quit (its question), or Save (its wait for the music).
        QTimer::singleShot(0, &window, [&] {
            if (c.window == Window::AddingSound) {
                window.saveProject();
            } else {
                window.requestQuit();
            }
        });
        // Said once the window is up. The music, once the wait has been given up, comes in
        // a moment later, as a long file's import ends.
        bool said = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &window, [&] {
            if (!said && up()) {
                said = true;
                std::printf("%s\n", kReady);
                std::fflush(stdout);
            } else if (said && c.window == Window::AddingSound && !up()) {
                held.release();
            }
        });
        look.start(20);
        show.app().attach(*qApp);
        status = show.app().terminate(QApplication::exec());
    }
    std::fflush(nullptr);
    std::exit(status);
}

class EndSignalOverAWindow : public ::testing::TestWithParam<Case> { };

} // namespace

TEST_P(EndSignalOverAWindow, TheSignalAnswersTheWindowAndTheProgramEndsWell)
{
    FM_REQUIRE_XSERVER();
    if (!qEnvironmentVariableIsEmpty(kChildFolder)) {
        runTheProgram(GetParam(), qEnvironmentVariable(kChildFolder));
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    fmtest::ChildTestRun child;
    ASSERT_TRUE(child.start({{QString::fromLatin1(kChildFolder), scratch.path()}}))
        << child.process().errorString().toStdString();
    ASSERT_TRUE(child.waitToSay(kReady, 600000)) << child.lastSaid();

    const int signal = GetParam().signal;
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(child.process().processId()), signal), 0);
    const bool endedAtAll = child.waitForEnd(120000);
    const qint64 tookMs = sinceSignal.elapsed();
    RecordProperty("end_ms", static_cast<int>(tookMs));
    ASSERT_TRUE(endedAtAll) << "the program did not end:\n" << child.lastSaid();
    EXPECT_LT(tookMs, kEndMs) << "the program ended " << tookMs << " ms after the signal:\n"
                              << child.lastSaid();
    EXPECT_EQ(child.process().exitStatus(), QProcess::NormalExit) << child.lastSaid();
    EXPECT_EQ(child.process().exitCode(), 0) << child.lastSaid();
    EXPECT_TRUE(child.output().contains(
        QStringLiteral("Fenmoor ends on %1").arg(fm::EndSignals::name(signal)).toUtf8()))
        << child.lastSaid();
    EXPECT_FALSE(child.output().contains("did not come in time")) << child.lastSaid();

    fmtest::ShowWindow again(scratch.path());
    EXPECT_FALSE(QFile::exists(QDir(again.dataFolder()).filePath(fm::AppFolders::kLockFileName)))
        << "the instance lock was left behind";
    if (GetParam().window == Window::StopExportQuestion) {
        EXPECT_TRUE(QDir(scratch.filePath(QStringLiteral("movies"))).entryList(QDir::Files).isEmpty())
            << "the stopped export left its unfinished movie";
    }
    // Started again: the project holds the edit.
    ASSERT_TRUE(again.launch());
    EXPECT_EQ(again.photoBlocks(), 3);
    EXPECT_GT(again.window().tracks().text->getTextLinePixelLength(), 0) << "the edit was not saved";
}

INSTANTIATE_TEST_SUITE_P(EachWindowAndSignal, EndSignalOverAWindow,
    ::testing::Values(Case {Window::SaveQuestion, SIGTERM}, Case {Window::SaveQuestion, SIGINT},
        Case {Window::SaveQuestion, SIGHUP}, Case {Window::StopExportQuestion, SIGTERM},
        Case {Window::StopExportQuestion, SIGINT}, Case {Window::StopExportQuestion, SIGHUP},
        Case {Window::AddingSound, SIGTERM}, Case {Window::AddingSound, SIGINT},
        Case {Window::AddingSound, SIGHUP}),
    caseName);
