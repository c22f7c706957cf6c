#pragma once
// The application's shared state: written on the GUI thread, read also by the serial
// work thread (block and clip set-up, export frames). Scalars are atomics; sizes,
// paths and the render controller are Guarded values, copied in and out whole, so a
// reader never sees half of a write.

#include "platform/foundation/Guarded.h"

#include <QSizeF>
#include <QString>
#include <atomic>
#include <memory>

class PhotoDecodeReport;
class RenderController;

namespace fm {

class SharedState {
public:
    static SharedState& instance();

    // Back to the launch values: not playing, not converting, zoom 1.0, 1280 x 720 drawn
    // at that size, auto-crop on, no export's photo report. Paths and the render
    // controller are left alone.
    void reset();

    std::atomic<bool> g_isPlaying {false};
    std::atomic<bool> g_isConverting {false};
    std::atomic<bool> g_AutoCrop {true};
    std::atomic<float> g_TimeLineRate {1.0f};
    Guarded<QSizeF> g_exportSize {QSizeF(1280, 720)};
    // Set by each export as it starts: the size the timeline is drawn at while it converts,
    // when the output's picture is smaller than the export size (a DVD's 720 x 480 of a
    // 1280 x 720 show); empty for the export size itself. The layout stays that of the
    // export size, drawn smaller.
    Guarded<QSizeF> g_exportRenderSize;
    // Set by each export as it starts and cleared at its end: where the reading of the
    // photos its frames are drawn from tells what it found of them.
    Guarded<std::shared_ptr<PhotoDecodeReport>> g_exportPhotoDecodes;
    // The temporary folder: the system's plus the application id, emptied at launch.
    Guarded<QString> g_TempPath;
    // The open project's folder, or the temporary save folder while a save runs.
    Guarded<QString> g_ProjectPath;
    // The data folder: the user's movies folder plus the application id.
    Guarded<QString> g_StrBundleIDPath;
    Guarded<std::shared_ptr<RenderController>> g_renderController;

    // The size timeline frames are drawn at now: g_exportRenderSize while converting
    // (when set), else g_exportSize.
    QSizeF renderSize() const;

private:
    SharedState() = default;
};

} // namespace fm
