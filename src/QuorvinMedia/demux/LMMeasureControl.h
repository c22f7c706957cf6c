#pragma once
// LMMeasureControl: what the measuring of a media file (LMFileMeasure) is told and tells
// while it reads. `interrupted` answering true gives the measuring up (its measurement is
// then null, and not kept); `progress` hears, now and then, how far through the file a
// measuring read has come (0 to 1), for a person who waits for a long recording. Both are
// called on the measuring thread, and must be cheap.
//
// Threads: a value; the functions it holds are called on the thread that measures.

#include <functional>

struct LMMeasureControl {
    std::function<bool()> interrupted;
    std::function<void(double)> progress;

    bool stopped() const { return interrupted && interrupted(); }
    void report(double fraction) const
    {
        if (progress) {
            progress(fraction);
        }
    }
};
