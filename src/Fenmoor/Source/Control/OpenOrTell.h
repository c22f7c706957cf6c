#pragma once
// OpenOrTell: opens a web page or a folder on the desktop, and where the desktop cannot
// (no browser or file manager set up, or the one set up fails, at once or later) says so
// through the asker, with the address or the folder's path on a line of its own and a
// button that copies it, so that the person can get there by hand. The help pages, a
// service's upload page and the export window's folders open this way.
//
// Threads: GUI thread only. The desktop services and the asker outlive the call and what
// it leaves behind; a late failure is told only while `context` (the window that asked)
// lives, when one is given.

#include "Fenmoor/Source/Control/Asker.h"

#include <QString>
#include <QUrl>

class QObject;

namespace fm {

class DesktopServices;

inline const QString kPageNotOpened = QStringLiteral("The page could not be opened.");
inline const QString kFolderNotOpened = QStringLiteral("The folder could not be opened.");
// %1 the address.
inline const QString kOpenAddress = QStringLiteral("Open this address in a web browser:\n%1");
// %1 the folder.
inline const QString kOpenFolder = QStringLiteral("Open this folder in a file manager:\n%1");
inline const QString kCopyAddress = QStringLiteral("Copy Address");

// What is said when `url` (a web address, or a local folder) could not be opened.
AskRequest cannotOpenRequest(const QUrl& url);
// Asks it; the copy button puts the address or the path on the clipboard.
void tellCannotOpen(Asker& asker, const QUrl& url);

// Opens `url` (a web address) or the local folder it names, and tells when it cannot.
void openOrTell(DesktopServices& desktop, Asker& asker, const QUrl& url, QObject* context);
// Shows the folder `path` in the file manager (selected in its parent), and tells when it
// cannot.
void revealOrTell(DesktopServices& desktop, Asker& asker, const QString& path, QObject* context);

} // namespace fm
