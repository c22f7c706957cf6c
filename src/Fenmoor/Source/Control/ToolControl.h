#pragma once
// ToolControl: the application's toolbox of small operations: showing a window, time
// texts for the ruler, the progress window and the editors, rectangle fitting for
// thumbnails, tests on paths and names, file and disk sizes, turning a picture, and
// ordering track items by number.
//
// Times are whole seconds; a negative time is shown as 0. Rectangles are y-up. The
// fitting functions give an empty rectangle at the box's centre for an empty box or
// size, never NaN.
//
// Threads: showWindowNib on the GUI thread; everything else on any thread (the image
// functions draw into images of their own).

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <cstdint>
#include <vector>

class ToolControl {
public:
    // Brings the window up: shown when hidden, raised and activated when already shown.
    // A template so that this layer needs no widgets library; pass any QWidget.
    template <class Window> static void showWindowNib(Window* window)
    {
        if (!window) {
            return;
        }
        window->show();
        window->raise();
        window->activateWindow();
    }

    // Two-digit parts ("0" in front below 10).
    static QString getHourTimeString(int64_t seconds);
    static QString getMinTimeString(int64_t seconds);
    static QString getSecTimeString(int64_t seconds);
    // mm:ss with the hours dropped (3725 gives "02:05").
    static QString getTimeStringForMin(int64_t seconds);
    // Total minutes:ss (3725 gives "62:05").
    static QString getTimeString(int64_t seconds);
    static QString getTimeStringMinute(int64_t seconds) { return getTimeString(seconds); }
    // The ruler's labels: "59s" below a minute, "1:05" from a minute on.
    static QString getTimeStringForLineScale(float seconds);

    // The size centred in the rectangle, unscaled.
    static QRectF sizeInMidSourceRect(const QRectF& source, const QSizeF& dest);
    // The size scaled to fit inside the rectangle keeping its aspect, centred.
    static QRectF sizeMaxInSourceRect(const QRectF& source, const QSizeF& dest);
    // The size scaled to cover the rectangle keeping its aspect, centred.
    static QRectF sizeCenterFillSourceRect(const QRectF& source, const QSizeF& dest);

    // The path when its last component is "VIDEO_TS", else path/VIDEO_TS when that
    // exists, else empty.
    static QString isVIDEO_TS(const QString& path);
    // The path when its extension is "iso" / "dmg" in any case, else empty.
    static QString isISO(const QString& path);
    static QString isDMG(const QString& path);
    // The first path of a disc image ("iso" or "dmg"), else empty.
    static QString getFirstImageFile(const QStringList& paths);
    // True for a path on removable media: under /media, /run/media or /mnt.
    static bool isDVDpath(const QString& path);
    // True when the text holds none of ':', '/' and '\' (usable as a file name).
    static bool isAvailable(const QString& name);
    // True when every character is a digit 0 to 9 (true for the empty text).
    static bool isAllNumber(const QString& text);
    // True for the video extensions "mov", "mp4", "avi", "3gp", "m4v", "mpg", "f4v"
    // written all lower or all upper case: such a file is taken as a movie, whatever its
    // first bytes (whether another file is a picture is PictureFileCheck::isPicture's).
    static bool hasVideoSuffix(const QString& path);

    // Size in bytes; 0 when it cannot be read.
    static int64_t getFileSize(const QString& path);
    // A folder's (or file's) total in decimal megabytes, truncated; 1 for a total above
    // 10 bytes and below 1000000.
    static int32_t getDirectorySize(const QString& path);
    // Free space of the volume holding the path in MiB; 0 when unknown.
    static int32_t getLocalSize(const QString& path);

    // The picture letterboxed on black into an image of the size; null for a null picture.
    static QImage createImageForImage(const QImage& image, const QSize& size);
    // The picture turned counter-clockwise by 0, 90, 180 or 270 degrees on black; any
    // other angle gives a null image.
    static QImage rotateImage(int32_t degrees, const QImage& image);

    // The items in ascending order of their number, equal numbers keeping their order.
    template <class T, class IntValue>
    static std::vector<T> sequAryByFrame(std::vector<T> items, IntValue intValue)
    {
        std::stable_sort(
            items.begin(), items.end(), [&](const T& a, const T& b) { return intValue(a) < intValue(b); });
        return items;
    }
    // Numbers (or anything QVariant reads as an int).
    static QVariantList sequAryByFrame(const QVariantList& items);

    // Does nothing: the tracks call it when they delete items.
    template <class T> static void timeReleaseObject(const T&) { }
};
