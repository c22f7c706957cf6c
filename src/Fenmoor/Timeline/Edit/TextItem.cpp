#include "Fenmoor/Timeline/Edit/TextItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"

namespace {

const QString kContent = QStringLiteral("TI_Content");
const QString kFontName = QStringLiteral("TI_FontName");
const QString kFontColor = QStringLiteral("TI_FontColor");
const QString kFontSize = QStringLiteral("TI_FontSize");

constexpr double kDefaultFontSize = 60.0;

QVariantMap infoDictionary(const QString& content, const QString& font, double size, const QColor& color)
{
    return {{QStringLiteral("Content"), content}, {QStringLiteral("FontName"), font},
        {QStringLiteral("FontSize"), size}, {QStringLiteral("FontColor"), color}};
}

} // namespace

TextItem::TextItem()
    : strContent_(kDefaultTextContent)
    , strFontName_(kDefaultTextFontName)
    , dFontSize_(kDefaultFontSize)
{ }

TextItem::TextItem(fm::ArchiveDecoding)
{ }

QVariantMap TextItem::makeInfoDictionary() const
{
    return infoDictionary(strContent(), strFontName(), dFontSize(), clFontColor());
}

QVariantMap TextItem::makePreviewInfoDictionary()
{
    return infoDictionary(QStringLiteral("Text"), kDefaultTextFontName, kDefaultFontSize, QColor(Qt::white));
}

void TextItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    model_coding::encodeStringIfSet(coder, kContent, strContent());
    model_coding::encodeStringIfSet(coder, kFontName, strFontName());
    coder.encodeColor(kFontColor, clFontColor());
    coder.encodeDouble(kFontSize, dFontSize());
}

void TextItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    strContent_.set(coder.decodeString(kContent));
    strFontName_.set(coder.decodeString(kFontName));
    clFontColor_.set(model_coding::decodeColorOr(coder, kFontColor, Qt::white));
    dFontSize_ = model_coding::decodeFinite(coder, kFontSize);
}
