#pragma once
// ProjectInfoItem: the record of one project, kept in the project folder's "ProjectInfo"
// archive: creation and modification dates, name, length, output size, preview picture,
// auto-crop flag and timeline zoom.
//
// The creation date ("yyyy-MM-dd HH:mm:ss", local time) is the name of the project's
// folder. The project store identifies a project by the folder name it was listed
// under and keeps the two equal; nothing here turns a date into a path.
//
// Archive: "PI_" keys, written in a fixed order. Every archiving stamps the modification
// date with the current time, in memory as well as in the archive. Reading an archive
// starts from a blank record: a missing string stays empty, a missing length reads 0 and
// a missing flag NO. A missing, non-positive or non-finite output size reads 1280 x 720
// and a missing or unusable zoom 1.0, since both feed divisions downstream; any other
// output size is held to what the output-size window offers (even sides, 30 to 3000,
// fm::bounds). The preview
// picture is kept as the PNG bytes of the archive and decoded on first use, so listing
// hundreds of projects decodes no pictures.
//
// Threads: made on any thread (the project store reads records on its disk queue),
// then used on the GUI thread only; the store hands a record over through a queued
// call and never touches it from two threads.
//
// Ownership: held by std::shared_ptr; the project store's list owns the records.

#include "platform/foundation/Archivable.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

inline const QString kDefaultProjectName = QStringLiteral("New Project");

class ProjectInfoItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(ProjectInfoItem)
public:
    // A new record: created now (both dates), "New Project", length 0, 1280 x 720, no
    // preview, auto-crop off, zoom 1.0.
    ProjectInfoItem();
    // The same, with the creation date taken from `now`.
    explicit ProjectInfoItem(const QDateTime& now);
    // A blank record for reading an archive.
    explicit ProjectInfoItem(fm::ArchiveDecoding);

    // "yyyy-MM-dd HH:mm:ss" of a local time, every field zero-padded, so that the text
    // order of two stamps is their time order.
    static QString dateString(const QDateTime& time);

    // The preview picture as the photo track makes it (and as every stored record holds
    // it): a black strip of kPreviewStripSize with the first thumbnails of the show side
    // by side, thumbnail k in previewStripCell(k) (k < kPreviewStripCells).
    static constexpr QSize kPreviewStripSize {360, 50};
    static constexpr int kPreviewStripCells = 6;
    static constexpr QRect previewStripCell(int k) { return QRect(5 + 65 * k, 0, 60, 50); }

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    // The archive of the record as the root object (stamps the modification date);
    // empty bytes with *error when it cannot be made.
    QByteArray archivedData(QString* error = nullptr) const;
    // The record in an archive, or null with *error when the bytes are not a record.
    static std::shared_ptr<ProjectInfoItem> fromArchivedData(
        const QByteArray& data, QString* error = nullptr);

    QString strProjectCreationDate() const { return strProjectCreationDate_; }
    void setStrProjectCreationDate(const QString& v) { strProjectCreationDate_ = v; }
    QString strProjectModificationDate() const { return strProjectModificationDate_; }
    void setStrProjectModificationDate(const QString& v) { strProjectModificationDate_ = v; }
    QString strProjectName() const { return strProjectName_; }
    void setStrProjectName(const QString& v) { strProjectName_ = v; }
    int64_t iProjectLength() const { return iProjectLength_; }
    void setIProjectLength(int64_t v) { iProjectLength_ = v; }
    QSizeF szProjectResolution() const { return szProjectResolution_; }
    void setSzProjectResolution(const QSizeF& v) { szProjectResolution_ = v; }
    // Decoded from the stored PNG on first use; null when there is none or it is damaged.
    QImage imgPreviewImage() const;
    void setImgPreviewImage(const QImage& v);
    bool bKeepStandardRatio() const { return bKeepStandardRatio_; }
    void setBKeepStandardRatio(bool v) { bKeepStandardRatio_ = v; }
    double dSlideZoomValue() const { return dSlideZoomValue_; }
    void setDSlideZoomValue(double v) { dSlideZoomValue_ = v; }

    static QSizeF defaultResolution() { return {1280.0, 720.0}; }

    // A project whose record cannot be read stays in the list under a stand-in record:
    // named and dated after its folder, with the reason it cannot be opened. It is never
    // opened, renamed or written; its folder is left as it is. Not archived.
    static std::shared_ptr<ProjectInfoItem> damagedStandIn(const QString& folderName, const QString& reason);
    bool isDamaged() const { return !strDamage_.isEmpty(); }
    QString strDamage() const { return strDamage_; }
    // The record's values brought back within range as it was read ("KEY: was → now"),
    // for the opening to name as the project's settings.
    QStringList valuesBroughtBackOnRead() const { return valuesOnRead_; }

private:
    QString strDamage_;
    QStringList valuesOnRead_;
    QString strProjectCreationDate_;
    // Stamped by every archiving, which is const for the archive layer.
    mutable QString strProjectModificationDate_;
    QString strProjectName_;
    int64_t iProjectLength_ = 0;
    QSizeF szProjectResolution_ = defaultResolution();
    // The preview as read or as set: PNG bytes, and the picture once decoded.
    mutable QByteArray previewPng_;
    mutable QImage previewImage_;
    mutable bool previewDecoded_ = true;
    bool bKeepStandardRatio_ = false;
    double dSlideZoomValue_ = 1.0;
};
FM_REGISTER_ARCHIVABLE(ProjectInfoItem)
