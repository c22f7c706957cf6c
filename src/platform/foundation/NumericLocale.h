#pragma once
// Numbers are written and read with a point in every locale.
//
// The application object sets the C library's locale from the environment (LANG,
// LC_ALL, LC_NUMERIC), and under a decimal-comma locale (de_DE, fr_FR, pt_BR ...)
// everything that goes through the C library's number functions writes and reads a
// comma: printf and strtod in our own code, the filter arguments FFmpeg parses back
// (a crossfade of "1,5" reads as 1), the reals libplist writes and reads in a project
// file, the benchmarks' lines. Every number the program writes or reads is meant for a
// file, a filter, a field or a log, never for the person's locale, so the numbers'
// category goes back to "C" right after the application object is made. Text, dates
// and sorting keep the person's locale.
//
// Threads: call keepNumbersInCLocale once in main(), right after the application object
// is made and before the program starts work of its own: setlocale changes the whole
// process and is not safe while other threads format numbers.

namespace fm {

// Sets LC_NUMERIC to "C"; true when the C library took it.
bool keepNumbersInCLocale();

} // namespace fm
