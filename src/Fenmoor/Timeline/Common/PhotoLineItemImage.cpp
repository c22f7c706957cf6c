/*
 * Builds the pictures, thumbnail and archive data of a still photo clip from two files, the source
 * image and a small image that may be the same file. Picture requests decode a file near the size
 * needed, make it premultiplied and hand it to the base class's filter, motion or slideshow chain;
 * the time argument is ignored. A stamp of the source, taken when the small image is a separate
 * file, later tells whether that small image is out of date. Saving gives the files numbered names
 * while the paths stay on the old folder, and pointPathsAt then joins folder and names into new
 * paths. After reading an archive only the names are known, so updateProjectPathAfterIniting must
 * run before pictures can be read.
 */
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"

#include "Fenmoor/Timeline/Common/ClipPictureReader.h"
#include "Fenmoor/Timeline/Common/ClipSaveContext.h"
#include "Fenmoor/Timeline/Common/FileIdentity.h"
#include "Fenmoor/Timeline/Common/PhotoDecodeReport.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QFileInfo>

#include <cmath>

namespace {

const QString kSourceImageName = QStringLiteral("IPI_SourceImageName");
const QString kSmallImageName = QStringLiteral("IPI_SmallImageName");
const QString kFilterItem = QStringLiteral("IPI_FilterItem");
const QString kSmallMadeFrom = QStringLiteral("IPI_SmallMadeFrom");

// The thumbnail's drawn size of a picture filling the 80 x 70 box, in pixels; none when
// the picture is not larger.
std::optional<QSize> thumbnailDecodeSize(const QSize& picture)
{
    // An empty size would make the ratio below divide by zero.
    if (picture.isEmpty()) {
        return std::nullopt;
    }
    const double a = static_cast<double>(picture.width()) / picture.height();
    const double scale = PhotoLineItem::thumbnailScale();
    // The shorter side, relative to the box, sets the scale. At scale 1, a 4000 x 3000 picture has
    // ratio 1.33, above 80/70, and is drawn 93.3 x 70, rounded up to 94 x 70; a 3000 x 4000 one is
    // drawn 80 x 106.7, giving 80 x 107.
    const QSizeF drawn = a > 80.0 / 70.0 ? QSizeF(70.0 * a, 70.0) : QSizeF(80.0, 80.0 / a);
    const QSize pixels(static_cast<int>(std::ceil(drawn.width() * scale)),
        static_cast<int>(std::ceil(drawn.height() * scale)));
    // One side that would not shrink is enough to give up the reduction, so a small picture is
    // never enlarged while decoding.
    if (pixels.width() >= picture.width() || pixels.height() >= picture.height()) {
        return std::nullopt;
    }
    return pixels;
}

} // namespace

// The source is stamped only when the small image is a separate file, since fileStamp takes a
// digest of its bytes. The thumbnail is read on the calling thread, before notifications can reach
// the clip.
PhotoLineItemImage::PhotoLineItemImage(const QString& sourcePath, const QString& smallPath)
    : PhotoLineItem(kPhotoLinePhoto)
    , strSourceImagePath_(sourcePath)
    , strSourceImageName_(QFileInfo(sourcePath).fileName())
    , strSmallImagePath_(smallPath)
    , strSmallImageName_(QFileInfo(smallPath).fileName())
    , smallMadeFrom_(smallPath != sourcePath ? fileStamp(sourcePath) : QString())
    , oFilterItem_(std::make_shared<FilterItem>())
{
    setOriginalFileName(QFileInfo(sourcePath).fileName());
    updateThumbnail();
    startObserving();
}

PhotoLineItemImage::PhotoLineItemImage(fm::ArchiveDecoding)
    : PhotoLineItem(kPhotoLinePhoto, fm::ArchiveDecoding {})
    , oFilterItem_(std::make_shared<FilterItem>())
{
    startObserving();
}

PhotoLineItemImage::~PhotoLineItemImage()
{
    stopObserving();
}

void PhotoLineItemImage::setOFilterItem(std::shared_ptr<FilterItem> v)
{
    // The picture methods dereference the filter without a check, so null is replaced by a default
    // one.
    oFilterItem_.set(v ? std::move(v) : std::make_shared<FilterItem>());
}

fm::EffectImage PhotoLineItemImage::sourceCIImageAtTime(double) const
{
    return fm::EffectImage::fromImage(ClipPictureReader::readPicture(strSourceImagePath()));
}

fm::EffectImage PhotoLineItemImage::smallCIImageAtTime(double) const
{
    return fm::EffectImage::fromImage(ClipPictureReader::readPicture(strSmallImagePath()));
}

namespace {

// A picture read for a clip alone, made premultiplied where it lies (an opaque one only
// gets its alpha bytes set) instead of in a copy.
fm::EffectImage premultiplied(QImage picture)
{
    // Asked before the conversion, because the premultiplied format has an alpha channel whatever
    // the picture had, and the move gives the original away.
    const bool opaque = !picture.hasAlphaChannel();
    QImage made = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return opaque ? fm::EffectImage::fromOpaqueImage(made) : fm::EffectImage::fromImage(made);
}

} // namespace

fm::EffectImage PhotoLineItemImage::reducedPicture(const QString& path, const QSizeF& size) const
{
    return premultiplied(ClipPictureReader::readPicture(
        path, [this, size](const QSize& upright) { return reducedPictureSize(upright, size); }));
}

// Differs from reducedPicture in that the verdict of the read goes to PhotoDecodeReport. The path
// is taken once, so the verdict is told for the file that was read even if a save moves the clip's
// paths meanwhile.
fm::EffectImage PhotoLineItemImage::reducedSourcePicture(const QSizeF& size) const
{
    const QString path = strSourceImagePath();
    ClipPictureReader::Judged read = ClipPictureReader::readJudged(
        path, [this, size](const QSize& upright) { return reducedPictureSize(upright, size); });
    PhotoDecodeReport::tellExport(path, read.verdict);
    return premultiplied(std::move(read.picture));
}

fm::EffectImage PhotoLineItemImage::smallFilterCIImageWith(int32_t quarterTurns, const QSizeF& size) const
{
    return filteredPicture(reducedPicture(strSmallImagePath(), size), quarterTurns, *oFilterItem());
}

fm::EffectImage PhotoLineItemImage::sourceMotionCIImageAtTime(double, const QSizeF& size) const
{
    return motionPicture(reducedSourcePicture(size), *oFilterItem());
}

void PhotoLineItemImage::prepareSourceMotionPicture(const QSizeF& size) const
{
    // Path and size rule match those of reducedSourcePicture, so what is read ahead is the picture
    // sourceMotionCIImageAtTime asks for.
    ClipPictureReader::prepare(strSourceImagePath(),
        [this, size](const QSize& upright) { return reducedPictureSize(upright, size); });
}

fm::EffectImage PhotoLineItemImage::smallMotionCIImageAtTime(double, const QSizeF& size) const
{
    return motionPicture(reducedPicture(strSmallImagePath(), size), *oFilterItem());
}

fm::EffectImage PhotoLineItemImage::sourceSlideshowCIImageAtTime(double, const QSizeF& size) const
{
    return slideshowPicture(reducedSourcePicture(size), size, *oFilterItem());
}

fm::EffectImage PhotoLineItemImage::smallSlideshowCIImageAtTime(double, const QSizeF& size) const
{
    return slideshowPicture(reducedPicture(strSmallImagePath(), size), size, *oFilterItem());
}

QStringList PhotoLineItemImage::mediaPaths() const
{
    const QString source = strSourceImagePath();
    // Without a source the clip names no files at all, even if a small path is set; a small image
    // that is the source itself is listed once.
    if (source.isEmpty()) {
        return {};
    }
    QStringList paths {source};
    if (const QString small = strSmallImagePath(); !small.isEmpty() && small != source) {
        paths << small;
    }
    return paths;
}

namespace {

// A stamp's parts: its size and modification time (ms), and in the stamps of this version
// the change time (ns) and the digest of the bytes.
struct StampParts {
    qint64 size = 0;
    qint64 modifiedMs = 0;
    // Set together with the digest or not at all, as partsOf accepts two or four parts and nothing
    // between.
    std::optional<qint64> changed;
    std::optional<quint64> digest;
};

std::optional<StampParts> partsOf(const QString& stamp)
{
    const QStringList parts = stamp.split(QLatin1Char(':'));
    if (parts.size() != 2 && parts.size() != 4) {
        return std::nullopt;
    }
    // The last two flags start true so that a two-part stamp such as "1200:5000" passes; in
    // "1200:5000:10:00000000000000ab" all four must parse, the digest as hexadecimal 171.
    bool ok[4] = {false, false, true, true};
    StampParts read;
    read.size = parts[0].toLongLong(&ok[0]);
    read.modifiedMs = parts[1].toLongLong(&ok[1]);
    if (parts.size() == 4) {
        read.changed = parts[2].toLongLong(&ok[2]);
        read.digest = parts[3].toULongLong(&ok[3], 16);
    }
    return ok[0] && ok[1] && ok[2] && ok[3] ? std::optional<StampParts>(read) : std::nullopt;
}

QString stampText(const FileIdentity& file, quint64 digest)
{
    return QStringLiteral("%1:%2:%3:%4")
        .arg(file.size)
        .arg(file.modifiedMs())
        .arg(file.changed)
        .arg(digest, 16, 16, QLatin1Char('0'));
}

} // namespace

// Takes the file's identity before and after the digest and gives a stamp only if both agree. The
// result is empty when the file is missing or unreadable too; compareStamp answers None for an
// empty stamp, so such a clip does not count as stale.
QString PhotoLineItemImage::fileStamp(const QString& path)
{
    const std::optional<FileIdentity> before = FileIdentity::of(path);
    const std::optional<quint64> digest = before ? FileIdentity::digestOf(path) : std::nullopt;
    // A file that changed while it was read has no stamp yet.
    return digest && FileIdentity::of(path) == before ? stampText(*before, *digest) : QString();
}

// Looks at the file's identity without reading its bytes. False is therefore not proof of new
// content: a moved change time fails here, while compareStamp may still find the digest equal.
bool PhotoLineItemImage::stampHolds(const QString& stamp, const QString& path)
{
    const std::optional<StampParts> parts = partsOf(stamp);
    const std::optional<FileIdentity> file = FileIdentity::of(path);
    return parts && file && parts->size == file->size && parts->modifiedMs == file->modifiedMs()
        && (!parts->changed || *parts->changed == file->changed);
}

// Goes from cheap checks to the costly one, so the bytes are read only when there is no full stamp
// or the change time moved. The stamp in now is written for None and Same, and left untouched for
// Missing and Changed.
PhotoLineItemImage::Stamped PhotoLineItemImage::compareStamp(
    const QString& stamp, const QString& path, QString* now)
{
    const std::optional<FileIdentity> file = FileIdentity::of(path);
    if (!file) {
        return Stamped::Missing;
    }
    if (stamp.isEmpty()) {
        *now = fileStamp(path);
        return Stamped::None;
    }
    const std::optional<StampParts> parts = partsOf(stamp);
    // A stamp that partsOf cannot read counts as Changed, which leads to a new small image rather
    // than trust in an old one.
    if (!parts || parts->size != file->size || parts->modifiedMs != file->modifiedMs()) {
        return Stamped::Changed;
    }
    if (!parts->changed) {
        // A stamp of the version before: its size and time are all it can tell.
        *now = fileStamp(path);
        return Stamped::Same;
    }
    if (*parts->changed == file->changed) {
        *now = stamp;
        return Stamped::Same;
    }
    // The change time moved: a rewrite in place, or only a link made or removed.
    const QString current = fileStamp(path);
    // Size and time are checked again because the file may have changed since the first look; an
    // empty new stamp also ends as Changed. With a stored change time of 10, a present one of 20
    // and equal digests, the answer is Same and now carries 20, so the next comparison needs no
    // digest.
    const std::optional<StampParts> read = partsOf(current);
    if (!read || read->size != parts->size || read->modifiedMs != parts->modifiedMs
        || read->digest != parts->digest) {
        return Stamped::Changed;
    }
    *now = current;
    return Stamped::Same;
}

bool PhotoLineItemImage::isSmallImageStale() const
{
    const QString source = strSourceImagePath();
    const QString small = strSmallImagePath();
    if (source.isEmpty() || small.isEmpty() || small == source) {
        return false;
    }
    QString now;
    // Only a proven change makes the small image stale; a missing source or an absent stamp leaves
    // it in use. This may read the whole source file.
    return compareStamp(smallMadeFrom(), source, &now) == Stamped::Changed;
}

void PhotoLineItemImage::useSmallImage(const QString& path, const QString& madeFrom, const QImage& thumbnail)
{
    // The path is set before the thumbnail, so a worker from readThumbnailLater finishing in
    // between sees another path and drops its older picture.
    setStrSmallImagePath(path);
    strSmallImageName_.set(QFileInfo(path).fileName());
    setSmallMadeFrom(path == strSourceImagePath() ? QString() : madeFrom);
    setImgPhotoLineThumb(thumbnail);
}

QImage PhotoLineItemImage::thumbnailOfFile(const QString& path)
{
    return thumbnailOfImage(ClipPictureReader::readPicture(path, thumbnailDecodeSize), true);
}

void PhotoLineItemImage::updateThumbnail()
{
    setImgPhotoLineThumb(thumbnailOfFile(strSmallImagePath()));
}

// Works from the stored names, so these must already be the ones used in the folder. It reads no
// media, which lets rebaseAfterSave call it on the GUI thread.
void PhotoLineItemImage::pointPathsAt(const QString& folder)
{
    setStrProjectPath(folder);
    setStrSourceImagePath(ClipSaveContext::pathInFolder(folder, strSourceImageName()));
    setStrSmallImagePath(ClipSaveContext::pathInFolder(folder, strSmallImageName()));
    rebaseKeptFiles(folder);
}

void PhotoLineItemImage::updateProjectPathAfterIniting(const QString& folder)
{
    pointPathsAt(folder);
    updateThumbnail();
}

void PhotoLineItemImage::rebaseAfterSave(const QString& folder)
{
    pointPathsAt(folder);
    // The save linked or copied the files the thumbnail was made from: it stands. Only a
    // clip without one (its file was missing, and is back) has it read, off this thread.
    if (imgPhotoLineThumb().isNull()) {
        readThumbnailLater();
    }
}

void PhotoLineItemImage::readThumbnailLater()
{
    const std::weak_ptr<PhotoLineItem> weak = weak_from_this();
    const QString small = strSmallImagePath();
    if (weak.expired() || small.isEmpty()) {
        return;
    }
    fm::dispatch::globalQueue([weak, small] {
        // Decoded before the weak pointer is locked, so a slow read does not keep a removed clip
        // alive.
        const QImage thumbnail = thumbnailOfFile(small);
        const auto clip = std::static_pointer_cast<PhotoLineItemImage>(weak.lock());
        // Another small image taken meanwhile brought its own thumbnail.
        if (clip && !thumbnail.isNull() && clip->strSmallImagePath() == small
            && clip->imgPhotoLineThumb().isNull()) {
            clip->takeThumbnailRead(thumbnail);
        }
    });
}

void PhotoLineItemImage::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    PhotoLineItem::encodeWithCoder(coder);
    // An unread clip has no files of its own, so it takes no number and its names are written as
    // they stand.
    const bool unread = isUnreadClip();
    if (const auto save = unread ? nullptr : saveContextOf(coder)) {
        const int64_t n = save->nextImageIndex();
        // Must be compared before the source name is replaced below. Otherwise a shared "a.jpg"
        // would be checked against "SourceImage3", and the same file would be stored twice.
        const bool sameFile = strSourceImageName() == strSmallImageName();
        const QString sourceName = QStringLiteral("SourceImage") + QString::number(n);
        saveMediaFile(coder, *save, strSourceImagePath(), sourceName, "SourceImage");
        // The new name is taken even if the file could not be stored; saveMediaFile has then
        // recorded the failure on the coder. The paths still point at the old files.
        strSourceImageName_.set(sourceName);
        if (sameFile) {
            strSmallImageName_.set(sourceName);
        } else {
            const QString smallName = QStringLiteral("SmallImage") + QString::number(n);
            saveMediaFile(coder, *save, strSmallImagePath(), smallName, "SmallImage");
            strSmallImageName_.set(smallName);
        }
    }
    coder.encodeString(kSourceImageName, strSourceImageName());
    coder.encodeString(kSmallImageName, strSmallImageName());
    // An empty stamp is left out, because initWithCoder treats a key that is present without a
    // readable string as an unreadable stamp.
    if (const QString madeFrom = smallMadeFrom(); !madeFrom.isEmpty()) {
        coder.encodeString(kSmallMadeFrom, madeFrom);
    }
    coder.encodeObject(kFilterItem, oFilterItem());
}

void PhotoLineItemImage::initWithCoder(fm::KeyedUnarchiver& coder)
{
    PhotoLineItem::initWithCoder(coder);
    // A still lasts no longer than the motion panel's slider goes.
    oMotionItem()->holdToLongest(fm::bounds::kLongestStill);
    strSourceImageName_.set(ClipSaveContext::plainFileName(coder.decodeString(kSourceImageName)));
    strSmallImageName_.set(ClipSaveContext::plainFileName(coder.decodeString(kSmallImageName)));
    // A stamp that is there but is no string (a number, null) tells nothing of the small
    // image: it counts as made from another file, and is made again.
    const QString madeFrom = coder.decodeString(kSmallMadeFrom);
    smallMadeFrom_.set(
        madeFrom.isEmpty() && coder.containsValueForKey(kSmallMadeFrom) ? kUnreadableStamp : madeFrom);
    // Goes through the setter so that an archive without a filter gives a default one instead of
    // null.
    setOFilterItem(coder.decodeObjectOf<FilterItem>(kFilterItem));
}
