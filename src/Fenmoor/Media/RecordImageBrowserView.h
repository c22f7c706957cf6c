#pragma once
// RecordImageBrowserView: the icon list of a recordings page and its drag source. Each
// item carries its file's path under kPathRole; a drag carries the chosen files with the
// operations of RecordDragRule (move inside the application, copy outside), and never
// removes an item or a file whatever the drop did.
//
// Each item is a tile of the grid's size: its picture fitted into the icon size with its
// name under it, so what is drawn is what takes a press, a thumbnail that arrives later
// changes neither, and no name is covered; a tile whose item says why it has no picture
// (kNoteRole: a picture too large to show) has those words in a frame in the picture's
// place. Nothing is drawn outside its tile, so the rubber band's repaints (of the tiles
// it passes over) leave nothing half drawn. Tiles are all of one size and laid out in
// batches, so a folder of tens of thousands of files lays out without holding the window
// up. After each paint it tells which rows it shows (shownRowsChanged, when they
// changed), which is what gets thumbnails.
//
// Threads: GUI thread only.

#include <QListView>

#include <utility>

class RecordImageBrowserView : public QListView {
    Q_OBJECT
public:
    static constexpr int kPathRole = Qt::UserRole + 1;
    // Words in place of a picture that the item has not (RecordBrowserModel::kNoteRole).
    static constexpr int kNoteRole = Qt::UserRole + 2;

    explicit RecordImageBrowserView(QWidget* parent = nullptr);

    // The paths of the chosen items, in the list's order.
    QStringList selectedPaths() const;

    // The rows shown now, as the last paint found them (first > last: none).
    std::pair<int, int> shownRows() const { return shown_; }

signals:
    // The operation a drag ended with (Qt::IgnoreAction when it was dropped nowhere).
    void dragFinished(Qt::DropAction action);
    // The rows shown changed (first > last: none).
    void shownRowsChanged(int first, int last);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reckonShownRows();

    std::pair<int, int> shown_ {0, -1};
};
