/*
 * A single table, indexed by type number, serves the lookups in both directions, so number, string
 * and folder cannot drift apart.
 */
#include "Fenmoor/Timeline/Quartz/QuartzType.h"

#include <array>

namespace QuartzType {

namespace {

struct Entry {
    const char* typeString;
    const char* folder;
};

// A row's position is its type number: rows must stay in the order of the header's constants, with
// Count raised for a new one.
constexpr std::array<Entry, Count> kTypes {{
    {"QuartzType_Slideshow", "Template/Slideshows"},
    {"QuartzType_Motion", "Template/Motions"},
    {"QuartzType_Subtitle", "Template/Subtitles"},
    {"QuartzType_Transition", "Template/Transitions"},
    {"QuartzType_Text", "Template/Texts"},
}};

} // namespace

QString typeString(int32_t type)
{
    return type >= 0 && type < Count ? QLatin1String(kTypes[static_cast<size_t>(type)].typeString)
                                     : QString();
}

QString folderName(int32_t type)
{
    return type >= 0 && type < Count ? QLatin1String(kTypes[static_cast<size_t>(type)].folder) : QString();
}

// The match is exact, case included, and the row's index is the answer: "QuartzType_Subtitle"
// gives 2.
std::optional<int32_t> typeOfString(const QString& quartzType)
{
    for (int32_t t = 0; t < Count; ++t) {
        if (quartzType == QLatin1String(kTypes[static_cast<size_t>(t)].typeString)) {
            return t;
        }
    }
    return std::nullopt;
}

} // namespace QuartzType
