#pragma once
// WrittenPieces: the sound files a timeline export wrote (its pieces and their mixes),
// each with the words that name it for the person and the sample frames written into
// it. What is read back for the mix is held against what was written: a file that reads
// back shorter than written, or whose sound runs out while it is mixed (cut short or
// made unreadable by something else meanwhile), fails the export in words that name it;
// its missing sound is never mixed as silence.
//
// Threads: any; the record is guarded. readBack reads the file on the caller's thread.
// Ownership: shared by the export and the movie it mixes.
// Failure: readBack gives no medias and the reason; ranOut gives the words to fail with.

#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/Guarded.h"

#include <QHash>
#include <QString>

#include <cstdint>

class WrittenPieces {
public:
    struct Written {
        QString what; // "the sound of “song.mp3” (piece 2 of the show's sound)"
        int64_t frames = 0;
        int rate = 0;
    };

    void add(const QString& path, const Written& written);
    // The file's record; empty words for a file not written here.
    Written find(const QString& path) const;

    // The audio medias of a written file placed at `position`, once it reads back whole:
    // none, with the reason in *whyNot ("its file there is gone", "... cannot be read
    // (...)", "... is cut short (...)", "... holds no sound"), when it does not.
    LMFFMovie::MediaList readBack(const QString& path, fftime position, QString* whyNot) const;
    // The words failing the export for the first written file of `mix` whose sound ran
    // out while it was mixed, or empty while none has.
    QString ranOut(const LMFFMovie& mix) const;

    // The words failing the export for a written file that could not be read back.
    static QString failure(const QString& what, const QString& whyNot);

private:
    fm::Guarded<QHash<QString, Written>> written_;
};
