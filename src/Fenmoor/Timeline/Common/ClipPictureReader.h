#pragma once
// ClipPictureReader: reads a clip's picture file the one way every request does, so the
// source picture, the small picture and the thumbnail agree: turned upright by the
// file's EXIF orientation (QImageReader::setAutoTransform), and, when the caller will
// shrink the picture anyway, decoded at the smaller size (QImageReader::setScaledSize,
// which lets the JPEG decoder skip most of the work of a large photo).
//
// Sizes are those of the upright picture; the reader turns them for the decoder when
// the orientation swaps width and height.
//
// Colour: a picture whose file embeds a colour profile other than sRGB (Display P3 from
// phones, Adobe RGB from cameras) is converted to sRGB, the colour space the rest of
// the road and every movie are in, so it shows as an image viewer shows it.
//
// Reading ahead: an export knows which photo its next block decodes, and decoding a large
// photo holds the frame road up for a good part of a second while the encoder runs dry.
// prepare() decodes it on the global queue meanwhile; the readPicture() of the same file,
// at the same decoded size, takes that picture instead of decoding again (waiting for
// it when it is half done, decoding itself when the job has not started yet). One
// picture is kept ready at a time: a newer one, or forgetPrepared(), lets it go.
//
// Judged: a movie's reading of a photo says what it found of the file in the words of
// PictureFileCheck::check, the check the export makes before its first frame, so that a
// photo changed on disk since (cut short, damaged, replaced by what is no picture) is not
// drawn into the movie unsaid. What the check would refuse gives no picture; data that
// decodes with warnings is drawn as it decodes and called damaged. The data is judged by
// the decode itself where libjpeg decodes it here, else by the check's own decode (unless
// its verdict for the file as it is is remembered).
//
// The file is read as fm::PictureFileReader reads it: only a regular file, and nothing of
// it under the lock Qt's readers find formats under, so a photo on a disk that stops
// answering holds only the thread that reads it.
//
// Threads: any thread; QImage only (no QPixmap), as the work thread reads pictures.
// Failure: a missing or unreadable file gives a null image (and an invalid size); so does
// a named pipe or device in a photo's place.

#include "Fenmoor/Timeline/Common/PictureFileCheck.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class ClipPictureReader {
public:
    // The size a size of the upright picture should be decoded at, or none for all of it.
    using Reduction = std::function<std::optional<QSize>(const QSize& upright)>;

    // The upright size, read from the file's header without decoding the picture.
    static QSize pictureSize(const QString& path);
    // The whole picture, upright.
    static QImage readPicture(const QString& path);
    // The picture upright and decoded at the size `reduce` gives for its upright size.
    static QImage readPicture(const QString& path, const Reduction& reduce);
    // The same, with what the check makes of the file as it was read (see Judged above);
    // a null picture when it is refused.
    struct Judged {
        QImage picture;
        PictureFileCheck::Result verdict;
    };
    static Judged readJudged(const QString& path, const Reduction& reduce);

    // Starts reading the picture that readPicture(path, reduce) will ask for soon.
    static void prepare(const QString& path, const Reduction& reduce);
    // Drops a picture read ahead and not asked for.
    static void forgetPrepared();
    // Whether the picture read ahead is the file's and decoded (for tests and benchmarks).
    static bool isPrepared(const QString& path);

    // The picture in sRGB: converted when it carries another valid colour space, else
    // as it is (no profile counts as sRGB).
    static QImage inSrgb(QImage picture);
};
