#pragma once
// TimelineOutputMusicItem: one audio piece of a timeline export: a stretch of a sound
// or movie file placed at a time of the timeline, with its gain and fades. The main
// window makes one per piece of the music, video-sound and voice-over tracks; the
// timeline export encodes and places each. Archived and copied by its keys "path",
// "mediaStart", "mediaDuration", "start", "volume", "fadeIn", "fadeOut" (seconds, the
// volume a factor); `name`, what the export says of the piece, is no key of it.
//
// Threads: made on one thread and handed over whole; not changed afterwards.

#include "QuorvinMedia/core/CodingBase.h"

#include <QString>

class TimelineOutputMusicItem : public CodingBaseWith<TimelineOutputMusicItem> {
    FM_ARCHIVABLE_CLASS(TimelineOutputMusicItem)

public:
    static const fm::KeyValueTable<TimelineOutputMusicItem>& keyValueTable();
    // The name the person knows the piece's file by: `name`, or the path's file name.
    QString shownName() const;

    QString path;
    // The file as the person knows it, for what the export says of the piece (shownName).
    QString name;
    double mediaStart = 0.0;
    double mediaDuration = 0.0;
    double start = 0.0;
    float volume = 1.0f;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
};

FM_REGISTER_ARCHIVABLE(TimelineOutputMusicItem)
