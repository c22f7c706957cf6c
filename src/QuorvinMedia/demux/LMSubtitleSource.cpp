/*
 * A subtitle source is built from its path alone, so copy() takes over nothing else from the
 * original.
 */
#include "QuorvinMedia/demux/LMSubtitleSource.h"

#include "QuorvinMedia/core/lm_format.h"

std::shared_ptr<LMSubtitleSource> LMSubtitleSource::subtitleWithPath(const QString& path)
{
    lm_ffmpeg_setup();
    return std::make_shared<LMSubtitleSource>(path);
}

std::shared_ptr<LMMediaSource> LMSubtitleSource::copy() const
{
    return std::make_shared<LMSubtitleSource>(path());
}
