#include "Fenmoor/Timeline/Edit/TemplateItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"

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
    using model_coding::decodeFinite;
    strTemplateName_.set(coder.decodeString(kTemplateName));
    dDuration_ = decodeFinite(coder, kDuration);
    dMoveInDuration_ = decodeFinite(coder, kMoveIn);
    dMoveOutDuration_ = decodeFinite(coder, kMoveOut);
}
