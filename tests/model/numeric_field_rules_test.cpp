// The numeric field rules of the option panels as a table: what a field shows when its
// editing ends, printf rounding, percentages and short texts, and digits and a point
// under a decimal-comma locale.
#include "Fenmoor/Timeline/Edit/Panel/NumericFieldRules.h"
#include "support/decimal_comma.h"

#include <gtest/gtest.h>

namespace {

using namespace fm::panel;

struct EndCase {
    const char* text;
    long count;
    TextFieldValueRange range;
    const char* suffix; // nullptr: the field has no unit
    const char* expected;
};

TEST(NumericFieldRules, EndOfEditingTable)
{
    const TextFieldValueRange none {};
    const TextFieldValueRange seconds {true, 0.5, 10.0};
    const char* saved = "3.0S";
    const EndCase cases[] = {
        // With the unit "S" and one decimal: plain numbers, with the unit, rounded.
        {"5", 1, none, "S", "5.0S"}, {"5S", 1, none, "S", "5.0S"}, {"5.04S", 1, none, "S", "5.0S"},
        {"5.", 1, none, "S", "5.0S"}, {".5S", 1, none, "S", "0.5S"},
        // Refused: other case, unit in front, two points, a sign, letters, spaces.
        {"5s", 1, none, "S", saved}, {"S5", 1, none, "S", saved}, {"5..0", 1, none, "S", saved},
        {"-1", 1, none, "S", saved}, {"5 S", 1, none, "S", saved}, {"1e3", 1, none, "S", saved},
        {"５", 1, none, "S", saved}, // a full-width digit is not an ASCII digit
        // Clamped to the range, never refused; an empty field or the unit alone is 0.
        {"12", 1, seconds, "S", "10.0S"}, {"0.1S", 1, seconds, "S", "0.5S"}, {"", 1, seconds, "S", "0.5S"},
        {"S", 1, seconds, "S", "0.5S"}, {"", 2, none, "S", "0.00S"}, {".", 1, none, "S", "0.0S"},
        // Without a unit.
        {"7.25", 1, none, nullptr, "7.2"}, // 7.25 is exact in binary: printf rounds to even
        {"7.35", 1, none, nullptr, "7.3"}, // 7.35 lies just below in binary
        {"99", 0, {true, 0, 50}, nullptr, "50"}, {"5S", 1, none, nullptr, saved},
        {"3", -3, none, nullptr, "3"}, // a negative count prints no decimals
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString out = c.suffix
            ? endInTextField(text, c.count, c.range, saved, QString::fromLatin1(c.suffix))
            : endInTextField(text, c.count, c.range, saved);
        EXPECT_EQ(out.toStdString(), c.expected) << "text \"" << c.text << "\" count " << c.count;
    }
}

TEST(NumericFieldRules, PrintfRoundingOfHalves)
{
    // Exact binary halves round to even as printf does; QString::number would round up.
    EXPECT_EQ(stringFromValue(2.5, 0), "2");
    EXPECT_EQ(stringFromValue(3.5, 0), "4");
    EXPECT_EQ(stringFromValue(0.125, 2), "0.12");
    EXPECT_EQ(stringFromValue(0.375, 2), "0.38");
    EXPECT_EQ(stringFromValue(1.005, 2), "1.00"); // below the half in binary
    EXPECT_EQ(stringFromValue(-0.5, 0), "-0");
    EXPECT_EQ(stringFromValue(2.5, -1, QStringLiteral("S")), "2S");
    EXPECT_EQ(stringFromValue(1.25, 3, QStringLiteral("S")), "1.250S");
}

TEST(NumericFieldRules, PercentagesAndShortTexts)
{
    struct P {
        bool point;
        const char* text;
        bool isPercentage;
    };
    const P cases[] = {
        {false, "12%", true},
        {false, "12.5%", false},
        {true, "12.5%", true},
        {true, "%12", false},
        {true, "12", false},
        {true, "1%2%", false},
        {true, "1.2.5%", false},
        {true, "-5%", false},
        {true, "%", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPercentageWithPointAllowed(c.point, QString::fromLatin1(c.text)), c.isPercentage)
            << c.text << " point " << c.point;
    }
    EXPECT_DOUBLE_EQ(percentValue(QStringLiteral("12.5%")), 0.125);
    EXPECT_DOUBLE_EQ(percentValue(QStringLiteral("%")), 0.0);
    EXPECT_EQ(percentageFromValue(0.125, 1), "12.5%");
    EXPECT_EQ(percentageFromValue(0.5, -2), "50%");

    // A text shorter than its unit reads as 0, and nothing is cut past its start.
    EXPECT_EQ(valueOfText(QStringLiteral("S"), QStringLiteral("SEC")), 0.0);
    EXPECT_EQ(stringWithoutSuffix(QStringLiteral("S"), QStringLiteral("SEC")), QString());
    EXPECT_EQ(valueOfText(QStringLiteral("4.5S"), QStringLiteral("S")), 4.5);
    // The unit is removed by its length only, as the panels always write it.
    EXPECT_EQ(valueOfText(QStringLiteral("4.5x"), QStringLiteral("S")), 4.5);
    EXPECT_TRUE(isContentAllowed(QString()));
    EXPECT_FALSE(isContentAllowed(QStringLiteral("S"), QStringLiteral("SS")));
}

TEST(NumericFieldRules, DigitsAndAPointUnderADecimalCommaLocale)
{
    // The C library's locale as the application object leaves it on such a desktop (the
    // program's main puts its numbers back to C; the fields do not count on it).
    const fmtest::DecimalCommaScope comma;
    ASSERT_TRUE(comma.active()) << comma.error().toStdString();
    EXPECT_EQ(stringFromValue(6.5, 1, kSecondsUnit).toStdString(), "6.5S");
    EXPECT_EQ(secondsText(5.0).toStdString(), "5.0S");
    EXPECT_EQ(stringFromValue(0.125, 2).toStdString(), "0.12") << "halves still round to even";
    EXPECT_EQ(percentageFromValue(0.125, 1).toStdString(), "12.5%");
    const TextFieldValueRange seconds {true, 0.5, 20.0};
    const SecondsFieldEnd typed = endSecondsField(QStringLiteral("6.5"), seconds, QStringLiteral("5.0S"));
    EXPECT_EQ(typed.text.toStdString(), "6.5S");
    EXPECT_DOUBLE_EQ(typed.seconds, 6.5);
    EXPECT_DOUBLE_EQ(valueOfText(QStringLiteral("1.0S"), kSecondsUnit), 1.0);
    // A comma is no digit and no point: refused, the saved text comes back.
    EXPECT_EQ(
        endSecondsField(QStringLiteral("7,5"), seconds, QStringLiteral("5.0S")).text.toStdString(), "5.0S");
}

} // namespace
