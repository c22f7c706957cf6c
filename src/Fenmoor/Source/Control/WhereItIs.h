#pragma once
// WhereItIs: says in words where a finished export is, for when the desktop cannot show
// it (no file manager, no default player): the message, then the file's name and the
// folder that holds it on a line of its own, with "OK" and "Copy Path", which puts the
// file's whole path on the clipboard. The movie and the DVD (folder or image) end alike.
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/Asker.h"

#include <QString>

namespace fm {

inline const QString kCopyPath = QStringLiteral("Copy Path");
// %1 the folder, %2 the file's name.
inline const QString kIsInTheFolder = QStringLiteral("\u201c%2\u201d is in the folder\n%1");

// The question that says where `path` is, under `message` ("Your movie is ready.").
AskRequest whereItIsRequest(const QString& message, const QString& path);
// Asks it; "Copy Path" copies the path.
void tellWhereItIs(Asker& asker, const QString& message, const QString& path);

} // namespace fm
