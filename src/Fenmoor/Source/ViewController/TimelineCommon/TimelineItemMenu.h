#pragma once
// TimelineItemMenu: the context menu of a timeline item, described by its logic class
// (title and entries) and made into a QMenu by makeContextMenu, so tests read the very
// menu a right click shows.
//
// Threads: GUI thread only.

#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QWidget;

struct ContextMenuEntry {
    QString text;
    std::function<void()> action;
};

struct ContextMenuSpec {
    QString title;
    std::vector<ContextMenuEntry> entries;
};

// A menu with the spec's title and entries (no key equivalents), owned by `parent`.
QMenu* makeContextMenu(const ContextMenuSpec& spec, QWidget* parent);
