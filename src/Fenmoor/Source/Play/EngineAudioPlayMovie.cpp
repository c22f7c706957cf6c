#include "Fenmoor/Source/Play/EngineAudioPlayMovie.h"

#include "Fenmoor/Source/Convert/VCMovie.h"

EngineAudioPlayMovie::~EngineAudioPlayMovie()
{
    // A player lets its movie go while it may still sound (a clip dropped mid-play).
    movie_->pause();
}

AudioPlayMovie::Ptr EngineAudioPlayMovie::open(const QString& path)
{
    const auto movie = LMSegmentMovie::movieWithPath<VCMovie>(path);
    LMFFMovie::Ptr engine = movie ? movie->ffmovie() : nullptr;
    if (!engine) {
        return nullptr;
    }
    return std::make_shared<EngineAudioPlayMovie>(std::move(engine));
}
