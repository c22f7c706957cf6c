#pragma once
// The audio effect units (LMEffectAudioUnit) as the movie's audio-effect hook: the
// factory every movie uses unless another one is set (LMFFMovie::setAudioEffectFactory).
// Each instance it makes runs one channel; LMStereoAudioEffect asks it for two.
//
// Threads: the factory may be called from any thread; an instance is used by one
// thread at a time. Failure: no instance (null) when the info makes no effect.

#include "QuorvinMedia/movie/LMMovieAudioEffect.h"

LMMovieAudioEffectFactory lmEffectAudioUnitFactory();
