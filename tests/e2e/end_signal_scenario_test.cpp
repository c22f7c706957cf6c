// The program told to end by a signal, as a service manager or `kill` ends it: a show with
// music whose preview has played (SDL's audio up, on its dummy driver), then an edit
// that was not saved, then SIGTERM. The program ends as Quit ends it, asking nobody: with
// status 0, within the end's bound, and the edit is on disk when it starts again. Signals
// that come while the end goes on change nothing.
//
// The program runs in a child process, this test binary again with the test's own name,
// tied to its application object as main() ties it (AppDelegate::attach), and ending as
// main() ends (the delegate's terminate, then exit with its status).
#include "support/widgets/child_test_run.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Source/View/Input/ZoomBackView.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "Fenmoor/Source/WndController/MainWnd/PlayShowWidget.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kChildRole[] = "FENMOOR_END_SIGNAL_CHILD";
constexpr char kChildFolder[] = "FENMOOR_END_SIGNAL_FOLDER";
// Set: the child is signalled again once its end has let go of the program's objects.
constexpr char kChildAgain[] = "FENMOOR_END_SIGNAL_AGAIN";
// What the child says once the edit waits unsaved and the signals are heard.
constexpr char kReady[] = "ready for the signal";
// The end's bound: the close after the signal (the export's stop and the save) and the
// program's end each have kLastWorkWait; the rest is margin for a loaded machine.
constexpr auto kEndBound = 2 * AppDelegate::kLastWorkWait + std::chrono::seconds(60);

bool isChild()
{
    return !qEnvironmentVariableIsEmpty(kChildRole);
}

// The child's part: the show, its preview, the unsaved edit; then the program's own run
// and end. Never returns.
[[noreturn]] void runTheProgram(const QString& folder)
{
    int status = 99;
    {
        fmtest::ShowWindow show(folder);
        const auto failed = [](const char* why) {
            std::fprintf(stderr, "the child failed: %s\n", why);
            std::fflush(nullptr);
            std::_Exit(98);
        };
        if (!show.launch()) {
            failed("launch");
        }
        const QString media = QDir(folder).filePath(QStringLiteral("media"));
        const QStringList photos = fmtest::makePhotos(media, 3, QSize(640, 480));
        const QString music = fmtest::makeMusic(media, 8);
        if (photos.size() != 3 || music.isEmpty() || !show.importPhotos(photos) || !show.importMusic(music)
            || !show.save()) {
            failed("the show");
        }
        MainWndController& window = show.window();
        // The preview plays with its sound for a few frames, then pauses.
        qint64 lastKey = window.playShowView()->imageShow().cacheKey();
        int frames = 0;
        window.playMovie();
        fmtest::spinUntil(
            [&] {
                const qint64 key = window.playShowView()->imageShow().cacheKey();
                if (key != lastKey) {
                    ++frames;
                    lastKey = key;
                }
                return frames >= 3 && SDL_WasInit(SDL_INIT_AUDIO) != 0;
            },
            120000);
        if (window.isPlayingPreview()) {
            window.playMovie();
        }
        if (frames < 3 || SDL_WasInit(SDL_INIT_AUDIO) == 0) {
            failed("the preview did not play with its sound");
        }
        // The audio library took no signal for itself.
        struct sigaction term { };
        ::sigaction(SIGTERM, nullptr, &term);
        if (term.sa_handler != SIG_DFL) {
            failed("SDL's audio put a handler of its own on SIGTERM");
        }
        // The edit, not saved: a text and another zoom.
        if (!show.addText()) {
            failed("the text");
        }
        window.changeSlideZoomValue(0.8f);
        window.changeTheProject();
        if (!fmtest::spinUntil(
                [&] { return window.isWindowModified() && window.pendingChanges() == 0; }, 30000)) {
            failed("the edit was not marked");
        }
        // Nobody is there to answer from here: a question is said, and answered with none of
        // its buttons.
        show.asker.fallback = -1;
        show.asker.onAsk = [](const fm::AskRequest& request) {
            std::printf("asked: %s\n", qPrintable(request.message));
            std::fflush(stdout);
        };
        // As main() runs the program from here.
        show.app().attach(*qApp);
        std::printf("%s\n", kReady);
        std::fflush(stdout);
        status = show.app().terminate(QApplication::exec());
    }
    // Each signal that asks for the end, again, while the end goes on past the program's
    // objects (as a second `kill` a moment after the first finds it): the end goes on to
    // its own status.
    if (!qEnvironmentVariableIsEmpty(kChildAgain)) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            ::raise(signal);
        }
        std::printf("signalled again during the end\n");
    }
    std::fflush(nullptr);
    std::exit(status);
}

// SIGTERM to the child once it is ready: it ends as Quit does, asking nobody, with status
// 0 within the end's bound; started again, the project holds the unsaved edit.
void endOnSIGTERMAndStartAgain(fmtest::ChildTestRun& child, const QString& folder)
{
    ASSERT_TRUE(child.waitToSay(kReady, 900000)) << child.lastSaid();

    ASSERT_EQ(::kill(static_cast<pid_t>(child.process().processId()), SIGTERM), 0);
    const bool endedInTime = child.waitForEnd(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kEndBound).count()));
    ASSERT_TRUE(endedInTime) << "the program did not end on SIGTERM:\n" << child.lastSaid();
    EXPECT_EQ(child.process().exitStatus(), QProcess::NormalExit) << child.lastSaid();
    EXPECT_EQ(child.process().exitCode(), 0) << child.lastSaid();
    EXPECT_TRUE(child.output().contains("Fenmoor ends on SIGTERM")) << child.lastSaid();
    EXPECT_FALSE(child.output().contains("asked: ")) << child.lastSaid();

    // Started again: the project holds the edit.
    fmtest::ShowWindow again(folder);
    ASSERT_TRUE(again.launch());
    EXPECT_EQ(again.photoBlocks(), 3);
    ASSERT_TRUE(again.window().tracks().text);
    EXPECT_GT(again.window().tracks().text->getTextLinePixelLength(), 0) << "the text was not saved";
    EXPECT_FLOAT_EQ(again.window().zoomSlidView()->floatValue_(), 0.8f);
}

} // namespace

TEST(EndSignal, SIGTERMAfterAPreviewEndsAsQuitDoesAndKeepsTheUnsavedEdit)
{
    if (isChild()) {
        runTheProgram(qEnvironmentVariable(kChildFolder));
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    fmtest::ChildTestRun child;
    ASSERT_TRUE(child.start({{QString::fromLatin1(kChildRole), QStringLiteral("1")},
        {QString::fromLatin1(kChildFolder), scratch.path()}}))
        << child.process().errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(endOnSIGTERMAndStartAgain(child, scratch.path()));
}

// Signals that come once the end is under way end nothing: the end goes on to its status
// (0), not the signal's.
TEST(EndSignal, SignalsDuringTheEndChangeNothing)
{
    if (isChild()) {
        runTheProgram(qEnvironmentVariable(kChildFolder));
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    fmtest::ChildTestRun child;
    ASSERT_TRUE(child.start({{QString::fromLatin1(kChildRole), QStringLiteral("1")},
        {QString::fromLatin1(kChildFolder), scratch.path()},
        {QString::fromLatin1(kChildAgain), QStringLiteral("1")}}))
        << child.process().errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(endOnSIGTERMAndStartAgain(child, scratch.path()));
    EXPECT_TRUE(child.output().contains("signalled again during the end")) << child.lastSaid();
}
