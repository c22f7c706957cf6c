#pragma once
// CustomExportSizeRules: the checks of a typed output width or height, in their order:
// digits only and not empty; from 30 to 3000; a multiple of 4. The first that fails
// names the alert. Digit strings too long for an int are "too large", never wrapped.
//
// Threads: any (plain values).

#include <QString>

namespace fm::exporting {

class CustomExportSizeRules {
public:
    static constexpr int kMinimum = 30;
    static constexpr int kMaximum = 3000;
    static constexpr int kMultiple = 4;
    static inline const QString kMessage = QStringLiteral("Please provide a valid value.");

    enum class Result { Valid, Invalid, OutOfRange, NotMultiple };

    struct Check {
        Result result = Result::Invalid;
        int value = 0; // the value when Valid
        QString alertTitle; // empty when Valid
    };

    static Check check(const QString& text);
};

} // namespace fm::exporting
