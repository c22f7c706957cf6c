#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"

#include "Fenmoor/Timeline/Common/ClipSaveContext.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString kVideoName = QStringLiteral("VPI_VideoName");
const QString kFilterItem = QStringLiteral("VPI_FilterItem");

// A video's motion reaches its end state after at most this long.
constexpr double kMotionEndLimit = 5.0;
// The editors' frame: this far in, or this much before the end of a shorter movie.
constexpr double kThumbnailFrameTime = 5.0;
constexpr double kThumbnailEndOffset = 0.2;

fm::EffectImage frameAt(const std::shared_ptr<VideoDecoding>& grabber, double seconds)
{
    return grabber ? fm::EffectImage::fromImage(grabber->getSourceImageForTime(seconds)) : fm::EffectImage();
}

} // namespace

PhotoLineItemVideo::PhotoLineItemVideo(const QString& path)
    : PhotoLineItem(kPhotoLineVideo)
    , strVideoPath_(path)
    , strVideoName_(QFileInfo(path).fileName())
    , oFilterItem_(std::make_shared<FilterItem>())
{
    setOriginalFileName(QFileInfo(path).fileName());
    openVideo(path);
    fixDuration();
    startObserving();
}

PhotoLineItemVideo::PhotoLineItemVideo(fm::ArchiveDecoding)
    : PhotoLineItem(kPhotoLineVideo, fm::ArchiveDecoding {})
    , oFilterItem_(std::make_shared<FilterItem>())
{
    startObserving();
}

PhotoLineItemVideo::~PhotoLineItemVideo()
{
    stopObserving();
}

void PhotoLineItemVideo::setOFilterItem(std::shared_ptr<FilterItem> v)
{
    oFilterItem_.set(v ? std::move(v) : std::make_shared<FilterItem>());
}

fm::EffectImage PhotoLineItemVideo::sourceCIImageAtTime(double seconds) const
{
    return frameAt(oVideoDecoder(), seconds);
}

fm::EffectImage PhotoLineItemVideo::smallCIImageAtTime(double seconds) const
{
    const auto grabber = oVideoDecoder();
    return grabber ? fm::EffectImage::fromImage(grabber->getPreviewImageForTime(seconds)) : fm::EffectImage();
}

fm::EffectImage PhotoLineItemVideo::thumbnailFrame() const
{
    const double length = videoLength();
    if (length >= kThumbnailFrameTime) {
        const fm::EffectImage frame = smallCIImageAtTime(kThumbnailFrameTime);
        if (!frame.isNull()) {
            return frame;
        }
    }
    if (length >= kThumbnailEndOffset) {
        const fm::EffectImage frame = smallCIImageAtTime(length - kThumbnailEndOffset);
        if (!frame.isNull()) {
            return frame;
        }
    }
    return smallCIImageAtTime(0);
}

double PhotoLineItemVideo::videoLength() const
{
    const auto grabber = oVideoDecoder();
    return grabber ? grabber->videoLength() : 0.0;
}

void PhotoLineItemVideo::fixDuration()
{
    const double length = videoLength();
    const auto motion = oMotionItem();
    motion->setDDuration(length);
    motion->setDMaxDuration(length);
    motion->setDMotionEndAt(std::min(kMotionEndLimit, length));
    motion->setDUIDuration(motion->dDuration());
    motion->setDUIMotionEndAt(motion->dMotionEndAt());
}

fm::EffectImage PhotoLineItemVideo::smallFilterCIImageWith(int32_t quarterTurns, const QSizeF& size) const
{
    return filteredPicture(precessImage(thumbnailFrame(), size), quarterTurns, *oFilterItem());
}

fm::EffectImage PhotoLineItemVideo::sourceMotionCIImageAtTime(double seconds, const QSizeF& size) const
{
    return motionPicture(precessImage(sourceCIImageAtTime(seconds), size), *oFilterItem());
}

fm::EffectImage PhotoLineItemVideo::smallMotionCIImageAtTime(double seconds, const QSizeF& size) const
{
    return motionPicture(precessImage(smallCIImageAtTime(seconds), size), *oFilterItem());
}

fm::EffectImage PhotoLineItemVideo::sourceSlideshowCIImageAtTime(double seconds, const QSizeF& size) const
{
    return slideshowPicture(precessImage(sourceCIImageAtTime(seconds), size), size, *oFilterItem());
}

fm::EffectImage PhotoLineItemVideo::smallSlideshowCIImageAtTime(double seconds, const QSizeF& size) const
{
    return slideshowPicture(precessImage(smallCIImageAtTime(seconds), size), size, *oFilterItem());
}

void PhotoLineItemVideo::openVideo(const QString& path)
{
    auto grabber = std::make_shared<VideoDecoding>();
    grabber->loadMovieFromPath(path);
    ++reopenGeneration_; // a reopen still on its way is older than this
    oVideoDecoder_.set(std::move(grabber));
    setImgPhotoLineThumb(thumbnailsOfImage(NSImageFromCIImage(smallCIImageAtTime(0))));
}

QString PhotoLineItemVideo::pointPathsAt(const QString& folder)
{
    setStrProjectPath(folder);
    const QString path = ClipSaveContext::pathInFolder(folder, strVideoName());
    setStrVideoPath(path);
    rebaseKeptFiles(folder);
    return path;
}

void PhotoLineItemVideo::rebaseAfterSave(const QString& folder)
{
    reopenVideoLater(pointPathsAt(folder));
}

void PhotoLineItemVideo::reopenVideoLater(const QString& path)
{
    const std::weak_ptr<PhotoLineItem> weak = weak_from_this();
    if (weak.expired() || path.isEmpty()) {
        return;
    }
    const int64_t generation = ++reopenGeneration_;
    // The same movie as before the save: its length is the one the clip was fitted to, and
    // its thumbnail stands (a clip without one, whose movie was missing and is back, gets it).
    const bool wantsThumbnail = imgPhotoLineThumb().isNull();
    fm::dispatch::globalQueue([weak, path, generation, wantsThumbnail] {
        auto grabber = std::make_shared<VideoDecoding>();
        const bool opened = grabber->loadMovieFromPath(path);
        const QImage thumbnail = opened && wantsThumbnail
            ? thumbnailOfImage(
                NSImageFromCIImage(fm::EffectImage::fromImage(grabber->getPreviewImageForTime(0))), true)
            : QImage();
        const auto clip = std::static_pointer_cast<PhotoLineItemVideo>(weak.lock());
        if (!clip) {
            return;
        }
        bool placed = false;
        clip->oVideoDecoder_.update([&](std::shared_ptr<VideoDecoding>& serving) {
            // A later save's reopen (or an opening) has the say; a movie that does not open
            // here leaves the one still open serving.
            if (clip->reopenGeneration_.load() == generation
                && (opened || !serving || !serving->isLoaded())) {
                serving = grabber;
                placed = true;
            }
        });
        if (placed && !thumbnail.isNull()) {
            clip->takeThumbnailRead(thumbnail);
        }
    });
}

void PhotoLineItemVideo::updateProjectPathAfterIniting(const QString& folder)
{
    const QString path = pointPathsAt(folder);
    openVideo(path);
    // A clip lasts its movie's length at most: timing read longer than the movie (a file
    // cut short between two launches, or a damaged project's duration) is fitted to it
    // again. What this program saves never exceeds it, so a saved project reads as it was.
    constexpr double kSlack = 0.05;
    const double length = videoLength();
    const auto motion = oMotionItem();
    if (!motion || !(length > 0.0)) {
        return;
    }
    if (motion->dDuration() > length + kSlack) {
        qWarning(
            "Video clip \"%s\": its timing (%.2f s) is longer than its movie (%.2f s) and is fitted to it",
            qPrintable(strVideoName()), motion->dDuration(), length);
        const double before = motion->dDuration();
        fixDuration();
        // The clip reached past the end of its movie: the opening names it.
        shorterFileOnRead_.set({length, before, motion->dDuration()});
    } else if (motion->dMaxDuration() > length + kSlack) {
        // The clip still lies inside its movie; only the longest it may be is the
        // movie's length now (a value out of range was named as it was read).
        motion->setDMaxDuration(length);
    }
}

void PhotoLineItemVideo::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    PhotoLineItem::encodeWithCoder(coder);
    if (const auto save = isUnreadClip() ? nullptr : saveContextOf(coder)) {
        const QString name = QStringLiteral("Video") + QString::number(save->nextVideoIndex());
        saveMediaFile(coder, *save, strVideoPath(), name, "Video");
        strVideoName_.set(name);
    }
    coder.encodeString(kVideoName, strVideoName());
    coder.encodeObject(kFilterItem, oFilterItem());
}

void PhotoLineItemVideo::initWithCoder(fm::KeyedUnarchiver& coder)
{
    PhotoLineItem::initWithCoder(coder);
    strVideoName_.set(ClipSaveContext::plainFileName(coder.decodeString(kVideoName)));
    setOFilterItem(coder.decodeObjectOf<FilterItem>(kFilterItem));
}
