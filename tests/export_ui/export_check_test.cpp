// Share's check of the files, on a worker: the window turns while a read of the check
// does not return, the progress window says that it checks, and its Cancel ends the run,
// which starts nothing once the read returns. A music file cut after its header is
// refused in the words an empty one is.

#include "export_fakes.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SharedState.h"
#include "support/cut_media.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace exporttest;

namespace {

// Bounded in the worst case (a check held on the GUI thread) so that the test fails
// instead of hanging.
constexpr std::chrono::seconds kLongestHold {20};

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

class ShareCheck : public ::testing::Test {
protected:
    fmtest::TempDir dir;
    FakeHost host;
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    std::shared_ptr<ConversionState> conversion = std::make_shared<ConversionState>();
    std::unique_ptr<ExportCoordinator> coordinator;
    QString music;

    // The check's reads are held while `held` is set, on whatever thread they run.
    struct Hold {
        std::atomic<bool> held {false};
        std::atomic<bool> holding {false};
        std::atomic<bool> onTheGuiThread {false};
    };
    std::shared_ptr<Hold> hold = std::make_shared<Hold>();

    void SetUp() override
    {
        fm::SharedState::instance().reset();
        fm::SharedState::instance().g_exportSize.set(QSizeF(960, 540));
        music = fmtest::cachedFixture(QStringLiteral("share_check_tone_12s_faststart.m4a"),
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=12", "-c:a", "aac", "-movflags",
                "+faststart"});
        ASSERT_FALSE(music.isEmpty());
        ExportCoordinator::Services s;
        s.host = &host;
        s.asker = &asker;
        s.chooser = &chooser;
        s.desktop = &desktop;
        s.conversions = [this] { return std::make_unique<FakeConversion>(conversion); };
        s.menuPages = [] { return DVDLibraryResource::share().menus(); };
        s.dataFolder = dir.path();
        s.tempFolder = dir.path();
        coordinator = std::make_unique<ExportCoordinator>(std::move(s));
        QThread* gui = QThread::currentThread();
        fm::setMediaReadHook([hold = hold, gui](const QString&) {
            if (QThread::currentThread() == gui) {
                hold->onTheGuiThread.store(true);
            }
            const auto until = std::chrono::steady_clock::now() + kLongestHold;
            while (hold->held.load() && std::chrono::steady_clock::now() < until) {
                hold->holding.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            hold->holding.store(false);
        });
    }
    void TearDown() override
    {
        hold->held.store(false);
        fm::setMediaReadHook({});
        EXPECT_TRUE(spinUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000));
        coordinator.reset();
        fm::SharedState::instance().reset();
    }

    void useMusic(const QString& path)
    {
        ExportHost::MediaUse use;
        use.clip = fm::musicPlace(1, false);
        use.path = path;
        use.sound = true;
        use.name = QStringLiteral("song.m4a");
        host.media = {use};
    }
    void share()
    {
        coordinator->exportToMovie();
        coordinator->exportWindow().edtVideoName()->setText(QStringLiteral("Trip"));
        coordinator->exportWindow().share();
    }
};

} // namespace

// A read of the check held as a disk that stops answering holds it: the window's timers
// keep firing meanwhile, the progress window says that the run checks its files, and its
// Cancel ends the run; once the read returns, nothing starts and nothing is said.
TEST_F(ShareCheck, AHeldReadHoldsNeitherTheWindowNorItsCancel)
{
    useMusic(music);
    hold->held.store(true);
    QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
    share();
    EXPECT_FALSE(hold->onTheGuiThread.load()) << "the check read a file on the GUI thread";
    ASSERT_TRUE(spinUntil([&] { return hold->holding.load(); }, 60000));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    EXPECT_TRUE(spinUntil([&] { return ticks >= 5; }, 60000));
    EXPECT_TRUE(hold->holding.load()) << "the read was let go before the window turned";

    ProgressWndController& progress = coordinator->progressWindow();
    EXPECT_TRUE(progress.isVisible());
    EXPECT_TRUE(coordinator->isCheckingMedia());
    EXPECT_EQ(progress.makingText(), ProgressWndController::kChecking);
    EXPECT_TRUE(progress.cancelButton()->isEnabled());
    QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    EXPECT_FALSE(coordinator->isCheckingMedia());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(1).toBool());

    hold->held.store(false);
    ASSERT_TRUE(spinUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(conversion->started, 0);
    EXPECT_TRUE(asker.asked.empty()) << asker.lastMessage().toStdString();
    EXPECT_EQ(ended.count(), 1);

    // The next Share checks anew and starts once its check has found the files readable,
    // the words over the bar saying what it makes again.
    share();
    ASSERT_TRUE(spinUntil([&] { return conversion->started == 1; }, 60000));
    EXPECT_EQ(progress.makingText(), ProgressWndController::kMakingMovie);
}

// The music cut right after its header still says it lasts 12 s: Share refuses it in the
// words an empty file gets, before anything is converted.
TEST_F(ShareCheck, MusicCutAfterItsHeaderIsRefusedAsAnEmptyFileIs)
{
    for (const qint64 cut : {qint64(-1), qint64(0)}) {
        SCOPED_TRACE(cut);
        asker.asked.clear();
        const QString stored = dir.file(QStringLiteral("music%1.m4a").arg(cut));
        ASSERT_GE(fmtest::writeCut(music, stored, cut), 0);
        useMusic(stored);
        share();
        ASSERT_TRUE(spinUntil([&] { return !coordinator->isExporting() || conversion->started > 0; }, 60000));
        EXPECT_EQ(conversion->started, 0);
        ASSERT_EQ(asker.asked.size(), 1u);
        EXPECT_EQ(asker.lastMessage(), ExportCoordinator::kCannotExport);
        EXPECT_TRUE(asker.asked.back().informative.contains(
            QStringLiteral("\u201csong.m4a\u201d (music clip 1): the file holds no sound that can be read.")))
            << asker.asked.back().informative.toStdString();
    }
}
