#pragma once
// PictureFileCheck: whether a file is a picture, and whether it is whole, without decoding
// it. Opening a project and starting an export ask it of every photo, so it stays cheap:
//
//   isPicture     a plain file whose header a picture reader takes, with a size
//   isCutShort    a JPEG or PNG file that ends before the end its format puts to it (a
//                 file truncated on disk): a JPEG must reach its end-of-image marker and a
//                 PNG its IEND chunk. The last bytes answer for almost every file; one
//                 that does not end with them (some cameras write bytes after the end)
//                 has its markers or chunks walked, never its picture data decoded
//
// A picture cut short decodes "successfully" with its missing rows grey (libjpeg's
// "premature end of data segment" is only a warning), so a header check alone lets it
// into a movie. What the walk cannot see is a file whose picture data is damaged in
// place, with its end intact; other formats are not judged (their readers fail on a cut
// file).
//
// Threads: any; reads the file on the caller's thread.

#include <QString>

class PictureFileCheck {
public:
    static bool isPicture(const QString& path);
    static bool isCutShort(const QString& path);
    // A picture that is not cut short.
    static bool isWholePicture(const QString& path) { return isPicture(path) && !isCutShort(path); }
};
