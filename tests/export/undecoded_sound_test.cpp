// The stretches of a sound file that did not decode, joined and told to a tenth.
#include "Fenmoor/Source/Convert/UndecodedSound.h"

#include <gtest/gtest.h>

TEST(UndecodedSoundWords, EachStretchIsToldFromTheTenthItBeginsInToTheTenthItReaches)
{
    const struct {
        std::vector<std::pair<double, double>> spans;
        const char* words;
    } cases[] = {
        {{{4.8, 7.3}}, "4.8 s to 7.3 s"},
        {{{4.83, 7.21}}, "4.8 s to 7.3 s"},
        // Shorter than a tenth, within one: never "2.4 s to 2.4 s".
        {{{2.41, 2.43}}, "2.4 s to 2.5 s"},
        {{{0.0, 0.0}}, "0.0 s to 0.1 s"},
        // Two stretches that meet are one; apart they stay two, in order.
        {{{5.0, 6.0}, {1.0, 2.0}, {5.5, 7.0}}, "1.0 s to 2.0 s, 5.0 s to 7.0 s"},
    };
    for (const auto& c : cases) {
        std::vector<UndecodedSound> all;
        for (const auto& [from, to] : c.spans) {
            addUndecodedSound(all, QStringLiteral("/m/a.aac"), from, to);
        }
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(undecodedSpansInWords(all.front()).toStdString(), c.words);
    }
}
