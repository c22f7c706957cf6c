/*
 * Turns what a person typed into a number and back into the text a field shows. A text is first
 * checked character by character; a refused one gives way to the saved text, an accepted one is
 * read, clamped and printed again. The variants with a suffix strip it and reuse the plain rules.
 * Nothing here keeps state between calls.
 */
#include "NumericFieldRules.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace fm::panel {

namespace {

// printf("%.*f") in the C locale: the exact binary value rounded, halves to even.
// std::to_chars never looks at the locale, so a field shows a point whatever the
// C library's numeric locale is.
QString printFixed(double value, long count)
{
    // Capping at 30 digits keeps the longest output within the buffer, so a large count cannot
    // make the conversion fail.
    const int digits = count < 0 ? 0 : static_cast<int>(std::min<long>(count, 30));
    // The longest fixed form of a finite double: 309 digits before the point, a sign,
    // the point and the digits after it.
    std::array<char, 320 + 32> buffer {};
    const auto printed = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digits);
    if (printed.ec != std::errc()) {
        return QStringLiteral("0");
    }
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(printed.ptr - buffer.data()));
}

double readDouble(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // A lone "." or an empty text passes isContentAllowed but is no number, so it reads as 0 here.
    return ok && std::isfinite(v) ? v : 0.0;
}

double clamp(double v, const TextFieldValueRange& range)
{
    if (range.bHasRange) {
        if (v < range.dMin) {
            v = range.dMin;
        } else if (v > range.dMax) {
            v = range.dMax;
        }
    }
    return v;
}

} // namespace

QString stringFromValue(double value, long count)
{
    return printFixed(value, count);
}

QString stringFromValue(double value, long count, const QString& suffix)
{
    return printFixed(value, count) + suffix;
}

bool isContentAllowed(const QString& text)
{
    int points = 0;
    // A character outside ASCII becomes bytes that are neither digits nor a point, so digits of
    // other scripts are refused.
    for (const char c : text.toUtf8()) {
        if (c == '.') {
            if (++points > 1) {
                return false;
            }
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool isContentAllowed(const QString& text, const QString& suffix)
{
    return text.size() >= suffix.size() && text.endsWith(suffix)
        && isContentAllowed(stringWithoutSuffix(text, suffix));
}

QString stringWithoutSuffix(const QString& text, const QString& suffix)
{
    return suffix.size() >= text.size() ? QString() : text.left(text.size() - suffix.size());
}

double valueOfText(const QString& text, const QString& suffix)
{
    if (text.size() < suffix.size()) {
        return 0.0;
    }
    // Only the length is cut and the ending is not compared: "5.0S" gives 5, but "12" without its
    // unit gives 1, so the text has to carry its unit.
    return readDouble(stringWithoutSuffix(text, suffix));
}

QString endInTextField(
    const QString& text, long count, const TextFieldValueRange& range, const QString& original)
{
    if (!isContentAllowed(text)) {
        return original;
    }
    // An emptied field reads as 0 and is then clamped, so with a range of 0.5 to 10 it ends as
    // 0.5.
    return stringFromValue(clamp(readDouble(text), range), count);
}

QString endInTextField(const QString& text, long count, const TextFieldValueRange& range,
    const QString& original, const QString& suffix)
{
    const bool plain = isContentAllowed(text);
    const bool withUnit = isContentAllowed(text, suffix);
    if (!plain && !withUnit) {
        return original;
    }
    const QString number = plain ? text : stringWithoutSuffix(text, suffix);
    return stringFromValue(clamp(readDouble(number), range), count, suffix);
}

QString secondsText(double seconds)
{
    return stringFromValue(seconds, 1, kSecondsUnit);
}

bool isSecondsTextAllowed(const QString& text)
{
    return isContentAllowed(text) || isContentAllowed(text, kSecondsUnit);
}

SecondsFieldEnd endSecondsField(
    const QString& text, const TextFieldValueRange& range, const QString& original)
{
    SecondsFieldEnd ended;
    ended.text = endInTextField(text, 1, range, original, kSecondsUnit);
    // Read back from the printed text, so that number and display agree: "2.46" shows "2.5S" and
    // gives 2.5. After a refusal these are the seconds of the original text.
    ended.seconds = valueOfText(ended.text, kSecondsUnit);
    return ended;
}

QString percentageFromValue(double value, long count)
{
    return printFixed(value * 100.0, count) + QLatin1Char('%');
}

bool isPercentageWithPointAllowed(bool pointAllowed, const QString& text)
{
    int points = 0, percents = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            ++points;
        } else if (c == QLatin1Char('%')) {
            ++percents;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return points <= (pointAllowed ? 1 : 0) && percents == 1 && text.endsWith(QLatin1Char('%'));
}

double percentValue(const QString& text)
{
    // The last character is dropped unchecked: "50%" gives 0.5, and "%" alone, which
    // isPercentageWithPointAllowed accepts, gives 0.
    return text.isEmpty() ? 0.0 : readDouble(text.left(text.size() - 1)) / 100.0;
}

} // namespace fm::panel
