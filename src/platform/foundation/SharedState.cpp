/*
 * Holds the process's one state object, its reset and the choice of drawing size.
 */
#include "platform/foundation/SharedState.h"

namespace fm {

SharedState& SharedState::instance()
{
    static SharedState state;
    return state;
}

void SharedState::reset()
{
    g_isPlaying = false;
    g_isConverting = false;
    g_AutoCrop = true;
    g_TimeLineRate = 1.0f;
    g_exportSize.set(QSizeF(1280, 720));
    g_exportRenderSize.set(QSizeF());
    g_exportPhotoDecodes.set(nullptr);
}

QSizeF SharedState::renderSize() const
{
    const QSizeF reduced = g_exportRenderSize.get();
    // A default QSizeF is -1 x -1 and so counts as empty, which selects the export size.
    return g_isConverting.load() && !reduced.isEmpty() ? reduced : g_exportSize.get();
}

} // namespace fm
