// app_bench: the application as a person feels it. Each part runs the real program's
// launch in a process of its own with a scratch home folder (HOME and XDG_* pointed
// there), offscreen, with SDL's dummy audio driver.
//
//   start_to_window_ms  from this process's start to the main window's first paint, with
//       100 projects in the data folder (one core).
//
// The show (two cores, a two-core machine's share): 200 photos of 1280x960 and a 2 s
// video clip (after the first photo) brought in through the window's import (each with
// the motion and transition an import gives), 30 s of music and a text; the first photo's
// motion made 2 s long, a text card put in after the video clip (the window makes none:
// they come with older projects, so it is put in as an opened project brings it), and a
// slideshow theme dropped on the photo after the card; saved. Then a new project is
// made, and the saved one chosen again from the store, as the project list chooses it.
//   open_project_200_clips_ms  from choosing the project to its timeline drawn: the store
//       has read it, the photo track holds its 202 blocks, and the timeline has been
//       painted with them.
//   preview_missed_ticks, preview_frame_p95_ms  10 s of preview of that project from its
//       start at the default output size (1280x720), through the window's Play button:
//       the photo, the video clip, the text card and the start of the slideshow block,
//       each the block after the one playing before the play head reaches it.
//       The preview clock ticks every 1/30 s on the GUI thread; each tick reports its time
//       to the window and asks the work thread for the frame at that time (the newest
//       time only). A tick is missed when it came more than 2/30 s after the one before
//       (the clock skipped a frame time: the GUI thread was late), or when no new frame
//       reached the play view since the tick before (the frame asked for one tick earlier
//       was not ready in time). The first tick, which has no tick before it, is not
//       counted. preview_frame_p95_ms is the 95th percentile of the time the work thread
//       took for one preview frame (the block's frame and the text laid over it).
//   Also printed: preview_ticks, preview_frames_shown, preview_frame_max_ms.
//   --load N: N busy threads at normal priority spin on the preview's two cores while it
//       plays (printed as load_threads).
#include "BenchSupport.h"
#include "platform/foundation/NumericLocale.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineViewController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/SharedState.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kProjects = 100;
constexpr int kShowPhotos = 200;
// The blocks: the photos (one of them in the slideshow block), the video clip, the card.
constexpr int kShowClips = kShowPhotos + 2;
constexpr int kClipSeconds = 2;
constexpr double kShortMotionSeconds = 2.0;
constexpr int kMusicSeconds = 30;
constexpr int kPreviewMs = 10000;
const QString kShowName = QStringLiteral("Two Hundred Photos");

// Milliseconds since this process started (the kernel's start time, 10 ms steps).
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis; the start time is field 22.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    return (up - startTicks / double(::sysconf(_SC_CLK_TCK))) * 1000.0;
}

// Paints seen on a widget and its children.
class PaintProbe : public QObject {
public:
    int paints = 0;
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

bool writeProjects(const QString& projects, int count)
{
    QDir().mkpath(projects);
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < count; ++i) {
        const QDateTime created = base.addSecs(i * 60);
        ProjectInfoItem record(created);
        record.setStrProjectName(QStringLiteral("Project %1").arg(i + 1));
        const QString folder = projects + QLatin1Char('/') + ProjectInfoItem::dateString(created);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/ProjectInfo"));
        if (!file.open(QIODevice::WriteOnly) || file.write(record.archivedData()) < 0) {
            return false;
        }
    }
    return true;
}

void setUpApplication(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Fenmoor"));
    QApplication::setOrganizationDomain(QStringLiteral("fenmoor.org"));
    fm::look::install(app);
}

// Questions the program asked while measured (none are expected).
void reportQuestions(const fmtest::FakeAsker& asker)
{
    for (const fm::AskRequest& request : asker.asked) {
        std::fprintf(stderr, "asked: %s %s\n", qPrintable(request.message), qPrintable(request.informative));
    }
}

// The launch as the real program makes it, with the user's own folders.
int launch(int argc, char** argv)
{
    fm::returnLargeBlocksWhenFreed();
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    setUpApplication(app);
    fmtest::FakeAsker asker;
    asker.fallback = 1;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    AppDelegate::Options options;
    options.asker = &asker;
    options.chooser = &chooser;
    options.desktop = &desktop;
    AppDelegate delegate(options);
    if (!delegate.applicationDidFinishLaunching()) {
        return 1;
    }
    PaintProbe probe;
    probe.watch(delegate.mainWndController());
    if (!fmtest::spinUntil([&] { return probe.paints > 0; }, 120000)) {
        std::fprintf(stderr, "the window was never painted\n");
        return 1;
    }
    std::printf("start_to_window_ms: %.0f\n", msSinceProcessStart());
    reportQuestions(asker);
    return 0;
}

// Stands between the preview clock and the window: every tick and every frame shown
// passes through here on the GUI thread on its way to the window.
class TickWatch : public PlayControlDelegate {
public:
    explicit TickWatch(PlayControlDelegate& window)
        : window_(window)
    {
        clock_.start();
    }
    void flushPlayTime(float seconds) override
    {
        const qint64 now = clock_.nsecsElapsed();
        if (!tickNs_.empty()) {
            const bool late = static_cast<double>(now - tickNs_.back()) > 2.0 * 1e9 / 30.0;
            missed_ += (late || framesSinceTick_ == 0) ? 1 : 0;
        }
        tickNs_.push_back(now);
        framesSinceTick_ = 0;
        window_.flushPlayTime(seconds);
    }
    QImage flushPlayImage(const QImage& frame) override
    {
        ++framesSinceTick_;
        ++shown_;
        return window_.flushPlayImage(frame);
    }
    size_t ticks() const { return tickNs_.size(); }
    int missed() const { return missed_; }
    int shown() const { return shown_; }

private:
    PlayControlDelegate& window_;
    QElapsedTimer clock_;
    std::vector<qint64> tickNs_;
    int framesSinceTick_ = 0;
    int missed_ = 0;
    int shown_ = 0;
};

std::shared_ptr<IPhotoTemplateView> blockAt(fmtest::ShowWindow& show, int i)
{
    const auto blocks = show.window().tracks().photo->trackBlocks()->snapshot();
    return i < static_cast<int>(blocks->size()) ? (*blocks)[static_cast<size_t>(i)].view : nullptr;
}

// A text card of `seconds` at block `index`, put in as the track reads an opened project.
bool insertTextCard(fmtest::ShowWindow& show, int index, double seconds)
{
    auto card = PhotoLineItem::itemWithText(QStringLiteral("Fenmoor"));
    auto cell = std::make_shared<PhotoItemView>();
    cell->setPhotoLineItem(card);
    auto block = std::make_shared<PhotoTemplateView>();
    block->setIsSinglePhotoTemplate_(true);
    block->insertPhotoItems({cell}, 0);
    PhotoTrackPort& track = *show.window().tracks().photo;
    QVariantMap dictionary;
    track.saveAllDateIntoDic(dictionary);
    QVariantList blocks = dictionary.value(kAllPhotoTemplateItemsKey).toList();
    blocks.insert(index, QVariant::fromValue(fm::ArchivablePtr(block)));
    dictionary.insert(kAllPhotoTemplateItemsKey, blocks);
    const int want = show.photoBlocks() + 1;
    track.readAllDateFromDic(dictionary);
    if (!fmtest::spinUntil([&] { return show.photoBlocks() == want; }, 30000)) {
        return false;
    }
    // Its length once the block has laid its cell out, and a transition of a second.
    card->oMotionItem()->setDDuration(seconds);
    card->oMotionItem()->setDMotionEndAt(seconds);
    card->oTransitionItem()->setDDuration(1.0);
    return true;
}

// A slideshow theme dropped on block `index`, as a person drags it from the library.
bool dropTheme(fmtest::ShowWindow& show, int index)
{
    std::vector<PhotoBlockWidget*> widgets;
    for (PhotoBlockWidget* widget : show.window().tracks().photo->view()->findChildren<PhotoBlockWidget*>()) {
        widgets.push_back(widget);
    }
    std::sort(widgets.begin(), widgets.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    if (index >= static_cast<int>(widgets.size())) {
        return false;
    }
    PhotoBlockWidget* target = widgets[static_cast<size_t>(index)];
    // The theme's whole entry of the catalogue, as the library's tile carries it.
    const auto catalogue = fm::SharedState::instance().g_renderController.get();
    const std::optional<QVariantMap> information
        = catalogue ? catalogue->informationOfQuartzType(0, QStringLiteral("Classic.qtz")) : std::nullopt;
    if (!information) {
        return false;
    }
    fmtest::dropTemplate(target, *information);
    return fmtest::spinUntil(
        [&] {
            const auto block = blockAt(show, index);
            return block && !block->isSinglePhotoTemplate_();
        },
        10000);
}

// Makes the show, saves it, opens another project and times choosing it again.
bool openShow(fmtest::ShowWindow& show, const QString& media)
{
    QStringList photos = fmtest::makePhotos(media, kShowPhotos, QSize(1280, 960));
    const QString clip = fmtest::makeClip(media, kClipSeconds);
    const QString music = fmtest::makeMusic(media, kMusicSeconds);
    if (photos.isEmpty() || clip.isEmpty() || music.isEmpty()) {
        return false;
    }
    photos.insert(1, clip);
    if (!show.launch() || !show.importPhotos(photos, 600000)) {
        return false;
    }
    const auto first = blockAt(show, 0);
    if (const auto photo = first ? std::dynamic_pointer_cast<PhotoLineItem>(first->playData_()) : nullptr) {
        photo->oMotionItem()->setDDuration(kShortMotionSeconds);
        photo->oMotionItem()->setDMotionEndAt(kShortMotionSeconds);
    }
    if (!insertTextCard(show, 2, kShortMotionSeconds)) {
        std::fprintf(stderr, "no text card\n");
        return false;
    }
    if (!dropTheme(show, 3)) {
        std::fprintf(stderr, "the theme made no slideshow block\n");
        return false;
    }
    if (!show.importMusic(music) || !show.addText()) {
        return false;
    }
    MainWndController& window = show.window();
    ProjectStore& store = window.projectStore();
    store.didUpdateProjectName(store.appliedIndex(), kShowName);
    if (!show.save(600000)) {
        return false;
    }
    window.createProject();
    if (!fmtest::spinUntil([&] { return show.storeIdle() && show.photoBlocks() == 0; }, 60000)) {
        std::fprintf(stderr, "no new project\n");
        return false;
    }
    fmtest::spinFor(MainWndController::kOpeningSettleMs + 100);
    std::shared_ptr<ProjectInfoItem> saved;
    for (int i = 0; i < store.numberOfProjectInfos(); ++i) {
        if (store.projectInfoOfIndex(i)->strProjectName() == kShowName) {
            saved = store.projectInfoOfIndex(i);
        }
    }
    if (!saved) {
        std::fprintf(stderr, "the saved show is not listed\n");
        return false;
    }

    PaintProbe probe;
    probe.watch(window.timeLineView());
    QElapsedTimer opening;
    opening.start();
    if (!store.willOpenProjectItem(saved)) {
        std::fprintf(stderr, "the store refused to open the show\n");
        return false;
    }
    if (!fmtest::spinUntil([&] { return show.storeIdle() && show.photoBlocks() == kShowClips; }, 60000)) {
        std::fprintf(stderr, "the show opened with %d clips\n", show.photoBlocks());
        return false;
    }
    // Drawn: a paint of the timeline with the blocks in it.
    const int paintsBefore = probe.paints;
    window.timeLineView()->repaint();
    fmtest::spinUntil([&] { return probe.paints > paintsBefore; }, 5000);
    std::printf("open_project_200_clips_ms: %.0f\n", opening.nsecsElapsed() / 1e6);
    return true;
}

void preview(fmtest::ShowWindow& show)
{
    MainWndController& window = show.window();
    fmtest::spinFor(MainWndController::kOpeningSettleMs + 100);
    PlayControl& play = window.playControl();
    TickWatch watch(window);
    play.setDelegate(&watch);
    std::mutex mutex; // guards renderMs
    std::vector<double> renderMs;
    play.frameRenderer().setRenderObserver([&](float, std::chrono::nanoseconds took) {
        std::lock_guard lock(mutex);
        renderMs.push_back(static_cast<double>(took.count()) / 1e6);
    });
    window.playMovie();
    fmtest::spinFor(kPreviewMs);
    window.playMovie();
    // The last frame ends on the work thread before anything is counted.
    fmtest::drainWorkThread();
    play.frameRenderer().setRenderObserver({});
    play.setDelegate(&window);

    std::lock_guard lock(mutex);
    std::sort(renderMs.begin(), renderMs.end());
    const auto at = [&](size_t percent) {
        return renderMs.empty() ? 0.0
                                : renderMs[std::min(renderMs.size() - 1, renderMs.size() * percent / 100)];
    };
    std::printf("preview_missed_ticks: %d\n", watch.missed());
    std::printf("preview_frame_p95_ms: %.1f\n", at(95));
    std::printf("preview_ticks: %zu\n", watch.ticks());
    std::printf("preview_frames_shown: %d\n", watch.shown());
    std::printf("preview_frame_max_ms: %.1f\n", renderMs.empty() ? 0.0 : renderMs.back());
}

int showPart(int argc, char** argv)
{
    fm::returnLargeBlocksWhenFreed();
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    setUpApplication(app);
    const QString home = QDir::homePath();
    fmtest::ShowWindow show(home);
    if (!openShow(show, QDir(home).filePath(QStringLiteral("media")))) {
        return 1;
    }
    {
        const bench::BusyLoad load(bench::loadThreadsArgument(argc, argv));
        std::printf("load_threads: %d\n", load.threads());
        preview(show);
    }
    reportQuestions(show.asker);
    return 0;
}

// Runs this program again with `mode` in a scratch home; its figures, or nothing when it
// failed.
std::optional<QByteArray> runChild(
    const char* self, const QStringList& mode, const std::function<bool(const QString& home)>& prepare)
{
    QTemporaryDir home;
    if (!prepare(home.path())) {
        return std::nullopt;
    }
    QProcess child;
    child.setProcessEnvironment(bench::scratchHomeEnvironment(home.path()));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), mode);
    const bool finished = child.waitForFinished(1800000) && child.exitStatus() == QProcess::NormalExit
        && child.exitCode() == 0;
    const QByteArray figures = child.readAllStandardOutput();
    if (!finished) {
        std::fprintf(stderr, "%s failed after:\n%s", qPrintable(mode.join(' ')), figures.constData());
        return std::nullopt;
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--launch") == 0) {
        return launch(argc, argv);
    }
    if (argc > 1 && qstrcmp(argv[1], "--show") == 0) {
        return showPart(argc, argv);
    }
    // The show on two cores first, then the launch on one of them.
    bench::pinToCores(2);
    const int load = bench::loadThreadsArgument(argc, argv);
    const std::optional<QByteArray> show
        = runChild(argv[0], {QStringLiteral("--show"), QStringLiteral("--load"), QString::number(load)},
            [](const QString&) { return true; });
    bench::pinToOneCore();
    // The projects are there before the launch, as a person's would be.
    const std::optional<QByteArray> launch = runChild(
        argv[0], {QStringLiteral("--launch")}, [](const QString& home) {
            if (!writeProjects(home + QStringLiteral("/Videos/org.fenmoor.Fenmoor/ProjectInfo"), kProjects)) {
                std::fprintf(stderr, "cannot write the projects\n");
                return false;
            }
            return true;
        });
    std::fputs(launch.value_or(QByteArray()).constData(), stdout);
    std::fputs(show.value_or(QByteArray()).constData(), stdout);
    return launch && show ? 0 : 1;
}
