/*
 * Passes one registry to five registration functions in turn, so a caller holding a FilterRegistry
 * gets all these filter families without including their headers.
 */
#include "platform/image/NamedEffectFilters.h"

#include "platform/image/AlphaFilter.h"
#include "platform/image/GlowFilters.h"
#include "platform/image/HalftoneFilters.h"
#include "platform/image/LightingFilters.h"
#include "platform/image/PixellateFilters.h"

namespace fm {

void registerNamedEffectFilters(FilterRegistry& registry)
{
    registerLightingFilters(registry);
    registerHalftoneFilters(registry);
    registerPixellateFilters(registry);
    registerGlowFilters(registry);
    registerAlphaFilter(registry);
}

} // namespace fm
