#pragma once
// RecordDragRule: which drag operations a recording offers. Dragged within the
// application (onto a track) it moves; dragged to another application it copies. Qt
// cannot tell the source where a drag will land, so the source offers both with copy as
// the default, and the application's own drop targets take a drag that comes from inside
// the application as a move (acceptDrop). A move never deletes the recording: the tracks
// import the file, and the recordings folder keeps it.
//
// Threads: GUI thread only.

#include <QMimeData>
#include <QStringList>

class QDropEvent;

namespace fm::media {

struct RecordDragRule {
    static Qt::DropActions supportedActions() { return Qt::CopyAction | Qt::MoveAction; }
    static Qt::DropAction defaultAction() { return Qt::CopyAction; }
    static Qt::DropAction operationFor(bool insideApplication)
    {
        return insideApplication ? Qt::MoveAction : Qt::CopyAction;
    }

    // The drag's data: the recordings as file URLs (the file-names type).
    static QMimeData* mimeDataForFiles(const QStringList& paths);

    // For a drop target of the application (enter, move or drop event): a drag from
    // inside the application is taken as a move, one from outside as a copy. Returns
    // false (and ignores the event) when it carries no files.
    static bool acceptDrop(QDropEvent* event);
};

} // namespace fm::media
