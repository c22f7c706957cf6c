/*
 * Stands between a text panel's controls and the edited item: start hands out the item's values,
 * write puts a full set back, and end writes a last time and lets go. The kind decides the
 * placeholder and whether the size is written.
 */
#include "Fenmoor/Timeline/Edit/TextPanelLogic.h"

#include "Fenmoor/Timeline/Edit/TextItem.h"

namespace fm::panel {

TextPanelLogic::TextPanelLogic(Kind kind)
    : kind_(kind)
    , strTempFontName_(kind == Kind::Clip ? kDefaultTextFontName : QString())
{ }

QString TextPanelLogic::placeholderText() const
{
    return kind_ == Kind::Clip ? QStringLiteral("Add Text Here") : QStringLiteral("Text Here");
}

TextPanelValues TextPanelLogic::start(std::shared_ptr<TextItem> item)
{
    item_ = std::move(item);
    if (!item_) {
        return {};
    }
    strTempFontName_ = item_->strFontName();
    return {item_->strContent(), item_->strFontName(), item_->dFontSize(), item_->clFontColor()};
}

QString TextPanelLogic::contentAfterEdit(const QString& text) const
{
    const QString kept = TextItem::withoutControlCharacters(text);
    // Text made up of dropped characters alone counts as empty too and gives the placeholder.
    return kept.isEmpty() ? placeholderText() : kept;
}

bool TextPanelLogic::write(const TextPanelValues& values)
{
    if (!item_) {
        return false;
    }
    item_->setStrContent(contentAfterEdit(values.content));
    item_->setStrFontName(values.fontName);
    // The card panel has no size control, so the item's own size is left alone.
    if (hasFontSize()) {
        item_->setDFontSize(values.fontSize);
        strTempFontName_ = item_->strFontName();
    }
    item_->setClFontColor(values.color);
    return true;
}

void TextPanelLogic::end(const TextPanelValues& values)
{
    // Must come before the reset, after which write does nothing.
    write(values);
    item_.reset();
}

QStringList TextPanelLogic::fontEntries(const QStringList& installed, const QString& current)
{
    QStringList entries = installed;
    // The comparison is case-sensitive, so a name that differs only in case gets its own entry.
    if (!current.isEmpty() && !entries.contains(current)) {
        entries << current;
    }
    return entries;
}

} // namespace fm::panel
