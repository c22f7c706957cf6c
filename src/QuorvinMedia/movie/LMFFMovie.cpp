// LMFFMovie: creation, medias, configuration, the clock and seeking. Frames are in
// LMFFMovieVideo.cpp, audio and playback in LMFFMovieAudio.cpp.
#include "QuorvinMedia/movie/LMFFMovie.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

void LMFFMovie::initialize()
{
    lm_ffmpeg_setup();
}

void LMFFMovie::open_debug_info()
{
    // The set-up sets FFmpeg's log level itself, so it has to run before the debug level is set or
    // it would overwrite it.
    initialize();
    av_log_set_level(AV_LOG_DEBUG);
}

LMFFMovie::Ptr LMFFMovie::create()
{
    initialize();
    // The constructor is protected, which rules out make_shared. The movie must live in a
    // shared_ptr because seek and decodeImage call shared_from_this.
    return Ptr(new LMFFMovie());
}

LMFFMovie::LMFFMovie()
    : cached_movie_image_(LMMovieImage::create())
    , decodeQueue(QStringLiteral("movie decode"), fm::SerialQueue::Reentry::Inline)
{ }

LMFFMovie::~LMFFMovie()
{
    // Pausing comes first because it acts on the output graph, which close lets go of. Queued
    // seeks and blocks hold a shared reference to the movie, so none of them is still waiting when
    // this runs.
    pause();
    close();
}

// Opens the medias under the media lock, then publishes the list without its null entries. The
// duration is the latest end on the movie time line, not a sum: a media at 0 lasting 5000000 and
// one at 4000000 lasting 3000000 give 7000000 microseconds.
void LMFFMovie::openMedias(const MediaList& list)
{
    fftime duration = 0;
    {
        std::lock_guard lock(mediaMutex_);
        for (const MediaPtr& m : list) {
            if (m) {
                m->open();
                duration = std::max(duration, m->movie_position() + m->duration());
            }
        }
    }
    MediaList kept;
    std::copy_if(
        list.begin(), list.end(), std::back_inserter(kept), [](const MediaPtr& m) { return m != nullptr; });
    medias_.set(kept);
    duration_.store(duration);
    // A graph from an earlier call is kept. A new one is made only on the first call or after
    // close.
    if (!audioOutputGraph_.get()) {
        auto graph = LMOutputAudioGraph::create();
        graph->setDelegate(this);
        audioOutputGraph_.set(graph);
    }
    // The first media with video, in list order, supplies videoBitrate; a list without video
    // stores null.
    MediaPtr video;
    for (const MediaPtr& m : kept) {
        if (m->hasVideo()) {
            video = m;
            break;
        }
    }
    videoMedia_.set(video);
    const QSizeF size = videoSize();
    // The picture is drawn at its pixels' shape: the whole coded picture stretched to its
    // shaped size, which is the output frame too (turned later where the file says).
    const QSizeF shaped = videoShapedSize();
    // For 720 x 576 with 64:45 pixels, crop and origin stay 720 x 576 while display and output
    // become 1024 x 576. With square pixels the display size is passed as 0 x 0.
    cached_movie_image_->setCropRect(QRectF(QPointF(0, 0), size));
    cached_movie_image_->setDisplaySize(shaped == size ? QSizeF(0, 0) : shaped);
    cached_movie_image_->setOutputSize(shaped);
    cached_movie_image_->setOriginSize(size);
}

void LMFFMovie::close()
{
    medias_.set({});
    subtitle_.set(nullptr);
    if (auto graph = audioOutputGraph_.get()) {
        // The member is cleared first so that other threads stop finding the graph; the local
        // pointer keeps it alive until it has stopped.
        audioOutputGraph_.set(nullptr);
        // Queued seeks may keep the graph a while: it must not call back into us.
        graph->setDelegate(nullptr);
        graph->stop();
    }
}

void LMFFMovie::configOutputFormat(const LMFFAudioFormat&)
{ }

LMFFAudioFormat LMFFMovie::defaultOutputFormat()
{
    return lm_get_default_audio_format();
}

// Like the four setters after it, this reaches only the medias in the list now. openMedias does
// not pass the settings on, so call them after it.
void LMFFMovie::setExportMovie(bool exportMovie)
{
    export_movie.store(exportMovie);
    for (const MediaPtr& m : medias()) {
        m->setDisableCacheVideo(exportMovie);
    }
}

void LMFFMovie::setDisableVideo(bool disable)
{
    for (const MediaPtr& m : medias()) {
        m->setDisableVideo(disable);
    }
}

void LMFFMovie::setCopy_audio_stream(bool copy)
{
    for (const MediaPtr& m : medias()) {
        m->setCopy_audio_stream(copy);
    }
}

void LMFFMovie::setCopy_video_stream(bool copy)
{
    for (const MediaPtr& m : medias()) {
        m->setCopy_video_stream(copy);
    }
}

void LMFFMovie::setForward_only_key(bool only)
{
    for (const MediaPtr& m : medias()) {
        m->setForward_only_key(only);
    }
}

// --- the clock -----------------------------------------------------------------------

fftime LMFFMovie::currentTimeFrom(const Clock& clock) const
{
    const auto graph = audioOutputGraph_.get();
    const double buffered = graph ? static_cast<double>(graph->bufferFrames()) : 0.0;
    // Frames still waiting in the graph have not been heard, so they are taken off. With 44100
    // decoded and 22050 waiting, the clock stands 500000 microseconds after the seek point.
    const double offset = (clock.decode_samples_ - buffered) / kOutputSampleRate * 1000000.0;
    return clock.seek_point_ + static_cast<fftime>(std::trunc(offset));
}

fftime LMFFMovie::currentTime() const
{
    return currentTimeFrom(clock_.get());
}

void LMFFMovie::resetClock(fftime t)
{
    clock_.set(Clock {t, 0.0});
}

void LMFFMovie::seek(fftime t)
{
    // The clock moves before the work is queued, so currentTime gives the target at once, and
    // runSeek can tell from the seek point whether a later seek has replaced it.
    resetClock(t);
    auto self = shared_from_this();
    auto graph = audioOutputGraph_.get();
    decodeQueue.addOperation([self, t, graph] { self->runSeek(t, graph.get()); });
}

void LMFFMovie::runSeek(fftime t, LMOutputAudioGraph* graph)
{
    // A later seek (or a packet clock) has replaced this one: it will do the work.
    // Audio decoded by operations queued before this seek counted itself into the clock;
    // that audio is dropped with the buffer below, so the count restarts here too.
    const bool current = clock_.update([t](Clock& c) {
        // Seeks are told apart by target alone. With seeks to 1000000 and then 2000000 queued, the
        // first finds 2000000 here and stops; two seeks to the same time both run.
        if (c.seek_point_ != t) {
            return false;
        }
        c.decode_samples_ = 0.0;
        return true;
    });
    if (!current) {
        return;
    }
    // The buffer is emptied before the medias move because its waiting frames are subtracted from
    // the clock. With the count at zero too, updateCurrentMedias reads t itself.
    if (graph) {
        graph->clearBuffer();
    }
    // updateCurrentMedias takes this lock again, which works because the mutex is recursive.
    std::lock_guard lock(mediaMutex_);
    // Forced, since a media that was current and stays so must still move to the new time.
    updateCurrentMedias(true);
    if (MediaPtr sub = subtitle_.get()) {
        // The external subtitle goes back to its start whatever t is.
        sub->seek(0);
    }
}

bool LMFFMovie::flushOperation()
{
    return decodeQueue.waitUntilAllOperationsAreFinished();
}

void LMFFMovie::decodeImage(const std::function<void()>& block, bool waitUntilDone)
{
    if (!block) {
        return;
    }
    // Waiting here for an operation on the queue's own thread would never end, so the block runs
    // directly.
    if (decodeQueue.isCurrentThread()) {
        block();
        return;
    }
    auto self = shared_from_this();
    if (!waitUntilDone) {
        // The block is copied, as the caller may have returned before it runs.
        decodeQueue.addOperation([self, block] { block(); });
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // The block and the promise are captured by reference, which holds because this call stays in
    // wait until the promise is set.
    decodeQueue.addOperation([self, &block, &done] {
        block();
        done.set_value();
    });
    finished.wait();
}

// --- medias --------------------------------------------------------------------------

LMFFMovie::MediaList LMFFMovie::medias(const MediaList& list, const MediaFilter& filter)
{
    MediaList out;
    for (const MediaPtr& m : list) {
        if (!filter || filter(m)) {
            out.push_back(m);
        }
    }
    return out;
}

LMFFMovie::MediaList LMFFMovie::filterMedias(const MediaFilter& filter) const
{
    return medias(medias(), filter);
}

LMFFMovie::MediaList LMFFMovie::audios() const
{
    return filterMedias([](const MediaPtr& m) { return m->hasAudio(); });
}

LMFFMovie::MediaList LMFFMovie::videos() const
{
    return filterMedias([](const MediaPtr& m) { return m->hasVideo(); });
}

bool LMFFMovie::hasAudio() const
{
    return !audios().empty();
}

bool LMFFMovie::hasVideo() const
{
    return !videos().empty();
}

bool LMFFMovie::hasSubtitle() const
{
    // An external subtitle settles the answer without a look at its streams.
    if (subtitle_.get()) {
        return true;
    }
    return !filterMedias([](const MediaPtr& m) { return m->hasSubtitle(); }).empty();
}

// Goes by the marks updateCurrentMedias left, so after a seek it answers for the old position
// until the queued work has run.
LMFFMovie::MediaPtr LMFFMovie::currentVideoMedia() const
{
    for (const MediaPtr& m : medias()) {
        if (m->isCurrentSynced() && m->hasVideo()) {
            return m;
        }
    }
    return nullptr;
}

LMFFMovie::MediaPtr LMFFMovie::currentAudioMedia() const
{
    for (const MediaPtr& m : medias()) {
        if (m->isCurrentSynced() && m->hasAudio()) {
            return m;
        }
    }
    return nullptr;
}

// Works from positions alone, whatever the current marks say. The end is exclusive: where one
// media ends at 5000000 and the next starts there, 5000000 belongs to the next.
LMFFMovie::MediaPtr LMFFMovie::videoMediaAtTime(fftime t) const
{
    for (const MediaPtr& m : medias()) {
        const fftime pos = m->movie_position();
        if (pos <= t && t < pos + m->duration() && m->hasVideo()) {
            return m;
        }
    }
    return nullptr;
}

fftime LMFFMovie::currentVideoMediaMaxTime() const
{
    const MediaPtr m = currentVideoMedia();
    return m ? m->movie_position() + m->duration() : 0;
}

// The last match in list order wins, so with several medias the format and codec queries describe
// the last one that has the stream.
LMFFMovie::MediaPtr LMFFMovie::lastMediaWhere(const MediaFilter& filter) const
{
    const MediaList list = filterMedias(filter);
    return list.empty() ? nullptr : list.back();
}

void LMFFMovie::updateCurrentMedias(bool force)
{
    std::lock_guard lock(mediaMutex_);
    // The clock is read once, so all medias are judged against the same time even if it moves
    // meanwhile.
    const fftime t = currentTime();
    const MediaList list = medias();
    const auto videoCount
        = std::count_if(list.begin(), list.end(), [](const MediaPtr& m) { return m->hasVideo(); });
    for (const MediaPtr& m : list) {
        const fftime pos = m->movie_position();
        const fftime end = pos + m->duration();
        // The last picture of the only video stays on screen after it ends.
        const bool current = (pos <= t && t < end) || (t > end && videoCount == 1 && m->hasVideo());
        // A media that stays current is left to read on, as seeking it each time would break its
        // run. The target is in the media's own time: clock 7000000 with position 5000000 seeks to
        // 2000000.
        if (current && (force || !m->isCurrentSynced())) {
            m->seek(t - pos);
        }
        // Set after the test above, which needs the previous mark to see that a media has just
        // become current.
        m->setIsCurrentSynced(current);
    }
}

// --- stream information -----------------------------------------------------------------

LMFFAudioFormat LMFFMovie::audioFormat() const
{
    const MediaPtr m = lastMediaWhere([](const MediaPtr& x) { return x->hasAudio(); });
    return m ? m->audioFormat() : LMFFAudioFormat {};
}

int64_t LMFFMovie::audioBitrate() const
{
    const MediaPtr m = lastMediaWhere([](const MediaPtr& x) { return x->hasAudio(); });
    return m ? m->audioBitrate() : 0;
}

int LMFFMovie::audioCodec() const
{
    const MediaPtr m = lastMediaWhere([](const MediaPtr& x) { return x->hasAudio(); });
    // Zero, FFmpeg's AV_CODEC_ID_NONE, stands for no media or no open audio stream.
    return m && m->audioStream() ? m->audioStream()->get_codec_id() : 0;
}

LMFFVideoFormat LMFFMovie::videoFormat() const
{
    const MediaPtr m = lastMediaWhere([](const MediaPtr& x) { return x->hasVideo(); });
    return m ? m->videoFormat() : LMFFVideoFormat {};
}

int LMFFMovie::videoCodec() const
{
    const MediaPtr m = lastMediaWhere([](const MediaPtr& x) { return x->hasVideo(); });
    return m && m->videoStream() ? m->videoStream()->get_codec_id() : 0;
}

int64_t LMFFMovie::videoBitrate() const
{
    const MediaPtr m = videoMedia_.get();
    return m ? m->videoBitrate() : 0;
}

int64_t LMFFMovie::fileBitrate() const
{
    const MediaList list = medias();
    return list.empty() ? 0 : list.back()->fileBitrate();
}

QStringList LMFFMovie::audioStreams() const
{
    const MediaList list = medias();
    if (list.empty()) {
        return {};
    }
    MediaPtr m = list.front();
    // A DVD in first place is asked for its names even when it reports no audio. Otherwise the
    // first media with audio answers.
    if (!(m->source() && m->source()->isDVD()) && !m->hasAudio()) {
        const MediaList withAudio = audios();
        if (withAudio.empty()) {
            return {};
        }
        m = withAudio.front();
    }
    return m->audioNames();
}

QStringList LMFFMovie::subtitleStreams() const
{
    const MediaList list = medias();
    return list.empty() ? QStringList {} : list.front()->subtitleNames();
}

LMFFMedia::IndexSet LMFFMovie::selectAudioStreams() const
{
    const MediaList list = medias();
    return list.empty() ? LMFFMedia::IndexSet {} : list.front()->selectAudios();
}

LMFFMedia::IndexSet LMFFMovie::selectSubtitleStreams() const
{
    const MediaList list = medias();
    return list.empty() ? LMFFMedia::IndexSet {} : list.front()->selectSubtitles();
}

// The same indexes go to every media, while selectAudioStreams reads back only the first one's.
// The lock keeps the switch from falling in the middle of a read.
void LMFFMovie::setSelectAudioStreams(const LMFFMedia::IndexSet& streams)
{
    std::lock_guard lock(mediaMutex_);
    for (const MediaPtr& m : medias()) {
        m->setSelectAudios(streams);
        m->updateSelectStreams();
    }
}

void LMFFMovie::setSelectSubtitleStreams(const LMFFMedia::IndexSet& streams)
{
    std::lock_guard lock(mediaMutex_);
    for (const MediaPtr& m : medias()) {
        m->setSelectSubtitles(streams);
        // Applied after the new set is stored, media by media, under the same lock as seeking and
        // decoding.
        m->updateSelectStreams();
    }
}
