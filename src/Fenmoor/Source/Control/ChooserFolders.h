#pragma once
// ChooserFolders: the folder a file chooser opens in. The choosers of photos (and
// videos), of music and of a block's background picture each remember the folder of the
// file last chosen through them, in the application's settings (QSettings()) under
// "LastPhotoFolder", "LastMusicFolder" and "LastBackgroundFolder". A chooser opens in its
// remembered folder while that folder exists; else in the person's Pictures folder
// (photos, background pictures) or Music folder (music), and when that is missing too,
// in the home folder. It never opens in the folder the program was started from.
//
// Threads: GUI thread only (the application's settings).

#include <QString>
#include <QStringList>

namespace fm {

class ChooserFolders {
public:
    enum class Kind { Photos, Music, BackgroundPicture };

    // The folder the chooser of `kind` opens in (see above).
    static QString startFolder(Kind kind);
    // Remembers the folder of the first chosen file; an empty choice (cancelled), a
    // relative path or one whose folder is missing changes nothing.
    static void remember(Kind kind, const QStringList& chosen);

    // The rule without the settings: `last` while it is an existing folder, else
    // `standard` while it is one, else `home`.
    static QString startFolder(const QString& last, const QString& standard, const QString& home);
    // The settings key of a kind.
    static QString key(Kind kind);
};

} // namespace fm
