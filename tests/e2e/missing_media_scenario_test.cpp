// A project whose media went missing, as a person meets it: five photos of solid colours
// and music are saved; photo 3's file and the music's file are taken out of the project
// folder; the project is opened again from the project list. One alert names both by the
// names the person gave them, photo 3's cell carries the missing mark, the preview shows
// the background at photo 3's time, the export refuses before any frame and leaves no
// movie, and saving works. After a restart the project names them again; with the files
// put back and the project saved, the export runs and shows photo 3 where it belongs
// (read with ffmpeg, not with the code under test).
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectFileSystem.h"
#include "Fenmoor/Media/ProjectInfoSetViewController.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Source/WndController/MainWnd/PlayShowWidget.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QColor kColours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230),
    QColor(240, 220, 30), QColor(200, 40, 210)};
const char* const kNames[] = {"red.png", "green.png", "blue.png", "yellow.png", "violet.png"};

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string text(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

// The movie's frame at `seconds`, its centre pixel, read by ffmpeg.
QColor movieCentre(const QString& movie, double seconds)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
        {"-v", "error", "-ss", QString::number(seconds), "-i", movie, "-frames:v", "1", "-vf", "scale=64:36",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    p.waitForFinished(60000);
    const QByteArray rgb = p.readAllStandardOutput();
    if (rgb.size() != 64 * 36 * 3) {
        return QColor();
    }
    const int at = (18 * 64 + 32) * 3;
    return QColor(
        static_cast<uchar>(rgb[at]), static_cast<uchar>(rgb[at + 1]), static_cast<uchar>(rgb[at + 2]));
}

class MissingMediaScenario : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    fmtest::FakeAsker& asker = show.asker;
    QStringList photos;
    QString music;

    void SetUp() override
    {
        const QString media = scratch.filePath("media");
        ASSERT_TRUE(QDir().mkpath(media));
        for (int i = 0; i < 5; ++i) {
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(kColours[i]);
            photos << QDir(media).filePath(QLatin1String(kNames[i]));
            ASSERT_TRUE(picture.save(photos.back()));
        }
        music = fmtest::makeMusic(media, 8);
        ASSERT_FALSE(music.isEmpty());
    }

    MainWndController& window() const { return show.window(); }

    // Three photos saved as a project, then its second block's "AllPhotosData" made a string
    // (Python's plistlib keeps the archive's references as they are): the project's folder
    // and the digests of the three pictures saved in it.
    void saveWithADamagedSecondBlock(QString& folder, QSet<QByteArray>& pictures)
    {
        ASSERT_TRUE(show.importPhotos(photos.mid(0, 3)));
        ASSERT_TRUE(show.save());
        folder = window().projectStore().currentProjectFolder();
        for (int i = 1; i <= 3; ++i) {
            QFile f(QDir(folder).filePath(QStringLiteral("SourceImage%1").arg(i)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            pictures.insert(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
        ASSERT_EQ(pictures.size(), 3);
        const QString data = QDir(folder).filePath(QStringLiteral("ProjectData"));
        const QString script = QStringLiteral(
            "import plistlib, sys\n"
            "path = sys.argv[1]\n"
            "with open(path, 'rb') as f: archive = plistlib.load(f)\n"
            "blocks = [o for o in archive['$objects'] if isinstance(o, dict) and 'AllPhotosData' in o]\n"
            "blocks[1]['AllPhotosData'] = 'not a list of clips'\n"
            "with open(path, 'wb') as f: plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)\n");
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, data});
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }

    // The middle of photo 3's slot past its transition, seconds.
    double photo3Time() const
    {
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        double start = 0;
        for (int i = 0; i < 2; ++i) {
            start += (*blocks)[i].fSlideDuration_;
        }
        return start + 0.75 * (*blocks)[2].fSlideDuration_;
    }

    std::shared_ptr<PhotoLineItem> photo(int index) const
    {
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        return std::dynamic_pointer_cast<PhotoLineItem>((*blocks)[index].view->playData_());
    }

    // The alerts since `from` that name missing media.
    std::vector<fm::AskRequest> missingAlerts(size_t from) const
    {
        std::vector<fm::AskRequest> found;
        for (size_t i = from; i < asker.asked.size(); ++i) {
            if (asker.asked[i].message == fm::kMissingMediaTitle) {
                found.push_back(asker.asked[i]);
            }
        }
        return found;
    }

    bool checked() const
    {
        return fmtest::spinUntil([this] { return show.storeIdle() && !window().isCheckingMedia(); }, 30000);
    }

    // Export, Movie..., Share into `folder` as "Show": whether the export went past its
    // check of the files.
    bool startExport(const QString& folder)
    {
        auto* exporting = window().findChild<MainWndExport*>();
        if (!exporting) {
            return false;
        }
        ExportCoordinator& coordinator = exporting->coordinator();
        QTest::mouseClick(window().btnExport(), Qt::LeftButton);
        QTest::mouseClick(coordinator.exportMenu().tileWithTitle(QStringLiteral("Movie...")), Qt::LeftButton);
        ExportWndController& w = coordinator.exportWindow();
        show.chooser.directoryAnswers = {folder};
        w.changePath();
        w.edtVideoName()->setText(QStringLiteral("Show"));
        QTest::mouseClick(w.btnShare(), Qt::LeftButton);
        // The files are checked on a worker before the first frame.
        return fmtest::spinUntil([&] { return !coordinator.isCheckingMedia(); }, 60000)
            && coordinator.isExporting();
    }
};

} // namespace

TEST_F(MissingMediaScenario, MissingFilesAreNamedMarkedSkippedAndLinkedAgainWhenBack)
{
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.importMusic(music));
    ASSERT_TRUE(show.save());
    const QString folder = window().projectStore().currentProjectFolder();
    const QString photo3File = QDir(folder).filePath(QStringLiteral("SourceImage3"));
    const QString musicFile = QDir(folder).filePath(QStringLiteral("music.m4a"));
    ASSERT_TRUE(QFileInfo::exists(photo3File));
    ASSERT_TRUE(QFileInfo::exists(musicFile));
    const QString kept = scratch.filePath("kept");
    ASSERT_TRUE(QDir().mkpath(kept));

    // Another project is opened, the files are taken away, and the project list opens the
    // first one again.
    window().createProject();
    ASSERT_TRUE(fmtest::spinUntil([&] { return show.storeIdle() && show.photoBlocks() == 0; }, 30000));
    ASSERT_TRUE(QFile::rename(photo3File, QDir(kept).filePath("SourceImage3")));
    ASSERT_TRUE(QFile::rename(musicFile, QDir(kept).filePath("music.m4a")));
    auto* panel = window().findChild<UniversalMediaViewController*>();
    ASSERT_TRUE(panel);
    panel->switchToMediaBrowserType(UniversalMediaViewController::Projects);
    ProjectInfoSetViewController* list = panel->vCtrlProjectInfoBrowserController();
    ProjectInfoViewController* row = nullptr;
    for (ProjectInfoViewController* r : list->rows()) {
        if (!r->isApplied()) {
            row = r;
        }
    }
    ASSERT_TRUE(row);
    const size_t before = asker.asked.size();
    QTest::mouseDClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(fmtest::spinUntil([&] { return show.photoBlocks() == 5; }, 30000));
    ASSERT_TRUE(checked());
    fmtest::spinFor(MainWndController::kOpeningSettleMs + 100);

    // One alert names both by the names the person knows, with their places.
    std::vector<fm::AskRequest> alerts = missingAlerts(before);
    ASSERT_EQ(alerts.size(), 1u);
    for (const char* name : {"blue.png", "photo 3 of the photo track", "music.m4a", "music clip 1"}) {
        EXPECT_TRUE(alerts[0].informative.contains(QLatin1String(name))) << name;
    }
    for (const char* name : {"red.png", "SourceImage"}) {
        EXPECT_FALSE(alerts[0].informative.contains(QLatin1String(name))) << name;
    }
    // Both were the project's own copies: putting blue.png back in the media folder would
    // change nothing, and the alert says what does.
    EXPECT_TRUE(alerts[0].informative.contains(QStringLiteral("own copies of these files are missing")))
        << alerts[0].informative.toStdString();
    EXPECT_TRUE(
        alerts[0].informative.contains(QStringLiteral("remove these clips and add their files again")));
    EXPECT_FALSE(alerts[0].informative.contains(QStringLiteral("Put them back")));

    // Photo 3's cell carries the mark and its name; photo 2's does not.
    ASSERT_TRUE(photo(2) && photo(2)->isMediaMissing());
    EXPECT_FALSE(photo(1)->isMediaMissing());
    const auto cells = window().tracks().photo->view()->findChildren<PhotoCellWidget*>();
    PhotoCellWidget* missingCell = nullptr;
    for (PhotoCellWidget* cell : cells) {
        if (cell->cell()->photoLineItem() == photo(2)) {
            missingCell = cell;
        }
    }
    ASSERT_TRUE(missingCell);
    const QImage drawn = missingCell->grab().toImage();
    EXPECT_TRUE(missingCell->toolTip().contains(QStringLiteral("blue.png")));
    // The mark's red "!" disc is drawn on the cell (the missing blue photo has no red).
    int discPixels = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            discPixels += c.red() > 190 && c.green() < 50 && c.blue() < 50 ? 1 : 0;
        }
    }
    EXPECT_GT(discPixels, 100);

    // The preview shows the background at photo 3's time, photo 2's colour before it.
    ASSERT_TRUE(show.showFrameAt(static_cast<float>(photo3Time())));
    const QImage frame = window().playShowView()->imageShow();
    const QColor shown = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_TRUE(near(shown, Qt::black, 6)) << text(shown);
    for (const QColor& colour : kColours) {
        EXPECT_FALSE(near(shown, colour, 40)) << text(shown);
    }

    // Export refuses before any frame with the same names, and leaves no movie.
    const QString exports = scratch.filePath("Exports");
    ASSERT_TRUE(QDir().mkpath(exports));
    const size_t beforeExport = asker.asked.size();
    EXPECT_FALSE(startExport(exports));
    ASSERT_GT(asker.asked.size(), beforeExport);
    const QString refusal = asker.asked.back().informative;
    for (const char* name : {"blue.png", "photo 3 of the photo track", "music.m4a", "music clip 1"}) {
        EXPECT_TRUE(refusal.contains(QLatin1String(name))) << name << " in " << refusal.toStdString();
    }
    EXPECT_TRUE(QDir(exports).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Saving works and keeps the clips.
    ASSERT_TRUE(show.save());
    EXPECT_FALSE(QFileInfo::exists(photo3File));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("SourceImage4")));

    // Quit and start: the project opens and names them again.
    const size_t beforeRestart = asker.asked.size();
    ASSERT_TRUE(show.launch());
    ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
    ASSERT_TRUE(checked());
    alerts = missingAlerts(beforeRestart);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].informative.contains(QStringLiteral("blue.png")));
    EXPECT_TRUE(alerts[0].informative.contains(QStringLiteral("music clip 1")));

    // The files put back, the project saved: they are linked again, and the export shows
    // photo 3 in its slot.
    ASSERT_TRUE(QFile::rename(QDir(kept).filePath("SourceImage3"), photo3File));
    ASSERT_TRUE(QFile::rename(QDir(kept).filePath("music.m4a"), musicFile));
    ASSERT_TRUE(show.save());
    EXPECT_TRUE(QFileInfo::exists(photo3File));
    EXPECT_TRUE(QFileInfo::exists(musicFile));
    auto* exporting = window().findChild<MainWndExport*>();
    ASSERT_TRUE(exporting);
    QSignalSpy ended(&exporting->coordinator(), &ExportCoordinator::exportEnded);
    const double at = photo3Time();
    ASSERT_TRUE(startExport(exports)) << asker.lastMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, fmtest::kExportWaitMs));
    ASSERT_TRUE(ended.at(0).at(1).toBool());
    const QColor exported = movieCentre(ended.at(0).at(0).toString(), at);
    EXPECT_TRUE(near(exported, kColours[2], 6)) << text(exported);
}

// Add Music with three files, two of which hold no sound: the good one becomes a clip,
// and one alert names the other two with their reasons.
TEST_F(MissingMediaScenario, ASoundImportNamesTheFilesItLeftOut)
{
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos.mid(0, 2)));
    const QString text = scratch.filePath("media/notes.mp3");
    const QString empty = scratch.filePath("media/empty.mp3");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are words, not sound\n");
        QFile e(empty);
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    }
    const size_t before = asker.asked.size();
    show.chooser.openAnswers = {{text, music, empty}};
    window().importAudioItem();
    ASSERT_TRUE(fmtest::spinUntil(
        [&] { return window().tracks().music->getAudioLinePixelLength() > 0 && asker.asked.size() > before; },
        30000));
    fmtest::spinFor(300);
    EXPECT_EQ(window().tracks().music->musicLine()->aryMusicItems().size(), 1u);
    ASSERT_EQ(asker.asked.size(), before + 1);
    const QString said = asker.asked.back().informative;
    EXPECT_EQ(said.split(QLatin1Char('\n')).size(), 2) << said.toStdString();
    EXPECT_TRUE(said.contains(text)) << said.toStdString();
    EXPECT_TRUE(said.contains(empty)) << said.toStdString();
    EXPECT_FALSE(said.contains(music)) << said.toStdString();
}

namespace {

// The checksums of the files in a folder.
QSet<QByteArray> checksums(const QString& folder)
{
    QSet<QByteArray> sums;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile f(info.filePath());
        if (f.open(QIODevice::ReadOnly)) {
            sums.insert(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
    }
    return sums;
}

} // namespace

// A project whose second block's clip list was damaged into a string: the opening keeps
// the block as a missing clip and names it; saves keep the media of the clip it could
// not read, and the next opening names it again.
TEST_F(MissingMediaScenario, ADamagedClipIsKeptWithItsFilesAndNamed)
{
    ASSERT_TRUE(show.launch());
    QString folder;
    QSet<QByteArray> pictures;
    ASSERT_NO_FATAL_FAILURE(saveWithADamagedSecondBlock(folder, pictures));

    for (int round = 0; round < 2; ++round) {
        const size_t before = asker.asked.size();
        ASSERT_TRUE(show.launch());
        ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
        ASSERT_TRUE(checked());
        EXPECT_EQ(show.photoBlocks(), 3) << "round " << round;
        const std::vector<fm::AskRequest> alerts = missingAlerts(before);
        ASSERT_EQ(alerts.size(), 1u) << "round " << round;
        EXPECT_TRUE(alerts[0].informative.contains(QStringLiteral("photo 2 of the photo track")))
            << alerts[0].informative.toStdString();
        EXPECT_TRUE(photo(1) && photo(1)->isMediaMissing());
        EXPECT_FALSE(photo(0)->isMediaMissing());

        // A save keeps every picture's bytes in the project folder.
        ASSERT_TRUE(show.save());
        const QSet<QByteArray> after = checksums(folder);
        for (const QByteArray& sum : pictures) {
            EXPECT_TRUE(after.contains(sum)) << "round " << round;
        }
    }
}

namespace {

// The real file operations, except that the listing of one folder waits until it is let
// go (a disk that stops answering), and tells on which thread it was asked.
class HeldListing : public ProjectFileSystem {
public:
    QString folder;
    QThread* gui = nullptr;
    std::atomic<bool> held {true};
    std::atomic<bool> holding {false};
    std::atomic<bool> onTheGuiThread {false};

    bool listDirectory(const QString& path, QStringList* names, QString* error) override
    {
        if (QDir::cleanPath(path) == QDir::cleanPath(folder)) {
            onTheGuiThread.store(onTheGuiThread.load() || QThread::currentThread() == gui);
            // Bounded, so that a listing held on the window's thread fails the test.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (held.load() && std::chrono::steady_clock::now() < until) {
                holding.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            holding.store(false);
        }
        return ProjectFileSystem::listDirectory(path, names, error);
    }
};

} // namespace

// A project with a clip that cannot be read is opened while the listing of its folder (which
// finds the files the clip keeps) does not return: the window turns meanwhile, and once the
// listing returns the project opens, the clip keeps its files and a save deletes none.
TEST_F(MissingMediaScenario, AHeldListingOfTheProjectFolderDoesNotHoldTheWindow)
{
    ASSERT_TRUE(show.launch());
    QString folder;
    QSet<QByteArray> pictures;
    ASSERT_NO_FATAL_FAILURE(saveWithADamagedSecondBlock(folder, pictures));

    const auto files = std::make_shared<HeldListing>();
    files->folder = folder;
    files->gui = QThread::currentThread();
    show.projectFiles = files;
    // The window's own timer lets the listing go once it has fired five times while the
    // listing was held: a window held by the listing never does, and the launch fails.
    int ticks = 0;
    bool turned = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!files->holding.load()) {
            return;
        }
        if (++ticks >= 5) {
            turned = true;
            files->held.store(false);
        }
    });
    tick.start(5);
    ASSERT_TRUE(show.launch());
    tick.stop();
    files->held.store(false);
    EXPECT_FALSE(files->onTheGuiThread.load()) << "the project folder was listed on the window's thread";
    EXPECT_TRUE(turned) << "the listing of the project folder was not held, or the window did not turn";
    ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
    ASSERT_TRUE(checked());
    ASSERT_TRUE(photo(1) && photo(1)->isUnreadClip());
    EXPECT_FALSE(photo(1)->keptFiles().isEmpty());
    ASSERT_TRUE(show.save());
    const QSet<QByteArray> after = checksums(folder);
    for (const QByteArray& sum : pictures) {
        EXPECT_TRUE(after.contains(sum));
    }
}
