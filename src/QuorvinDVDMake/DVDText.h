#pragma once
// printf formatting for the authoring texts, through the C library, so that numbers come
// out exactly as the tools' texts are written ("%.0f", "%ld"). QString's own number
// formatting rounds some halves differently.
//
// Reentrant.

#include <QString>

namespace dvd {

QString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace dvd
