#pragma once
// PhotoLineItemImage: a still photo on the photo/video track. It refers to two files, the
// source image (full resolution, for export) and the small image (a reduced copy, for
// the preview and the editors), and owns a colour filter.
//
// Pictures are read from the files anew on every request (nothing is cached), upright by
// their EXIF orientation; the pipeline requests decode a large file straight at the size
// the reduction step would give it. The thumbnail is made from the small image.
//
// The small image is the source's as it was: "IPI_SmallMadeFrom" records the source's
// stamp when the small image was made ("<bytes>:<ms>:<change ns>:<digest>", fileStamp;
// written only when the small image is another file, absent in projects of earlier
// versions, "<bytes>:<ms>" in those of the version before). A source that no longer
// matches (replaced on disk, or rewritten in place with its size and modification time
// kept) has its small image made again at the project's opening and before an export, so
// the preview draws what the export draws. A stamp that is there but cannot be read
// counts as one of another file.
//
// Archive: the base keys, then "IPI_SourceImageName", "IPI_SmallImageName",
// "IPI_SmallMadeFrom" and "IPI_FilterItem". Archiving for a save links or copies the source to
// "SourceImage<n>" and, when its name differs from the source's, the small image to
// "SmallImage<n>" in strProjectPath (n from the save's image counter), and the names
// become those. Paths are not stored: updateProjectPathAfterIniting (or
// "SavingProjectNotification") makes them folder/name again. A stored name that is not
// a plain file name (a path separator, a leading dot) is not taken. After a save the
// thumbnail stands (the files are the ones it was made from); a clip without one has it
// read on the global queue.
//
// Threads, ownership, failure: as PhotoLineItem; a missing file gives null pictures and
// no thumbnail.

#include "Fenmoor/Timeline/Common/PhotoLineItem.h"

class PhotoLineItemImage : public PhotoLineItem {
    FM_ARCHIVABLE_CLASS(PhotoLineItemImage)
public:
    PhotoLineItemImage(const QString& sourcePath, const QString& smallPath);
    explicit PhotoLineItemImage(fm::ArchiveDecoding);
    ~PhotoLineItemImage() override;

    // The whole files as pictures; the time is not used.
    fm::EffectImage sourceCIImageAtTime(double seconds) const;
    fm::EffectImage smallCIImageAtTime(double seconds) const;

    fm::EffectImage smallFilterCIImageWith(int32_t quarterTurns, const QSizeF& size) const override;
    fm::EffectImage sourceMotionCIImageAtTime(double seconds, const QSizeF& size) const override;
    void prepareSourceMotionPicture(const QSizeF& size) const override;
    fm::EffectImage smallMotionCIImageAtTime(double seconds, const QSizeF& size) const override;
    fm::EffectImage sourceSlideshowCIImageAtTime(double seconds, const QSizeF& size) const override;
    fm::EffectImage smallSlideshowCIImageAtTime(double seconds, const QSizeF& size) const override;

    void updateProjectPathAfterIniting(const QString& folder) override;
    // The source, and the small image when it is another file.
    QStringList mediaPaths() const override;
    bool isUnreadClip() const override { return strSourceImagePath().isEmpty(); }

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    QString strSourceImagePath() const { return strSourceImagePath_.get(); }
    void setStrSourceImagePath(const QString& v) { strSourceImagePath_.set(v); }
    QString strSourceImageName() const { return strSourceImageName_.get(); }
    void setStrSourceImageName(const QString& v) { strSourceImageName_.set(v); }
    QString strSmallImagePath() const { return strSmallImagePath_.get(); }
    void setStrSmallImagePath(const QString& v) { strSmallImagePath_.set(v); }
    QString strSmallImageName() const { return strSmallImageName_.get(); }
    void setStrSmallImageName(const QString& v) { strSmallImageName_.set(v); }
    std::shared_ptr<FilterItem> oFilterItem() const { return oFilterItem_.get(); }
    void setOFilterItem(std::shared_ptr<FilterItem> v);

    // A file's stamp as the small image records it (its size, modification and change
    // times and the digest of its bytes: FileIdentity); empty when the file is not there
    // or changed while it was read. Reads the whole file.
    static QString fileStamp(const QString& path);
    // How a file stands against a stamp taken of it.
    enum class Stamped {
        None, // no stamp (a project of an earlier version): the small image is taken as the source's
        Same, // the file the stamp was taken of
        Changed, // changed since, or a stamp that cannot be read
        Missing, // no file there
    };
    // `now` is the file's stamp as it is now for None and Same (another stamp than the one
    // given when only the change time moved, its bytes the same: a link a save made, or
    // for a stamp of the version before). Reads the file's bytes only where the change
    // time moved or a new stamp is made.
    static Stamped compareStamp(const QString& stamp, const QString& path, QString* now);
    // Whether the stamp is readable and the file's size and times are still the stamp's
    // (a stamp of the version before has no change time): a stat, for a worker (the GUI
    // thread looks at no file).
    static bool stampHolds(const QString& stamp, const QString& path);
    // What a stamp that cannot be read is held (and saved) as, so that it stays one.
    static inline const QString kUnreadableStamp = QStringLiteral("unreadable");
    // The source's stamp when the small image was made; empty when unknown (a project of
    // an earlier version) or when the small image is the source itself.
    QString smallMadeFrom() const { return smallMadeFrom_.get(); }
    void setSmallMadeFrom(const QString& stamp) { smallMadeFrom_.set(stamp); }
    // Whether the source changed since its small image (another file) was made.
    bool isSmallImageStale() const;
    // A small image made again from the source as it is now (the source's own path when
    // it is small), with its stamp and the thumbnail read from it (thumbnailOfFile, on the
    // worker that made it: the GUI thread reads no file).
    void useSmallImage(const QString& path, const QString& madeFrom, const QImage& thumbnail);
    // A photo clip's thumbnail of the picture file; null when it cannot be read. Reads the
    // file.
    static QImage thumbnailOfFile(const QString& path);

private:
    // The file decoded at the size the reduction step gives it for `size`.
    fm::EffectImage reducedPicture(const QString& path, const QSizeF& size) const;
    // The source decoded so for a movie: what its reading found of the file is told to
    // the export that runs (PhotoDecodeReport).
    fm::EffectImage reducedSourcePicture(const QSizeF& size) const;
    void updateThumbnail();
    void rebaseAfterSave(const QString& folder) override;
    // The paths on the folder, without a look at the files.
    void pointPathsAt(const QString& folder);
    // The thumbnail read from the small image on the global queue, the clip held weakly.
    void readThumbnailLater();

    fm::Guarded<QString> strSourceImagePath_;
    // The names are rewritten while the clip is archived, which is const to the model.
    mutable fm::Guarded<QString> strSourceImageName_;
    fm::Guarded<QString> strSmallImagePath_;
    mutable fm::Guarded<QString> strSmallImageName_;
    fm::Guarded<QString> smallMadeFrom_;
    fm::Guarded<std::shared_ptr<FilterItem>> oFilterItem_;
};
FM_REGISTER_ARCHIVABLE(PhotoLineItemImage)
