#pragma once
// LMDVDIO: a diagnostic that logs the structure of the disc at a path: the reader and
// volume, the region, the title table, and for every title set its size, program
// chains, cells and cell addresses. It changes nothing.
//
// Threads: any thread. Failure: false (and a log line) when the disc cannot be opened;
// a title set that cannot be read is logged as such.

#include <QString>

class LMDVDIO {
public:
    static bool test(const QString& path);
};
