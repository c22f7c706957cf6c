/*
 * Checks the text in stages, each returning its own alert title, so the number is built only from
 * plain digits and the multiple is tested only within the range.
 */
#include "Fenmoor/Source/ExportController/CustomExportSizeRules.h"

#include <cstdint>

namespace fm::exporting {

CustomExportSizeRules::Check CustomExportSizeRules::check(const QString& text)
{
    bool digits = !text.isEmpty();
    for (QChar c : text) {
        // Compares with '0' to '9' rather than asking for any Unicode digit, because the sum below
        // subtracts '0'. Signs and spaces fail too.
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    if (!digits) {
        return {Result::Invalid, 0, QStringLiteral("The value \u201c%1\u201d is invalid.").arg(text)};
    }
    // Any value past the range is only "too large": stop adding digits once it is.
    int64_t value = 0;
    for (QChar c : text) {
        value = value * 10 + (c.unicode() - '0');
        // Before each step value is at most 3000, so it never exceeds 30009.
        if (value > kMaximum) {
            break;
        }
    }
    if (value < kMinimum || value > kMaximum) {
        return {Result::OutOfRange, 0,
            QStringLiteral("The value \u201c%1\u201d is too large or small.").arg(text)};
    }
    // The lower limit itself fails here: 30 leaves 2, so 32 is the smallest size accepted.
    if (value % kMultiple != 0) {
        return {Result::NotMultiple, 0, QStringLiteral("Both values should be multiples of 4 .")};
    }
    return {Result::Valid, static_cast<int>(value), {}};
}

} // namespace fm::exporting
