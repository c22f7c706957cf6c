/*
 * Reads a drag's mime data to tell what a track can take: the voice-over flag picks one payload
 * key, and both the own-clip test and the grab offset look up the payload under it.
 */
#include "Fenmoor/Source/View/BackgroundView/MusicLineBackLogic.h"

#include "Fenmoor/Source/Control/DragPayload.h"

#include <cmath>

QString MusicLineBackLogic::strDragKey_() const
{
    return recordView_ ? fm::drag::kAudioItemPasteboard : fm::drag::kMusicItemPasteboard;
}

bool MusicLineBackLogic::carriesOwnClips(const QMimeData& data) const
{
    return fm::drag::ownPayloadOf(data, strDragKey_()).has_value();
}

bool MusicLineBackLogic::accepts(const QMimeData& data) const
{
    return carriesOwnClips(data) || fm::drag::hasLocalFiles(data);
}

float MusicLineBackLogic::grabOffset(const QMimeData& data) const
{
    const std::optional<QVariantMap> payload = fm::drag::ownPayloadOf(data, strDragKey_());
    if (!payload) {
        return 0.0f;
    }
    // A missing or non-numeric value leaves ok false; like NaN or infinity, it counts as no
    // offset.
    bool ok = false;
    const float offset = payload->value(kMouseDownXValueKey).toFloat(&ok);
    return ok && std::isfinite(offset) ? offset : 0.0f;
}
