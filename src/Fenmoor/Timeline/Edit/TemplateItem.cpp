/*
 * Builds, saves and restores the settings of a text template. A new item gets its length from the
 * constructor and its animation times from standardize, which can be run again later without
 * touching the name or the length. Encoding and decoding share the key constants, and decoding
 * passes the three durations through fm::bounds ranges.
 */
#include "Fenmoor/Timeline/Edit/TemplateItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

namespace {
const QString kTemplateName = QStringLiteral("TI_TemplateName");
const QString kDuration = QStringLiteral("TI_Duration");
const QString kMoveIn = QStringLiteral("TI_MoveInDuration");
const QString kMoveOut = QStringLiteral("TI_MoveOutDuration");
} // namespace

TemplateItem::TemplateItem()
    : dDuration_(6.0)
{
    standardize();
}

// Keeps the header's zeros and skips standardize, as initWithCoder sets all four values.
TemplateItem::TemplateItem(fm::ArchiveDecoding)
{ }

void TemplateItem::standardize()
{
    dMoveInDuration_ = 1.0;
    dMoveOutDuration_ = 1.0;
}

void TemplateItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    model_coding::encodeStringIfSet(coder, kTemplateName, strTemplateName());
    coder.encodeDouble(kDuration, dDuration());
    coder.encodeDouble(kMoveIn, dMoveInDuration());
    coder.encodeDouble(kMoveOut, dMoveOutDuration());
}

void TemplateItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    namespace bounds = fm::bounds;
    strTemplateName_.set(coder.decodeString(kTemplateName));
    dDuration_ = bounds::decode(coder, kDuration, bounds::kSpan, 0.0, 0.0);
    // As long as the title lasts on the timeline; its animations as their fields allow.
    dMoveInDuration_ = bounds::decode(coder, kMoveIn, bounds::kTitleMove, 0.0, 1.0);
    dMoveOutDuration_ = bounds::decode(coder, kMoveOut, bounds::kTitleMove, 0.0, 1.0);
}
