#pragma once
// VCFFMovieDecoding: the decoding half of a movie source over an engine movie
// (LMFFMovie), for the application's movies and the music converter. Frames are the
// engine's pictures with their effects; sound is the engine's mix.
//
// Threads: as LMFFMovie (any thread; frames are made and handed over on the movie's
// decode queue). Ownership: shares the engine movie.
// Failure: without an engine movie every read fails (the caller keeps its silence),
// frame requests are answered at once with an empty frame, and the queries give 0.

#include "Fenmoor/Source/Convert/VCMovieSource.h"
#include "QuorvinMedia/movie/LMFFMovie.h"

class VCFFMovieDecoding final : public VCMovieSource::Decoding {
public:
    explicit VCFFMovieDecoding(LMFFMovie::Ptr movie)
        : movie_(std::move(movie))
    { }
    static std::shared_ptr<VCFFMovieDecoding> create(LMFFMovie::Ptr movie)
    {
        return std::make_shared<VCFFMovieDecoding>(std::move(movie));
    }

    const LMFFMovie::Ptr& ffmovie() const { return movie_; }

    void configOutputFormat(const LMFFAudioFormat& format) override;
    void setDisableVideo(bool disable) override;
    void setExportMovie(bool exportMovie) override;
    void setCurrentTime(fftime t) override;
    void flushOperation() override;
    fftime currentVideoMediaMaxTime() const override;
    void decodeImageAtTime(fftime t, const ImageAction& action, bool waitUntilDone) override;
    bool readSample(std::span<float> buffer, int nb_stream, int frames) override;

private:
    const LMFFMovie::Ptr movie_;
};
