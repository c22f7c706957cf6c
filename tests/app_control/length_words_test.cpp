// A show's length is told with one counting wherever it is told: the words of an alert
// and the clock of the project list never disagree about the same show.
#include "Fenmoor/Source/Control/LengthWords.h"

#include <gtest/gtest.h>

#include <limits>

TEST(LengthWords, TheWordsAndTheListsClockCountTheSameWholeSeconds)
{
    const struct {
        double seconds;
        const char* words;
        const char* clock; // as the project list shows the saved show
    } cases[] = {
        {11.52, "11 s", "00:00:11"}, // never "12 s" beside the list's 00:00:11
        {59.99, "59 s", "00:00:59"},
        {45.4, "45 s", "00:00:45"},
        {725.0, "12 min 5 s", "00:12:05"},
        {779.9, "12 min 59 s", "00:12:59"},
        {7200.0, "2 h", "02:00:00"},
        {262144.0, "72 h 49 min", "72:49:04"}, // the longest show the timeline holds
        {0.4, "less than 1 s", "00:00:00"},
        {0.0, "0 s", "00:00:00"},
        {-3.0, "0 s", "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0 s", "00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(fm::lengthInWords(c.seconds), QString::fromLatin1(c.words));
        EXPECT_EQ(fm::lengthOnClock(fm::lengthInWholeSeconds(c.seconds)), QString::fromLatin1(c.clock));
    }
}
