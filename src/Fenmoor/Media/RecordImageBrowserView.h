#pragma once
// RecordImageBrowserView: the icon list of a recordings page and its drag source. Each
// item carries its file's path under kPathRole; a drag carries the chosen files with the
// operations of RecordDragRule (move inside the application, copy outside), and never
// removes an item or a file whatever the drop did.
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
