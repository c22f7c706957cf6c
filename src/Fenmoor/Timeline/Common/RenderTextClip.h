#pragma once
// RenderTextClip: what the text renderer and its controller read of one clip of the
// text track: the text with its font, the text template with the clip's duration, and
// where the title stands in the frame.
//
// The text clip model implements it; tests implement it with fakes. Render code holds
// clips through std::weak_ptr and never keeps them alive.
//
// Threads: written on the GUI thread, read on the serial work thread; each read whole.

#include "Fenmoor/Timeline/Edit/TemplateItem.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"

#include <QVariantMap>

#include <memory>

class RenderTextClip {
public:
    virtual ~RenderTextClip() = default;

    // {"QuartzType": "QuartzType_Text", "QuartzName": ...}: a fresh copy.
    virtual QVariantMap textRenderInfoDic() const = 0;
    // The template item's duration, seconds (spelt so).
    virtual double rendertDuration() const = 0;
    virtual std::shared_ptr<TextItem> oTextItem() const = 0;
    virtual std::shared_ptr<TemplateItem> oTemplateItem() const = 0;
    // The title's centre as fractions of the frame's width and height.
    virtual double dPositionX() const = 0;
    virtual double dPositionY() const = 0;
};
