#pragma once
// The two steps every engine muxer shares: making the output context for a path (the
// muxer follows the extension, "m4r" as "m4a"; interleaving held to 0.7 s), and closing
// its file so that a write error FFmpeg kept back (a full disk) is not lost.
//
// Threads: the caller's; pure functions over the context given.

#include "QuorvinMedia/core/ff_ptr.h"

#include <QString>

namespace lmoutput {

// The context, or null with FFmpeg's error in *error.
ff::FormatOutput allocOutputContext(const QString& path, int* error);
// Closes the context's file (when it has one); 0, or the first error of its writes or
// of closing.
int closeOutputFile(AVFormatContext* context);

} // namespace lmoutput
