#pragma once
// LMSegmentMovie: one clip as the application places it: the segment [start, stop) of an
// opened LMFFMovie, with an audio fade-in and fade-out and optional extra volume ramps.
// Opening refuses DVD program files (".vob") and DRM-protected sources, turns the output
// frame of rotated video and gives DVD titles their DVD frame size.
//
// Subclasses (the application's movie) are made by the same constructors: pass the
// class, movieWithPath<VCMovie>(path), or a factory. The subclass's own constructor runs,
// and its defaultZoomType override decides the DVD zoom.
//
// Threads: every property is atomic (objects are replaced whole); any thread.
// Ownership: shared; the segment owns its movie and its ramps.
// Failure: constructors return null for ".vob" ("ignore vob"), DRM ("ignore drm"), and
// sources with neither audio nor video.

#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "QuorvinMedia/movie/LMSegmentMovieFade.h"
#include "platform/foundation/Guarded.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class LMSegmentMovie : public std::enable_shared_from_this<LMSegmentMovie> {
public:
    using Ptr = std::shared_ptr<LMSegmentMovie>;
    using FadeList = std::vector<LMSegmentMovieFade::Ptr>;
    // Makes a new, empty instance of the class to be built.
    using Factory = std::function<Ptr()>;

    template <class T> static Factory factory()
    {
        return [] { return std::make_shared<T>(); };
    }

    static Ptr movieWithPath(const QString& path, const Factory& make);
    static Ptr movieWithSource(const std::shared_ptr<LMMediaSource>& source, const Factory& make);
    static Ptr movieWithMedias(const LMFFMovie::MediaList& medias, const Factory& make);
    static Ptr movieWithFFmovie(const LMFFMovie::Ptr& movie, const Factory& make);
    static Ptr movieWithEmptyFFMovie(const Factory& make);
    // Whether the constructors refuse the file by its name: a DVD program file (".vob" in
    // any case, such as a title's "VTS_01_1.VOB" or its parts joined), whatever it holds.
    // Inline: the shell's checks ask it without the movie layer.
    static bool isDVDProgramFile(const QString& path)
    {
        return path.endsWith(QLatin1String(".vob"), Qt::CaseInsensitive);
    }

    template <class T = LMSegmentMovie> static std::shared_ptr<T> movieWithPath(const QString& path)
    {
        return std::static_pointer_cast<T>(movieWithPath(path, factory<T>()));
    }
    template <class T = LMSegmentMovie>
    static std::shared_ptr<T> movieWithSource(const std::shared_ptr<LMMediaSource>& source)
    {
        return std::static_pointer_cast<T>(movieWithSource(source, factory<T>()));
    }
    template <class T = LMSegmentMovie>
    static std::shared_ptr<T> movieWithMedias(const LMFFMovie::MediaList& medias)
    {
        return std::static_pointer_cast<T>(movieWithMedias(medias, factory<T>()));
    }
    template <class T = LMSegmentMovie>
    static std::shared_ptr<T> movieWithFFmovie(const LMFFMovie::Ptr& movie)
    {
        return std::static_pointer_cast<T>(movieWithFFmovie(movie, factory<T>()));
    }
    template <class T = LMSegmentMovie> static std::shared_ptr<T> movieWithEmptyFFMovie()
    {
        return std::static_pointer_cast<T>(movieWithEmptyFFMovie(factory<T>()));
    }

    LMSegmentMovie();
    virtual ~LMSegmentMovie();
    LMSegmentMovie(const LMSegmentMovie&) = delete;
    LMSegmentMovie& operator=(const LMSegmentMovie&) = delete;

    LMFFMovie::Ptr ff_movie() const { return ff_movie_.get(); }
    void setFf_movie(LMFFMovie::Ptr movie) { ff_movie_.set(std::move(movie)); }
    LMFFMovie::Ptr ffmovie() const { return ff_movie(); }
    // Replaces the movie; bounds and fades stay as they are.
    void updateFFMovie(LMFFMovie::Ptr movie) { setFf_movie(std::move(movie)); }

    fftime start() const { return start_.load(); }
    void setStart(fftime t) { start_.store(t); }
    fftime stop() const { return stop_.load(); }
    void setStop(fftime t) { stop_.store(t); }
    // stop − start, or 0 when that is negative.
    fftime duration() const;
    fftime fadeIn() const { return fadeIn_.load(); }
    void setFadeIn(fftime t) { fadeIn_.store(t); }
    fftime fadeOut() const { return fadeOut_.load(); }
    void setFadeOut(fftime t) { fadeOut_.store(t); }
    FadeList audioFades() const { return audioFades_.get(); }
    void setAudioFades(FadeList fades) { audioFades_.set(std::move(fades)); }
    int32_t player_id() const { return player_id_.load(); }
    void setPlayer_id(int32_t id) { player_id_.store(id); }

    // The zoom type of a DVD title of this movie: 4 for a 4:3 title, 3 for any other, 2
    // when the movie is not a DVD title.
    virtual int32_t defaultZoomType() const;
    // For a DVD title: the effector's zoom type and the DVD frame size.
    void updateDVDVideoSize();

    // The ramps in force: the two fades (shrunk in proportion when together longer than
    // the segment), then the extra ramps. A new list on every call.
    FadeList getEffectedFades() const;
    float audioVolumeAtTime(fftime t) const;
    // Scales `size` bytes of float samples in place by the gain at `time`, unless the
    // gain is within 0.01 of 1.
    void processAudio(float* buffer, size_t size, fftime time) const;

    // CUE sheets: track records with "title", "performer", "gap_start", "track_start",
    // "start", "stop" (fftime as qlonglong) and "file".
    static QList<QVariantMap> decodeCueString(const QString& text);
    static QStringList componentsSeparatedByCueSpace(const QString& line);
    static fftime fftimeFromCueTime(const QString& time);

private:
    std::shared_ptr<LMMediaSource> lastVideoSource() const;

    fm::Guarded<LMFFMovie::Ptr> ff_movie_;
    std::atomic<fftime> start_ {0};
    std::atomic<fftime> stop_ {0};
    std::atomic<fftime> fadeIn_ {0};
    std::atomic<fftime> fadeOut_ {0};
    fm::Guarded<FadeList> audioFades_;
    std::atomic<int32_t> player_id_ {0};
};
