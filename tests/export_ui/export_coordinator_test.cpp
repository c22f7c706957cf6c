// The export run with a fake conversion and DVD job: what is asked before a window
// opens, the format record, progress, the after-actions, failures and cancelling.

#include "export_fakes.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "platform/foundation/SharedState.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using namespace exporttest;

namespace {

// A photo's JPEG bytes whose picture data fills most of the file (detail in every row),
// so that damage done in its middle lands in the picture data.
QByteArray detailedJpeg(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    return picture.save(&buffer, "JPG", 90) ? jpeg : QByteArray();
}

class ExportRun : public ::testing::Test {
protected:
    fmtest::TempDir dir;
    FakeHost host;
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    std::shared_ptr<FakeBurner> burner = std::make_shared<FakeBurner>();
    std::shared_ptr<ConversionState> conversion = std::make_shared<ConversionState>();
    std::shared_ptr<DVDJobState> dvd = std::make_shared<DVDJobState>();
    std::unique_ptr<ExportCoordinator> coordinator;

    void SetUp() override
    {
        fm::SharedState::instance().reset();
        fm::SharedState::instance().g_exportSize.set(QSizeF(960.6, 540.4));
        coordinator = make(true);
    }
    void TearDown() override
    {
        coordinator.reset();
        fm::SharedState::instance().reset();
    }

    // Conversions over the test's one state, unless the test makes its own.
    std::unique_ptr<ExportCoordinator> make(bool withDVD, MovieConversionFactory conversions = {})
    {
        ExportCoordinator::Services s;
        s.host = &host;
        s.asker = &asker;
        s.chooser = &chooser;
        s.desktop = &desktop;
        s.conversions = conversions
            ? std::move(conversions)
            : MovieConversionFactory([this] { return std::make_unique<FakeConversion>(conversion); });
        if (withDVD) {
            s.dvdJobs = [this] { return std::make_unique<FakeDVDJob>(dvd); };
        }
        s.burner = burner;
        s.menuPages = [] { return DVDLibraryResource::share().menus(); };
        s.dataFolder = dir.path();
        s.tempFolder = dir.path();
        s.territory = QLocale::France;
        return std::make_unique<ExportCoordinator>(std::move(s));
    }

    // The run's check of the files is on a worker: its answer is taken here (at once when
    // none is out).
    void settle()
    {
        if (coordinator) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !coordinator->isCheckingMedia(); }, 60000));
        }
    }

    // Opens the window for the target and presses Share; press() leaves the check of the
    // files on its worker.
    void press(int target)
    {
        coordinator->ExportMovie(); // any tile opens the window; the target is set below
        coordinator->exportWindow().shareVideoFormat(target, host.length, QSizeF(960, 540));
        coordinator->exportWindow().logic().videoName = QStringLiteral("Trip");
        coordinator->exportWindow().share();
    }
    void share(int target)
    {
        press(target);
        settle();
    }
    // Opens the window for a DVD written as an image and presses Share.
    void shareDVD()
    {
        coordinator->exportToDVD();
        ExportWndController& w = coordinator->exportWindow();
        w.burnTypeChanged(fm::exporting::kISOImage);
        w.logic().dvdName = QStringLiteral("Trip");
        w.share();
        settle();
    }
    void share(int target, bool dvd)
    {
        if (dvd) {
            shareDVD();
        } else {
            share(target);
        }
    }
};

} // namespace

TEST_F(ExportRun, AnEmptyTimelineIsRefusedBeforeAnythingOpens)
{
    host.length = 0.1;
    coordinator->exportToMovie();
    coordinator->exportMovie(nullptr);
    ASSERT_EQ(asker.asked.size(), 2u);
    EXPECT_EQ(asker.lastMessage(), ExportCoordinator::kNullVideo);
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
}

// A show of no length a movie can have (a damaged project's durations) is refused with
// words about the show, before anything opens.
TEST_F(ExportRun, AShowOfNoPositiveLengthIsRefusedWithWordsAboutTheShow)
{
    for (const double length : {-4.0, std::numeric_limits<double>::quiet_NaN(),
             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(length);
        asker.asked.clear();
        host.length = length;
        coordinator->exportMovie(nullptr);
        ASSERT_EQ(asker.asked.size(), 1u);
        EXPECT_EQ(asker.lastMessage(), ExportCoordinator::kNoShowLength);
        EXPECT_TRUE(asker.asked.back().informative.contains(QStringLiteral("clips add up to")));
        EXPECT_TRUE(host.calls.isEmpty());
        EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    }
}

// A show longer than the timeline holds (a damaged project's many clips) is refused with
// its length and the longest, before anything opens.
TEST_F(ExportRun, AShowLongerThanTheTimelineHoldsIsRefusedWithItsLength)
{
    host.length = fm::bounds::kLongest + 3600.0;
    coordinator->exportToMovie();
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), ExportCoordinator::kShowTooLong);
    EXPECT_TRUE(asker.asked.back().informative.contains(QStringLiteral("It is 73 h 49 min long")))
        << asker.asked.back().informative.toStdString();
    EXPECT_TRUE(asker.asked.back().informative.contains(QStringLiteral("up to 72 h 49 min long")))
        << asker.asked.back().informative.toStdString();
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);

    // The longest itself goes on to the window.
    asker.asked.clear();
    host.length = fm::bounds::kLongest;
    coordinator->exportToMovie();
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_TRUE(coordinator->exportWindow().isVisible());
}

// Share pressed while the save that Export ▸ Movie… started still runs: the project's
// files are looked at (and the run set up) once the save has ended, never in the middle
// of it, where the files it moves seem missing.
TEST_F(ExportRun, ShareDuringTheSaveLooksAtTheFilesTheSaveLeft)
{
    const QString photo = dir.file(QStringLiteral("SourceImage1"));
    host.media = {{QStringLiteral("photo 1 of the photo track"), photo, false, false, false, {}}};
    host.saving = true;
    coordinator->exportToMovie();
    coordinator->exportWindow().edtVideoName()->setText(QStringLiteral("Trip"));
    coordinator->exportWindow().share();
    settle();
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Converting);
    EXPECT_TRUE(coordinator->isExporting()) << "a second export may not start meanwhile";
    EXPECT_EQ(conversion->started, 0);
    EXPECT_FALSE(host.calls.contains(QStringLiteral("video sound")));
    EXPECT_TRUE(asker.asked.empty());
    ASSERT_TRUE(host.settling);

    // The save puts the file in place, then ends.
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("picture");
    file.close();
    host.saving = false;
    std::exchange(host.settling, nullptr)();
    settle();
    EXPECT_TRUE(asker.asked.empty()) << asker.lastMessage().toStdString();
    EXPECT_EQ(conversion->started, 1);
    EXPECT_TRUE(coordinator->progressWindow().isVisible());

    // An export closed before the save ended (the window gone) starts nothing later.
    conversion->finish();
    coordinator->updateConverterProgress();
    ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    host.saving = true;
    coordinator->exportToMovie();
    coordinator->exportWindow().edtVideoName()->setText(QStringLiteral("Trip again"));
    coordinator->exportWindow().share();
    settle();
    ASSERT_TRUE(host.settling);
    coordinator.reset();
    std::exchange(host.settling, nullptr)();
    settle();
    EXPECT_EQ(conversion->started, 1);
}

// The progress window is up from the moment of Share, while the run still waits for the
// save that Export ▸ Movie… started: its Cancel ends the run, and the save's end then
// starts nothing and writes nothing.
TEST_F(ExportRun, TheProgressWindowIsUpFromShareAndItsCancelDuringTheSaveStartsNothing)
{
    QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
    host.saving = true;
    coordinator->exportToMovie();
    coordinator->exportWindow().edtVideoName()->setText(QStringLiteral("Trip"));
    coordinator->exportWindow().share();
    settle();
    ProgressWndController& progress = coordinator->progressWindow();
    ASSERT_TRUE(host.settling);
    EXPECT_TRUE(progress.isVisible());
    EXPECT_TRUE(progress.isRunning());
    EXPECT_EQ(conversion->started, 0);

    QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    EXPECT_FALSE(coordinator->isWorking());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(1).toBool());

    host.saving = false;
    std::exchange(host.settling, nullptr)();
    settle();
    EXPECT_EQ(conversion->started, 0);
    EXPECT_FALSE(host.calls.contains(QStringLiteral("video sound")));
    EXPECT_FALSE(fm::SharedState::instance().g_isConverting.load());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(asker.asked.empty()) << asker.lastMessage().toStdString();
}

// A stop (a window that closes) ends the run at once and says so only once its work has
// really ended: the conversion finished, the DVD job's threads at their end, the DVD's
// title removed even when the cancelled conversion put it in place late.
TEST_F(ExportRun, AStopIsToldOnlyOnceTheWorkHasEndedAndItsFilesAreGone)
{
    enum class At { Nothing, SaveWait, Converting, DVDTitle, DVDWork };
    const struct {
        const char* what;
        At at;
    } cases[] = {{"nothing running", At::Nothing}, {"waiting for the save", At::SaveWait},
        {"converting a movie", At::Converting}, {"converting a DVD's title", At::DVDTitle},
        {"making the DVD", At::DVDWork}};
    const QString title = dir.file(QStringLiteral("tempVideo.dvd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *conversion = ConversionState();
        *dvd = DVDJobState();
        host.saving = c.at == At::SaveWait;
        if (c.at == At::DVDTitle || c.at == At::DVDWork) {
            coordinator->exportToDVD();
            ExportWndController& w = coordinator->exportWindow();
            w.burnTypeChanged(fm::exporting::kISOImage);
            w.logic().dvdName = QStringLiteral("Trip");
            w.share();
            settle();
            dvd->working = true; // its menus are being made
            if (c.at == At::DVDWork) {
                conversion->finish();
                coordinator->updateConverterProgress();
                ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::DVDWork);
            }
        } else if (c.at != At::Nothing) {
            share(2);
        }
        EXPECT_EQ(coordinator->isExporting(), c.at != At::Nothing);

        int told = 0;
        coordinator->stopExport([&] { ++told; });
        EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
        EXPECT_FALSE(coordinator->progressWindow().isVisible());
        if (c.at == At::Nothing || c.at == At::SaveWait) {
            EXPECT_EQ(told, 1) << "nothing ran: told at once";
            EXPECT_FALSE(coordinator->isWorking());
            if (c.at == At::SaveWait) {
                host.saving = false;
                std::exchange(host.settling, nullptr)();
                settle();
                EXPECT_EQ(conversion->started, 0);
            }
            continue;
        }
        EXPECT_EQ(told, 0);
        EXPECT_TRUE(coordinator->isWorking());
        EXPECT_GE(c.at == At::DVDWork ? dvd->cancelled : conversion->cancelled, 1);
        // The cancelled work takes a while to end; the GUI thread turns meanwhile.
        QTest::qWait(3 * 50);
        EXPECT_EQ(told, 0);
        if (c.at != At::DVDWork) {
            conversion->finish(c.at == At::DVDTitle); // a DVD's title put in place late
        }
        if (c.at != At::Converting) {
            QTest::qWait(3 * 50);
            EXPECT_EQ(told, 0) << "the DVD job still works";
            dvd->working = false;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 2000));
        EXPECT_FALSE(coordinator->isWorking());
        EXPECT_FALSE(QFile::exists(title));
        EXPECT_TRUE(asker.asked.empty()) << asker.lastMessage().toStdString();
    }
}

// A Share right after a Cancel, while the cancelled work still ends (a conversion removing
// its partial files, a DVD job's threads): the new run waits for that end with its
// progress window up, and only then begins, so the old run's clean-up never meets its
// files.
TEST_F(ExportRun, AShareWhileTheCancelledWorkStillEndsBeginsOnlyAfterItsEnd)
{
    enum class Ending { Conversion, DVDJob };
    const struct {
        const char* what;
        Ending ending;
    } cases[] = {{"a cancelled movie's conversion", Ending::Conversion},
        {"a cancelled DVD job's threads", Ending::DVDJob}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *dvd = DVDJobState();
        desktop = fmtest::SpyDesktopServices {};
        auto runs = std::make_shared<std::vector<std::shared_ptr<ConversionState>>>();
        coordinator = make(true, [runs] {
            runs->push_back(std::make_shared<ConversionState>());
            return std::make_unique<FakeConversion>(runs->back());
        });
        if (c.ending == Ending::Conversion) {
            share(2);
        } else {
            coordinator->exportToDVD();
            ExportWndController& w = coordinator->exportWindow();
            w.burnTypeChanged(fm::exporting::kISOImage);
            w.logic().dvdName = QStringLiteral("Trip");
            w.share();
            settle();
            ASSERT_EQ(runs->size(), 1u);
            runs->back()->finish();
            coordinator->updateConverterProgress();
            ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::DVDWork);
            dvd->working = true;
        }
        ASSERT_EQ(runs->size(), 1u);
        QTest::mouseClick(coordinator->progressWindow().cancelButton(), Qt::LeftButton);
        ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);

        QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
        share(2);
        EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Converting);
        EXPECT_TRUE(coordinator->progressWindow().isVisible());
        QTest::qWait(3 * 50);
        EXPECT_EQ(runs->size(), 1u) << "the new run began while the cancelled work still ended";

        if (c.ending == Ending::Conversion) {
            runs->front()->finish(false);
        } else {
            dvd->working = false;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs->size() == 2; }, 5000));
        EXPECT_EQ(runs->back()->path, dir.file(QStringLiteral("Trip.mov")));
        runs->back()->finish();
        coordinator->updateConverterProgress();
        ASSERT_EQ(ended.count(), 1);
        EXPECT_TRUE(ended.at(0).at(1).toBool());
        EXPECT_EQ(desktop.revealedFiles, QStringList {dir.file(QStringLiteral("Trip.mov"))});
        QFile::remove(dir.file(QStringLiteral("Trip.mov")));
    }
}

TEST_F(ExportRun, MenuActionsSaveTheButtonStopsARecording)
{
    coordinator->exportToYouTube();
    EXPECT_EQ(host.calls, (QStringList {QStringLiteral("save"), QStringLiteral("pause")}));
    EXPECT_EQ(coordinator->exportWindow().logic().shareType_(), 4);
    EXPECT_TRUE(coordinator->exportWindow().isVisible());
    coordinator->exportWindow().cancel();
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);

    host.calls.clear();
    coordinator->exportMovie(nullptr);
    EXPECT_EQ(host.calls, (QStringList {QStringLiteral("pause"), QStringLiteral("stop recording")}));
    EXPECT_TRUE(coordinator->exportMenu().isVisible());
    // A tile opens the window without saving, and the menu closes.
    coordinator->exportMenu().tileWithTitle(QStringLiteral("Facebook..."))->performClick();
    EXPECT_FALSE(coordinator->exportMenu().isVisible());
    EXPECT_EQ(coordinator->exportWindow().logic().shareType_(), 3);
    EXPECT_EQ(host.calls.count(QStringLiteral("save")), 0);
}

TEST_F(ExportRun, TheFormatCarriesTheSizeCodecBitRateAndExactFrameRate)
{
    coordinator->exportToMovie();
    ExportWndController& w = coordinator->exportWindow();
    w.logic().frameRateIndex
        = static_cast<int>(fm::exporting::ExportWndLogic::frameRateTitles().indexOf(QStringLiteral("29.97")));
    w.logic().bitRateIndex
        = static_cast<int>(fm::exporting::ExportWndLogic::bitRateTitles().indexOf(QStringLiteral("6000")));
    w.edtVideoName()->setText(QStringLiteral("Trip"));
    w.share();
    settle();

    ASSERT_EQ(conversion->started, 1);
    const LMFFMovieFileOutputFormat f = conversion->format;
    const LMFFMovieFileOutputFormat defaults = lm_get_default_movie_file_ouput_format();
    EXPECT_EQ(f.width, 960);
    EXPECT_EQ(f.height, 540);
    EXPECT_EQ(f.video_codec, lm_get_codec_id_by_name(QStringLiteral("h264")));
    EXPECT_NE(f.video_codec, 0);
    EXPECT_EQ(f.video_bitrate, 6000000);
    EXPECT_EQ(f.framerate, 30000);
    EXPECT_EQ(f.frameTime, 1001);
    EXPECT_EQ(f.sample_rate, defaults.sample_rate);
    EXPECT_EQ(f.channel_layout, defaults.channel_layout);
    EXPECT_FLOAT_EQ(coordinator->frameRate(), 29.97f);
    EXPECT_EQ(conversion->path, dir.file(QStringLiteral("Trip.mov")));
    EXPECT_TRUE(fm::SharedState::instance().g_isConverting.load());
    EXPECT_TRUE(host.calls.contains(QStringLiteral("video sound")));

    // The conversion asks the host, through the coordinator, for its length and sound.
    host.clips = {{dir.file(QStringLiteral("m.m4a")), 0, 10, 0, 25, 0, 0, 1.0f, {}}};
    ASSERT_TRUE(conversion->source);
    EXPECT_DOUBLE_EQ(conversion->source->videoDuration(), 25.0);
    EXPECT_EQ(conversion->source->getMusicItemArrays().size(), 3u);
    EXPECT_EQ(conversion->source->getVideoImageAtTime(1.0).size(), host.frameSize);
}

TEST_F(ExportRun, ProgressThenEachTargetsAfterAction)
{
    const struct {
        int target;
        QStringList opened, revealed;
        QString page;
    } cases[] = {
        {1, {QStringLiteral("Trip.mov")}, {}, {}},
        {2, {}, {QStringLiteral("Trip.mov")}, {}},
        {3, {}, {QStringLiteral("Trip.mov")}, QStringLiteral("www.facebook.com")},
        {4, {}, {QStringLiteral("Trip.mov")}, QStringLiteral("www.youtube.com")},
    };
    for (const auto& c : cases) {
        *conversion = ConversionState {};
        desktop = fmtest::SpyDesktopServices {};
        QFile::remove(dir.file(QStringLiteral("Trip.mov")));
        QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
        share(c.target);
        ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::Converting) << c.target;
        ProgressWndController& progress = coordinator->progressWindow();
        EXPECT_TRUE(progress.isVisible());
        EXPECT_EQ(progress.makingText(), ProgressWndController::kMakingMovie);
        EXPECT_TRUE(coordinator->pollTimer().isActive());
        EXPECT_EQ(coordinator->pollTimer().interval(), 1000);
        conversion->progress = 0.42;
        coordinator->updateConverterProgress();
        EXPECT_EQ(progress.percentText(), QStringLiteral("42%"));
        EXPECT_TRUE(desktop.revealedFiles.isEmpty() && desktop.openedFiles.isEmpty());

        conversion->finish();
        coordinator->updateConverterProgress();
        QStringList opened, revealed;
        for (const QString& p : desktop.openedFiles) {
            opened << QFileInfo(p).fileName();
        }
        for (const QString& p : desktop.revealedFiles) {
            revealed << QFileInfo(p).fileName();
        }
        EXPECT_EQ(opened, c.opened) << c.target;
        EXPECT_EQ(revealed, c.revealed) << c.target;
        EXPECT_EQ(desktop.openedUrls.empty() ? QString() : desktop.openedUrls[0].host(), c.page) << c.target;
        EXPECT_FALSE(progress.isVisible());
        EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
        EXPECT_FALSE(fm::SharedState::instance().g_isConverting.load());
        ASSERT_EQ(ended.count(), 1);
        EXPECT_TRUE(ended.at(0).at(1).toBool());
        EXPECT_TRUE(asker.asked.empty());
    }
}

TEST_F(ExportRun, WithoutAFileManagerTheFinishedMovieIsToldInWordsAndItsPathCopied)
{
    // A desktop that takes the request and then finds nothing to open, one that refuses at
    // once, and no default player for the media-library target.
    const struct {
        int target;
        bool succeed, failLater;
    } cases[] = {{2, true, true}, {2, false, false}, {4, true, true}, {1, false, false}};
    for (const auto& c : cases) {
        *conversion = ConversionState {};
        desktop = fmtest::SpyDesktopServices {};
        desktop.succeed = c.succeed;
        desktop.failLater = c.failLater;
        asker.asked.clear();
        asker.answers = {ExportCoordinator::kCopyPath};
        // The message takes the progress window's place.
        bool progressShown = true;
        asker.onAsk
            = [&](const fm::AskRequest&) { progressShown = coordinator->progressWindow().isVisible(); };
        QGuiApplication::clipboard()->clear();
        QFile::remove(dir.file(QStringLiteral("Trip.mov")));
        share(c.target);
        ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::Converting) << c.target;
        conversion->finish();
        coordinator->updateConverterProgress();
        // The service's page did not open either: its address is said after the movie.
        const size_t told = c.target == 4 ? 2u : 1u;
        ASSERT_TRUE(QTest::qWaitFor([&] { return asker.asked.size() >= told; }, 2000)) << c.target;
        QTest::qWait(20);
        ASSERT_EQ(asker.asked.size(), told) << c.target;
        if (told == 2u) {
            EXPECT_EQ(asker.asked[1].message, fm::kPageNotOpened);
            EXPECT_TRUE(asker.asked[1].informative.contains(QStringLiteral("https://www.youtube.com/upload")))
                << asker.asked[1].informative.toStdString();
        }
        const fm::AskRequest& said = asker.asked[0];
        EXPECT_EQ(said.message, ExportCoordinator::kMovieReady);
        EXPECT_FALSE(progressShown) << c.target;
        EXPECT_TRUE(said.informative.contains(QDir::toNativeSeparators(dir.path())))
            << said.informative.toStdString();
        EXPECT_TRUE(said.informative.contains(QStringLiteral("Trip.mov"))) << said.informative.toStdString();
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QDir::toNativeSeparators(dir.file(QStringLiteral("Trip.mov"))));
    }
}

TEST_F(ExportRun, AFailedConversionSaysWhyAndClosesTheProgressWindow)
{
    // Failed with a reason; finished without a file and no reason; a movie's and a DVD's
    // title's, each said as what the person asked for.
    const struct {
        bool dvd;
        bool failed;
        QString error;
        QString shown;
    } cases[] = {
        {false, true, QStringLiteral("the frame at 34 s could not be made: no picture for 34 s"),
            QStringLiteral("the frame at 34 s could not be made: no picture for 34 s")},
        {true, true, QStringLiteral("the frame at 34 s could not be made: no picture for 34 s"),
            QStringLiteral("the frame at 34 s could not be made: no picture for 34 s")},
        {false, false, QString(), ExportCoordinator::kNoFile},
        {true, false, QString(), ExportCoordinator::kNoFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dvd ? "a DVD" : "a movie");
        *conversion = ConversionState {};
        *dvd = DVDJobState();
        asker.asked.clear();
        QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
        share(2, c.dvd);
        // The one progress window says what this run makes.
        EXPECT_EQ(coordinator->progressWindow().makingText(),
            c.dvd ? ProgressWndController::kMakingDVD : ProgressWndController::kMakingMovie);
        conversion->failed = c.failed;
        conversion->error = c.error;
        conversion->finish(false);
        coordinator->updateConverterProgress();
        ASSERT_EQ(asker.asked.size(), 1u);
        EXPECT_EQ(
            asker.lastMessage(), c.dvd ? ExportCoordinator::kDVDFailed : ExportCoordinator::kExportFailed);
        EXPECT_EQ(asker.asked.back().informative, c.shown);
        EXPECT_FALSE(coordinator->progressWindow().isVisible());
        EXPECT_FALSE(fm::SharedState::instance().g_isConverting.load());
        EXPECT_TRUE(desktop.revealedFiles.isEmpty());
        ASSERT_EQ(ended.count(), 1);
        EXPECT_FALSE(ended.at(0).at(1).toBool());
    }
}

TEST_F(ExportRun, ClosingTheProgressWindowCancels)
{
    share(2);
    conversion->progress = 0.3;
    coordinator->updateConverterProgress();
    QTest::keyClick(&coordinator->progressWindow(), Qt::Key_Escape);
    EXPECT_GE(conversion->cancelled, 1);
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    EXPECT_FALSE(coordinator->pollTimer().isActive());
    EXPECT_FALSE(fm::SharedState::instance().g_isConverting.load());
    // A late poll finds nothing to do.
    conversion->finish();
    coordinator->updateConverterProgress();
    EXPECT_TRUE(desktop.revealedFiles.isEmpty());
}

// Closing the progress window as the window manager closes it (its title bar's button,
// Alt+F4) while the export runs asks first: Cancel keeps the export and the window, Stop
// Export ends the export as the window's Cancel button does.
TEST_F(ExportRun, ClosingTheProgressWindowAsksBeforeItStopsTheExport)
{
    share(2);
    conversion->progress = 0.3;
    coordinator->updateConverterProgress();
    ProgressWndController& progress = coordinator->progressWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    ASSERT_TRUE(progress.windowHandle());
    const size_t before = asker.asked.size();

    asker.answers = {ProgressWndController::kKeepButton};
    progress.windowHandle()->close();
    ASSERT_EQ(asker.asked.size(), before + 1) << "the close asked nothing";
    EXPECT_EQ(asker.asked.back().message, ProgressWndController::kStopMessage);
    EXPECT_EQ(asker.asked.back().informative, ProgressWndController::kStopInformative);
    EXPECT_EQ(asker.asked.back().buttons,
        (QStringList {ProgressWndController::kStopExportButton, ProgressWndController::kKeepButton}));
    EXPECT_EQ(conversion->cancelled, 0);
    EXPECT_TRUE(coordinator->isExporting());
    EXPECT_TRUE(progress.isVisible());
    EXPECT_TRUE(coordinator->pollTimer().isActive());

    asker.answers = {ProgressWndController::kStopExportButton};
    progress.windowHandle()->close();
    ASSERT_EQ(asker.asked.size(), before + 2);
    EXPECT_GE(conversion->cancelled, 1);
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(fm::SharedState::instance().g_isConverting.load());
}

TEST_F(ExportRun, MissingMediaIsNamedBeforeAnyFrameIsMade)
{
    const QString photo = dir.file(QStringLiteral("beach.jpg"));
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    f.close();
    const QString gone = dir.file(QStringLiteral("gone.mp4"));
    // A file that is there but holds no sound any more.
    const QString song = dir.file(QStringLiteral("Music1"));
    QFile::copy(photo, song);
    const struct {
        ExportHost::MediaUse use;
        QString path;
    } cases[] = {
        {{QStringLiteral("Beach"), photo, true, false, false, {}}, photo},
        {{QStringLiteral("Boat trip"), gone, false, false, true, {}}, gone},
        {{QStringLiteral("music clip 1"), song, false, true, false, QStringLiteral("song.mp3")},
            QStringLiteral("song.mp3")},
    };
    for (const bool makesDVD : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(makesDVD ? "a DVD" : "a movie");
            asker.asked.clear();
            host.media = {c.use};
            share(2, makesDVD);
            EXPECT_EQ(conversion->started, 0);
            ASSERT_EQ(asker.asked.size(), 1u);
            EXPECT_EQ(asker.lastMessage(),
                makesDVD ? ExportCoordinator::kCannotMakeDVD : ExportCoordinator::kCannotExport);
            EXPECT_TRUE(asker.asked.back().informative.contains(c.use.clip));
            EXPECT_TRUE(asker.asked.back().informative.contains(c.path));
            EXPECT_FALSE(fm::SharedState::instance().g_isConverting.load());
            EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
        }
    }
}

// A photo not judged as it is now (changed on disk since its opening; here never
// checked) is decoded on a worker before the first frame, never on the GUI thread: Share
// returns with the run waiting for it. One that decodes with warnings is named and kept,
// one whose decode stops is refused with the opening's reason; the host renews the small
// images of changed photos before the conversion starts.
TEST_F(ExportRun, APhotoNotJudgedAsItIsIsDecodedOnAWorkerBeforeTheFirstFrame)
{
    const QByteArray whole = detailedJpeg(QSize(640, 480));
    ASSERT_FALSE(whole.isEmpty());
    const struct {
        const char* name;
        QByteArray bytes;
        QString alert; // none, the damaged photos', or the refusal's
        QString reason;
    } cases[] = {
        {"whole", whole, {}, {}},
        {"decodes with warnings", fmtest::garbledMiddle(whole), fm::kDamagedPhotosTitle,
            PictureFileCheck::kDamaged},
        {"stops with an error", fmtest::fatalMidDecode(whole), ExportCoordinator::kCannotExport,
            PictureFileCheck::kUndecodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString photo = dir.file(QStringLiteral("%1.jpg").arg(QString::fromLatin1(c.name)));
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
        file.close();
        ASSERT_FALSE(PictureFileCheck::isJudged(photo));
        host.media = {{QStringLiteral("photo 1 of the photo track"), photo, true, false, false,
            QStringLiteral("beach.jpg")}};
        host.calls.clear();
        asker.asked.clear();
        conversion = std::make_shared<ConversionState>();
        press(2);
        EXPECT_TRUE(coordinator->isExporting());
        EXPECT_EQ(conversion->started, 0) << "the photo is checked on the GUI thread";
        EXPECT_TRUE(asker.asked.empty());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return conversion->started == 1 || !coordinator->isExporting(); }, 60000));
        EXPECT_TRUE(PictureFileCheck::isJudged(photo));
        const bool refused = c.alert == ExportCoordinator::kCannotExport;
        EXPECT_EQ(conversion->started, refused ? 0 : 1);
        EXPECT_EQ(host.calls.contains(QStringLiteral("small images")), !refused);
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(asker.asked.empty()) << asker.lastMessage().toStdString();
        } else {
            ASSERT_EQ(asker.asked.size(), 1u);
            EXPECT_EQ(asker.lastMessage(), c.alert);
            EXPECT_TRUE(asker.asked.back().informative.contains(
                QStringLiteral("\u201cbeach.jpg\u201d (photo 1 of the photo track): ") + c.reason))
                << asker.asked.back().informative.toStdString();
        }
        if (!refused) {
            conversion->finish();
            coordinator->updateConverterProgress();
        }
        ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    }

    // The damaged photo only linked since (a save links every photo): its change time
    // moved, its bytes are those judged, and it is not named again.
    const QString linked = dir.file(QStringLiteral("SourceImage1"));
    ASSERT_TRUE(fmtest::linkMovingChangeTime(dir.file(QStringLiteral("decodes with warnings.jpg")), linked));
    ASSERT_FALSE(PictureFileCheck::isJudged(linked));
    host.media = {{QStringLiteral("photo 1 of the photo track"), linked, true, false, false,
        QStringLiteral("beach.jpg")}};
    asker.asked.clear();
    conversion = std::make_shared<ConversionState>();
    share(2);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return conversion->started == 1 || !coordinator->isExporting(); }, 60000));
    EXPECT_EQ(conversion->started, 1);
    EXPECT_TRUE(asker.asked.empty()) << asker.lastMessage().toStdString();
    EXPECT_TRUE(PictureFileCheck::isJudged(linked));
}

// A photo changed on disk after the check before the first frame is judged by the
// conversion's own reading of it and named as that check names it: one that no longer
// reads fails the run, a movie's or a DVD's; one damaged but decoding is named when the
// run ends, unless it was named before the first frame (or at the opening) already.
TEST_F(ExportRun, APhotoTheConversionFindsChangedIsNamedAsTheCheckBeforeTheFirstFrameNamesIt)
{
    const QByteArray whole = detailedJpeg(QSize(320, 240));
    const QByteArray garbled = fmtest::garbledMiddle(whole);
    const QString beach = dir.file(QStringLiteral("beach.jpg"));
    const QString dune = dir.file(QStringLiteral("dune.jpg"));
    for (const auto& [path, bytes] : {std::pair(beach, whole), std::pair(dune, garbled)}) {
        QFile file(path);
        ASSERT_TRUE(!bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    host.media = {{fm::photoTrackPlace(1, false), beach, true, false, false, QStringLiteral("beach.jpg")},
        {fm::photoTrackPlace(2, false), dune, true, false, false, QStringLiteral("dune.jpg")}};
    const QString beachLine
        = QStringLiteral("\u201cbeach.jpg\u201d (%1): ").arg(fm::photoTrackPlace(1, false));

    using Verdict = PictureFileCheck::Verdict;
    const struct {
        const char* name;
        bool dvd;
        Verdict verdict;
        QString reason;
    } cases[] = {
        {"cut short, a movie", false, Verdict::Refused, PictureFileCheck::kCutShort},
        {"no longer decodes, a DVD", true, Verdict::Refused, PictureFileCheck::kUndecodable},
        {"damaged, a movie", false, Verdict::Damaged, PictureFileCheck::kDamaged},
        {"damaged, a DVD", true, Verdict::Damaged, PictureFileCheck::kDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conversion = std::make_shared<ConversionState>();
        dvd = std::make_shared<DVDJobState>();
        asker.asked.clear();
        QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
        share(2, c.dvd);
        ASSERT_TRUE(QTest::qWaitFor([&] { return conversion->started == 1; }, 60000));
        // The damaged dune.jpg is named before the first frame (the first time, as its
        // bytes are judged then; afterwards its verdict stands, as the opening's does).
        EXPECT_EQ(asker.asked.empty(), &c != &cases[0]) << asker.lastMessage().toStdString();
        const size_t before = asker.asked.size();

        conversion->photos->tell(dune, {Verdict::Damaged, PictureFileCheck::kDamaged});
        conversion->photos->tell(beach, {c.verdict, c.reason});
        if (c.verdict == Verdict::Refused) {
            coordinator->updateConverterProgress();
            EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
            EXPECT_GE(conversion->cancelled, 1);
            ASSERT_EQ(asker.asked.size(), before + 1);
            EXPECT_EQ(asker.lastMessage(),
                c.dvd ? ExportCoordinator::kDVDFailed : ExportCoordinator::kExportFailed);
            EXPECT_TRUE(asker.asked.back().informative.contains(beachLine + c.reason))
                << asker.asked.back().informative.toStdString();
            EXPECT_FALSE(asker.asked.back().informative.contains(QStringLiteral("dune.jpg")));
            ASSERT_EQ(ended.count(), 1);
            EXPECT_FALSE(ended.at(0).at(1).toBool());
            conversion->finish(false); // the cancelled conversion ends, without its file
            continue;
        }
        conversion->finish();
        coordinator->updateConverterProgress();
        if (c.dvd) {
            EXPECT_EQ(asker.asked.size(), before) << "named when the DVD is made, not when its title is";
            ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::DVDWork);
            dvd->finished = true;
            ASSERT_TRUE(dvd->finishedHandler);
            dvd->finishedHandler();
        }
        EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
        ASSERT_EQ(ended.count(), 1);
        EXPECT_TRUE(ended.at(0).at(1).toBool());
        ASSERT_EQ(asker.asked.size(), before + 1);
        EXPECT_EQ(asker.lastMessage(), fm::kDamagedPhotosTitle);
        EXPECT_TRUE(asker.asked.back().informative.contains(beachLine + c.reason))
            << asker.asked.back().informative.toStdString();
        EXPECT_FALSE(asker.asked.back().informative.contains(QStringLiteral("dune.jpg")))
            << "named again though named before the first frame";
    }
}

TEST_F(ExportRun, ADVDIsConvertedThenMadeWithTheBarInTwoHalves)
{
    coordinator->exportToDVD();
    ExportWndController& w = coordinator->exportWindow();
    w.burnTypeChanged(fm::exporting::kISOImage);
    w.logic().dvdName = QStringLiteral("Trip");
    dvd->menuLength = 24.0;
    w.share();
    settle();
    ASSERT_TRUE(dvd->menuBuilt);
    EXPECT_EQ(dvd->menu, w.logic().chooseDVDMenu_());
    // The room the title's conversion asks for counts the build after it: the menus, the
    // folder and the image, and the image at its target.
    EXPECT_TRUE(conversion->disc.made);
    EXPECT_TRUE(conversion->disc.image);
    EXPECT_DOUBLE_EQ(conversion->disc.menuSeconds, 24.0);
    EXPECT_EQ(conversion->disc.target, dir.file(QStringLiteral("Trip.iso")));
    EXPECT_EQ(dvd->aspect, 1);
    EXPECT_EQ(dvd->tvStandard, 1);
    EXPECT_EQ(conversion->format.width, 720);
    EXPECT_EQ(conversion->format.frameTime, 1001);
    EXPECT_EQ(conversion->path, dir.file(QStringLiteral("tempVideo.dvd")));

    ProgressWndController& progress = coordinator->progressWindow();
    EXPECT_EQ(progress.makingText(), ProgressWndController::kMakingDVD);
    for (double p : {0.2, 0.99}) {
        conversion->progress = p;
        coordinator->updateConverterProgress();
        EXPECT_LE(progress.barValue(), 0.5);
    }
    conversion->finish();
    coordinator->updateConverterProgress();
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::DVDWork);
    EXPECT_EQ(dvd->titleFile, dir.file(QStringLiteral("tempVideo.dvd")));
    EXPECT_EQ(dvd->output, dir.file(QStringLiteral("Trip.iso")));
    EXPECT_EQ(dvd->name, QStringLiteral("Trip"));
    dvd->progress = 0.5;
    coordinator->burnDVDProcess();
    EXPECT_DOUBLE_EQ(progress.barValue(), 0.75);
    EXPECT_TRUE(progress.isVisible());

    // The job's end is taken as it tells it, before it says where the DVD is; no poll
    // needed.
    dvd->finished = true;
    ASSERT_TRUE(dvd->finishedHandler);
    dvd->finishedHandler();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_TRUE(asker.asked.empty());
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
}

TEST_F(ExportRun, ADiscBurnStartsCleanAndAFailedOneIsSaid)
{
    burner->names = {QStringLiteral("Writer")};
    burner->current = {true, true, false, 9'000'000'000};
    const QString oldImage = dir.file(ExportCoordinator::kBurnISOName);
    QFile(oldImage).open(QIODevice::WriteOnly);
    coordinator->exportToDVD();
    ExportWndController& w = coordinator->exportWindow();
    w.logic().dvdName = QStringLiteral("Trip");
    w.btnAddMenu()->click(); // without a menu
    w.share();
    settle();
    EXPECT_TRUE(dvd->menuBuilt);
    EXPECT_FALSE(dvd->menu);
    conversion->finish();
    coordinator->updateConverterProgress();
    EXPECT_TRUE(dvd->toDisc);
    EXPECT_EQ(dvd->name, QStringLiteral("Trip"));
    EXPECT_FALSE(QFile::exists(oldImage));

    dvd->finished = true;
    dvd->failed = true;
    dvd->error = QStringLiteral("the disc could not be written");
    coordinator->burnDVDProcess();
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), ExportCoordinator::kDVDFailed);
    EXPECT_EQ(asker.asked.back().informative, dvd->error);
    EXPECT_FALSE(coordinator->progressWindow().isVisible());
}

// The DVD's title movie is an intermediate in the temporary folder: however the run
// ends it is gone afterwards, also when a cancelled conversion puts it in place late.
// Only a failure is told, with its reason.
TEST_F(ExportRun, TheDVDTitleMovieIsRemovedHoweverTheRunEnds)
{
    enum class End { Made, DVDFailed, CancelledInDVDWork, CancelledWhileConverting };
    const struct {
        const char* what;
        End end;
    } cases[] = {{"made", End::Made}, {"DVD failed", End::DVDFailed},
        {"cancelled in the DVD work", End::CancelledInDVDWork},
        {"cancelled while converting", End::CancelledWhileConverting}};
    const QString title = dir.file(QStringLiteral("tempVideo.dvd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asker.asked.clear();
        *conversion = ConversionState();
        *dvd = DVDJobState();
        coordinator->exportToDVD();
        ExportWndController& w = coordinator->exportWindow();
        w.burnTypeChanged(fm::exporting::kISOImage);
        w.logic().dvdName = QStringLiteral("Trip");
        w.share();
        settle();
        ASSERT_EQ(conversion->path, title);
        if (c.end == End::CancelledWhileConverting) {
            QTest::keyClick(&coordinator->progressWindow(), Qt::Key_Escape);
            EXPECT_GE(conversion->cancelled, 1);
            conversion->finish(); // too late for the cancel: the file is put in place
            ASSERT_TRUE(QFile::exists(title));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(title); }, 5000));
            EXPECT_TRUE(asker.asked.empty());
            continue;
        }
        conversion->finish();
        coordinator->updateConverterProgress();
        ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::DVDWork);
        ASSERT_TRUE(QFile::exists(title)) << "the DVD work reads it";
        if (c.end == End::CancelledInDVDWork) {
            QTest::keyClick(&coordinator->progressWindow(), Qt::Key_Escape);
            EXPECT_GE(dvd->cancelled, 1);
            EXPECT_TRUE(asker.asked.empty());
        } else {
            dvd->finished = true;
            dvd->failed = c.end == End::DVDFailed;
            dvd->error = QStringLiteral("The disk is full: only 12 KB are free");
            coordinator->burnDVDProcess();
            if (c.end == End::DVDFailed) {
                ASSERT_EQ(asker.asked.size(), 1u);
                EXPECT_EQ(asker.lastMessage(), ExportCoordinator::kDVDFailed);
                EXPECT_EQ(asker.asked.back().informative, dvd->error);
            } else {
                EXPECT_TRUE(asker.asked.empty());
            }
        }
        EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
        EXPECT_FALSE(QFile::exists(title));
    }
}

TEST_F(ExportRun, WithoutADVDMakerTheDVDTargetSaysSo)
{
    coordinator = make(false);
    coordinator->exportToDVD();
    ExportWndController& w = coordinator->exportWindow();
    w.burnTypeChanged(fm::exporting::kDVDFolder);
    w.share();
    settle();
    EXPECT_EQ(conversion->started, 0);
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked.back().informative, ExportCoordinator::kNoDVD);
    EXPECT_FALSE(fm::SharedState::instance().g_isConverting.load());
}

TEST_F(ExportRun, ADVDTitlesFramesFeedItsMenuAndAMenuThatFailsEndsTheRun)
{
    // The frames the title's conversion draws go to the DVD job's menu as well, as the
    // converter gets them; a movie's frames go nowhere else.
    share(2);
    conversion->source->getVideoFrameAtTime(1.0)();
    EXPECT_LT(dvd->menuSeconds, 0.0);
    EXPECT_TRUE(dvd->tapped.empty());
    QTest::keyClick(&coordinator->progressWindow(), Qt::Key_Escape);

    *conversion = ConversionState {};
    coordinator->exportToDVD();
    ExportWndController& w = coordinator->exportWindow();
    w.burnTypeChanged(fm::exporting::kISOImage);
    w.logic().dvdName = QStringLiteral("Trip");
    w.share();
    settle();
    EXPECT_DOUBLE_EQ(dvd->menuSeconds, host.length);
    const QImage frame = conversion->source->getVideoFrameAtTime(1.5)();
    ASSERT_EQ(dvd->tapped.size(), 1u);
    EXPECT_EQ(dvd->tapped.front().first, 1500000);
    EXPECT_TRUE(dvd->tapped.front().second == frame) << "the menu sees the frame the converter gets";

    // The menu fails while the title converts: the run ends at once with its reason, and
    // the title's conversion is cancelled.
    dvd->finished = true;
    dvd->failed = true;
    dvd->error = QStringLiteral("convert menu: cannot open the video encoder");
    coordinator->updateConverterProgress();
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), ExportCoordinator::kDVDFailed);
    EXPECT_EQ(asker.asked.back().informative, dvd->error);
    EXPECT_GE(conversion->cancelled, 1);
    EXPECT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    EXPECT_TRUE(dvd->titleFile.isEmpty()) << "no DVD work began";
}

TEST_F(ExportRun, ADVDTitlesFramesAreFittedWholeIntoTheDisc)
{
    // The frames the conversion gets: the show's, or for a disc its stored picture (720 x
    // 480 in the fake's format), on black bars when the disc's aspect differs (a 16:9
    // show on a 4:3 disc is letterboxed).
    const struct {
        int target;
        int aspect; // the window's DVD aspect: 0 = 4:3, 1 = 16:9
        QSize show;
        QSize title;
        bool barsAboveAndBelow;
        bool barsBeside;
    } cases[] = {
        {0, 0, {320, 180}, {720, 480}, true, false}, {0, 0, {320, 240}, {720, 480}, false, false},
        {0, 1, {320, 180}, {720, 480}, false, false}, {0, 1, {240, 180}, {720, 480}, false, true},
        {2, 0, {320, 180}, {320, 180}, false, false}, // a movie keeps the show's frame
    };
    for (const auto& c : cases) {
        *conversion = ConversionState {};
        host.frameSize = c.show;
        if (c.target == 0) {
            coordinator->exportToDVD();
            ExportWndController& w = coordinator->exportWindow();
            w.burnTypeChanged(fm::exporting::kISOImage);
            w.aspectButton(c.aspect)->click();
            w.logic().dvdName = QStringLiteral("Trip");
            w.share();
            settle();
            ASSERT_EQ(dvd->aspect, c.aspect);
        } else {
            share(c.target);
        }
        ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::Converting)
            << asker.lastMessage().toStdString();
        ASSERT_TRUE(conversion->source);

        const QImage frame = conversion->source->getVideoImageAtTime(1.0);
        const QImage shown = host.getVideoImageAtTime(1.0);
        ASSERT_EQ(frame.size(), c.title)
            << c.show.width() << "x" << c.show.height() << " aspect " << c.aspect;
        const QRgb picture = shown.pixel(0, 0);
        const QPoint centre(frame.width() / 2, frame.height() / 2);
        const QPoint top(frame.width() / 2, 2), bottom(frame.width() / 2, frame.height() - 3);
        const QPoint left(2, frame.height() / 2), right(frame.width() - 3, frame.height() / 2);
        EXPECT_EQ(frame.pixel(centre), picture);
        EXPECT_EQ(frame.pixel(top), c.barsAboveAndBelow ? qRgb(0, 0, 0) : picture);
        EXPECT_EQ(frame.pixel(bottom), c.barsAboveAndBelow ? qRgb(0, 0, 0) : picture);
        EXPECT_EQ(frame.pixel(left), c.barsBeside ? qRgb(0, 0, 0) : picture);
        EXPECT_EQ(frame.pixel(right), c.barsBeside ? qRgb(0, 0, 0) : picture);
        if (c.barsAboveAndBelow) {
            // The bars end where the show begins: 60 rows each side of 360.
            EXPECT_EQ(frame.pixel(centre.x(), 59), qRgb(0, 0, 0));
            EXPECT_EQ(frame.pixel(centre.x(), 60), picture);
            EXPECT_EQ(frame.pixel(centre.x(), 419), picture);
            EXPECT_EQ(frame.pixel(centre.x(), 420), qRgb(0, 0, 0));
        }
        if (c.barsBeside) {
            // 90 columns each side of 540.
            EXPECT_EQ(frame.pixel(89, centre.y()), qRgb(0, 0, 0));
            EXPECT_EQ(frame.pixel(90, centre.y()), picture);
            EXPECT_EQ(frame.pixel(629, centre.y()), picture);
            EXPECT_EQ(frame.pixel(630, centre.y()), qRgb(0, 0, 0));
        }
        QTest::keyClick(&coordinator->progressWindow(), Qt::Key_Escape);
        ASSERT_EQ(coordinator->phase(), ExportCoordinator::Phase::Idle);
    }
}
