// Template library benchmark, on one core, offscreen.
//
// Prints:
//   library_open_ms: the catalogue loaded and the library panel built with every shipped
//                    template, to its first paint (the look installed and its font in
//                    use, as they are by the time the main window builds the panel)
//   library_catalogue_ms: the part of it that loads the catalogue
//   tile_frame_median_ms, tile_frame_max_ms: the time of one preview frame (its "Time"
//                    set, rendered, taken) over 200 hover ticks of every shipped
//                    slideshow, transition and text template at 100 x 75, through the
//                    panel's own hover code on the work thread, first frames included
//   tile_frames: how many frames were timed

#include "BenchSupport.h"
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/NumericLocale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Times each frame of the renderers it makes: from its "Time" input to its snapshot.
class FrameTimes {
public:
    fm::library::PreviewRendererFactory wrap(fm::library::PreviewRendererFactory inner)
    {
        return [this, inner = std::move(inner)](
                   const QVariantMap& info) -> std::unique_ptr<fm::library::PreviewRenderer> {
            std::unique_ptr<fm::library::PreviewRenderer> r = inner(info);
            return r ? std::make_unique<Timed>(std::move(r), *this) : nullptr;
        };
    }
    std::vector<double> samples() const
    {
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    class Timed : public fm::library::PreviewRenderer {
    public:
        Timed(std::unique_ptr<fm::library::PreviewRenderer> inner, FrameTimes& times)
            : inner_(std::move(inner))
            , times_(times)
        { }
        bool setValue(const QVariant& value, const QString& key) override
        {
            if (key == QLatin1String("Time")) {
                start_ = std::chrono::steady_clock::now();
            }
            return inner_->setValue(value, key);
        }
        bool renderAtTime(double time) override { return inner_->renderAtTime(time); }
        QImage snapshotImage() const override
        {
            QImage frame = inner_->snapshotImage();
            const double ms
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                      .count();
            std::lock_guard lock(times_.mutex_);
            times_.samples_.push_back(ms);
            return frame;
        }

    private:
        std::unique_ptr<fm::library::PreviewRenderer> inner_;
        FrameTimes& times_;
        std::chrono::steady_clock::time_point start_;
    };

    mutable std::mutex mutex_; // guards samples_
    std::vector<double> samples_;
};

bool waitFor(const std::function<bool()>& ready, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    bench::pinToOneCore();
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    FrameTimes times;
    fm::look::install(app);
    if (QFontMetricsF(fm::look::uiFont(9.0)).height() <= 0) {
        std::fprintf(stderr, "library_bench: no font\n");
    }

    QElapsedTimer open;
    open.start();
    auto catalogue = std::make_shared<RenderController>();
    const double catalogueMs = open.nsecsElapsed() / 1e6;
    QuartzPreviewController panel(
        catalogue, nullptr, times.wrap(fm::library::catalogueRendererFactory(catalogue)));
    panel.resize(330, 420);
    panel.show();
    panel.repaint();
    const double openMs = open.nsecsElapsed() / 1e6;

    constexpr int kTicks = 200;
    int templates = 0;
    for (const int32_t type : {0, 3, 4}) {
        for (QuartzPreviewView* tile : panel.tilesOfType(type)) {
            ++templates;
            panel.didEnterQuartzPreview(tile);
            for (int i = 0; i < kTicks; ++i) {
                if (!waitFor([&] { return tile->bCanRender(); })) {
                    std::fprintf(stderr, "library_bench: a frame of %s never came back\n",
                        qPrintable(tile->strTitle()));
                    return 1;
                }
                tile->updateRenderingImage();
            }
            waitFor([&] { return tile->bCanRender(); });
            panel.didExitQuartzPreview(tile);
        }
    }
    std::vector<double> samples = times.samples();
    if (samples.empty()) {
        std::fprintf(stderr, "library_bench: no frame was rendered\n");
        return 1;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("library_open_ms: %.1f\n", openMs);
    std::printf("library_catalogue_ms: %.1f\n", catalogueMs);
    std::printf("tile_frame_median_ms: %.3f\n", samples[samples.size() / 2]);
    std::printf("tile_frame_max_ms: %.2f\n", samples.back());
    std::printf("tile_frames: %zu\n", samples.size());
    std::printf("library_templates: %d\n", templates);
    return 0;
}
