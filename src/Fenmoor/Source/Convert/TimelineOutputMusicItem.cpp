/*
 * Ties a sound piece's fields to the keys they are stored under, and picks the name shown for it.
 */
#include "Fenmoor/Source/Convert/TimelineOutputMusicItem.h"

#include <QFileInfo>

const fm::KeyValueTable<TimelineOutputMusicItem>& TimelineOutputMusicItem::keyValueTable()
{
    // Built once, on the first call, and shared by later ones; name has no key here.
    static const fm::KeyValueTable<TimelineOutputMusicItem> table {
        fm::kvField("path", &TimelineOutputMusicItem::path),
        fm::kvField("mediaStart", &TimelineOutputMusicItem::mediaStart),
        fm::kvField("mediaDuration", &TimelineOutputMusicItem::mediaDuration),
        fm::kvField("start", &TimelineOutputMusicItem::start),
        fm::kvField("volume", &TimelineOutputMusicItem::volume),
        fm::kvField("fadeIn", &TimelineOutputMusicItem::fadeIn),
        fm::kvField("fadeOut", &TimelineOutputMusicItem::fadeOut),
    };
    return table;
}

QString TimelineOutputMusicItem::shownName() const
{
    // Without a name, "/music/song.mp3" is shown as "song.mp3".
    return name.isEmpty() ? QFileInfo(path).fileName() : name;
}
