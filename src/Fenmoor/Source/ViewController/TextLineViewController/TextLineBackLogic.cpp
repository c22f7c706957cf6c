/*
 * Sorts a drag into the track's own clips or a text template and turns a drop into one call on the
 * delegate. Clips are tested first, so a drag carrying both moves the clips.
 */
#include "TextLineBackLogic.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipItemView.h"

#include <cmath>

TextDragContents TextDragContents::from(const QMimeData& data)
{
    TextDragContents drag;
    drag.clips = fm::drag::ownPayloadOf(data, fm::drag::kTextItemPasteboard);
    if (std::optional<QVariantMap> info = fm::drag::templateOf(data);
        info && info->value(fm::drag::kQuartzTypeKey).toString() == fm::drag::kQuartzTypeText) {
        drag.textTemplate = std::move(info);
    }
    return drag;
}

float TextDragContents::grabOffset() const
{
    if (!clips) {
        return 0.0f;
    }
    bool ok = false;
    const double offset = clips->value(kClipDragMouseDownXValueKey).toDouble(&ok);
    // A missing or non-numeric value leaves ok false and counts as 0, as do NaN, infinities and
    // sizes from 1e7 up.
    return ok && std::isfinite(offset) && std::abs(offset) < 1e7 ? static_cast<float>(offset) : 0.0f;
}

bool TextLineBackLogic::performDrop(
    const TextDragContents& drag, float locationX, TextLineBackViewDelegate* delegate)
{
    // Dropped at 200 with a grab offset of 30, the clips land at 170.
    const float x = locationX - drag.grabOffset();
    if (drag.clips) {
        if (delegate) {
            delegate->dragTextItemsInsrtPointX(x);
        }
        return true;
    }
    if (drag.textTemplate) {
        if (delegate) {
            delegate->addTextItemInPoint(x, *drag.textTemplate);
        }
        return true;
    }
    return false;
}
