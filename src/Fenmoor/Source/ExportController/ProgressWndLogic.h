#pragma once
// ProgressWndLogic: what the export progress window shows: the bar (at least 0.001),
// the percentage "%d%%" held between 1 and 98 (so it shows 1% at the start and never
// claims 100% before the file is really there), and the elapsed time as "mm:ss".
//
// Threads: any (plain values).

#include <QString>

namespace fm::exporting {

class ProgressWndLogic {
public:
    static double barValue(double progress);
    static int percent(double progress);
    static QString percentText(double progress);
    static QString elapsedText(int seconds);
};

} // namespace fm::exporting
