// The DVD menu made while its title converts: the title slot's pictures come from the
// title's frames as the export draws them, for the same title time as a slot that decodes
// the written title, kept only while the menu still needs them; the page is made before
// the title ends; a cancel leaves nothing, and a page that cannot be made ends the DVD
// with its reason.

#include "dvd_export/dvd_export_support.h"

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Convert/LMImageMovieImage.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "Fenmoor/Source/Convert/dvd/BurnDVDWorkflow.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "Fenmoor/Source/Convert/dvd/DVDMenuAhead.h"
#include "Fenmoor/Source/Convert/dvd/DVDMenuVideo.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleRoad.h"
#include "QuorvinDVDMake/DVDGeometry.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenuItem.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinMedia/core/lm_format.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/WorkUnderWay.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace dvdexport;

namespace {

constexpr int64_t kNtscRate = 30000;
constexpr int64_t kNtscFrame = 1001;

// The converter's time of frame k: to the nearest microsecond.
fftime frameTime(int64_t k)
{
    return (k * kNtscFrame * 1000000 + kNtscRate / 2) / kNtscRate;
}

// Frame k of a time-coded title at the disc's picture.
QImage codedFrame(int64_t k)
{
    QImage frame(720, 480, QImage::Format_RGB32);
    frame.fill(timeCode(int(k), 30));
    return frame;
}

// The first title slot of the page, in the page's own top-down pixels.
QRectF slotRect(const DVDMenu& page)
{
    const auto slot = page.itemsForType(DVDMenuItemTypeTitleFrame).front();
    return dvd::flipRect(slot->frame(), page.menuSize().height());
}

// The slot's centre in a picture of the page scaled to `picture`.
QColor slotCentre(const QImage& picture, const DVDMenu& page)
{
    const QPointF c = slotRect(page).center();
    const double sx = double(picture.width()) / page.menuSize().width();
    const double sy = double(picture.height()) / page.menuSize().height();
    return picture.pixelColor(QPoint(int(c.x() * sx), int(c.y() * sy)));
}

// The frame of an MPEG program stream at that time, decoded as stored (720 x 480 RGB).
QImage decodedFrameAt(const QString& movie, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie, QStringLiteral("-ss"),
            QString::number(seconds, 'f', 4), QStringLiteral("-frames:v"), QStringLiteral("1"),
            QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
            QStringLiteral("rgb24"), QStringLiteral("pipe:1")});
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

// Every frame of a menu video asked for in order, at most 10 at a time, as its converter
// does; the pages at the chosen frame numbers come back.
std::vector<QImage> menuFrames(DVDMenuVideo& video, int64_t frames, const std::vector<int64_t>& chosen)
{
    std::mutex mutex;
    std::condition_variable came;
    int64_t delivered = 0;
    std::vector<QImage> pages(chosen.size());
    video.setExportMovie(true);
    video.setCurrentTime(0);
    for (int64_t j = 0; j < frames; ++j) {
        {
            std::unique_lock lock(mutex);
            came.wait(lock, [&] { return j - delivered < VCVideoConverter::kMaxFramesInFlight; });
        }
        const auto at = std::find(chosen.begin(), chosen.end(), j);
        const size_t slot = size_t(at - chosen.begin());
        video.decodeImageAtTime(
            frameTime(j),
            [&, slot](const VCMovieImage::Ptr& image) {
                const auto picture = std::dynamic_pointer_cast<LMImageMovieImage>(image);
                std::lock_guard lock(mutex);
                if (slot < pages.size()) {
                    pages[slot] = picture ? picture->image() : QImage();
                }
                ++delivered;
                came.notify_all();
            },
            false);
    }
    video.flushOperation();
    return pages;
}

// The timeline export of a time-coded show: frame k of the title is the time code of k
// (each described after a pause, as a real show's frames take their time), fitted to the
// disc's picture and handed to the tap as the export window does.
class CodedShow : public TimelineConverterDelegate {
public:
    double seconds = 20.0;
    std::chrono::microseconds describing {0};
    DVDExporter::TitleFrameTap tap;
    std::function<void(fftime)> handedOn; // after the tap, on the drawing thread

    double videoDuration() override { return seconds; }
    QImage getVideoImageAtTime(double s) override
    {
        return codedFrame(std::llround(s * kNtscRate / double(kNtscFrame)));
    }
    DeferredFrame getVideoFrameAtTime(double s) override
    {
        std::this_thread::sleep_for(describing);
        // Values only: frames still drawing after a cancel may outlive the show.
        return [tap = tap, handedOn = handedOn, s] {
            const QImage frame = codedFrame(std::llround(s * kNtscRate / double(kNtscFrame)));
            const auto t = static_cast<fftime>(std::llround(s * 1000000.0));
            if (tap) {
                tap(t, frame);
            }
            if (handedOn) {
                handedOn(t);
            }
            return frame;
        };
    }
    MusicItems getMusicItemArrays() override { return {}; }
};

// A DVD export's exporter with the default 16:9 NTSC menu page and a private temporary
// root, and the title's timeline export.
class RoadRun {
public:
    RoadRun()
    {
        auto& shared = fm::SharedState::instance();
        rootBefore_ = shared.g_TempPath.get();
        shared.g_TempPath.set(root_.file(QStringLiteral("root")));
        shared.g_exportSize.set(QSizeF(720, 480));
        exporter = DVDExporter::create({&asker, nullptr, nullptr});
        exporter->setFinishedHandler([this](const DVDExporter::Outcome& o) {
            outcome = o;
            ++finished;
        });
    }
    ~RoadRun()
    {
        exporter->cancel();
        if (converter) {
            converter->cancel();
            waitUntilConverted();
            converter->setDelegate(nullptr);
        }
        // Frames asked for before the end may still be described on the work thread, from
        // the show: it goes only once they are.
        const auto drained = std::make_shared<std::atomic<bool>>(false);
        OperationThreadQueue::share().addOperationWithBlock([drained] { drained->store(true); });
        pumpUntil([&] { return drained->load(); }, 60000);
        auto& shared = fm::SharedState::instance();
        shared.g_isConverting.store(false);
        shared.g_TempPath.set(rootBefore_);
    }
    void buildMenu(const std::shared_ptr<DVDMenu>& page) { exporter->buildDVDMenu(page, 1, 0); }
    // Starts the menus from the title and the title's conversion.
    void convert()
    {
        show.tap = exporter->startMenusFromTitle(show.seconds);
        fm::SharedState::instance().g_isConverting.store(true);
        converter = TimelineConverter::create();
        converter->setDelegate(&show);
        converter->setFormat(exporter->dvdVideoFormat());
        converter->exportToFile(titleFile());
    }
    bool waitUntilConverted()
    {
        return pumpUntil([this] { return converter->isConvertFinished(); }, 240000);
    }
    QString titleFile() const { return root_.file(QStringLiteral("tempVideo.dvd")); }
    QString output(const QString& name) const { return root_.file(name); }

    fmtest::TempDir root_;
    fmtest::FakeAsker asker;
    CodedShow show;
    std::shared_ptr<DVDExporter> exporter;
    std::shared_ptr<TimelineConverter> converter;
    DVDExporter::Outcome outcome;
    int finished = 0;

private:
    QString rootBefore_;
};

} // namespace

TEST(DVDTitleRoad, KeepsOnlyWhatTheMenuStillShowsAtTheSlotsSize)
{
    // Frames come from the title's drawing (all of them, ahead of the menu); the menu at
    // time t takes the title's frame at t modulo the title's length, and each picture goes
    // with its last use.
    struct Case {
        const char* what;
        double title, menu;
        std::vector<std::pair<int64_t, int64_t>> shows; // menu frame -> title frame
    };
    const QSize slot(40, 30);
    const size_t pictureBytes = size_t(slot.width() * slot.height() * 4);
    for (const Case& c : {Case {"a menu shorter than its title", 20.0, 15.0, {{0, 0}, {45, 45}, {448, 448}}},
             Case {"a menu that loops a short title", 2.0, 5.0,
                 {{0, 0}, {58, 58}, {60, 0}, {61, 1}, {90, 30}, {148, 28}}}}) {
        SCOPED_TRACE(c.what);
        const auto menuLength = static_cast<fftime>(c.menu * 1000000.0);
        DVDTitleRoad road(
            {static_cast<fftime>(c.title * 1000000.0), kNtscRate, kNtscFrame}, {{menuLength, slot}});
        int64_t titleFrames = 0;
        while (frameTime(titleFrames) < static_cast<fftime>(c.title * 1000000.0)) {
            road.take(frameTime(titleFrames), codedFrame(titleFrames));
            ++titleFrames;
        }
        int64_t menuFrames = 0;
        while (frameTime(menuFrames) < menuLength) {
            ++menuFrames;
        }
        const int64_t needed = std::min(titleFrames, menuFrames);
        EXPECT_EQ(road.keptBytes(), size_t(needed) * pictureBytes)
            << "only the frames the menu shows, at the slot's size";
        for (int64_t j = 0; j < menuFrames; ++j) {
            const QImage picture = road.pictureAt(frameTime(j), slot);
            ASSERT_EQ(picture.size(), slot) << "menu frame " << j;
            for (const auto& [menuFrame, titleFrame] : c.shows) {
                if (menuFrame == j) {
                    EXPECT_EQ(road.titleTimeAt(frameTime(j)), frameTime(titleFrame));
                    EXPECT_EQ(picture.pixelColor(20, 15), timeCode(int(titleFrame), 30))
                        << "menu frame " << j << " shows title frame " << titleFrame;
                }
            }
        }
        EXPECT_EQ(road.keptBytes(), 0u) << "every picture goes with its last use";
        EXPECT_EQ(road.pending(), 0u);
        EXPECT_TRUE(road.pictureAt(frameTime(3), QSize(50, 50)).isNull()) << "no slot of that size";
    }
}

TEST(DVDTitleRoad, TheSlotShowsTheFrameTheWrittenTitleShowsAtTheSameTime)
{
    // The same time-coded 3 s title, once written and decoded by its slot, once handed
    // over frame by frame as the export draws it: the menu pages' slots agree, also after
    // the title has looped in the 15 s page.
    fmtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("title.dvd"));
    ASSERT_TRUE(writeTimeCodedTitle(path, 3.0));

    auto written = std::make_shared<DVDLibrary>();
    written->setAspectType(0);
    written->setCurrentMenu(defaultPage(0));
    const auto decoded = DVDExporter::createNewTitleByPath(path);
    ASSERT_TRUE(decoded);
    written->setTitles({decoded});
    written->updateDVDMenu();

    auto drawn = std::make_shared<DVDLibrary>();
    drawn->setAspectType(0);
    drawn->setCurrentMenu(defaultPage(0));
    auto title = std::make_shared<DVDTitleData>();
    drawn->setTitles({title});
    drawn->updateDVDMenu();
    const auto page = drawn->menus().front();
    const auto item = page->itemsForType(DVDMenuItemTypeTitleFrame).front();
    const auto menuLength = static_cast<fftime>(page->duration() * 1000000.0);
    auto road = std::make_shared<DVDTitleRoad>(DVDTitleRoad::Timing {3000000, kNtscRate, kNtscFrame},
        std::vector<DVDTitleRoad::Slot> {{menuLength, item->titleSlotPixels()}});
    title->setRoad(road);
    // The title's frames come while the menu is made, out of order as drawing threads
    // finish them.
    std::thread drawing([&] {
        for (int64_t k = 0; k < 90; k += 2) {
            road->take(frameTime(k + 1), codedFrame(k + 1));
            road->take(frameTime(k), codedFrame(k));
        }
    });

    int64_t frames = 0;
    while (frameTime(frames) < menuLength) {
        ++frames;
    }
    // Frames whose time is a whole number of microseconds, where a decoded title's frame
    // starts exactly: 0, 1.5 s, 2.4 s, then 4.5 s and 13.5 s into the loops.
    const std::vector<int64_t> chosen {0, 45, 72, 135, 405};
    std::vector<std::vector<QImage>> roads;
    for (const auto& project : {written, drawn}) {
        auto video = std::make_shared<DVDMenuVideo>();
        video->setMenu(project->menus().front());
        video->setPictureSize({720, 480});
        roads.push_back(menuFrames(*video, frames, chosen));
    }
    drawing.join();
    for (size_t i = 0; i < chosen.size(); ++i) {
        ASSERT_FALSE(roads[0][i].isNull());
        ASSERT_FALSE(roads[1][i].isNull());
        const QColor fromFile = slotCentre(roads[0][i], *written->menus().front());
        const QColor fromRoad = slotCentre(roads[1][i], *page);
        const QColor expected = timeCode(int(chosen[i] % 90), 30);
        EXPECT_NEAR(fromRoad.red(), expected.red(), 3) << "menu frame " << chosen[i];
        EXPECT_NEAR(fromRoad.green(), expected.green(), 3) << "menu frame " << chosen[i];
        EXPECT_NEAR(fromRoad.red(), fromFile.red(), 12) << "menu frame " << chosen[i];
        EXPECT_NEAR(fromRoad.green(), fromFile.green(), 12) << "menu frame " << chosen[i];
    }
    EXPECT_EQ(title->seekCount(), 0) << "nothing is decoded for the road's slot";
    EXPECT_EQ(road->keptBytes(), 0u);
}

TEST(DVDMenuRoad, TheMenuIsMadeFromTheDrawnTitleBeforeTheTitleEnds)
{
    // A 40 s title whose frames take their time on the work thread; the 15 s menu page is
    // made from them while it converts. The menu's video is made whole before the title's
    // last frame is handed on, and its slot shows the title's frame of its time.
    if (QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty()) {
        GTEST_SKIP() << "dvdauthor is not installed";
    }
    RoadRun run;
    run.show.seconds = 40.0;
    run.show.describing = std::chrono::microseconds(4000);
    run.buildMenu(defaultPage(1));
    const int64_t last = [&] {
        int64_t k = 0;
        while (frameTime(k + 1) < fftime(40000000)) {
            ++k;
        }
        return k;
    }();
    struct Seen {
        std::atomic<bool> menuMadeFirst {false};
        std::atomic<bool> sawLast {false};
    };
    const auto seen = std::make_shared<Seen>();
    std::weak_ptr<DVDExporter> exporter = run.exporter;
    // The title's last frame is held until the menu is whole (however slowly a loaded
    // machine makes it): the menu must not need the title to end.
    run.show.handedOn = [seen, exporter, last](fftime t) {
        const auto owner = exporter.lock();
        if (t == frameTime(last) && owner) {
            const auto ahead = owner->menusAhead();
            const auto made = [&] {
                return ahead && !ahead->pagePath(0).isEmpty() && QFileInfo(ahead->pagePath(0)).size() > 0;
            };
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!made() && !(ahead && ahead->isFailed()) && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            seen->menuMadeFirst.store(made());
            seen->sawLast.store(true);
        }
    };
    run.convert();
    const auto ahead = run.exporter->menusAhead();
    ASSERT_TRUE(ahead);
    ASSERT_TRUE(run.waitUntilConverted());
    ASSERT_FALSE(run.converter->isFailed()) << run.converter->errorString().toStdString();
    EXPECT_TRUE(seen->sawLast.load());
    EXPECT_TRUE(seen->menuMadeFirst.load()) << "the menu was still being made when the title ended";
    const auto road = ahead->title()->road();
    ASSERT_TRUE(road);
    EXPECT_EQ(road->keptBytes(), 0u) << "nothing is kept once the menu has its pictures";
    const QSize slot
        = ahead->pages().front()->itemsForType(DVDMenuItemTypeTitleFrame).front()->titleSlotPixels();
    EXPECT_LE(road->mostKeptBytes(), size_t(450 * slot.width() * slot.height() * 4))
        << "at most the menu's 15 s of pictures, at the slot's size";

    // The menu's video as made: its slot at menu time t shows the title's frame of t.
    ASSERT_TRUE(pumpUntil([&] { return ahead->isFinished(); }, 30000));
    const QString menu = ahead->pagePath(0);
    ASSERT_FALSE(menu.isEmpty());
    const auto page = ahead->pages().front();
    for (int64_t j : {45, 150, 300}) {
        const QImage picture = decodedFrameAt(menu, lm_ff_time_to_double(frameTime(j)) + 0.005);
        ASSERT_FALSE(picture.isNull()) << "menu frame " << j;
        const QColor seen = slotCentre(picture, *page);
        const QColor expected = timeCode(int(j), 30);
        EXPECT_NEAR(seen.red(), expected.red(), 14) << "menu frame " << j;
        EXPECT_NEAR(seen.green(), expected.green(), 14) << "menu frame " << j;
    }

    // The DVD then takes that menu, its buttons in, as it is.
    const QString folder = run.output(QStringLiteral("Road"));
    ASSERT_TRUE(run.exporter->startBurnDVDVideo(run.titleFile(), folder, QStringLiteral("ROAD")));
    ASSERT_TRUE(pumpUntil([&] { return run.exporter->isFinished(); }, 120000));
    EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Succeeded) << run.outcome.message.toStdString();
    const dvdtest::DiscInfo disc = dvdtest::readDisc(folder);
    EXPECT_EQ(disc.titles, 1);
    EXPECT_EQ(disc.menuPgcs, 2) << "the root menu and the page";
    EXPECT_GT(disc.menuButtons, 0) << "the buttons put in before the title ended reach the disc";
    EXPECT_FALSE(QFileInfo::exists(ahead->folder())) << "the menu's own folder is gone";
}

TEST(DVDMenuRoad, ACancelMidTitleLeavesNoMenuFilesWithinASecond)
{
    RoadRun run;
    run.show.seconds = 30.0;
    run.show.describing = std::chrono::microseconds(3000);
    run.buildMenu(defaultPage(1));
    const auto handed = std::make_shared<std::atomic<int>>(0);
    run.show.handedOn = [handed](fftime) { handed->fetch_add(1); };
    run.convert();
    const auto ahead = run.exporter->menusAhead();
    ASSERT_TRUE(ahead);
    // Cancelled while the menu's video is being written.
    ASSERT_TRUE(pumpUntil(
        [&] { return handed->load() > 150 && QDir(ahead->folder()).entryList(QDir::Files).size() > 0; },
        60000))
        << "the menu never began";
    const auto cancelled = std::chrono::steady_clock::now();
    run.converter->cancel();
    run.exporter->cancel();
    EXPECT_TRUE(pumpUntil([&] { return ahead->isFinished() && !QFileInfo::exists(ahead->folder()); }, 1000))
        << "the menu's making went on, or left files";
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(1100));
    EXPECT_TRUE(ahead->title()->road()->isClosed());
    EXPECT_FALSE(ahead->isFailed());
    const QStringList left = QDir(DVDExporter::workPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.filter(QStringLiteral("menus-")).isEmpty()) << left.join(", ").toStdString();
    ASSERT_TRUE(run.waitUntilConverted());
    EXPECT_EQ(run.finished, 0) << "the exporter had not begun its build";
}

namespace {

// Names of this process's threads, as the system keeps them.
QStringList threadNames()
{
    QStringList names;
    for (const QString& task :
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly)) {
            names << QString::fromUtf8(comm.readAll()).trimmed();
        }
    }
    return names;
}

// Pages made from a written title (no road): the slots' thread decodes the title's
// frames on the title's decode queue, which the test holds while the page's video is
// under way, so that a page is in drawing when the making is cancelled.
struct MakingWithAPageHeld {
    fmtest::TempDir dir;
    std::shared_ptr<DVDMenuAhead> ahead;
    std::promise<void> release;

    // Started, with `pagesEndWait` as the bound of its wait for a stopped page's threads;
    // true once a page is held in its drawing.
    bool start(std::chrono::milliseconds pagesEndWait)
    {
        const QString file = dir.file(QStringLiteral("title.dvd"));
        if (!writeTimeCodedTitle(file, 2.0)) {
            return false;
        }
        // As the exporter lays a DVD out (buildDVDMenu).
        auto project = std::make_shared<DVDLibrary>();
        project->setCurrentMenu(defaultPage(1));
        project->setDvdBitrate(8000);
        project->setAspectType(1);
        project->setFormat(0);
        project->setLoopVideo(true);
        const auto title = DVDExporter::createNewTitleByPath(file);
        if (!title) {
            return false;
        }
        project->setTitles({title});
        project->updateDVDMenu();
        ahead = DVDMenuAhead::create(
            project, title, dvdext::dvdVideoFormat(*project), dir.file(QStringLiteral("menus")));
        ahead->setPagesEndWait(pagesEndWait);
        ahead->start();
        if (!pumpUntil([&] { return ahead->pageProgress(0) > 0.02 || ahead->isFinished(); }, 120000)
            || ahead->isFinished()) {
            return false;
        }
        const auto movie = title->vcmovies().front()->ffmovie();
        if (!movie) {
            return false;
        }
        std::shared_future<void> released = release.get_future().share();
        const auto holding = std::make_shared<std::atomic<bool>>(false);
        movie->decodeImage(
            [holding, released] {
                holding->store(true);
                released.wait();
            },
            false);
        if (!pumpUntil([&] { return holding->load(); }, 30000)) {
            return false;
        }
        // The page's video stalls once the slots' thread waits behind the hold (its frames
        // in flight are all asked for): the page being made then waits in its drawing.
        double last = -1.0;
        auto since = std::chrono::steady_clock::now();
        return pumpUntil(
            [&] {
                const double now = ahead->pageProgress(0);
                if (now != last) {
                    last = now;
                    since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - since > std::chrono::seconds(1);
            },
            60000);
    }
};

} // namespace

TEST(DVDMenuRoad, ACancelledMakingIsIdleOnlyOnceNoPageIsDrawnAnyMore)
{
    MakingWithAPageHeld making;
    ASSERT_TRUE(making.start(DVDMenuVideo::kEndWait))
        << (making.ahead ? making.ahead->errorString().toStdString() : std::string());
    const auto& ahead = making.ahead;

    ahead->cancel();
    EXPECT_FALSE(pumpUntil([&] { return ahead->isIdle(); }, 2000))
        << "the making counted as idle while a page was still being drawn";
    making.release.set_value();
    ASSERT_TRUE(pumpUntil([&] { return ahead->isIdle(); }, 30000));
    EXPECT_TRUE(ahead->isFinished());
    EXPECT_FALSE(ahead->isFailed()) << ahead->errorString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(ahead->folder()));
    // Nothing of the page's drawing is left once the GUI thread has let the converter go.
    EXPECT_TRUE(pumpUntil(
        [] {
            const QStringList names = threadNames();
            return !names.contains(QStringLiteral("menu slots"))
                && !names.contains(QStringLiteral("menu video"));
        },
        30000))
        << threadNames().join(", ").toStdString();
}

TEST(DVDMenuRoad, ACancelledMakingEndsWithinItsBoundWhileAPageIsHeldUpWhichStillCounts)
{
    // A page held up in its drawing for good (a slot's read that does not return): the
    // making, and so the stop of the DVD, ends after its bound; the page's work is still
    // counted as under way for the program's end, until it has ended.
    const int before = fm::workUnderWay();
    MakingWithAPageHeld making;
    ASSERT_TRUE(making.start(std::chrono::milliseconds(300)))
        << (making.ahead ? making.ahead->errorString().toStdString() : std::string());
    const auto& ahead = making.ahead;

    ahead->cancel();
    EXPECT_TRUE(pumpUntil([&] { return ahead->isIdle(); }, 60000))
        << "the making waited for a page held up without a bound";
    EXPECT_TRUE(ahead->isFinished());
    EXPECT_FALSE(QFileInfo::exists(ahead->folder()));
    EXPECT_GT(fm::workUnderWay(), before) << "the page held up in its drawing is not counted";
    making.release.set_value();
    EXPECT_TRUE(pumpUntil([&] { return fm::workUnderWay() == before; }, 30000))
        << "the page's work is still counted once it has ended";
}

TEST(DVDMenuRoad, APageThatCannotBeMadeEndsTheDVDWithItsReason)
{
    {
        // A menu encoder that cannot be opened: the build fails at the menu's step with
        // the encoder's message, and the title's road is closed at once.
        fmtest::TempDir dir;
        auto project = std::make_shared<DVDLibrary>();
        project->setAspectType(1);
        project->setCurrentMenu(defaultPage(1));
        auto title = std::make_shared<DVDTitleData>();
        project->setTitles({title});
        project->updateDVDMenu();
        auto road = std::make_shared<DVDTitleRoad>(
            DVDTitleRoad::Timing {20000000, kNtscRate, kNtscFrame}, std::vector<DVDTitleRoad::Slot> {});
        title->setRoad(road);
        LMFFMovieFileOutputFormat broken = dvdext::dvdVideoFormat(*project);
        broken.video_codec = lm_get_codec_id_by_name(QStringLiteral("ac3"));
        const auto ahead = DVDMenuAhead::create(project, title, broken, dir.file(QStringLiteral("menus")));
        std::atomic<int> told {0};
        ahead->setFailureHandler([&] { told.fetch_add(1); });
        ahead->start();
        road->take(0, codedFrame(0));
        ASSERT_TRUE(pumpUntil([&] { return ahead->isFinished(); }, 30000));
        EXPECT_TRUE(ahead->isFailed());
        EXPECT_EQ(told.load(), 1);
        EXPECT_EQ(ahead->failedStep(), BurnDVDWorkflow::kMenuVideoStep);
        EXPECT_TRUE(ahead->errorString().contains(QLatin1String("video encoder")))
            << ahead->errorString().toStdString();
        EXPECT_TRUE(road->isClosed());
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("menus"))));

        const QString file = dir.file(QStringLiteral("title.dvd"));
        ASSERT_TRUE(writeTimeCodedTitle(file, 2.0));
        const auto made = DVDExporter::createNewTitleByPath(file);
        title->setMediaArray(made->mediaArray());
        title->setOutputTitleFile(file);
        fmtest::FakeAsker asker;
        BurnDVDWorkflow workflow;
        workflow.setServices({&asker, nullptr});
        workflow.setMenusMadeAhead(ahead);
        ASSERT_TRUE(workflow.burn(project, QStringLiteral("N"), dir.file(QStringLiteral("work")),
            dir.file(QStringLiteral("folder")), {}, nullptr));
        EXPECT_FALSE(workflow.stepNames().contains(BurnDVDWorkflow::kMusicStep));
        workflow.start();
        EXPECT_EQ(workflow.outcome(), BurnDVDWorkflow::Outcome::Failed);
        EXPECT_EQ(workflow.failedStep(), BurnDVDWorkflow::kMenuVideoStep);
        EXPECT_TRUE(workflow.errorString().contains(QLatin1String("video encoder")));
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("folder"))));
    }
    {
        // A page that cannot be drawn (a damaged page of no size) ends the export's DVD
        // while the title still converts, with the page's reason.
        RoadRun run;
        auto page = defaultPage(1)->copyMenu();
        page->setMenuSize(QSizeF(0, 0));
        run.show.seconds = 30.0;
        run.show.describing = std::chrono::microseconds(3000);
        run.buildMenu(page);
        run.convert();
        ASSERT_TRUE(pumpUntil([&] { return run.finished > 0; }, 60000));
        EXPECT_FALSE(run.converter->isConvertFinished()) << "the DVD ended before its title";
        EXPECT_EQ(run.outcome.kind, DVDExporter::Outcome::Kind::Failed);
        EXPECT_EQ(run.outcome.failedStep, BurnDVDWorkflow::kMenuVideoStep);
        EXPECT_TRUE(run.outcome.message.contains(QLatin1String("The menu page could not be drawn.")))
            << run.outcome.message.toStdString();
        ASSERT_EQ(run.asker.asked.size(), 1u);
        EXPECT_EQ(run.asker.asked.front().message, QStringLiteral("The DVD could not be made."));
        EXPECT_TRUE(run.exporter->isFinished());
    }
}
