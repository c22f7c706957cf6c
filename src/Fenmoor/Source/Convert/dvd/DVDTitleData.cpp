/*
 * Gives a DVD menu slot its title's picture at a menu time, either a still or the title's movies
 * played end to end and looped. prepareVideoFrame makes pictures ahead of the drawing and queues
 * them in prepared_; fillImageAtTime later takes the one matching its time and size. Without a
 * match the picture comes from the road when the title has one, otherwise from a decode on the
 * spot. Both decoding paths go through decodeFrame and share its last movie and time, which decide
 * whether it seeks. setCurrentTime clears that position and the queue together.
 */
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"

#include "Fenmoor/Source/Control/CommonFunction.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "Fenmoor/Source/Convert/VCVideoConverter.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleRoad.h"
#include "QuorvinDVDMake/DVDCoding.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/movie/LMFFMovie.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

const fm::KeyValueTable<DVDTitleData>& DVDTitleData::keyValueTable()
{
    using T = DVDTitleData;
    static const fm::KeyValueTable<T> table {
        dvd::coding::key("mediaArray", &T::mediaArray, &T::setMediaArray),
        dvd::coding::key("name", &T::name, &T::setName),
        dvd::coding::key("useFrame", &T::useFrame, &T::setUseFrame),
        dvd::coding::key("useStaticImage", &T::useStaticImage, &T::setUseStaticImage),
        dvd::coding::key("menuStaticImage", &T::menuStaticImage, &T::setMenuStaticImage),
    };
    return table;
}

DVDTitleData::~DVDTitleData()
{
    // A media item given to another title since then points there, so only links still leading
    // here are cleared.
    for (const auto& media : mediaArray_.get()) {
        if (media->superData() == this) {
            media->setSuperData(nullptr);
        }
    }
}

void DVDTitleData::setMediaArray(const MediaList& media)
{
    // Null entries are dropped here, which lets the loops over the list use each item unchecked.
    MediaList kept;
    std::copy_if(
        media.begin(), media.end(), std::back_inserter(kept), [](const auto& m) { return m != nullptr; });
    for (const auto& m : kept) {
        m->setSuperData(this);
    }
    mediaArray_.set(std::move(kept));
}

void DVDTitleData::initWithCoder(fm::KeyedUnarchiver& coder)
{
    CodingBase::initWithCoder(coder);
    // Media whose file is gone have no movie; they cannot be shown.
    MediaList kept;
    for (const auto& media : mediaArray()) {
        if (media->movie()) {
            kept.push_back(media);
        }
    }
    setMediaArray(kept);
}

QImage DVDTitleData::validStaticImage() const
{
    return useStaticImage() ? menuStaticImage() : QImage();
}

DVDTitleData::MovieList DVDTitleData::vcmovies() const
{
    MovieList movies;
    for (const auto& media : mediaArray()) {
        if (auto movie = media->movie()) {
            movies.push_back(std::move(movie));
        }
    }
    return movies;
}

void DVDTitleData::setVideoSize(const QSizeF& size)
{
    for (const auto& movie : vcmovies()) {
        movie->setVideoOutputSize(size);
    }
}

bool DVDTitleData::useVideoFrame() const
{
    // The useFrame flag counts only while a static image is in use; without one the answer is
    // true.
    return validStaticImage().isNull() ? true : useFrame();
}

void DVDTitleData::setExportMovie(bool exportMovie)
{
    for (const auto& movie : vcmovies()) {
        if (auto ff = movie->ffmovie()) {
            ff->setExportMovie(exportMovie);
        }
    }
}

void DVDTitleData::setCurrentTime(fftime)
{
    // The time itself is not used: with no last movie, the next decodeFrame finds a different one
    // and seeks to whatever time it is given. Pictures prepared before the seek go too, as their
    // times belong to the old run.
    lastPlayMovie_.set(nullptr);
    lastPlayTime_.store(kNoFrame);
    prepared_.set({});
}

void DVDTitleData::flushOperation()
{
    for (const auto& movie : vcmovies()) {
        if (auto ff = movie->ffmovie()) {
            ff->flushOperation();
        }
    }
}

bool DVDTitleData::drawsStill(int64_t t) const
{
    return std::max<int64_t>(t, 0) == dvd::kThumbnailTime || !validStaticImage().isNull();
}

void DVDTitleData::fillImageAtTime(int64_t t, QPainter& context)
{
    const QPaintDevice* device = context.device();
    if (!device) {
        return;
    }
    const QRectF target(0, 0, device->width(), device->height());
    // A negative time would leave a negative remainder in placeInMovies, so it counts as 0.
    t = std::max<int64_t>(t, 0);
    if (drawsStill(t)) {
        drawStill(context, target);
    } else {
        drawVideo(t, context, target);
    }
}

void DVDTitleData::drawStill(QPainter& context, const QRectF& target) const
{
    QImage picture = validStaticImage();
    if (picture.isNull()) {
        const MediaList media = mediaArray();
        if (!media.empty()) {
            picture = media.front()->previewImage();
        }
    }
    if (picture.isNull()) {
        return;
    }
    const QRectF placed = CommonFunction::scaleRectIn(QRectF(QPointF(0, 0), QSizeF(picture.size())), target);
    // Mode and opacity are set afresh so that the caller's settings don't tint the still, and
    // restored for whatever is painted next.
    context.save();
    context.setCompositionMode(QPainter::CompositionMode_SourceOver);
    context.setOpacity(1.0);
    context.setRenderHint(QPainter::SmoothPixmapTransform);
    // The fitted rectangle is centred, so it is the same measured from either edge.
    context.drawImage(placed, picture);
    context.restore();
}

std::pair<std::shared_ptr<VCMovie>, fftime> DVDTitleData::placeInMovies(fftime t) const
{
    const MovieList movies = vcmovies();
    fftime loop = 0;
    for (const auto& movie : movies) {
        loop += std::max<fftime>(movie->trimDuration(), 0);
    }
    // The minimum keeps the modulo below from dividing by zero. With movies of 4 and 6 time bases
    // the loop is 10: a time of 17 leaves 7, which passes the first movie and lands 3 into the
    // second.
    loop = std::max<fftime>(loop, lm_default_time_base());
    fftime rest = t % loop;
    for (const auto& movie : movies) {
        const fftime length = std::max<fftime>(movie->trimDuration(), 0);
        if (rest < length) {
            return {movie, movie->timeToMediaTime(rest)};
        }
        rest -= length;
    }
    // Reached when there are no movies, or when they are shorter than the minimum loop and the
    // time falls in the gap after them; nothing is drawn then.
    return {nullptr, 0};
}

void DVDTitleData::decodeFrame(const std::shared_ptr<VCMovie>& movie, fftime mediaTime,
    const std::function<void(const fm::EffectImage&)>& draw)
{
    const LMFFMovie::Ptr ff = movie ? movie->ffmovie() : nullptr;
    if (!ff) {
        return;
    }
    // Times that stay or move forward in the same movie decode on without a seek. Another movie,
    // or a step back as when a single movie loops, needs one.
    if (lastPlayMovie_.get() != movie || mediaTime < lastPlayTime_.load()) {
        lastPlayMovie_.set(movie);
        ff->setCurrentTime(std::max<fftime>(mediaTime, 0));
        ff->flushOperation();
        seekCount_.fetch_add(1);
    }
    // The call waits until done because the callback holds draw, and through it the caller's
    // locals, by reference.
    ff->decodeImageAtTime(
        mediaTime,
        [&draw](const LMMovieImage::Ptr& frame) {
            if (!frame) {
                return;
            }
            const fm::EffectImage image = frame->currentEffectImage();
            if (image.isNull() || image.isInfinite() || image.extent().isEmpty()) {
                return;
            }
            draw(image);
        },
        true);
    lastPlayTime_.store(mediaTime);
}

// With a shorter queue, prepareVideoFrame would push out pictures not yet drawn, and drawVideo
// would have to decode them again behind the current position.
static_assert(DVDTitleData::kMostPrepared >= size_t(VCVideoConverter::kMaxFramesInFlight),
    "every picture the menu's converter asks for ahead must be able to wait for its drawing");

void DVDTitleData::prepareVideoFrame(int64_t t, const QSize& pixels)
{
    t = std::max<int64_t>(t, 0);
    if (drawsStill(t) || pixels.isEmpty()) {
        return;
    }
    if (const auto road = road_.get()) {
        // The road gives each picture once: none is dropped for being early (the menu's
        // converter asks for only a few frames ahead, and they are small).
        Prepared made {t, pixels, road->pictureAt(t, pixels)};
        prepared_.update([&](std::deque<Prepared>& waiting) { waiting.push_back(std::move(made)); });
        return;
    }
    const auto [movie, mediaTime] = placeInMovies(t);
    if (!movie || !movie->ffmovie()) {
        return;
    }
    // The picture stays null when nothing could be decoded, and is queued all the same: drawVideo
    // takes it as an answer and does not decode that time again.
    Prepared made {t, pixels, {}};
    decodeFrame(movie, mediaTime,
        [&made](const fm::EffectImage& image) { made.picture = image.render(image.extent(), made.pixels); });
    prepared_.update([&](std::deque<Prepared>& waiting) {
        waiting.push_back(std::move(made));
        while (waiting.size() > kMostPrepared) {
            waiting.pop_front();
        }
    });
}

void DVDTitleData::drawVideo(fftime t, QPainter& context, const QRectF& target)
{
    // The size drawing an effect image renders it at (LMBitmapImage::drawImage).
    const QSizeF device = context.deviceTransform().mapRect(target).size();
    // Sizes are rounded up, so 100.2 x 75 becomes 101 x 75. A prepared picture is used only if its
    // size equals this exactly.
    const QSize pixels(
        std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    std::optional<QImage> ready;
    prepared_.update([&](std::deque<Prepared>& waiting) {
        // Pictures older than the time asked for are skipped for good, later ones stay. With 0, 40
        // and 80 waiting, a call for 40 drops 0, takes 40 and leaves 80.
        while (!waiting.empty() && waiting.front().t < t) {
            waiting.pop_front();
        }
        if (!waiting.empty() && waiting.front().t == t && waiting.front().pixels == pixels) {
            ready = std::move(waiting.front().picture);
            waiting.pop_front();
        }
    });
    if (!ready) {
        if (const auto road = road_.get()) {
            ready = road->pictureAt(t, pixels);
        }
    }
    // A null picture still counts as ready: the slot is left unpainted instead of falling through
    // to a decode.
    if (ready) {
        if (!ready->isNull()) {
            LMBitmapImage::drawImage(context, *ready, target);
        }
        return;
    }
    const auto [movie, mediaTime] = placeInMovies(t);
    decodeFrame(movie, mediaTime,
        [&](const fm::EffectImage& image) { LMBitmapImage::drawImage(context, image, target); });
}
