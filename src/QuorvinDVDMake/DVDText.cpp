/*
 * Formats into a small stack buffer first and repeats the work in a heap buffer only when the text
 * is too long.
 */
#include "QuorvinDVDMake/DVDText.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace dvd {

QString format(const char* fmt, ...)
{
    char small[256];
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first pass uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    QString out;
    if (n < 0) {
        // A format error: nothing sensible to write.
    } else if (static_cast<size_t>(n) < sizeof small) {
        out = QString::fromUtf8(small, n);
    } else {
        // n leaves out the closing zero: 255 bytes still fit above, 256 need 257 here.
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, again);
        out = QString::fromUtf8(big.data(), n);
    }
    va_end(again);
    return out;
}

} // namespace dvd
