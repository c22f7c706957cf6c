/*
 * Turns a time within a title clip into a picture. The factory must be set before setupWith, which
 * copies the clip's text and placement into a new renderer; the duration is instead read again at
 * snapshot time.
 */
#include "Fenmoor/Timeline/Common/TextRenderController.h"

#include "Fenmoor/Timeline/Common/RenderingSize.h"

#include <cmath>

void TextRenderController::setupWith(
    const std::shared_ptr<TextLineItem>& item, const QSizeF& size, int32_t type)
{
    oTextLineItem_ = item;
    szDisplaySize_ = size;
    enumRenderType_ = type;
    // Dropped before the early return, so a failed setup cannot go on showing the previous title.
    oTextRenderer_.reset();
    if (!item || !oRenderController_) {
        return;
    }
    oTextRenderer_ = TextRenderer::withRenderer(
        oRenderController_->textRenderWithInformation(withRenderingSize(item->textRenderInfoDic(), size)));
    if (oTextRenderer_) {
        oTextRenderer_->setupWith(*item, type);
    }
}

fm::EffectImage TextRenderController::snapshotImageAtTime(double seconds)
{
    const auto item = oTextLineItem_.lock();
    if (!item || !oTextRenderer_) {
        return {};
    }
    const double duration = item->rendertDuration();
    // 3 s into a 4 s clip gives 0.75; a NaN time gives 0.
    const double ratio
        = std::isfinite(duration) && duration > 0 && !std::isnan(seconds) ? seconds / duration : 0.0;
    return oTextRenderer_->snapshotCIImageAtTime(ratio);
}

void TextRenderController::clear()
{
    oTextLineItem_.reset();
    oTextRenderer_.reset();
}
