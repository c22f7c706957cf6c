#pragma once
// RecordImageBrowserView: the icon list of a recordings page and its drag source. Each
// item carries its file's path under kPathRole; a drag carries the chosen files with the
// operations of RecordDragRule (move inside the application, copy outside), and never
// removes an item or a file whatever the drop did.
//
// Each item is a tile of the grid's size: its picture fitted into the icon size with its
// name under it, so what is drawn is what takes a press, a thumbnail that arrives later
// changes neither, and no name is covered; nothing is drawn outside its tile, so the
// rubber band's repaints (of the tiles it passes over) leave nothing half drawn.
//
// Threads: GUI thread only.

#include <QListView>

class RecordImageBrowserView : public QListView {
    Q_OBJECT
public:
    static constexpr int kPathRole = Qt::UserRole + 1;

    explicit RecordImageBrowserView(QWidget* parent = nullptr);

    // The paths of the chosen items, in the list's order.
    QStringList selectedPaths() const;

signals:
    // The operation a drag ended with (Qt::IgnoreAction when it was dropped nowhere).
    void dragFinished(Qt::DropAction action);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
