#pragma once
// UndecodedSound: what an export met of its sound files' data that does not decode (a
// damaged stretch in the middle of a file): each file, and the stretches of its own time
// that its clips play, which the movie holds without their sound. The export is made;
// its end names them.
//
// Threads: plain values.

#include <QString>

#include <utility>
#include <vector>

struct UndecodedSound {
    QString path;
    std::vector<std::pair<double, double>> spans; // seconds of the file's own time, in order
};

// Adds the stretch to the file's record in `all` (joined with one it meets).
void addUndecodedSound(std::vector<UndecodedSound>& all, const QString& path, double from, double to);

// The file's stretches as a person reads them, to a tenth of a second: "4.8 s to 7.3 s,
// 9.0 s to 9.1 s". Each begins at the tenth it lies in and ends at the next tenth it
// reaches, so that a stretch shorter than a tenth is never told as ending where it begins.
QString undecodedSpansInWords(const UndecodedSound& file);
