/*
 * Collects helpers for time texts, fitting rectangles, recognising paths, measuring sizes and
 * redrawing images. The time texts clamp negative seconds to 0 and build on the same two-digit
 * formatter, except the ruler's, which formats for itself. The path tests named like questions
 * mostly return the matching path, or an empty string for no, so callers test for emptiness.
 * Fitting and covering share scaledInto, which createImageForImage also reaches through
 * sizeMaxInSourceRect.
 */
#include "Fenmoor/Source/Control/ToolControl.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPainter>
#include <QStorageInfo>

#include <cmath>
#include <cstdio>

namespace {

QString twoDigits(int64_t n)
{
    return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

int64_t notNegative(int64_t seconds)
{
    return std::max<int64_t>(seconds, 0);
}

bool isUsableSize(double w, double h)
{
    // Keeps zero, negative, infinite and NaN sides out of the divisions in scaledInto.
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

QRectF emptyAtCentre(const QRectF& source)
{
    const QPointF c = source.center();
    // Callers get a zero-sized rectangle that still marks the middle, or a null one when the
    // centre itself is not finite.
    return std::isfinite(c.x()) && std::isfinite(c.y()) ? QRectF(c, QSizeF(0, 0)) : QRectF();
}

// Scaled to fit (cover = false) or to cover the rectangle, centred.
QRectF scaledInto(const QRectF& source, const QSizeF& dest, bool cover)
{
    if (!isUsableSize(source.width(), source.height()) || !isUsableSize(dest.width(), dest.height())) {
        return emptyAtCentre(source);
    }
    const bool widerThanSource = dest.width() / dest.height() > source.width() / source.height();
    double w = 0;
    double h = 0;
    // Picks the side that is taken over whole. For a 1920x1080 source and a 400x300 shape, fitting
    // keeps the height and gives 1440x1080 at x = 240; covering keeps the width and gives
    // 1920x1440 at y = -180, beyond the source.
    if (widerThanSource != cover) {
        w = source.width();
        h = source.width() / dest.width() * dest.height();
    } else {
        h = source.height();
        w = source.height() / dest.height() * dest.width();
    }
    return QRectF(source.x() + (source.width() - w) / 2, source.y() + (source.height() - h) / 2, w, h);
}

QString pathWithSuffix(const QString& path, const char* suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0 ? path
                                                                                             : QString();
}

} // namespace

QString ToolControl::getHourTimeString(int64_t seconds)
{
    // Hours are not wrapped at 24; 100 hours gives three digits.
    return twoDigits(notNegative(seconds) / 3600);
}

QString ToolControl::getMinTimeString(int64_t seconds)
{
    return twoDigits((notNegative(seconds) % 3600) / 60);
}

QString ToolControl::getSecTimeString(int64_t seconds)
{
    return twoDigits(notNegative(seconds) % 60);
}

QString ToolControl::getTimeStringForMin(int64_t seconds)
{
    // Minutes within the hour: 3661 s gives "01:01".
    return getMinTimeString(seconds) + QLatin1Char(':') + getSecTimeString(seconds);
}

QString ToolControl::getTimeString(int64_t seconds)
{
    // Minutes of the whole length, not wrapped at 60: 3661 s gives "61:01".
    return twoDigits(notNegative(seconds) / 60) + QLatin1Char(':') + getSecTimeString(seconds);
}

QString ToolControl::getTimeStringForLineScale(float seconds)
{
    // Truncated like the C cast it replaces; NaN, negative and out-of-range times show 0.
    const int s = std::isfinite(seconds) && seconds > 0 && seconds < 2.0e9f ? static_cast<int>(seconds) : 0;
    char text[64];
    if (s < 60) {
        std::snprintf(text, sizeof text, "%ds", s);
    } else {
        // Minutes and seconds carry no unit ("1:05", as a clock reads), never "1:05s".
        std::snprintf(text, sizeof text, s % 60 < 10 ? "%d:0%d" : "%d:%d", s / 60, s % 60);
    }
    return QString::fromLatin1(text);
}

QRectF ToolControl::sizeInMidSourceRect(const QRectF& source, const QSizeF& dest)
{
    // Not scaled: a `dest` larger than the source sticks out evenly on both sides.
    return QRectF(source.x() + (source.width() - dest.width()) / 2,
        source.y() + (source.height() - dest.height()) / 2, dest.width(), dest.height());
}

QRectF ToolControl::sizeMaxInSourceRect(const QRectF& source, const QSizeF& dest)
{
    return scaledInto(source, dest, false);
}

QRectF ToolControl::sizeCenterFillSourceRect(const QRectF& source, const QSizeF& dest)
{
    return scaledInto(source, dest, true);
}

QString ToolControl::isVIDEO_TS(const QString& path)
{
    static const QString videoTs = QStringLiteral("VIDEO_TS");
    // A path that already ends in this name is returned without looking at the disk; otherwise the
    // entry must exist inside the folder.
    if (QFileInfo(path).fileName() == videoTs) {
        return path;
    }
    const QString inside = QDir(path).filePath(videoTs);
    return QFileInfo::exists(inside) ? inside : QString();
}

QString ToolControl::isISO(const QString& path)
{
    return pathWithSuffix(path, "iso");
}

QString ToolControl::isDMG(const QString& path)
{
    return pathWithSuffix(path, "dmg");
}

QString ToolControl::getFirstImageFile(const QStringList& paths)
{
    for (const QString& path : paths) {
        // Goes by the suffix alone, in either letter case; the files are not opened.
        if (!isISO(path).isEmpty() || !isDMG(path).isEmpty()) {
            return path;
        }
    }
    return {};
}

bool ToolControl::isDVDpath(const QString& path)
{
    // Compares only the start of the text, so a relative path or a link leading to such a place
    // gives false.
    for (const char* root : {"/media/", "/run/media/", "/mnt/"}) {
        if (path.startsWith(QLatin1String(root))) {
            return true;
        }
    }
    return false;
}

bool ToolControl::isAvailable(const QString& name)
{
    return !name.contains(QLatin1Char(':')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\'));
}

bool ToolControl::isAllNumber(const QString& text)
{
    // An empty text gives true. Only ASCII digits pass, unlike QChar::isDigit, which accepts those
    // of other scripts.
    return std::all_of(
        text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool ToolControl::hasVideoSuffix(const QString& path)
{
    static const QStringList videoExtensions {QStringLiteral("mov"), QStringLiteral("mp4"),
        QStringLiteral("avi"), QStringLiteral("3gp"), QStringLiteral("m4v"), QStringLiteral("mpg"),
        QStringLiteral("f4v"), QStringLiteral("MOV"), QStringLiteral("MP4"), QStringLiteral("AVI"),
        QStringLiteral("3GP"), QStringLiteral("M4V"), QStringLiteral("MPG"), QStringLiteral("F4V")};
    // Case matters and only all-lower or all-upper forms are listed: "Mov" is refused.
    return videoExtensions.contains(QFileInfo(path).suffix(), Qt::CaseSensitive);
}

int64_t ToolControl::getFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

int32_t ToolControl::getDirectorySize(const QString& path)
{
    int64_t total = 0;
    if (QFileInfo(path + QLatin1Char('/')).isDir()) {
        // Hidden files count too. Links to folders are not entered, as FollowSymlinks is not set.
        QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size();
        }
    } else {
        total = getFileSize(path);
    }
    // The result is in millions of bytes, rounded down, but 11 to 999999 bytes count as 1 so that
    // small content does not show as 0. 2500000 bytes gives 2.
    if (total > 10 && total < 1000000) {
        return 1;
    }
    return static_cast<int32_t>(total / 1000 / 1000);
}

int32_t ToolControl::getLocalSize(const QString& path)
{
    const QStorageInfo storage(path);
    if (!storage.isValid()) {
        return 0;
    }
    // Units of 1048576 bytes here, against 1000000 in getDirectorySize, so allow for the
    // difference when comparing the two.
    return static_cast<int32_t>(storage.bytesFree() / 1048576);
}

QImage ToolControl::createImageForImage(const QImage& image, const QSize& size)
{
    if (image.isNull() || size.isEmpty()) {
        return {};
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // Shows as bars where the fitted picture leaves the canvas uncovered, and through its
    // transparent parts.
    out.fill(Qt::black);
    // y-up and y-down agree here: the fitted rectangle is centred.
    const QRectF target = sizeMaxInSourceRect(QRectF(QPointF(0, 0), QSizeF(size)), QSizeF(image.size()));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    return out;
}

QImage ToolControl::rotateImage(int32_t degrees, const QImage& image)
{
    if (image.isNull()) {
        return {};
    }
    const int w = image.width();
    const int h = image.height();
    QSize size;
    switch (degrees) {
    // Quarter turns swap width and height. Other angles, including -90 and 360, give a null image.
    case 0:
    case 180:
        size = QSize(w, h);
        break;
    case 90:
    case 270:
        size = QSize(h, w);
        break;
    default:
        return {};
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter painter(&out);
    // Replaces the black pixels instead of blending with them, so transparency in the picture is
    // kept.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Counter-clockwise on screen is a negative angle in QPainter's y-down space; the
    // translation brings the turned picture back onto the new canvas.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(-degrees);
    painter.drawImage(QPointF(-w / 2.0, -h / 2.0), image);
    return out;
}

QVariantList ToolControl::sequAryByFrame(const QVariantList& items)
{
    std::vector<QVariant> list(items.begin(), items.end());
    // The overload called here works on a std::vector, hence the copies in and out. An item that
    // does not convert to int gets the key 0.
    list = sequAryByFrame(std::move(list), [](const QVariant& v) { return v.toInt(); });
    return QVariantList(list.begin(), list.end());
}
