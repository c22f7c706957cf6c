#pragma once
// TextRenderController: the frame of one title of the text track at a time t from the
// clip's start: the text composition at the ratio t / the clip's duration.
//
// Threads: one thread at a time (the text play control serialises preview and export
// on its own lock). Ownership: the clip is not kept alive (weak); the template factory
// is borrowed and must outlive the controller. Failure: null snapshots without a clip
// or a renderer; a clip whose duration is not a positive number shows ratio 0.

#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TextRenderer.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/image/EffectImage.h"

#include <QSizeF>

#include <cstdint>
#include <memory>

class TextRenderController {
public:
    const RenderController* oRenderController() const { return oRenderController_; }
    void setORenderController(const RenderController* factory) { oRenderController_ = factory; }

    // setupWith:Size:Type:
    void setupWith(const std::shared_ptr<TextLineItem>& item, const QSizeF& size, int32_t type);
    // snapshotImageAtTime: seconds from the clip's start.
    fm::EffectImage snapshotImageAtTime(double seconds);
    void clear();

    QSizeF szDisplaySize() const { return szDisplaySize_; }
    int32_t enumRenderType() const { return enumRenderType_; }
    TextRenderer* oTextRenderer() const { return oTextRenderer_.get(); }

private:
    QSizeF szDisplaySize_;
    int32_t enumRenderType_ = 0;
    const RenderController* oRenderController_ = nullptr;
    std::weak_ptr<TextLineItem> oTextLineItem_;
    std::unique_ptr<TextRenderer> oTextRenderer_;
};
