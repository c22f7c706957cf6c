#pragma once
// MediaData: one media file of a DVD title. It opens the file as the application's
// movie (VCMovie), names it by the SHA-256 of its path (unless a name was set before),
// takes a preview image for the title's menu thumbnail, and records the movie's edit
// settings (the engine effector's picture keys and the movie's trim, fade and
// watermark keys) into movieAttributes when archived, restoring them when unarchived.
//
// Archived keys, in order: "path", "resourceName", "movieAttributes".
//
// Threads: load and archive on one thread at a time (the GUI thread or the DVD
// exporter's); the fields are Guarded or atomic, so another thread may read them.
// Ownership: shares its media source and movie; superData (the title that holds it) is
// not owned.
// Failure: a file the engine cannot open gives a MediaData without movie: its preview
// is the application's "DefaultImage", ffmovie() is null and capture and restore do
// nothing. Unarchiving loads the archived path again when the file is there; a missing
// file leaves the movie null rather than failing.

#include "QuorvinMedia/core/CodingBase.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>

class DVDTitleData;
class LMMediaSource;
class VCMovie;

class MediaData : public CodingBaseWith<MediaData> {
    FM_ARCHIVABLE_CLASS(MediaData)

public:
    static constexpr int kPreviewWidth = 480;
    static constexpr int kPreviewHeight = 320;
    static constexpr fftime kPreviewTime = 5500000;

    MediaData() = default;
    static std::shared_ptr<MediaData> mediaDataWithPath(const QString& path);
    // Of a file this program has just written whole (a converted DVD title): opened as
    // written, without the read through that measures other files.
    static std::shared_ptr<MediaData> mediaDataWithWrittenFile(const QString& path);
    void loadWithPath(const QString& path);

    static const fm::KeyValueTable<MediaData>& keyValueTable();
    static const QStringList& effectKeys();
    static const QStringList& movieKeys();
    // The application's stand-in picture for media without a preview; never null.
    static QImage defaultImage();

    LMFFMovie::Ptr ffmovie() const;
    // "/resource/<resourceName>/<file name of path>".
    QString resourcePath() const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    DVDTitleData* superData() const { return superData_.load(); }
    void setSuperData(DVDTitleData* title) { superData_.store(title); }
    std::shared_ptr<LMMediaSource> source() const { return source_.get(); }
    std::shared_ptr<VCMovie> movie() const { return movie_.get(); }
    void setMovie(std::shared_ptr<VCMovie> movie) { movie_.set(std::move(movie)); }
    QString resourceName() const { return resourceName_.get(); }
    void setResourceName(const QString& name) { resourceName_.set(name); }
    QString path() const { return path_.get(); }
    void setPath(const QString& path) { path_.set(path); }
    QString name() const { return name_.get(); }
    void setName(const QString& name) { name_.set(name); }
    QImage previewImage() const { return previewImage_.get(); }
    void setPreviewImage(const QImage& image) { previewImage_.set(image); }
    QVariantMap movieAttributes() const { return movieAttributes_.get(); }
    void setMovieAttributes(const QVariantMap& attributes) { movieAttributes_.set(attributes); }
    bool isSelected() const { return isSelected_.load(); }
    void setIsSelected(bool selected) { isSelected_.store(selected); }
    std::shared_ptr<QObject> mediaDataView() const { return mediaDataView_.get(); }
    void setMediaDataView(std::shared_ptr<QObject> view) { mediaDataView_.set(std::move(view)); }

    // The edit settings of the movie as a dictionary (empty without an engine movie),
    // and back onto the movie.
    void captureMovieAttributes() const;
    void restoreMovieAttributes();

private:
    void loadWithSource(const std::shared_ptr<LMMediaSource>& source, const QString& path);
    QImage makePreview() const;

    std::atomic<DVDTitleData*> superData_ {nullptr};
    fm::Guarded<std::shared_ptr<LMMediaSource>> source_;
    fm::Guarded<std::shared_ptr<VCMovie>> movie_;
    fm::Guarded<QString> resourceName_;
    fm::Guarded<QString> path_;
    fm::Guarded<QString> name_;
    fm::Guarded<QImage> previewImage_;
    // Written by archiving, which is const: the capture belongs to the archive.
    mutable fm::Guarded<QVariantMap> movieAttributes_;
    std::atomic<bool> isSelected_ {false};
    fm::Guarded<std::shared_ptr<QObject>> mediaDataView_;
};

FM_REGISTER_ARCHIVABLE(MediaData)
