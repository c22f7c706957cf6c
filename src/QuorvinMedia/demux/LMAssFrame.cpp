#include "QuorvinMedia/demux/LMAssFrame.h"

#include <QRegularExpression>

namespace {

// The text decoders of our FFmpeg give events as ReadOrder, Layer, Style, Name, MarginL,
// MarginR, MarginV, Effect, Text: the text starts after the 8th comma and may itself
// contain commas. A dialogue line as an .ass file writes it (Layer, Start, End, Style,
// ...) has one field more; it is told apart by the time stamp in its second field.
constexpr int kFieldsBeforeText = 8;
constexpr int kFieldsBeforeTextInFileLine = 9;

int fieldsBeforeText(const QString& line)
{
    static const QRegularExpression fileLine(QStringLiteral("^[^,]*,\\s*\\d+:\\d{1,2}:\\d{1,2}[.]\\d+\\s*,"));
    return fileLine.match(line).hasMatch() ? kFieldsBeforeTextInFileLine : kFieldsBeforeText;
}

} // namespace

qsizetype LMAssFrame::findAssTextString(const QString& text, qsizetype from, qsizetype length, int n)
{
    const int wanted = n < 2 ? 1 : n;
    const qsizetype end = std::min(text.size(), from + length);
    int seen = 0;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < end; ++i) {
        if (text.at(i) == QLatin1Char(',') && ++seen == wanted) {
            return i + 1;
        }
    }
    return -1;
}

QString LMAssFrame::findAssTextString(const QString& text, int n)
{
    const qsizetype pos = findAssTextString(text, 0, text.size(), n);
    return pos < 0 ? QString("") : text.mid(pos);
}

QString LMAssFrame::removeBraceFromTextString(const QString& text)
{
    static const QRegularExpression overrideBlock(QStringLiteral("\\{[^\\}]*\\}"));
    QString out = text.isNull() ? QString("") : text;
    return out.remove(overrideBlock);
}

QString LMAssFrame::dialogString() const
{
    QString text = findAssTextString(ass, fieldsBeforeText(ass));
    if (text.isEmpty()) {
        const qsizetype last = ass.lastIndexOf(QLatin1Char(','));
        text = last < 0 ? QString("") : ass.mid(last + 1);
    }
    text = removeBraceFromTextString(text);
    return text.replace(QStringLiteral("\\N"), QStringLiteral("\n"));
}
