// The application's end: the delegate, which main() lets go before the application
// object, goes only once the work an export's threads still have under way has ended
// (it draws with what the application object holds), serving the GUI thread's events
// meanwhile, as that work may wait for the GUI thread. Where that work does not end
// within the end's bound, the process ends with status 0 without destroying the
// application object under it; the single-instance lock goes as soon as the end is
// decided, so that a new start is not refused by a process that only finishes.
//
// The ends that leave the process run in a child process, this test binary again with
// the test's own name, whose end is main()'s: the delegate's terminate, then, when it
// returns, the test's end, the application object and exit().
#include "support/log_catcher.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ThumbnailWorkers.h"
#include "Fenmoor/Shell/AppFolders.h"
#include "Fenmoor/Shell/EndSignals.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr char kChildRole[] = "FENMOOR_APP_END_CHILD";
constexpr char kChildFolder[] = "FENMOOR_APP_END_FOLDER";
// What the child says once its end has begun.
constexpr char kEndBegins[] = "the end begins";
// The child's end waits this long for the work under way.
constexpr std::chrono::seconds kChildWait {8};

bool isChild()
{
    return !qEnvironmentVariableIsEmpty(kChildRole);
}

// This test again in a child process, started with `folder` for its files.
void startChild(QProcess& child, const QString& folder)
{
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildRole), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(kChildFolder), folder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
}

// The child has ended within its bound (the end's wait and a generous margin for a busy
// machine), with status 0 and not by a crash; its output kept in *output.
void expectEndsWell(QProcess& child, QByteArray* output)
{
    const bool ended = child.waitForFinished(240000);
    *output += child.readAll();
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "the child never ended:\n" << output->right(6000).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the child crashed:\n"
                                                        << output->right(6000).toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output->right(6000).toStdString();
}

// The delegate's outside world, answered by fakes.
struct Outside {
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;

    AppDelegate::Options options()
    {
        AppDelegate::Options options;
        options.asker = &asker;
        options.chooser = &chooser;
        options.desktop = &desktop;
        return options;
    }
};

void sayTheEndBegins()
{
    std::printf("%s\n", kEndBegins);
    std::fflush(stdout);
}

// The show launched in `folder`: two photos, saved, then a text added and not saved.
void launchEditedShow(fmtest::ShowWindow& show, const QString& folder)
{
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(
        fmtest::makePhotos(QDir(folder).filePath(QStringLiteral("media")), 2, QSize(320, 240))));
    ASSERT_TRUE(show.save());
    ASSERT_TRUE(show.addText());
    ASSERT_TRUE(fmtest::spinUntil(
        [&] { return show.window().isWindowModified() && show.window().pendingChanges() == 0; }, 30000));
}

} // namespace

TEST(AppEnd, TheDelegateGoesOnceTheWorkUnderWayHasEnded)
{
    Outside outside;
    auto delegate = std::make_unique<AppDelegate>(outside.options());

    // A stopped export's last piece of work: it hands something to the GUI thread and
    // waits for it, then still draws a moment.
    const int before = fm::workUnderWay();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    fm::startWorkThread([ended] {
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> answer = answered->get_future();
        fm::dispatch::mainQueue([answered] { answered->set_value(); });
        answer.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended->store(true);
    });
    // main()'s end: the status comes back, and the application object goes as usual.
    EXPECT_EQ(delegate->terminate(3), 3);
    EXPECT_TRUE(ended->load()) << "the end went on while the export's work was under way";
    EXPECT_EQ(fm::workUnderWay(), before);
    delegate.reset();
    // Whatever the outcome, nothing of the test outlives it.
    EXPECT_TRUE(fm::waitForWorkUnderWay(std::chrono::seconds(30)));
}

// The last piece of work ends just as the end's wait gives up on it: the end tells of no
// work under way ("0 pieces ... are still under way") and goes on as a normal end.
TEST(AppEnd, WorkThatEndsJustAsTheWaitGivesUpIsNotToldAsStillUnderWay)
{
    ASSERT_TRUE(fm::waitForWorkUnderWay(std::chrono::seconds(30)));
    Outside outside;
    AppDelegate::Options options = outside.options();
    options.lastWorkWait = std::chrono::milliseconds(200);
    auto piece = std::make_shared<std::optional<fm::WorkUnderWay>>(std::in_place);
    options.waitForWork = [piece](std::chrono::milliseconds most) {
        const bool none = fm::waitForWorkUnderWay(most);
        piece->reset();
        return none;
    };
    fmtest::LogCatcher log;
    AppDelegate delegate(options);
    EXPECT_TRUE(delegate.applicationWillTerminate());
    EXPECT_FALSE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("still under way")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

// Work left under way when the end's wait runs out is told by what it is: a media page's
// thumbnail or a photo being imported is no export's work.
TEST(AppEnd, WorkLeftUnderWayIsToldByWhatItIs)
{
    ASSERT_TRUE(fm::waitForWorkUnderWay(std::chrono::seconds(30)));
    using K = fm::WorkKind;
    const struct {
        const char* what;
        std::vector<K> kinds;
        const char* said;
    } cases[] = {
        {"a thumbnail", {K::Thumbnail}, "Fenmoor ends while 1 thumbnail being made is still under way"},
        {"two photos", {K::PhotoImport, K::PhotoImport},
            "Fenmoor ends while 2 photos being imported are still under way"},
        {"an export's piece and a thumbnail", {K::Thumbnail, K::Export},
            "Fenmoor ends while 1 piece of an export's work and 1 thumbnail being made are still under way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<fm::WorkUnderWay> marks;
        for (const K kind : c.kinds) {
            marks.emplace_back(kind);
        }
        Outside outside;
        AppDelegate::Options options = outside.options();
        options.lastWorkWait = std::chrono::milliseconds(100);
        fmtest::LogCatcher log;
        {
            AppDelegate delegate(options);
            EXPECT_FALSE(delegate.applicationWillTerminate());
        }
        const QString said = log.lines().join(QLatin1Char('\n'));
        EXPECT_TRUE(said.contains(QLatin1String(c.said))) << said.toStdString();
        if (std::find(c.kinds.begin(), c.kinds.end(), K::Export) == c.kinds.end()) {
            EXPECT_FALSE(said.contains(QLatin1String("export"))) << said.toStdString();
        }
    }
    EXPECT_EQ(fm::workUnderWay(), 0);
}

// The signals that ask the program to end reach the event loop as `received`, each by
// its number, and what handled them before comes back when the listener goes.
TEST(AppEnd, TheSignalsThatAskForTheEndReachTheEventLoop)
{
    for (const int signal : fm::EndSignals::kSignals) {
        SCOPED_TRACE(fm::EndSignals::name(signal).toStdString());
        struct sigaction before { };
        ASSERT_EQ(::sigaction(signal, nullptr, &before), 0);
        {
            fm::EndSignals listener;
            ASSERT_TRUE(listener.isListening());
            QSignalSpy received(&listener, &fm::EndSignals::received);
            ASSERT_EQ(::raise(signal), 0);
            ASSERT_TRUE(fmtest::spinUntil([&] { return received.count() > 0; }, 30000));
            ASSERT_EQ(received.count(), 1);
            EXPECT_EQ(received.at(0).at(0).toInt(), signal);
        }
        struct sigaction after { };
        ASSERT_EQ(::sigaction(signal, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

// A signal that asks the program to end ends it as Quit does and asks nobody: the edited
// project is saved and the window closes; a second signal meanwhile changes nothing.
TEST(AppEnd, ASignalEndsAsQuitDoesAndKeepsTheEdits)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    fmtest::ShowWindow show(scratch.path());
    ASSERT_NO_FATAL_FAILURE(launchEditedShow(show, scratch.path()));
    show.asker.asked.clear();
    show.asker.fallback = -1;
    QSignalSpy quit(&show.app(), &AppDelegate::applicationShouldTerminate);
    show.app().endOnSignal(SIGTERM);
    show.app().endOnSignal(SIGINT);
    ASSERT_TRUE(fmtest::spinUntil([&] { return quit.count() > 0; }, 60000))
        << show.asker.lastMessage().toStdString();
    EXPECT_TRUE(show.asker.asked.empty()) << show.asker.lastMessage().toStdString();
    EXPECT_FALSE(show.window().isVisible());
    EXPECT_FALSE(show.window().isWindowModified());
    fmtest::spinFor(200);
    EXPECT_EQ(quit.count(), 1);

    // Started again (the delegate before it ends first): the edit is there.
    ASSERT_TRUE(show.launch());
    EXPECT_EQ(show.photoBlocks(), 2);
    EXPECT_GT(show.window().tracks().text->getTextLinePixelLength(), 0) << "the text was not saved";
}

// A signal that comes while the close's Save / Don't Save question is up: the question
// takes the end's answer (Save), the project is saved and the window closes at once, not
// once the end's bound has run out (a close asked for in the middle of the close that
// waits for the question was dropped).
TEST(AppEnd, ASignalWhileTheClosesQuestionIsUpSavesAndClosesTheWindow)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    fmtest::ShowWindow show(scratch.path());
    // Far past the wait below: only the close itself ends the window in time.
    show.lastWorkWait = std::chrono::minutes(10);
    ASSERT_NO_FATAL_FAILURE(launchEditedShow(show, scratch.path()));
    show.asker.asked.clear();
    show.asker.onAsk = [&](const fm::AskRequest&) { show.app().endOnSignal(SIGTERM); };
    QSignalSpy approved(&show.window(), &MainWndController::closeApproved);
    show.window().requestQuit();
    ASSERT_FALSE(show.asker.asked.empty());
    EXPECT_EQ(show.asker.asked[0].informative, MainWndController::kCloseInformative);
    EXPECT_EQ(show.asker.asked[0].buttons.value(show.asker.asked[0].onEnd).toStdString(),
        MainWndController::kSaveButton.toStdString());
    ASSERT_TRUE(fmtest::spinUntil([&] { return approved.count() > 0; }, 60000)) << "the window never closed";
    EXPECT_FALSE(show.window().isWindowModified());
    EXPECT_EQ(show.asker.asked.size(), 1u)
        << "asked during the end: " << show.asker.lastMessage().toStdString();

    ASSERT_TRUE(show.launch());
    EXPECT_GT(show.window().tracks().text->getTextLinePixelLength(), 0) << "the text was not saved";
}

TEST(AppEnd, AFrameStillDrawnWhenTheWaitRunsOutEndsTheProcessWithStatusZero)
{
    if (isChild()) {
        Outside outside;
        AppDelegate::Options options = outside.options();
        options.lastWorkWait = std::chrono::milliseconds(300);
        AppDelegate delegate(options);
        // A frame of a stopped export that is still being drawn, past the end's wait: text
        // of ever new sizes (each asks the application's font database) and a scaled
        // picture, until the process ends.
        auto drawn = std::make_shared<std::atomic<bool>>(false);
        fm::startWorkThread([drawn] {
            for (int size = 8;; size = size % 120 + 1) {
                QImage frame(320, 240, QImage::Format_ARGB32_Premultiplied);
                frame.fill(Qt::black);
                QPainter painter(&frame);
                QFont font;
                font.setPixelSize(size);
                painter.setFont(font);
                painter.setPen(Qt::white);
                painter.drawText(frame.rect(), Qt::AlignCenter, QStringLiteral("Frame %1").arg(size));
                painter.end();
                (void)frame.scaled(700, 500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                drawn->store(true);
            }
        });
        ASSERT_TRUE(fmtest::spinUntil([&] { return drawn->load(); }, 60000));
        sayTheEndBegins();
        (void)delegate.terminate(0);
        // Only reached when the end found no work left: the frame above never ends.
        ADD_FAILURE() << "the end went on as if nothing were drawn";
        return;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess child;
    startChild(child, folder.path());
    ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
    QByteArray output;
    expectEndsWell(child, &output);
    EXPECT_TRUE(output.contains(kEndBegins)) << output.right(6000).toStdString();
    // Said in words that count it: "1 piece ... is", "2 pieces ... are".
    static const QRegularExpression said(QStringLiteral(
        "Fenmoor ends while (1 piece of an export's work is|([2-9]|[1-9][0-9]+) pieces of an export's work "
        "are) still under way"));
    EXPECT_TRUE(said.match(QString::fromUtf8(output)).hasMatch())
        << "the end did not say what it left: " << output.right(6000).toStdString();
}

TEST(AppEnd, AQuitWithTheWorkThreadHeldUpEndsWithinItsBoundAndLetsANewStartIn)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = isChild() ? qEnvironmentVariable(kChildFolder) : scratch.path();
    fmtest::ShowWindow show(folder);
    if (isChild()) {
        show.lastWorkWait = kChildWait;
        ASSERT_TRUE(show.launch());
        // A clip's read on the work thread that does not return (a disk that stopped
        // answering): the main window's own drain of the work queue meets it.
        auto entered = std::make_shared<std::atomic<bool>>(false);
        OperationThreadQueue::share().addOperationWithBlock([entered] {
            entered->store(true);
            std::this_thread::sleep_for(std::chrono::hours(1));
        });
        ASSERT_TRUE(fmtest::spinUntil([&] { return entered->load(); }, 30000));
        QSignalSpy approved(&show.window(), &MainWndController::closeApproved);
        show.window().close();
        ASSERT_EQ(approved.count(), 1) << show.asker.lastMessage().toStdString();
        sayTheEndBegins();
        (void)show.app().terminate(0);
        ADD_FAILURE() << "the end went on as if the work thread were free";
        return;
    }
    QProcess child;
    startChild(child, folder);
    ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
    QByteArray output;
    ASSERT_TRUE(fmtest::spinUntil(
        [&] {
            output += child.readAll();
            return output.contains(kEndBegins) || child.state() == QProcess::NotRunning;
        },
        120000))
        << output.right(6000).toStdString();
    ASSERT_EQ(child.state(), QProcess::Running) << output.right(6000).toStdString();
    // While the child still finishes, a new start takes the lock: the end lets it go at once.
    bool letIn = false;
    fmtest::spinUntil(
        [&] {
            if (child.state() != QProcess::Running) {
                return true;
            }
            fm::AppFolders next;
            next.prepare(show.dataFolder(), QDir(scratch.path()).filePath(QStringLiteral("next-tmp")));
            letIn
                = !next.alreadyRunning() && next.lockError().isEmpty() && child.state() == QProcess::Running;
            return letIn;
        },
        120000);
    EXPECT_TRUE(letIn) << "a new start was refused while the quitting process only finished";
    expectEndsWell(child, &output);
    EXPECT_TRUE(output.contains("the work thread is held up")) << output.right(6000).toStdString();
}

// A media page's thread held in a read that does not return (a photo on a disk that
// stopped answering) as the program quits: the end waits for it within its bound, then
// ends the process with status 0 as it stands, destroying nothing under the thread,
// whose job would go on to use Qt once its read returns.
TEST(AppEnd, AQuitWithAMediaPagesThreadHeldInAReadEndsWithinItsBoundAndDestroysNothingUnderIt)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = isChild() ? qEnvironmentVariable(kChildFolder) : scratch.path();
    if (isChild()) {
        fmtest::ShowWindow show(folder);
        show.lastWorkWait = kChildWait;
        ASSERT_TRUE(show.launch());
        auto entered = std::make_shared<std::atomic<bool>>(false);
        {
            // The page's workers go before the window does: they never wait for a job.
            ThumbnailWorkers workers;
            workers.add([entered] {
                entered->store(true);
                std::this_thread::sleep_for(std::chrono::hours(1));
            });
            ASSERT_TRUE(fmtest::spinUntil([&] { return entered->load(); }, 30000));
        }
        QSignalSpy approved(&show.window(), &MainWndController::closeApproved);
        show.window().close();
        ASSERT_EQ(approved.count(), 1) << show.asker.lastMessage().toStdString();
        sayTheEndBegins();
        (void)show.app().terminate(0);
        ADD_FAILURE() << "the end went on as if the media page's thread had ended";
        return;
    }
    QProcess child;
    startChild(child, folder);
    ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
    QByteArray output;
    expectEndsWell(child, &output);
    EXPECT_TRUE(output.contains(kEndBegins)) << output.right(6000).toStdString();
    EXPECT_TRUE(output.contains("1 thread of ours is still at work at the end"))
        << output.right(6000).toStdString();
    EXPECT_FALSE(output.contains("Failure")) << output.right(6000).toStdString();
}

// A normal quit after a session that drew on every thread of ours (photos imported, a
// title, the preview, a movie exported, the project saved): the threads that live as long
// as the process end with the program's end, while Qt's per-thread state (each thread's
// font cache and font engines) is still there. The process's exit then finds none of
// them, and Qt does not say that one outlived that state.
TEST(AppEnd, ANormalQuitEndsEveryThreadThatDrewBeforeQtsPerThreadStateGoes)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = isChild() ? qEnvironmentVariable(kChildFolder) : scratch.path();
    if (isChild()) {
        {
            fmtest::ShowWindow show(folder);
            ASSERT_TRUE(show.launch());
            const QString media = QDir(folder).filePath(QStringLiteral("media"));
            ASSERT_TRUE(show.importPhotos(fmtest::makePhotos(media, 3, QSize(640, 480))));
            ASSERT_TRUE(show.addText());
            ASSERT_TRUE(show.showFrameAt(0.5f));
            ASSERT_TRUE(show.showFrameAt(2.5f));
            ASSERT_FALSE(
                show.exportMovie(QDir(folder).filePath(QStringLiteral("out")), QStringLiteral("show"))
                    .isEmpty());
            ASSERT_TRUE(show.save());
            QSignalSpy approved(&show.window(), &MainWndController::closeApproved);
            show.window().close();
            ASSERT_EQ(approved.count(), 1) << show.asker.lastMessage().toStdString();
            sayTheEndBegins();
            ASSERT_EQ(show.app().terminate(0), 0);
        }
        // main() returns here: the process's exit takes Qt's statics and ours down.
        std::fflush(nullptr);
        std::exit(0);
    }
    QProcess child;
    startChild(child, folder);
    ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
    QByteArray output;
    expectEndsWell(child, &output);
    EXPECT_TRUE(output.contains(kEndBegins)) << output.right(6000).toStdString();
    EXPECT_FALSE(output.contains("QThreadStorage")) << output.right(6000).toStdString();
}
