// The DVD road from the export window to a DVD folder, through the real coordinator,
// timeline export and DVD exporter (dvdauthor): a 16:9 show on a 4:3 NTSC disc. The disc
// is read back with the engine's DVD reader and its title with ffprobe and ffmpeg.

#include "export_fakes.h"
#include "export_media.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/ExportController/DVDExporterJob.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "QuorvinMedia/dvd/LMDVD.h"
#include "platform/foundation/SharedState.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace exporttest;

namespace {

// The title's frame at that time, decoded as it is stored (720x480 RGB).
QImage frameAt(const QString& vob, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(seconds),
            QStringLiteral("-i"), vob, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
            QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
            QStringLiteral("pipe:1")});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        return {};
    }
    const QByteArray rgb = ffmpeg.readAllStandardOutput();
    if (rgb.size() != 720 * 480 * 3) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), 720, 480, 720 * 3, QImage::Format_RGB888)
        .copy();
}

// The brightest channel along a row, over the middle half of the picture.
int brightestInRow(const QImage& frame, int y)
{
    int most = 0;
    for (int x = frame.width() / 4; x < frame.width() * 3 / 4; ++x) {
        const QRgb p = frame.pixel(x, y);
        most = std::max({most, qRed(p), qGreen(p), qBlue(p)});
    }
    return most;
}

} // namespace

TEST(DVDFromTheWindow, A169ShowBecomesALetterboxed43DVDFolder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty()) {
        GTEST_SKIP() << "dvdauthor is not installed (scripts/install-deps.sh installs it)";
    }
    fmtest::TempDir dir;
    FakeHost host;
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    auto& shared = fm::SharedState::instance();
    shared.reset();
    // The DVD build's work folder goes into the private temporary folder of this test;
    // the other tests get theirs back.
    struct TempPathBack {
        QString path = fm::SharedState::instance().g_TempPath.get();
        ~TempPathBack() { fm::SharedState::instance().g_TempPath.set(path); }
    } tempPathBack;
    shared.g_TempPath.set(dir.file(QStringLiteral("private")));
    shared.g_exportSize.set(QSizeF(320, 180));
    host.frameSize = QSize(320, 180);
    host.length = 3.0;
    const QString tone = toneFixture();
    ASSERT_FALSE(tone.isEmpty());
    host.clips = {{tone, 0.0, 3.0, 0.0, 100.0, 0.0, 0.0, 1.0f, {}}};

    ExportCoordinator::Services s;
    s.host = &host;
    s.asker = &asker;
    s.chooser = &chooser;
    s.desktop = &desktop;
    s.dvdJobs = DVDExporterJob::factory({&asker, nullptr, &desktop});
    s.dataFolder = dir.path();
    s.tempFolder = dir.path();
    s.territory = QLocale::UnitedStates;
    auto coordinator = std::make_unique<ExportCoordinator>(std::move(s));

    // The person picks "DVD...", a DVD folder named Trip, 4:3, no menu, and shares.
    QSignalSpy ended(coordinator.get(), &ExportCoordinator::exportEnded);
    coordinator->exportToDVD();
    ExportWndController& w = coordinator->exportWindow();
    ASSERT_TRUE(w.isVisible());
    w.burnTypeChanged(fm::exporting::kDVDFolder);
    w.edtDVDName()->setText(QStringLiteral("Trip"));
    w.aspectButton(0)->click();
    ASSERT_TRUE(w.tvButton(0)->isChecked()) << "NTSC in the United States";
    w.btnAddMenu()->click();
    ASSERT_FALSE(w.btnAddMenu()->isChecked());
    w.btnShare()->click();
    ASSERT_TRUE(coordinator->isExporting()) << asker.lastMessage().toStdString();

    // The conversion keeps to the first half of the bar, the DVD build takes the rest; the
    // bar never goes back.
    double lastBar = 0.0;
    bool barGrew = true;
    bool convertingInFirstHalf = true;
    const bool done = QTest::qWaitFor(
        [&] {
            if (coordinator->isExporting()) {
                const double bar = coordinator->progressWindow().barValue();
                barGrew = barGrew && bar >= lastBar;
                lastBar = bar;
                if (coordinator->phase() == ExportCoordinator::Phase::Converting) {
                    convertingInFirstHalf = convertingInFirstHalf && bar <= 0.5;
                }
            }
            return ended.count() > 0;
        },
        120000);
    ASSERT_TRUE(done) << "the DVD export never ended";
    EXPECT_TRUE(barGrew);
    EXPECT_TRUE(convertingInFirstHalf);
    EXPECT_GT(lastBar, 0.0);
    ASSERT_TRUE(ended.at(0).at(1).toBool())
        << (asker.asked.empty() ? "" : asker.asked.back().informative.toStdString());
    EXPECT_TRUE(asker.asked.empty());

    // A DVD folder of one NTSC 4:3 title set with one title, revealed once it was made.
    const QString folder = dir.file(QStringLiteral("Trip"));
    EXPECT_EQ(desktop.revealedFiles, QStringList {folder});
    const auto disc = LMDVD::open(folder);
    ASSERT_TRUE(disc) << "not a DVD-Video folder: " << folder.toStdString();
    ASSERT_EQ(disc->title_sets().size(), 1u);
    EXPECT_EQ(disc->title_sets()[0]->dvdFormat, QStringLiteral("ntsc"));
    EXPECT_EQ(disc->title_sets()[0]->display_aspect_ratio, QStringLiteral("4:3"));
    EXPECT_EQ(disc->title_sets()[0]->titles.size(), 1u);

    // Its title: MPEG-2 720x480 shown at 4:3, AC-3 at 48 kHz, as long as the show.
    const QString vob = QDir(folder).filePath(QStringLiteral("VIDEO_TS/VTS_01_1.VOB"));
    const QJsonObject probe
        = ffprobe(vob, QStringLiteral("codec_name,width,height,display_aspect_ratio,sample_rate"));
    const QJsonObject video = streamOf(probe, QStringLiteral("video"));
    const QJsonObject audio = streamOf(probe, QStringLiteral("audio"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mpeg2video"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 720);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 480);
    EXPECT_EQ(video.value(QStringLiteral("display_aspect_ratio")).toString(), QStringLiteral("4:3"));
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("ac3"));
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("48000"));
    EXPECT_NEAR(durationOf(probe), 3.0, 0.5);

    // The 16:9 show is letterboxed: 60 black rows above and below its 360.
    const QImage frame = frameAt(vob, 1.5);
    ASSERT_FALSE(frame.isNull());
    for (int y : {4, 40, 440, 475}) {
        EXPECT_LT(brightestInRow(frame, y), 40) << "row " << y << " is not a black bar";
    }
    for (int y : {80, 240, 400}) {
        EXPECT_GT(brightestInRow(frame, y), 120) << "row " << y << " is not the show";
    }

    coordinator.reset();
    OperationThreadQueue::share().waitUntilAllOperationsAreFinished();
    shared.reset();
}
