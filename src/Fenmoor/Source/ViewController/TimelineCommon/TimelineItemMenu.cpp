/*
 * Builds a QMenu with one action per entry, in the spec's order.
 */
#include "TimelineItemMenu.h"

#include <QMenu>

QMenu* makeContextMenu(const ContextMenuSpec& spec, QWidget* parent)
{
    auto* menu = new QMenu(spec.title, parent);
    menu->setAccessibleName(spec.title);
    for (const ContextMenuEntry& entry : spec.entries) {
        QAction* action = menu->addAction(entry.text);
        if (entry.action) {
            // Copies the entry's function, so the menu can outlive the spec.
            QObject::connect(action, &QAction::triggered, menu, [run = entry.action] { run(); });
        }
    }
    return menu;
}
