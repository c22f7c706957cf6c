/*
 * Holds a title's text and look, and moves them to and from a keyed archive. Text set by a panel
 * and text read from an archive pass through the same control character filter. Reading also
 * counts what the filter dropped; reporting that count is a separate, later call, because only the
 * caller knows the title's place.
 */
#include "Fenmoor/Timeline/Edit/TextItem.h"

#include "Fenmoor/Timeline/Common/ModelCoding.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <algorithm>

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

// Leaves the strings empty and the size 0, unlike the default constructor; initWithCoder fills
// them in.
TextItem::TextItem(fm::ArchiveDecoding)
{ }

QString TextItem::withoutControlCharacters(const QString& text)
{
    // Carriage returns are control characters too, so a text with CR LF line ends keeps just the
    // LF.
    const auto dropped
        = [](QChar c) { return c.category() == QChar::Other_Control && c != u'\n' && c != u'\t'; };
    // The usual text has nothing to drop and is returned as it is, without building a second
    // string.
    if (std::none_of(text.cbegin(), text.cend(), dropped)) {
        return text;
    }
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!dropped(c)) {
            kept.append(c);
        }
    }
    return kept;
}

QVariantMap TextItem::makeInfoDictionary() const
{
    return infoDictionary(strContent(), strFontName(), dFontSize(), clFontColor());
}

QVariantMap TextItem::makePreviewInfoDictionary()
{
    return infoDictionary(QStringLiteral("Text"), kDefaultTextFontName, kDefaultFontSize, QColor(Qt::white));
}

void TextItem::noteDroppedOnRead(const QString& place) const
{
    const int dropped = droppedOnRead();
    if (dropped <= 0) {
        return;
    }
    // The text as the track shows it, on one line and cut short.
    constexpr int kShownCharacters = 40;
    QString shown = strContent().simplified();
    if (shown.size() > kShownCharacters) {
        // 39 characters and the ellipsis make 40 at most; trimming takes away a space left just
        // before the cut.
        shown = shown.left(kShownCharacters - 1).trimmed() + QChar(0x2026);
    }
    const QString title = shown.isEmpty() ? QStringLiteral("A title without text (%1)").arg(place)
                                          : QStringLiteral("The title \u201c%1\u201d (%2)").arg(shown, place);
    fm::bounds::noteBroughtBack(title,
        dropped == 1 ? QStringLiteral("a text with 1 control character")
                     : QStringLiteral("a text with %1 control characters").arg(dropped),
        dropped == 1 ? QStringLiteral("the text without it") : QStringLiteral("the text without them"));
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
    const QString content = coder.decodeString(kContent);
    const QString kept = withoutControlCharacters(content);
    // The filter works on single QChars, so the difference in length is the number dropped: 12
    // read and 10 kept gives 2. The setter would filter as well but lose this count.
    droppedOnRead_.store(static_cast<int>(content.size() - kept.size()));
    strContent_.set(kept);
    strFontName_.set(coder.decodeString(kFontName));
    clFontColor_.set(model_coding::decodeColorOr(coder, kFontColor, Qt::white));
    dFontSize_ = fm::bounds::decode(coder, kFontSize, fm::bounds::kFontSize, 0.0, kDefaultFontSize);
}
