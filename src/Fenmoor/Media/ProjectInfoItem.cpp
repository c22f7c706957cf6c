/*
 * Turns a project record into archive bytes and back. Archiving passes the record itself to the
 * archive layer as the root object and writes its fields; reading fills a blank record and checks
 * that the root really is a project record. The preview exists in two forms, PNG bytes and a
 * picture: reading supplies the bytes, the setter supplies the picture, and the getter or the next
 * archiving makes the missing one. Those caches and the modification date change inside const
 * calls, so even a const use of a record counts as a write between threads.
 */
#include "Fenmoor/Media/ProjectInfoItem.h"

#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QBuffer>

#include <cmath>

namespace {

const QString kCreationDate = QStringLiteral("PI_ProjectCreationDate");
const QString kModificationDate = QStringLiteral("PI_ProjectModificationDate");
const QString kName = QStringLiteral("PI_ProjectName");
const QString kLength = QStringLiteral("PI_ProjectLength");
const QString kResolutionWidth = QStringLiteral("PI_ProjectResolutionWidth");
const QString kResolutionHeight = QStringLiteral("PI_ProjectResolutionHeight");
const QString kPreviewImage = QStringLiteral("PI_ProjectPreviewImage");
const QString kKeepStandardRatio = QStringLiteral("PI_ProjectKeepStandardRatio");
const QString kSlideZoomValue = QStringLiteral("PI_ProjectSlideZoomValue");

// Infinity passes the test against 0, so the finite test is needed as well.
bool usable(double v)
{
    return std::isfinite(v) && v > 0.0;
}

} // namespace

ProjectInfoItem::ProjectInfoItem()
    : ProjectInfoItem(QDateTime::currentDateTime())
{ }

// The modification date is copied from the creation date, which works because the creation date is
// declared first in the class and so is initialised first.
ProjectInfoItem::ProjectInfoItem(const QDateTime& now)
    : strProjectCreationDate_(dateString(now))
    , strProjectModificationDate_(strProjectCreationDate_)
    , strProjectName_(kDefaultProjectName)
{ }

ProjectInfoItem::ProjectInfoItem(fm::ArchiveDecoding)
    : szProjectResolution_(0.0, 0.0)
    , dSlideZoomValue_(0.0)
{ }

QString ProjectInfoItem::dateString(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QImage ProjectInfoItem::imgPreviewImage() const
{
    if (!previewDecoded_) {
        // Set before the attempt, so damaged bytes are tried once and not at each call.
        previewDecoded_ = true;
        if (!previewImage_.loadFromData(previewPng_, "PNG")) {
            previewImage_ = QImage();
        }
    }
    return previewImage_;
}

void ProjectInfoItem::setImgPreviewImage(const QImage& v)
{
    previewImage_ = v;
    previewDecoded_ = true;
    // Stale bytes would be archived in place of the new picture, since encoding makes a PNG only
    // when there are none.
    previewPng_.clear();
}

void ProjectInfoItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    strProjectModificationDate_ = dateString(QDateTime::currentDateTime());
    coder.encodeString(kCreationDate, strProjectCreationDate_);
    coder.encodeString(kModificationDate, strProjectModificationDate_);
    coder.encodeString(kName, strProjectName_);
    coder.encodeInt(kLength, iProjectLength_);
    coder.encodeDouble(kResolutionWidth, szProjectResolution_.width());
    coder.encodeDouble(kResolutionHeight, szProjectResolution_.height());
    // Bytes read from an archive or made by an earlier archiving are written again as they are, so
    // an unchanged preview is not compressed twice.
    if (previewPng_.isEmpty() && !previewImage_.isNull()) {
        QBuffer buffer(&previewPng_);
        buffer.open(QIODevice::WriteOnly);
        if (!previewImage_.save(&buffer, "PNG")) {
            // A failed save may leave part of a PNG behind. Without bytes the key is left out, and
            // the next archiving tries again.
            previewPng_.clear();
            coder.recordError(QStringLiteral("the project's preview picture could not be encoded as PNG"));
        }
    }
    if (!previewPng_.isEmpty()) {
        coder.encodeData(kPreviewImage, previewPng_);
    }
    coder.encodeBool(kKeepStandardRatio, bKeepStandardRatio_);
    coder.encodeDouble(kSlideZoomValue, dSlideZoomValue_);
}

void ProjectInfoItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // Its values brought back wait on the record for the opening to name them.
    fm::bounds::BoundsNotes own;
    strProjectCreationDate_ = coder.decodeString(kCreationDate);
    strProjectModificationDate_ = coder.decodeString(kModificationDate);
    strProjectName_ = coder.decodeString(kName);
    namespace bounds = fm::bounds;
    // Shown in the list only, as a whole 64-bit number.
    iProjectLength_ = coder.decodeInt(kLength);
    // The two sides stand or fall together: 1920 x 0 becomes 1280 x 720, not 1920 x 720.
    const double width = coder.decodeDouble(kResolutionWidth);
    const double height = coder.decodeDouble(kResolutionHeight);
    // Within what the output-size window offers: every frame of preview and export is
    // made at this size.
    szProjectResolution_ = usable(width) && usable(height) ? bounds::outputSize(QSizeF(width, height),
                               defaultResolution(), QStringLiteral("PI_ProjectResolution"))
                                                           : defaultResolution();
    previewPng_ = coder.decodeData(kPreviewImage);
    previewImage_ = QImage();
    // With no bytes there is nothing to decode, so the getter returns the null picture at once.
    previewDecoded_ = previewPng_.isEmpty();
    bKeepStandardRatio_ = coder.decodeBool(kKeepStandardRatio);
    const double zoom = coder.decodeDouble(kSlideZoomValue);
    dSlideZoomValue_ = usable(zoom) ? zoom : 1.0;
    // Taken last, after the output size has been checked, and while the notes object is still in
    // scope.
    valuesOnRead_ = own.notes();
}

std::shared_ptr<ProjectInfoItem> ProjectInfoItem::damagedStandIn(
    const QString& folderName, const QString& reason)
{
    auto record = std::make_shared<ProjectInfoItem>(fm::ArchiveDecoding {});
    record->strProjectCreationDate_ = folderName;
    record->strProjectModificationDate_ = folderName;
    record->strProjectName_ = folderName;
    // The text must not be empty, because isDamaged() tests nothing else.
    record->strDamage_ = reason.isEmpty() ? QStringLiteral("the project record cannot be read") : reason;
    return record;
}

QByteArray ProjectInfoItem::archivedData(QString* error) const
{
    // The archive layer holds objects by shared pointer; this one is only borrowed.
    const fm::ArchivablePtr self(
        std::shared_ptr<const ProjectInfoItem>(), const_cast<ProjectInfoItem*>(this));
    // The pointer has no owner count, so dropping it does not delete the record; it is valid for
    // this call only.
    return fm::KeyedArchiver::archivedDataWithRootObject(self, error);
}

std::shared_ptr<ProjectInfoItem> ProjectInfoItem::fromArchivedData(const QByteArray& data, QString* error)
{
    QString why;
    const fm::ArchivablePtr root = fm::KeyedUnarchiver::unarchiveRootObject(data, &why);
    // The cast gives null both for a failed read and for a root of another class. An empty reason
    // tells the second case from the first.
    auto record = std::dynamic_pointer_cast<ProjectInfoItem>(root);
    if (!record && error) {
        *error = why.isEmpty() ? QStringLiteral("the archive holds no project record") : why;
    }
    return record;
}
