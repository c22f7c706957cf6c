#pragma once
// PictureFileCheck: whether a file is a photo the program can draw. check() is the one
// test a photo meets at its import, at a project's opening and before an export, so all
// three refuse the same files with the same reason. In order, cheapest first:
//
//   the file       there, a plain file, readable
//   the header     a picture reader takes it, with a size
//   the size       its smallest decode (a JPEG's 1/8 scale, any other picture whole) fits
//                  the readers' allocation limit: a header claiming 65500 x 65500 is
//                  refused here, never decoded
//   the end        not cut short (isCutShort)
//   the data       decoded: a JPEG at 1/8 scale (libjpeg's cheapest, the DC values and
//                  fast settings: about a tenth of a full decode), so a decode that stops
//                  with an error is refused; one that ends with warnings (damaged data,
//                  which cameras write too) is kept and used, as Damaged. Any other
//                  picture (a PNG) by the reader that draws it, reduced where that reader
//                  scales while it decodes, else whole: one it cannot decode (damaged
//                  compressed data) is refused
//
// A verdict is remembered for the file as it is (device, inode, size, modification and
// change time, FileIdentity), so a photo checked at its import or opening is not decoded
// again before an export; a file that changed is checked anew, one rewritten in place
// with its size and modification time kept too (its change time moved). A file whose
// change time alone moved (a save links every photo into the new project folder) keeps
// its verdict when its bytes read the same (a digest, read on a worker's check only).
// The export's check (on a worker) decodes only the pictures that are not isJudged(), and
// then stands on the verdicts (Data::Remembered).
//
// check() opens only a regular file (a named pipe, socket or device is refused unread)
// and reads it through that one descriptor, a piece at a time, whatever its size: its
// header into memory first, where Qt's picture readers find its format (under one lock
// of the whole process, which a read that does not return must not hold), then its end,
// and its data as it is decoded (a JPEG a piece at a time to libjpeg; another picture
// by the reader of the format its header showed, which reads the file as it decodes).
// The digest of a remembered verdict is of the bytes of that same descriptor.
//
// The parts, for callers that need only one:
//
//   isPicture     a plain file whose header a picture reader takes, with a size (read
//                 as check() reads it: the header's bytes into memory first)
//   isCutShort    a JPEG or PNG file that ends before the end its format puts to it (a
//                 file truncated on disk): a JPEG must reach its end-of-image marker and a
//                 PNG its IEND chunk. The last bytes answer for almost every file; one
//                 that does not end with them (some cameras write bytes after the end)
//                 has its markers or chunks walked (a window of the file at a time),
//                 never its picture data decoded
//
// A picture cut short decodes "successfully" with its missing rows grey (libjpeg's
// "premature end of data segment" is only a warning), so a header check alone lets it
// into a movie. What the walk cannot see, picture data damaged in place with its end
// intact, the decode finds; other formats' ends are not walked (their readers fail on a
// cut file, and the decode refuses it).
//
// Threads: any; reads the file on the caller's thread.

#include <QSize>
#include <QString>

class PictureFileCheck {
public:
    enum class Verdict {
        Whole,
        Damaged, // decodes with warnings: kept and used, and named at opening
        Refused,
    };
    struct Result {
        Verdict verdict = Verdict::Refused;
        QString reason; // for the person, after the file's name; empty when whole
        bool usable() const { return verdict != Verdict::Refused; }
    };
    // How the picture data is judged: decoded (a worker's check: the import, the opening,
    // the export's for the pictures not judged as they are now), or only by a verdict
    // remembered for the file, the rest read as always (the export's check on the GUI
    // thread, which never decodes a photo).
    enum class Data { Decoded, Remembered };
    // `judged` (when given) tells whether this call judged the file's data (read it anew),
    // or gave a verdict remembered for the file or for its bytes.
    static Result check(const QString& path, Data data = Data::Decoded, bool* judged = nullptr);
    // Whether a verdict is remembered for the file as it is now, so that check() with
    // Data::Remembered gives it without reading the picture; a stat only.
    static bool isJudged(const QString& path);
    // Remembers the verdict of a file known to hold the bytes of one checked (an import's
    // copy), or written by the program itself, for the file as it is now.
    static void remember(const QString& path, const Result& result);

    // The reasons, as the person reads them after the file's name.
    static inline const QString kMissing = QStringLiteral("the file does not exist");
    static inline const QString kUnreadable = QStringLiteral("the file cannot be read");
    static inline const QString kNotAPicture = QStringLiteral("the file is not a picture that can be read");
    static inline const QString kTooLarge
        = QStringLiteral("its header claims %1 x %2 pixels, too many to be drawn");
    static inline const QString kCutShort = QStringLiteral("the file ends before its picture does");
    static inline const QString kUndecodable
        = QStringLiteral("its picture data is damaged and cannot be decoded");
    static inline const QString kDamaged
        = QStringLiteral("its picture data is damaged in places; it is shown as it decodes");

    // Whether the readers can decode a picture of these stored sides (see the size above).
    static bool fitsReaders(const QSize& stored, bool jpeg);

    static bool isPicture(const QString& path);
    static bool isCutShort(const QString& path);
    // A picture that is not cut short.
    static bool isWholePicture(const QString& path) { return isPicture(path) && !isCutShort(path); }
};
