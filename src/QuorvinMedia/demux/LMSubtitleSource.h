#pragma once
// LMSubtitleSource: a subtitle file (.srt, .ass, ...) opened as a media source, so that a
// movie can show its text over its pictures. Same threads, ownership and failure rules
// as LMMediaSource.

#include "QuorvinMedia/demux/LMMediaSource.h"

class LMSubtitleSource : public LMMediaSource {
public:
    static std::shared_ptr<LMSubtitleSource> subtitleWithPath(const QString& path);
    using LMMediaSource::LMMediaSource;

    bool isSubtitle() const override { return true; }
    std::shared_ptr<LMMediaSource> copy() const override;
};
