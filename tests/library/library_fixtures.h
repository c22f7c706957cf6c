#pragma once
// Fixtures of the template library tests: a small catalogue written into a temporary
// resource folder (FENMOOR_RESOURCE_DIR points at it while it lives), and a renderer
// factory that counts its renderers and records on which thread each was made, fed,
// rendered and destroyed.

#include "Fenmoor/Library/QuartzPreviewRendering.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "support/fixtures.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fmtest {

// Themes "Theme0" (BestCount 3, BestDuration 4.5) and "NoCount" (neither key);
// transitions "Dissolve" and "Wipe0".."Wipe<n-2>"; texts "Plain" and "Fade"; the sample
// pictures Preview0-7.jpg and TransitionImageA/B.png. Each thumbnail is a solid colour
// of its own (thumbnailColour).
class FakeCatalogue {
public:
    explicit FakeCatalogue(int transitions = 7);
    ~FakeCatalogue();
    FakeCatalogue(const FakeCatalogue&) = delete;
    FakeCatalogue& operator=(const FakeCatalogue&) = delete;

    QString path() const { return dir_.path(); }
    std::shared_ptr<RenderController> controller() const { return controller_; }
    static QColor thumbnailColour(int index);

private:
    TempDir dir_;
    QByteArray previousResourceDir_;
    bool hadResourceDir_ = false;
    std::shared_ptr<RenderController> controller_;
};

// What a counted renderer went through.
struct RendererRecord {
    QVariantMap information; // what it was made from
    QVariantMap inputs; // the last value of each input
    std::vector<std::thread::id> threads; // making, every input, every render, destruction
    int renders = 0;
    bool destroyed = false;
};
// The text key of a frame that names its renderer: its index in the records.
inline const QString kFrameRendererKey = QStringLiteral("Renderer");

class CountingRendererFactory {
public:
    CountingRendererFactory();

    // Frames are this colour, and name their renderer (kFrameRendererKey).
    QColor frameColour = QColor(0, 200, 0);

    // Its renderers share the records, so one released late still has them.
    fm::library::PreviewRendererFactory factory();

    int made() const;
    int alive() const;
    std::vector<RendererRecord> records() const;
    // True when every recorded step ran on a thread other than `gui`.
    bool allOffThread(std::thread::id gui) const;

    // While held, renders wait (to keep a frame outstanding); release() lets them go, and
    // letOneGo() the one waiting (or the next), the hold kept for those after it.
    void hold();
    void release();
    void letOneGo();
    // True once a render is waiting in hold().
    bool renderWaiting() const;

    struct State {
        mutable std::mutex mutex; // guards records, held
        std::condition_variable released;
        std::vector<RendererRecord> records;
        bool held = false;
        int passes = 0; // renders let through the hold
        std::atomic<bool> waiting {false};
        std::atomic<int> alive {0};
    };

private:
    std::shared_ptr<State> state_;
};

// The resources of the source tree: the catalogue the project ships.
inline QString shippedResourceDir()
{
    return QStringLiteral(FENMOOR_SOURCE_DIR "/resources");
}

// Runs the work thread's queue dry: true once every block queued before the call has run.
// The GUI thread's event loop turns meanwhile (frames come back by queued calls).
bool drainWorkQueue(int timeoutMs = 10000);

} // namespace fmtest
