// A real export through the coordinator and the timeline export: the movie is checked
// with ffprobe, an export cancelled halfway leaves no file, a Share right after a Cancel
// makes its whole movie, and a show at the timeline's longest that the disk cannot hold is
// refused before its first frame.

#include "export_fakes.h"
#include "export_media.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Convert/ExportSpace.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/TemporaryRoot.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace exporttest;

namespace {

class RealExport : public ::testing::Test {
protected:
    fmtest::TempDir dir;
    FakeHost host;
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    std::unique_ptr<ExportCoordinator> coordinator;

    void SetUp() override
    {
        fm::SharedState::instance().reset();
        fm::SharedState::instance().g_exportSize.set(QSizeF(320, 240));
        host.frameSize = QSize(320, 240);
        const QString tone = toneFixture();
        ASSERT_FALSE(tone.isEmpty());
        host.clips = {{tone, 0.0, 4.0, 0.0, 100.0, 0.0, 0.0, 1.0f, {}}};
        coordinator = std::make_unique<ExportCoordinator>(services());
    }
    ExportCoordinator::Services services()
    {
        ExportCoordinator::Services s;
        s.host = &host;
        s.asker = &asker;
        s.chooser = &chooser;
        s.desktop = &desktop;
        s.dataFolder = dir.path();
        s.tempFolder = dir.path();
        s.menuPages = [] { return std::vector<std::shared_ptr<DVDMenu>> {}; };
        return s;
    }
    void TearDown() override
    {
        coordinator.reset();
        OperationThreadQueue::share().waitUntilAllOperationsAreFinished();
        fm::SharedState::instance().reset();
    }

    void startMovie(double length)
    {
        host.length = length;
        host.clips[0].end = length;
        coordinator->exportToMovie();
        coordinator->exportWindow().logic().videoName = QStringLiteral("Trip");
        coordinator->exportWindow().share();
        // The files are checked on a worker before the first frame.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator->isCheckingMedia(); }, 60000));
        ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::Converting)
            << asker.lastMessage().toStdString();
    }
};

} // namespace

TEST_F(RealExport, TheMovieIsWhatTheProjectAskedFor)
{
    QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
    startMovie(2.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 120000)) << "the export never ended";
    ASSERT_TRUE(ended.at(0).at(1).toBool())
        << asker.lastMessage().toStdString() << " "
        << (asker.asked.empty() ? "" : asker.asked.back().informative.toStdString());
    const QString path = dir.file(QStringLiteral("Trip.mov"));
    EXPECT_EQ(ended.at(0).at(0).toString(), path);
    EXPECT_EQ(desktop.revealedFiles, QStringList {path});

    const QJsonObject probe
        = ffprobe(path, QStringLiteral("codec_name,profile,pix_fmt,width,height,sample_rate,channels"));
    const QJsonObject video = streamOf(probe, QStringLiteral("video"));
    const QJsonObject audio = streamOf(probe, QStringLiteral("audio"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(video.value(QStringLiteral("profile")).toString(), QStringLiteral("Main"));
    EXPECT_EQ(video.value(QStringLiteral("pix_fmt")).toString(), QStringLiteral("yuv420p"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 240);
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), 2);
    EXPECT_NEAR(durationOf(probe), 2.0, 0.1);
}

TEST_F(RealExport, AnExportCancelledHalfwayLeavesNoFile)
{
    startMovie(40.0);
    MovieConversion* conversion = coordinator->conversion();
    ASSERT_TRUE(conversion);
    // Into the frames: past the sound's share of the bar.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return conversion->progress() > 0.15 || conversion->isConvertFinished(); }, 120000));
    ASSERT_FALSE(conversion->isConvertFinished()) << "finished before it could be cancelled";
    QTest::keyClick(&coordinator->progressWindow(), Qt::Key_Escape);
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return conversion->isConvertFinished(); }, 60000));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("Trip.mov"))));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.mov")}, QDir::Files).isEmpty());
    EXPECT_TRUE(desktop.revealedFiles.isEmpty());
    EXPECT_TRUE(asker.asked.empty());
}

// Cancel, then Share at once, while the cancelled export still ends: the new export begins
// after that end, and its movie is whole, with its sound. (The cancelled export is held in
// its sound piece until the second Share, and the new one waits, before it places its
// pieces, until the cancelled one has ended: the moment when the cancelled export's
// clean-up removed the new one's pieces, and the movie was made without its sound.)
TEST_F(RealExport, ACancelThenAShareAtOnceMakeAWholeMovieWithItsSound)
{
    struct Held {
        std::atomic<bool> inPiece {false};
        std::atomic<bool> sharedAgain {false};
        std::vector<std::weak_ptr<TimelineConverter>> made; // on the GUI thread only
        bool begunAfterTheEnd = false; // the second began once the first had ended
    };
    const auto held = std::make_shared<Held>();
    // Bounded, so that a test that stops early lets the threads go.
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    ExportCoordinator::Services s = services();
    s.conversions = [held, waitFor] {
        auto conversion = std::make_unique<TimelineMovieConversion>();
        const std::shared_ptr<TimelineConverter> converter = conversion->converter();
        if (held->made.empty()) {
            converter->setPieceHook([held, waitFor](size_t) {
                held->inPiece.store(true);
                waitFor([held] { return held->sharedAgain.load(); });
            });
        } else {
            const auto first = held->made.front().lock();
            held->begunAfterTheEnd = !first || first->isConvertFinished();
            converter->setPlaceHook([first = held->made.front(), waitFor](const QString&) {
                waitFor([first] {
                    const auto cancelled = first.lock();
                    return !cancelled || cancelled->isConvertFinished();
                });
            });
        }
        held->made.push_back(converter);
        return conversion;
    };
    coordinator = std::make_unique<ExportCoordinator>(std::move(s));
    struct LetGo {
        std::shared_ptr<Held> held;
        ~LetGo() { held->sharedAgain.store(true); }
    } letGo {held};

    startMovie(2.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->inPiece.load(); }, 60000));
    QTest::keyClick(&coordinator->progressWindow(), Qt::Key_Escape);
    ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);

    QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
    startMovie(2.0);
    held->sharedAgain.store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 120000)) << "the export never ended";
    ASSERT_TRUE(ended.at(0).at(1).toBool())
        << (asker.asked.empty() ? "" : asker.asked.back().informative.toStdString());
    EXPECT_EQ(held->made.size(), 2u);
    EXPECT_TRUE(held->begunAfterTheEnd) << "the new export began while the cancelled one still ended";
    const QString path = dir.file(QStringLiteral("Trip.mov"));
    const QJsonObject probe = ffprobe(path, QStringLiteral("codec_name,duration"));
    const QJsonObject audio = streamOf(probe, QStringLiteral("audio"));
    ASSERT_FALSE(audio.isEmpty()) << "the movie has no sound";
    EXPECT_NEAR(audio.value(QStringLiteral("duration")).toString().toDouble(), 2.0, 0.1);
    EXPECT_NEAR(durationOf(probe), 2.0, 0.1);
}

// The export tests of this process have a temporary root of their own (the test main's),
// not the application's fallback, which every process of the user shares.
TEST_F(RealExport, RunInATemporaryRootOfTheirProcess)
{
    const QString root = fm::TemporaryRoot::path();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_NE(root,
        QDir::tempPath() + QLatin1Char('/') + fm::TemporaryRoot::applicationId() + QLatin1Char('-')
            + QString::number(::geteuid()));
    EXPECT_TRUE(QFileInfo(root).fileName().startsWith(
        QStringLiteral("fenmoor-test-%1-").arg(QCoreApplication::applicationPid())))
        << root.toStdString();
}

// A show at the timeline's longest (72 h 49 min, its song looped under all of it), with
// 50 GB free where the export writes (told by a fake: no test writes such a movie): the
// person is told the show's length and the room there is before a frame is made, and
// nothing is written.
TEST_F(RealExport, AShowAtTheTimelinesLongestIsRefusedBeforeItsFirstFrame)
{
    static constexpr qint64 kFree = 50LL << 30;
    ExportCoordinator::Services s = services();
    s.conversions = [] {
        auto conversion = std::make_unique<TimelineMovieConversion>();
        conversion->converter()->setFreeSpaceProbe([](const QString&) { return kFree; });
        return conversion;
    };
    coordinator = std::make_unique<ExportCoordinator>(std::move(s));

    QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
    startMovie(fm::bounds::kLongest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000)) << "the export never ended";
    EXPECT_FALSE(ended.at(0).at(1).toBool());
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), ExportCoordinator::kExportFailed);
    const QString said = asker.asked.back().informative;
    EXPECT_TRUE(said.contains(QStringLiteral("The show is 72 h 49 min long"))) << said.toStdString();
    EXPECT_TRUE(said.contains(ExportSpace::sizeText(kFree) + QStringLiteral(" is free")))
        << said.toStdString();
    EXPECT_EQ(host.frames.load(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.mov")}, QDir::Files).isEmpty());
}
