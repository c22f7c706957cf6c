#pragma once
// The few facts of the binary property-list layout that our own readers of it share (the
// shape check and the whole-string rewrite): its magic, its trailer's size, and its
// big-endian integers of 1 to 8 bytes.

#include <QtGlobal>

namespace fm::plistsupport::binary {

constexpr char kMagic[] = "bplist00";
constexpr qsizetype kTrailerSize = 32;

inline quint64 readBigEndian(const uchar* p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

} // namespace fm::plistsupport::binary
