#pragma once
// The template types of the catalogue: their numbers, their "QuartzType" strings and the
// resource folders they are loaded from.
//
//   0 "Template/Slideshows"  "QuartzType_Slideshow"
//   1 "Template/Motions"     "QuartzType_Motion"
//   2 "Template/Subtitles"   "QuartzType_Subtitle"
//   3 "Template/Transitions" "QuartzType_Transition"
//   4 "Template/Texts"       "QuartzType_Text"
//
// Any other string (also "QuartzType_Indexs") names no type. Plain functions; any thread.

#include <QString>

#include <cstdint>
#include <optional>

namespace QuartzType {

constexpr int32_t Slideshow = 0;
constexpr int32_t Motion = 1;
constexpr int32_t Subtitle = 2;
constexpr int32_t Transition = 3;
constexpr int32_t Text = 4;
constexpr int32_t Count = 5;

// Empty for a number outside 0-4.
QString typeString(int32_t type);
QString folderName(int32_t type);
// The type of a "QuartzType" string, in the order Slideshow, Motion, Subtitle,
// Transition, Text; none for any other string.
std::optional<int32_t> typeOfString(const QString& quartzType);

} // namespace QuartzType
