#pragma once
// What the application adds to the DVD library's classes: the movie format a DVD title
// or menu is encoded with, and the template page a new DVD starts with.
//
// Pure functions of their arguments (the catalogue is read-only): any thread.

#include "QuorvinMedia/core/lm_format.h"

#include <cstdint>
#include <memory>

class DVDLibrary;
class DVDLibraryResource;
class DVDMenu;

namespace dvdext {

// 720 x 480 at 30000/1001 (NTSC) or 720 x 576 at 25 (PAL), MPEG-2 at the project's bit
// rate (kbit/s) x 1000, display aspect 16/9 (aspectType 1) or 4/3, stereo AC-3 at
// 448 kbit/s and 48 kHz; every other field the engine's default.
LMFFMovieFileOutputFormat dvdVideoFormat(const DVDLibrary& project);

// The last template page of the catalogue with that aspect whose category is "Cartoon"
// and name "10"; null when there is none.
std::shared_ptr<DVDMenu> defaultMenuForAspectType(const DVDLibraryResource& catalogue, int64_t aspectType);

} // namespace dvdext
