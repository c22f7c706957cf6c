#pragma once
// NumericFieldRules: how every numeric text field of the option panels accepts, clamps
// and prints its value. Pure functions of the text; the widget side
// (TextFieldCommon.h) only reads and writes QLineEdit texts through them.
//
// "count" is the number of digits after the point (a negative count prints none);
// "suffix" is a unit such as "S". Numbers print as printf prints them ("%.Nf") in the
// C locale, whose rounding of halves differs from QString::number. Fields hold digits and
// a point in every locale: they print and read numbers without the C library's locale, so
// a decimal-comma desktop shows "6.5S" and reads "6.5" as 6.5 (a comma is refused).
//
// A text shorter than its unit (possible while a field is still being edited) reads as
// 0; no text is ever cut by more characters than it has.
//
// Threads: any thread.

#include <QString>

namespace fm::panel {

// The clamp range of a field, filled from the slider that belongs to it.
struct TextFieldValueRange {
    bool bHasRange = false;
    double dMin = 0;
    double dMax = 0;
};

// The value printed with `count` digits after the point ("%.Nf"; none when count < 0).
QString stringFromValue(double value, long count);
QString stringFromValue(double value, long count, const QString& suffix);

// Every UTF-8 byte a digit or ".", at most one "."; the empty text is allowed.
bool isContentAllowed(const QString& text);
// At least as long as the suffix, ending with it, and allowed before it.
bool isContentAllowed(const QString& text, const QString& suffix);

// The text less as many characters at its end as the suffix has (empty when shorter).
QString stringWithoutSuffix(const QString& text, const QString& suffix);

// The number a field's text holds: the text less the suffix's length, read as a double
// (0 when it is no number or shorter than the suffix).
double valueOfText(const QString& text, const QString& suffix = {});

// What a field without unit shows when its editing ends: a refused text gives back the
// saved text; otherwise the value, clamped to the range, printed with `count`.
QString endInTextField(
    const QString& text, long count, const TextFieldValueRange& range, const QString& original);
// The same for a field with a unit: the text may be given with or without the unit.
QString endInTextField(const QString& text, long count, const TextFieldValueRange& range,
    const QString& original, const QString& suffix);

// The panels' seconds fields: one digit after the point, then the unit "S" ("5.0S").
inline const QString kSecondsUnit = QStringLiteral("S");
QString secondsText(double seconds);
// A seconds field's text is accepted with or without its unit.
bool isSecondsTextAllowed(const QString& text);
// What a seconds field shows when its editing ends (as endInTextField), and the seconds
// that text holds.
struct SecondsFieldEnd {
    QString text;
    double seconds = 0;
};
SecondsFieldEnd endSecondsField(
    const QString& text, const TextFieldValueRange& range, const QString& original);

// The value times 100 printed with `count`, then "%".
QString percentageFromValue(double value, long count);
// A percentage: only digits, "." and "%"; at most one "." (none when pointAllowed is
// false); exactly one "%", and it is the last character.
bool isPercentageWithPointAllowed(bool pointAllowed, const QString& text);
// The text less its last character, read as a double, divided by 100.
double percentValue(const QString& text);

} // namespace fm::panel
