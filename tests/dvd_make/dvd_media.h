#pragma once
// Media for the authoring tests: short MPEG-2/AC-3 DVD streams written with the engine,
// and what a finished disc holds, read back with libdvdread and isoinfo.

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

namespace dvdtest {

struct StreamSpec {
    bool pal = false;
    bool wide = true;
    double seconds = 2;
};

// Writes a DVD stream of the picture (scaled to the disc's frame) with a quiet tone; the
// picture may change with the frame number. False, with a test failure, when the engine
// refuses.
bool writeDvdStream(
    const QString& path, const StreamSpec& spec, const std::function<QImage(int frame)>& picture);
bool writeDvdStream(const QString& path, const StreamSpec& spec, const QColor& colour);

struct DiscInfo {
    bool opened = false;
    int titles = -1; // titles in the video manager's title table
    int menuPgcs = -1; // program chains of the first title set's menus
    int menuButtons = -1; // buttons of the first menu's first navigation packet
    double firstTitleSeconds = -1; // playback time of the first title set's first program chain
};

// A DVD-Video folder (the folder that holds VIDEO_TS) or an ISO image.
DiscInfo readDisc(const QString& path);

// The volume id that `isoinfo -d` reports, or an empty string.
QString isoVolumeName(const QString& isoPath);

} // namespace dvdtest
