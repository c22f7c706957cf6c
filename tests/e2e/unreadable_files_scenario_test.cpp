// Files of a project that cannot be read, put in place between two launches. A music
// file and a video clip's movie replaced by their own header (written index first, +faststart, and cut right
// after the index): the container still tells the whole length, but none of the sound or pictures reads. The
// opening names each in the words an empty file gets, and Share refuses it in the same words before anything
// is converted, instead of a movie with silence where the music was. Named pipes in their places are named as
// files that cannot be read, and nothing opens them: a read of one would wait for ever.
#include "e2e/damaged_project_fixture.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "platform/foundation/Dispatch.h"
#include "support/cut_media.h"
#include "support/file_reads.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace damagedtest;

namespace {

QString missingMediaAlert(const fmtest::FakeAsker& asker)
{
    for (const auto& request : asker.asked) {
        if (request.message == fm::kMissingMediaTitle) {
            return request.informative;
        }
    }
    return {};
}

} // namespace

TEST_F(DamagedProject, AFileCutToItsHeaderIsNamedAtTheOpeningAndRefusedAtShareAsAnEmptyOneIs)
{
    const QString made = scratch.filePath(QStringLiteral("made"));
    ASSERT_TRUE(QDir().mkpath(made));
    const QString music = QDir(made).filePath(QStringLiteral("music.m4a"));
    const QString movie = QDir(made).filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(fmtest::ffmpegMakes({"-f", "lavfi", "-i", "sine=frequency=330:duration=12", "-c:a", "aac",
        "-movflags", "+faststart", music}));
    ASSERT_TRUE(fmtest::ffmpegMakes({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-c:v",
        "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", movie}));
    const struct {
        const char* name;
        QString source;
        QString stored;
        qint64 cut; // -1: right after its header
        QString line;
    } cases[] = {
        {"music cut to its header", music, file("music.m4a"), -1,
            QStringLiteral(
                "\u201cmusic.m4a\u201d (music clip 1): the file holds no sound that can be read.")},
        {"music emptied", music, file("music.m4a"), 0,
            QStringLiteral(
                "\u201cmusic.m4a\u201d (music clip 1): the file holds no sound that can be read.")},
        {"movie cut to its header", movie, file("Video1"), -1,
            QStringLiteral("\u201cclip.mp4\u201d (video clip 5 of the photo track): the file holds no video "
                           "that can be read.")},
    };
    const QString exports = scratch.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString kept = c.stored + QStringLiteral(".kept");
        ASSERT_TRUE(QFile::copy(c.stored, kept));
        const qint64 written = fmtest::writeCut(c.source, c.stored, c.cut);
        ASSERT_GE(written, 0);
        if (c.cut < 0) {
            EXPECT_LT(written, 16 * 1024);
        }
        show.reset();
        show = std::make_unique<fmtest::ShowWindow>(scratch.path());
        ASSERT_TRUE(show->launch());
        ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
        ASSERT_TRUE(fmtest::spinUntil([&] { return !window().isCheckingMedia(); }, 60000));
        const QString alert = missingMediaAlert(show->asker);
        EXPECT_TRUE(alert.contains(c.line)) << alert.toStdString();

        show->asker.asked.clear();
        EXPECT_FALSE(show->startMovieExport(exports, QStringLiteral("Silent")));
        ASSERT_FALSE(show->asker.asked.empty());
        EXPECT_EQ(show->asker.lastMessage(), ExportCoordinator::kCannotExport);
        EXPECT_TRUE(show->asker.asked.back().informative.contains(c.line))
            << show->asker.asked.back().informative.toStdString();
        EXPECT_TRUE(QDir(exports).entryList(QDir::Files).isEmpty());

        show.reset();
        ASSERT_TRUE(QFile::remove(c.stored));
        ASSERT_TRUE(QFile::rename(kept, c.stored));
    }
}

namespace {

// Watches named pipes for a reader: whoever opens one to read is let go at once (the pipe
// opened to write and closed, so its open and reads end), and counted.
class PipeReaders {
public:
    explicit PipeReaders(QStringList pipes)
        : pipes_(std::move(pipes))
        , watch_([this] {
            while (!stop_.load()) {
                for (const QString& pipe : pipes_) {
                    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        readers_.fetch_add(1);
                        ::close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    { }
    ~PipeReaders()
    {
        stop_.store(true);
        watch_.join();
    }
    int readers() const { return readers_.load(); }

private:
    QStringList pipes_;
    std::atomic<bool> stop_ {false};
    std::atomic<int> readers_ {0};
    std::thread watch_;
};

} // namespace

TEST_F(DamagedProject, PipesInPlaceOfTheMusicAndAMovieAreNamedAsUnreadableAndNeverOpened)
{
    const QStringList pipes = {file("music.m4a"), file("Video1")};
    for (const QString& pipe : pipes) {
        ASSERT_TRUE(QFile::remove(pipe));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    }
    fmtest::FileReads reads;
    for (const QString& pipe : pipes) {
        ASSERT_TRUE(reads.watch(pipe));
    }
    const PipeReaders readers(pipes);
    ASSERT_TRUE(show->launch());
    ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
    ASSERT_TRUE(fmtest::spinUntil([&] { return !window().isCheckingMedia(); }, 60000));
    const QString alert = missingMediaAlert(show->asker);
    for (const QString& line :
        {QStringLiteral("\u201cmusic.m4a\u201d (music clip 1): the file cannot be read."),
            QStringLiteral(
                "\u201cclip.mp4\u201d (video clip 5 of the photo track): the file cannot be read.")}) {
        EXPECT_TRUE(alert.contains(line)) << line.toStdString() << " not in:\n" << alert.toStdString();
    }
    show->asker.asked.clear();
    const QString exports = scratch.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    EXPECT_FALSE(show->startMovieExport(exports, QStringLiteral("Piped")));
    ASSERT_FALSE(show->asker.asked.empty());
    EXPECT_EQ(show->asker.lastMessage(), ExportCoordinator::kCannotExport);
    EXPECT_EQ(readers.readers(), 0) << "a pipe was opened to be read";
    const QStringList seen = reads.since();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(", ").toStdString();
}

// Share while a read of its check of the files does not return (a disk that stopped
// answering): the window turns, the progress window says that the files are being
// checked, and its Cancel ends the export; once the read returns, nothing is made and
// nothing more is said.
TEST_F(DamagedProject, ShareChecksTheFilesOffTheWindowAndItsCancelEndsAHeldCheck)
{
    struct Hold {
        std::atomic<bool> held {true};
        std::atomic<bool> holding {false};
        std::atomic<bool> onTheGuiThread {false};
    };
    const auto hold = std::make_shared<Hold>();
    ASSERT_TRUE(show->launch());
    ASSERT_TRUE(fmtest::spinUntil([&] { return !window().isCheckingMedia(); }, 60000));
    QThread* gui = QThread::currentThread();
    fm::setMediaReadHook([hold, gui](const QString&) {
        if (QThread::currentThread() == gui) {
            hold->onTheGuiThread.store(true);
        }
        // Bounded, so that a check held on the window's thread fails the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (hold->held.load() && std::chrono::steady_clock::now() < until) {
            hold->holding.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        hold->holding.store(false);
    });
    struct Unhook {
        std::shared_ptr<Hold> hold;
        ~Unhook()
        {
            hold->held.store(false);
            fm::setMediaReadHook({});
        }
    } const unhook {hold};

    auto* exporting = window().findChild<MainWndExport*>();
    ASSERT_TRUE(exporting);
    ExportCoordinator& coordinator = exporting->coordinator();
    QSignalSpy ended(&coordinator, &ExportCoordinator::exportEnded);
    const QString exports = scratch.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    show->asker.asked.clear();
    QTest::mouseClick(window().btnExport(), Qt::LeftButton);
    QTest::mouseClick(coordinator.exportMenu().tileWithTitle(QStringLiteral("Movie...")), Qt::LeftButton);
    ExportWndController& w = coordinator.exportWindow();
    show->chooser.directoryAnswers = {exports};
    w.changePath();
    w.edtVideoName()->setText(QStringLiteral("Held"));
    QTest::mouseClick(w.btnShare(), Qt::LeftButton);
    EXPECT_FALSE(hold->onTheGuiThread.load()) << "a file was read on the window's thread";
    ASSERT_TRUE(fmtest::spinUntil([&] { return hold->holding.load(); }, 60000));

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    EXPECT_TRUE(fmtest::spinUntil([&] { return ticks >= 5; }, 60000));
    ProgressWndController& progress = coordinator.progressWindow();
    EXPECT_TRUE(hold->holding.load()) << "the read was let go before the window turned";
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.makingText(), ProgressWndController::kChecking);
    QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(coordinator.isExporting());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(1).toBool());

    hold->held.store(false);
    ASSERT_TRUE(fmtest::spinUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(coordinator.conversion()) << "the cancelled export started its conversion";
    EXPECT_TRUE(show->asker.asked.empty()) << show->asker.lastMessage().toStdString();
    EXPECT_TRUE(QDir(exports).entryList(QDir::Files).isEmpty());
}
