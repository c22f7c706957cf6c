// The whole application as a person uses it, in a scratch home folder: start it; a new
// project; five photos and a video clip into the photo track through the import that
// drops use; music; a text; two seconds of preview; save; quit through the prompt; start
// again and find the same project: the same clips in the same order with the same
// motions and transitions. The files are checked with ffprobe and the archive with
// plistutil, not with the code under test.
#include "support/widgets/show_window.h"
#include "voiceover/voiceover_support.h"

#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/View/Ruler/RulerViews.h"
#include "Fenmoor/Source/View/Ruler/TimeShowView.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Source/WndController/MainWnd/PlayShowWidget.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString run(const QString& program, const QStringList& args, int* status = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (status) {
        *status = p.exitCode();
    }
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

double probeDuration(const QString& path)
{
    return run(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path})
        .trimmed()
        .toDouble();
}

// The strings and numbers of a binary property list, in the archive's order, read by
// plistutil.
QStringList plistValues(const QString& path)
{
    const QString xml = run(QStringLiteral("plistutil"), {"-i", path, "-o", "-"});
    QStringList values;
    static const QRegularExpression value(QStringLiteral("<(string|real|integer)>([^<]*)</\\1>"));
    for (auto it = value.globalMatch(xml); it.hasNext();) {
        values << it.next().captured(2);
    }
    return values;
}

class Scenario : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    fmtest::FakeAsker& asker = show.asker;
    fmtest::FakeFileChooser& chooser = show.chooser;
    fmtest::SpyDesktopServices& desktop = show.desktop;
    QStringList photos;
    QString clip;
    QString music;

    void SetUp() override
    {
        const QString media = scratch.filePath("media");
        photos = fmtest::makePhotos(media, 5, QSize(640, 480));
        ASSERT_EQ(photos.size(), 5);
        clip = fmtest::makeClip(media, 3);
        ASSERT_FALSE(clip.isEmpty());
        music = fmtest::makeMusic(media, 8);
        ASSERT_FALSE(music.isEmpty());
        show.audioInput = voicetest::twoMicrophones();
    }

    MainWndController& window() const { return show.window(); }
    void launch() { ASSERT_TRUE(show.launch()); }
    QString projectFolder() const { return window().projectStore().currentProjectFolder(); }
    bool saved()
    {
        return QTest::qWaitFor(
            [this] { return !window().projectStore().isBusy() && !window().isWindowModified(); }, 30000);
    }
};

} // namespace

TEST_F(Scenario, MakeSaveQuitAndFindTheProjectAgain)
{
    launch();
    ASSERT_TRUE(window().tracks().photo) << "the photo track is not in the window";
    PhotoTrackPort& photo = *window().tracks().photo;

    // Photos and a clip, as a drop brings them: done when all six are on the track and
    // the progress sheet is down. Then music and a text.
    ASSERT_TRUE(show.importPhotos(photos + QStringList {clip}));
    const float length = photo.getPhotoLineTimeLength();
    EXPECT_GT(length, 6.0f);
    ASSERT_TRUE(show.importMusic(music));
    ASSERT_TRUE(show.addText());

    // Preview: frames arrive. The first frame sets its block and the title up on the work
    // thread, which may take a while on a loaded machine; from then on the frames follow the
    // clock (a busy machine drops some, which the preview benchmark counts, not this test):
    // five more come while the show plays, however long each takes.
    int frames = 0;
    qint64 lastKey = window().playShowView()->imageShow().cacheKey();
    window().playMovie();
    ASSERT_TRUE(window().isPlayingPreview());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window().playShowView()->imageShow().cacheKey() != lastKey; }, 60000));
    QElapsedTimer played;
    played.start();
    while (played.elapsed() < 60000 && frames < 5 && window().isPlayingPreview()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 key = window().playShowView()->imageShow().cacheKey();
        if (key != lastKey && !window().playShowView()->imageShow().isNull()) {
            ++frames;
            lastKey = key;
        }
    }
    if (window().isPlayingPreview()) {
        window().playMovie();
    }
    EXPECT_FALSE(window().isPlayingPreview());
    EXPECT_GE(frames, 5);
    // The play head and the time display followed the preview; the ruler has a line at
    // each block's end.
    const float playedTo = window().playControl().playTime();
    EXPECT_GT(playedTo, 0.0f);
    EXPECT_NEAR(window().tracks().slider->playPixel_(), photo.getScalePixelForTime(playedTo), 0.01f);
    EXPECT_FLOAT_EQ(window().timeShowView()->showTime_(), playedTo);
    const auto* scale = qobject_cast<ruler::TimeLineScaleView*>(window().tracks().ruler->view());
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->aryDrawTimeLines().size(), 6u);

    // Save; the archive holds the clips in order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().isWindowModified(); }, 5000));
    window().saveProject();
    ASSERT_TRUE(saved());
    const QString folder = projectFolder();
    const QStringList first = plistValues(folder + "/ProjectData");

    ASSERT_FALSE(first.isEmpty());
    // The clips in the order they were brought in: five pictures, then the movie, each
    // copied into the project under its own name.
    int previous = -1;
    for (const char* name :
        {"SourceImage1", "SourceImage2", "SourceImage3", "SourceImage4", "SourceImage5", "Video1"}) {
        const int at = static_cast<int>(first.indexOf(QLatin1String(name)));
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
    EXPECT_TRUE(first.contains(QStringLiteral("music.m4a")));
    EXPECT_NEAR(probeDuration(folder + "/Video1"), 3.0, 0.2);
    EXPECT_NEAR(probeDuration(folder + "/music.m4a"), 8.0, 0.2);
    EXPECT_EQ(run(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0",
                      folder + "/SourceImage3"})
                  .trimmed(),
        "640,480");

    // A last change, then Quit: the prompt saves it.
    window().changeSlideZoomValue(0.8f);
    window().changeTheProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().isWindowModified(); }, 5000));
    asker.answers = {QStringLiteral("Save")};
    QSignalSpy quit(&show.app(), &AppDelegate::applicationShouldTerminate);
    window().requestQuit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit.count() == 1; }, 30000));
    EXPECT_EQ(asker.asked.back().message, MainWndController::kCloseMessage);
    const QStringList atQuit = plistValues(folder + "/ProjectData");
    ASSERT_EQ(atQuit.size(), first.size()); // the same clips, laid out at the new zoom

    // Start again: the same project, as it was.
    launch();
    EXPECT_EQ(projectFolder(), folder);
    EXPECT_NEAR(window().tracks().photo->getPhotoLineTimeLength(), length, 0.01);
    EXPECT_FLOAT_EQ(window().zoomSlidView()->floatValue_(), 0.8f);
    window().changeTheProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().isWindowModified(); }, 5000));
    window().saveProject();
    ASSERT_TRUE(saved());
    const QStringList again = plistValues(folder + "/ProjectData");
    ASSERT_EQ(again.size(), atQuit.size());
    for (int i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].toStdString(), atQuit[i].toStdString()) << "value " << i;
    }
}

namespace {

QString probeStreams(const QString& path)
{
    return run(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries",
            "stream=codec_name,profile,pix_fmt,width,height,sample_rate,channels", "-of", "default=nw=1",
            path});
}

} // namespace

// The Export button, "Movie...", a folder in the scratch home, Share: the movie is the
// project's; a second export cancelled halfway leaves no file.
TEST_F(Scenario, ExportAMovieAndCancelAnother)
{
    launch();
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.importMusic(music));
    const double length = window().getVideoLength();
    ASSERT_GT(length, 1.0);

    auto* exporting = window().findChild<MainWndExport*>();
    ASSERT_TRUE(exporting) << "the main window has no export";
    ExportCoordinator& coordinator = exporting->coordinator();
    ASSERT_TRUE(window().btnExport()->isVisibleTo(&window()));
    const QString folder = scratch.filePath("Exports");
    ASSERT_TRUE(QDir().mkpath(folder));
    QSignalSpy ended(&coordinator, &ExportCoordinator::exportEnded);

    const auto startExport = [&] {
        QTest::mouseClick(window().btnExport(), Qt::LeftButton);
        ASSERT_TRUE(coordinator.exportMenu().isVisible());
        QTest::mouseClick(coordinator.exportMenu().tileWithTitle(QStringLiteral("Movie...")), Qt::LeftButton);
        ExportWndController& w = coordinator.exportWindow();
        ASSERT_TRUE(w.isVisible());
        chooser.directoryAnswers = {folder};
        w.changePath();
        w.edtVideoName()->setText(QStringLiteral("Holiday"));
        QTest::mouseClick(w.btnShare(), Qt::LeftButton);
        // The files are checked on a worker before the first frame.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator.isCheckingMedia(); }, 60000));
        ASSERT_TRUE(coordinator.isExporting()) << asker.lastMessage().toStdString();
    };

    startExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, fmtest::kExportWaitMs))
        << "the export never ended";
    ASSERT_TRUE(ended.at(0).at(1).toBool())
        << (asker.asked.empty() ? std::string() : asker.asked.back().informative.toStdString());
    const QString movie = QDir(folder).filePath(QStringLiteral("Holiday.mov"));
    EXPECT_EQ(ended.at(0).at(0).toString(), movie);
    EXPECT_TRUE(desktop.revealedFiles.contains(movie));
    const QString streams = probeStreams(movie);
    for (const char* line : {"codec_name=h264", "profile=Main", "pix_fmt=yuv420p", "width=1280", "height=720",
             "codec_name=aac", "sample_rate=44100", "channels=2"}) {
        EXPECT_TRUE(streams.contains(QLatin1String(line))) << line << " in " << streams.toStdString();
    }
    EXPECT_NEAR(probeDuration(movie), length, 0.1);

    // The same name again is numbered; cancelled halfway, it leaves nothing.
    startExport();
    MovieConversion* conversion = coordinator.conversion();
    ASSERT_TRUE(conversion);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return conversion->progress() > 0.3 || conversion->isConvertFinished(); },
            fmtest::kExportWaitMs));
    ASSERT_FALSE(conversion->isConvertFinished()) << "finished before it could be cancelled";
    QTest::keyClick(&coordinator.progressWindow(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return conversion->isConvertFinished(); }, 60000));
    EXPECT_EQ(ended.count(), 2);
    EXPECT_FALSE(ended.at(1).at(1).toBool());
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Holiday.mov")});
}
