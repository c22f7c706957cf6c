#pragma once
// RenderState: everything a CompositionRenderer keeps between frames: the current input
// values by port type, the pictures prepared from them, and the surfaces and shadows
// reused from frame to frame.
//
// Threads: owned by one renderer, used by one thread at a time.

#include "platform/composition/ImageSource.h"
#include "platform/composition/ScratchPool.h"
#include "platform/composition/ShadowCache.h"

#include <QColor>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <unordered_map>
#include <vector>

namespace fm::composition {

class RenderState {
public:
    std::vector<double> variables; // built-ins, then the number ports
    std::vector<QColor> colors;
    std::vector<QString> strings;
    std::vector<std::shared_ptr<ImageSource>> images;
    std::vector<std::vector<std::shared_ptr<ImageSource>>> imageLists;
    std::vector<QVariant> inputValues; // as set, by port order; invalid = default

    ScratchPool scratch;
    ShadowCache shadows;
    std::vector<int> drawnSlots;
    // Unchanging top-level layers, drawn once at the output size (Layer::cacheable).
    std::unordered_map<const void*, QImage> staticLayers;
    QSet<QString> reportedProblems; // each logged once per renderer, not once per frame
};

} // namespace fm::composition
