/*
 * Holds a title clip as a text item, a template item and a position, and moves it to and from info
 * maps and archives. Name and duration live in the template item and the content in the text item,
 * so the accessors here pass through to them. Both items are created with the clip and the setters
 * replace null, which lets the other methods use them unchecked.
 */
#include "Fenmoor/Timeline/Common/TextLineItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {

// These strings are the archive's keys, shared by encodeWithCoder and initWithCoder; changing one
// makes that value unreadable in existing archives.
const QString kTextItem = QStringLiteral("SI_TextItem");
const QString kTemplateItem = QStringLiteral("SI_TemplateItem");
const QString kPositionX = QStringLiteral("SI_PositionX");
const QString kPositionY = QStringLiteral("SI_PositionY");
const QString kQuartzType = QStringLiteral("QuartzType");
const QString kQuartzTypeText = QStringLiteral("QuartzType_Text");
const QString kQuartzName = QStringLiteral("QuartzName");

} // namespace

TextLineItem::TextLineItem()
    : oTextItem_(std::make_shared<TextItem>())
    , oTemplateItem_(std::make_shared<TemplateItem>())
{ }

// Starts from the default items and a zero position; initWithCoder then fills in the archived
// values.
TextLineItem::TextLineItem(fm::ArchiveDecoding)
    : TextLineItem()
{
    dPositionX_ = 0.0;
    dPositionY_ = 0.0;
}

std::shared_ptr<TextLineItem> TextLineItem::itemWithText(const QString& text)
{
    auto item = std::make_shared<TextLineItem>();
    item->oTextItem()->setStrContent(text);
    return item;
}

void TextLineItem::setOTextItem(std::shared_ptr<TextItem> v)
{
    oTextItem_.set(v ? std::move(v) : std::make_shared<TextItem>());
}

void TextLineItem::setOTemplateItem(std::shared_ptr<TemplateItem> v)
{
    oTemplateItem_.set(v ? std::move(v) : std::make_shared<TemplateItem>());
}

bool TextLineItem::canAcceptInfoDic(const QVariantMap& info) const
{
    // A map without the type key yields an empty string and is refused.
    return info.value(kQuartzType).toString() == kQuartzTypeText;
}

void TextLineItem::updateTheInfoDic(const QVariantMap& info)
{
    if (!canAcceptInfoDic(info)) {
        return;
    }
    const auto templateItem = oTemplateItem();
    // Comes before the name is set, so the name from the map is the one that remains.
    templateItem->standardize();
    templateItem->setStrTemplateName(info.value(kQuartzName).toString());
}

QString TextLineItem::templateName() const
{
    return oTemplateItem()->strTemplateName();
}

QString TextLineItem::textContent() const
{
    return oTextItem()->strContent();
}

void TextLineItem::setRenderDuration(double seconds)
{
    oTemplateItem()->setDDuration(seconds);
}

double TextLineItem::rendertDuration() const
{
    return oTemplateItem()->dDuration();
}

QVariantMap TextLineItem::textRenderInfoDic() const
{
    // The map carries the type that canAcceptInfoDic looks for, so updateTheInfoDic of another
    // clip accepts it and takes over the template name.
    return {{kQuartzType, kQuartzTypeText}, {kQuartzName, templateName()}};
}

void TextLineItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeObject(kTextItem, oTextItem());
    coder.encodeObject(kTemplateItem, oTemplateItem());
    coder.encodeDouble(kPositionX, dPositionX());
    coder.encodeDouble(kPositionY, dPositionY());
}

void TextLineItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // Going through the setters means that a null from the decoder becomes a fresh item.
    setOTextItem(coder.decodeObjectOf<TextItem>(kTextItem));
    setOTemplateItem(coder.decodeObjectOf<TemplateItem>(kTemplateItem));
    // Within the span the text editor lets the title's centre move in; a damaged one
    // stands in the middle, as a new clip's.
    const auto position = [&coder](const QString& key) {
        return fm::bounds::decodeWithSlack(
            coder, key, fm::bounds::kTextPosition, 0.0, 0.5, fm::bounds::kComputedSlack);
    };
    dPositionX_ = position(kPositionX);
    dPositionY_ = position(kPositionY);
}
