// Preview benchmark: 30 s of preview of a generated project of 20 photos (each with a
// pan and zoom and a dissolve) at 640x360, as the main window plays it: the 1/30 s clock
// on the GUI thread, frames rendered on the serial work thread, the newest time only.
// The process is held to two cores.
//
// Usage: preview_bench [seconds] [--load N]   (30 s by default; N busy threads spinning on
//        the bench's two cores for the whole run, none by default)
// Prints:
//   load_threads: the busy threads beside it
//   ticks: clock ticks seen
//   missed_ticks: ticks that came more than one frame late (a gap above 2/30 s)
//   frames_rendered: frames the work thread rendered
//   frames_blank: frames that came back without a picture (a failed render)
//   render_p95_ms: 95th percentile of the time to render one frame
//   render_mean_ms: mean of the same
//   render_lag_p95_ms: 95th percentile of how long after its tick a frame's render began
//     (the newest time only is rendered, so this stays near one render's time; frames
//     queued behind slow ones would make it grow frame by frame)

#include "BenchSupport.h"
#include "platform/foundation/NumericLocale.h"

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/SharedState.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int kPhotos = 20;
// 1.6 s per photo: the 20 photos last 32 s, so 30 s of play never runs off the end.
constexpr double kMotionSeconds = 1.1;
constexpr double kTransitionSeconds = 0.5;

// A 1920x1080 photo with detail, and its 960x540 preview copy.
std::shared_ptr<PhotoLineItem> makeClip(const QTemporaryDir& dir, int i, const RenderController& catalogue)
{
    QImage picture(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 200, 220));
    gradient.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 160, 90));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(Qt::white, 3));
    for (int k = 0; k < 40; ++k) {
        painter.drawEllipse(QPointF(48.0 * k, 540 + 300 * std::sin(k + i)), 30 + k, 30 + k);
    }
    painter.end();
    const QString source = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
    const QString small = dir.filePath(QStringLiteral("photo%1-small.jpg").arg(i));
    picture.save(source, "JPG", 90);
    picture.scaled(960, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(small, "JPG", 90);

    std::shared_ptr<PhotoLineItem> clip = PhotoLineItem::itemWithSourceImagePath(source, small);
    clip->updateTheInfoDic(
        i % 2 ? PhotoLineItem::zoomOutMotionRenderInfoDic() : PhotoLineItem::zoomInMotionRenderInfoDic());
    clip->oMotionItem()->setDDuration(kMotionSeconds);
    clip->oMotionItem()->setDMotionEndAt(kMotionSeconds);
    clip->updateTheInfoDic(catalogue.informationOfQuartzType(3, "Dissolve.qtz").value_or(QVariantMap()));
    clip->oTransitionItem()->setDDuration(kTransitionSeconds);
    return clip;
}

class ClipBlock : public IPhotoTemplateView {
public:
    explicit ClipBlock(std::shared_ptr<PhotoLineItem> clip)
        : clip_(std::move(clip))
    { }
    bool isSinglePhotoTemplate_() const override { return true; }
    fm::ArchivablePtr playData_() const override { return clip_; }
    float fSlideDuration_() const override { return static_cast<float>(clip_->renderDuration()); }

private:
    std::shared_ptr<PhotoLineItem> clip_;
};

class TickRecorder : public PlayControlDelegate {
public:
    void flushPlayTime(float) override { tickNs.push_back(clock.nsecsElapsed()); }
    QImage flushPlayImage(const QImage& frame) override
    {
        ++shown;
        blank += frame.isNull() ? 1 : 0;
        return frame;
    }
    QElapsedTimer clock;
    std::vector<qint64> tickNs;
    int shown = 0;
    int blank = 0;
};

} // namespace

int main(int argc, char** argv)
{
    bench::pinToCores(2);
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("SDL_AUDIODRIVER", "dummy");
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    double seconds = 30.0;
    int loadThreads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        char* end = nullptr;
        if (arg == "--load" && i + 1 < argc) {
            loadThreads = static_cast<int>(std::strtol(argv[++i], &end, 10));
        } else {
            seconds = std::strtod(argv[i], &end);
        }
        if (end == nullptr || *end != '\0' || loadThreads < 0 || !(seconds >= 1.0)) {
            std::fprintf(
                stderr, "usage: preview_bench [seconds] [--load N]   (seconds 1 or more, N 0 or more)\n");
            return 2;
        }
    }
    bench::BusyLoad load(loadThreads);

    auto catalogue = std::make_shared<RenderController>();
    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_renderController.set(catalogue);
    shared.g_exportSize.set(QSizeF(640, 360));

    QTemporaryDir dir;
    auto track = std::make_shared<PhotoTrackBlocks>();
    std::vector<PhotoTrackBlocks::Block> blocks;
    for (int i = 0; i < kPhotos; ++i) {
        auto block = std::make_shared<ClipBlock>(makeClip(dir, i, *catalogue));
        blocks.push_back({block, block->fSlideDuration_()});
    }
    track->publish(std::move(blocks));

    TickRecorder window;
    PlayControl play;
    play.setPhotoLineViewController(track);
    play.setDelegate(&window);
    std::mutex mutex; // guards renderMs and lagMs
    std::vector<double> renderMs;
    std::vector<double> lagMs;
    play.frameRenderer().setRenderObserver([&](float seconds, std::chrono::nanoseconds took) {
        const double tookMs = static_cast<double>(took.count()) / 1e6;
        // Play starts at 0 as the clock starts: a tick's time is its moment on the clock.
        const double startedMs = static_cast<double>(window.clock.nsecsElapsed()) / 1e6 - tookMs;
        std::lock_guard lock(mutex);
        renderMs.push_back(tookMs);
        lagMs.push_back(startedMs - static_cast<double>(seconds) * 1000.0);
    });

    window.clock.start();
    play.play();
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] {
        play.pause();
        // Let the last frame finish before counting (the work thread never waits for us).
        OperationThreadQueue::share().addOperationWithBlock(
            [&app] { QMetaObject::invokeMethod(&app, "quit"); });
    });
    app.exec();

    const double frameNs = 1e9 / 30.0;
    int missed = 0;
    for (size_t i = 1; i < window.tickNs.size(); ++i) {
        if (static_cast<double>(window.tickNs[i] - window.tickNs[i - 1]) > 2.0 * frameNs) {
            ++missed;
        }
    }
    // The 95th percentile of figures already sorted; 0 without any.
    const auto p95of = [](const std::vector<double>& sorted) {
        return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    };
    std::lock_guard lock(mutex);
    std::vector<double> sorted = renderMs;
    std::sort(sorted.begin(), sorted.end());
    const double p95 = p95of(sorted);
    const double mean = sorted.empty()
        ? 0.0
        : std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
    std::printf("load_threads: %d\n", load.threads());
    std::printf("ticks: %zu\n", window.tickNs.size());
    std::printf("missed_ticks: %d\n", missed);
    std::printf("frames_rendered: %zu\n", sorted.size());
    std::printf("frames_blank: %d\n", window.blank);
    std::printf("render_p95_ms: %.2f\n", p95);
    std::printf("render_mean_ms: %.2f\n", mean);
    std::sort(lagMs.begin(), lagMs.end());
    std::printf("render_lag_p95_ms: %.2f\n", p95of(lagMs));
    return 0;
}
