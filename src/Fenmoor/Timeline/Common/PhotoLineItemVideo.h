#pragma once
// PhotoLineItemVideo: a video clip on the photo/video track. It refers to one movie file,
// takes its frames from a frame grabber (VideoDecoding) and owns a colour filter; its
// duration follows the movie's length (fixDuration: duration and maximum = length,
// motion end = the smaller of 5 s and the length); a clip rebased on a folder whose timing
// reads longer than its movie (a damaged project) is fitted again.
//
// Pictures: the source and small frames at a time are the grabber's frame there with
// the movie's effects; the editors' filtered small picture is the frame at 5 s (else at
// the length minus 0.2 s, else at 0; shorter movies start lower down that list). The
// thumbnail is the small frame at 0.
//
// Archive: the base keys, then "VPI_VideoName" and "VPI_FilterItem". Archiving for a
// save links or copies the movie to "Video<n>" in strProjectPath (n from the save's
// video counter). After reading there is no grabber until updateProjectPathAfterIniting
// opens one on folder/name (on the thread that reads the project); a clip whose movie is
// now shorter on disk than its maximum (the movie's length when the clip was made) is
// fitted to it and keeps what it found (shorterFileOnRead) for the opening to name.
// "SavingProjectNotification" (GUI thread) only points the path at the new folder: the
// movie there is reopened on the global queue and its grabber put in place when open.
// Until then the old grabber serves: its files stay open, and an open file reads on
// after the save renamed its folder and removed it. The reopen changes nothing a person
// edits (the movie is the one the clip was fitted to), so the project stays unedited.
//
// Threads: as PhotoLineItem; the grabber is replaced whole on a rebase while a render
// may still hold the old one. A frame request blocks until the movie has decoded it.
// Failure: a movie that cannot be opened leaves the clip with a length of 0 and null
// pictures (the importer refuses such files: VideoDecoding::loadVideoFromPath < 0).

#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"

#include <atomic>
#include <cstdint>

class PhotoLineItemVideo : public PhotoLineItem {
    FM_ARCHIVABLE_CLASS(PhotoLineItemVideo)
public:
    explicit PhotoLineItemVideo(const QString& path);
    explicit PhotoLineItemVideo(fm::ArchiveDecoding);
    ~PhotoLineItemVideo() override;

    fm::EffectImage sourceCIImageAtTime(double seconds) const;
    fm::EffectImage smallCIImageAtTime(double seconds) const;
    // The frame the editors show: at 5 s, else length - 0.2 s, else 0 (see above).
    fm::EffectImage thumbnailFrame() const;

    double videoLength() const override;
    void fixDuration() override;

    fm::EffectImage smallFilterCIImageWith(int32_t quarterTurns, const QSizeF& size) const override;
    fm::EffectImage sourceMotionCIImageAtTime(double seconds, const QSizeF& size) const override;
    fm::EffectImage smallMotionCIImageAtTime(double seconds, const QSizeF& size) const override;
    fm::EffectImage sourceSlideshowCIImageAtTime(double seconds, const QSizeF& size) const override;
    fm::EffectImage smallSlideshowCIImageAtTime(double seconds, const QSizeF& size) const override;

    void updateProjectPathAfterIniting(const QString& folder) override;
    QStringList mediaPaths() const override
    {
        return strVideoPath().isEmpty() ? QStringList() : QStringList {strVideoPath()};
    }
    bool isUnreadClip() const override { return strVideoPath().isEmpty(); }
    fm::bounds::ShorterFile shorterFileOnRead() const override { return shorterFileOnRead_.get(); }

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    QString strVideoPath() const { return strVideoPath_.get(); }
    void setStrVideoPath(const QString& v) { strVideoPath_.set(v); }
    QString strVideoName() const { return strVideoName_.get(); }
    void setStrVideoName(const QString& v) { strVideoName_.set(v); }
    std::shared_ptr<VideoDecoding> oVideoDecoder() const { return oVideoDecoder_.get(); }
    std::shared_ptr<FilterItem> oFilterItem() const { return oFilterItem_.get(); }
    void setOFilterItem(std::shared_ptr<FilterItem> v);

private:
    // A new grabber on the path replaces the old one; then the thumbnail.
    void openVideo(const QString& path);
    // The paths on the folder, without a look at the files; the movie's path.
    QString pointPathsAt(const QString& folder);
    void rebaseAfterSave(const QString& folder) override;
    // The movie opened at the path on the global queue, the clip held weakly, and put in
    // place of the grabber once it is open (with a thumbnail when the clip has none); the
    // old grabber serves until then.
    void reopenVideoLater(const QString& path);

    fm::Guarded<QString> strVideoPath_;
    // Rewritten while the clip is archived, which is const to the model.
    mutable fm::Guarded<QString> strVideoName_;
    fm::Guarded<std::shared_ptr<VideoDecoding>> oVideoDecoder_;
    fm::Guarded<std::shared_ptr<FilterItem>> oFilterItem_;
    // Set as the clip is fitted to its movie (on the reading thread), read by the
    // opening's note.
    fm::Guarded<fm::bounds::ShorterFile> shorterFileOnRead_;
    // Raised by every opening of the movie and every reopen asked for: only the latest
    // reopen puts its grabber in place.
    std::atomic<int64_t> reopenGeneration_ {0};
};
FM_REGISTER_ARCHIVABLE(PhotoLineItemVideo)
