// Numbers kept in the C locale under a decimal-comma desktop: the C library, FFmpeg's
// number reading and libplist's XML reals write and read a point once
// keepNumbersInCLocale has run, while text and dates keep the person's locale.
#include "platform/foundation/NumericLocale.h"
#include "platform/foundation/PropertyList.h"
#include "support/decimal_comma.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/eval.h>
}

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string printed(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

double plistReal(const char* text)
{
    const QByteArray xml
        = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><real>") + text
        + "</real></plist>";
    return fm::PropertyList::fromData(xml).toDouble();
}

TEST(NumericLocale, NumbersAreWrittenAndReadWithAPointUnderADecimalCommaLocale)
{
    const fmtest::DecimalCommaScope comma;
    ASSERT_TRUE(comma.active()) << comma.error().toStdString();
    // The locale is real: as on such a desktop, the C library and the libraries that read
    // numbers through it write and read a comma.
    EXPECT_EQ(printed(6.5), "6,5");
    EXPECT_DOUBLE_EQ(std::strtod("6.5", nullptr), 6.0);
    EXPECT_DOUBLE_EQ(av_strtod("1.5", nullptr), 1.0);
    EXPECT_DOUBLE_EQ(plistReal("6.5"), 6.0);

    ASSERT_TRUE(fm::keepNumbersInCLocale());
    EXPECT_EQ(printed(6.5), "6.5");
    EXPECT_DOUBLE_EQ(std::strtod("6.5", nullptr), 6.5);
    EXPECT_DOUBLE_EQ(av_strtod("1.5", nullptr), 1.5);
    EXPECT_DOUBLE_EQ(plistReal("6.5"), 6.5);
    EXPECT_DOUBLE_EQ(
        fm::PropertyList::fromData(fm::PropertyList::toData(6.5, fm::PlistFormat::Xml)).toDouble(), 6.5);
    // Only the numbers: the person's text and dates stay as they were.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), fmtest::kDecimalCommaLocale);
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), fmtest::kDecimalCommaLocale);
}

} // namespace
