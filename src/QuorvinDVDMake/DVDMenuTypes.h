#pragma once
// Kinds of menu elements and navigation buttons, the two picture times that draw a page
// as a preview rather than at a point of its video, and the few fixed sizes of a disc
// menu. Shared by the DVD library and the export side.

#include <QSizeF>

#include <cstdint>
#include <limits>

// What a menu element shows (DVDMenuItem::type).
enum DVDMenuItemType : int64_t {
    DVDMenuItemTypeTitleFrame = 1, // a title's picture inside a picture frame
    DVDMenuItemTypeText = 2,
    DVDMenuItemTypeButton = 3, // a navigation button
    DVDMenuItemTypeTitleText = 4,
};

// What a navigation button does (DVDLibraryButtonResource::type).
enum DVDButtonType : int64_t {
    DVDButtonTypePlay = 11,
    DVDButtonTypePrevious = 12,
    DVDButtonTypeNext = 13,
};

namespace dvd {

// imageAtTime at this time draws every element as the template shows it, without titles.
inline constexpr int64_t kMenuThumbnailTime = std::numeric_limits<int64_t>::max() - 10;
// The time of thumbnailImage: titles draw their still picture.
inline constexpr int64_t kThumbnailTime = std::numeric_limits<int64_t>::max();

// Page sizes in points for 16:9 and 4:3 menus, and the size of a navigation button.
inline constexpr double kWidePageWidth = 854;
inline constexpr double kNarrowPageWidth = 640;
inline constexpr double kPageHeight = 480;
inline constexpr double kButtonWidth = 80;
inline constexpr double kButtonHeight = 50;
// The largest page, or element of a page, drawn: points a side, about five times a page
// the application makes. A project can hold any size: a page's is brought within it as
// it is read, and a larger element is not drawn.
inline constexpr double kMaxPageSide = 4096;

// Length of a template page's menu video, in seconds.
inline constexpr double kTemplateMenuDuration = 15;

// dvdauthor takes at most 36 buttons on one menu.
inline constexpr int kMaxButtonsPerPage = 36;
// A template page has between 1 and this many title slots: with its three navigation
// buttons a full middle page then stays within kMaxButtonsPerPage.
inline constexpr int kMaxTitleSlotsPerPage = kMaxButtonsPerPage - 3;

} // namespace dvd
