#pragma once
// ExportTargets: the five places an export can go, as one table that the export menu,
// the export window and the export coordinator share: the menu tile (title, image,
// action), the window's title, icon, label, explanation and format list, the log name,
// and what is done with the finished movie on this desktop.
//
// The menu tiles are made in the order of menuOrder() (tile i at y 40 * i + 2, so the
// first is lowest); the share type is what the export window and the coordinator use.
//
// Threads: any (constant data).

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <vector>

// Where an export goes.
enum ExportShareType : int32_t {
    kExportShareDVD = 0,
    kExportShareMediaLibrary = 1, // "iTunes": the movie opens in the default player
    kExportShareMovie = 2,
    kExportShareFacebook = 3,
    kExportShareYouTube = 4,
};

namespace fm::exporting {

// What happens to a finished movie.
enum class AfterExport {
    None, // the DVD: its own work follows
    OpenFile, // opened with the desktop's default application
    Reveal, // shown in the file manager
    RevealAndOpenPage, // shown, and the service's upload page opened in the browser
};

struct ExportTarget {
    int32_t shareType = kExportShareMovie;
    QString menuTitle; // "Movie..."
    QString menuImage; // "Local.png"
    QString logName; // "ExportMovie"
    QString windowTitle; // "Movie"
    QString label; // "Movie:"
    QString explanation;
    QStringList formats;
    AfterExport after = AfterExport::None;
    QUrl page; // for RevealAndOpenPage
};

// The target of a share type; nullptr for any other value.
const ExportTarget* target(int shareType);
// The share types of the menu's tiles, in the order they are made.
const std::vector<int32_t>& menuOrder();
// The share type of a menu title ("DVD...", ...), or -1.
int shareTypeForMenuTitle(const QString& title);

} // namespace fm::exporting
