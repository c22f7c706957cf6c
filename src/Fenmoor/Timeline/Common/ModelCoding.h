#pragma once
// Small helpers that the settings models share when they archive themselves, so that
// every class reads its keys the same way.
//
// Reentrant: they only touch the coder handed in, on the caller's thread.

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QColor>
#include <QString>

#include <cmath>
#include <cstdint>

namespace model_coding {

// A double from the archive; a missing key gives the fallback, and so does a NaN or an
// infinity from a damaged or foreign file, which would otherwise flow into the renderers.
inline double decodeFinite(fm::KeyedUnarchiver& coder, const QString& key, double fallback = 0.0)
{
    const double v = coder.decodeDouble(key, fallback);
    return std::isfinite(v) ? v : fallback;
}

// The enumerations are stored as unsigned 32-bit numbers.
inline void encodeUInt32(fm::KeyedArchiver& coder, const QString& key, int32_t value)
{
    coder.encodeInt(key, static_cast<uint32_t>(value));
}

inline int32_t decodeUInt32(fm::KeyedUnarchiver& coder, const QString& key)
{
    return static_cast<int32_t>(static_cast<uint32_t>(coder.decodeInt(key)));
}

// A nil string is left out, so that it reads back as nil rather than as an empty text.
inline void encodeStringIfSet(fm::KeyedArchiver& coder, const QString& key, const QString& value)
{
    if (!value.isNull()) {
        coder.encodeString(key, value);
    }
}

// A colour from the archive; a missing or unreadable one gives the fallback. A settings
// colour is never left unset: a nil colour would paint nothing where the user expects
// the class's own default.
inline QColor decodeColorOr(fm::KeyedUnarchiver& coder, const QString& key, const QColor& fallback)
{
    const QColor c = coder.decodeColor(key, fallback);
    return c.isValid() ? c : fallback;
}

} // namespace model_coding
