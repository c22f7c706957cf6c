/*
 * Builds the file URLs a drag carries and settles which action a drop target answers with.
 */
#include "RecordDragRule.h"

#include <QDropEvent>
#include <QUrl>

namespace fm::media {

QMimeData* RecordDragRule::mimeDataForFiles(const QStringList& paths)
{
    // Made without a parent: the caller owns it until QDrag::setMimeData takes it over.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) {
        urls.push_back(QUrl::fromLocalFile(p));
    }
    data->setUrls(urls);
    return data;
}

bool RecordDragRule::acceptDrop(QDropEvent* event)
{
    if (!event || !event->mimeData() || !event->mimeData()->hasUrls()) {
        if (event) {
            event->ignore();
        }
        return false;
    }
    // source() is set only for a drag started by this application.
    const Qt::DropAction wanted = operationFor(event->source() != nullptr);
    if (event->possibleActions() & wanted) {
        event->setDropAction(wanted);
        event->accept();
        return true;
    }
    // The source does not offer the wanted action, as with a move-only drag from outside: its own
    // proposal stands.
    event->acceptProposedAction();
    return true;
}

} // namespace fm::media
