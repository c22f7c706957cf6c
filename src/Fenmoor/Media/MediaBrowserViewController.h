#pragma once
// MediaBrowserViewController: the media browser page of the media panel: the person's
// pictures, movies and music folders (QStandardPaths; each shown when it exists) as a
// folder tree filled lazily as it opens, and the chosen folder's images, videos and
// sounds as icons to drag onto the tracks (the same drag and thumbnails as the
// recordings pages). Hidden entries and the application's own data folders are left
// out; nothing is deleted or renamed here.
//
// Threads: GUI thread only.

#include <QString>
#include <QWidget>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class RecordBrowserModel;
class RecordImageBrowserView;

class MediaBrowserViewController : public QWidget {
    Q_OBJECT
public:
    struct Root {
        QString title;
        QString path;
    };
    // The roots that exist: Pictures, Movies, Music.
    static std::vector<Root> roots();
    // The visible subfolders of `folder`, by name, without the application's data folder.
    static QStringList subfolders(const QString& folder);

    explicit MediaBrowserViewController(QWidget* parent = nullptr);

    // Opens root `mainItem` (and its subfolder `subItem` when there is one, else the root
    // itself), lists it and sets the icon zoom (0..1).
    void initialyExpandMainItem(int mainItem, int subItem, double zoomRatio);
    void zoomValueChange(double value);
    // Lists a folder in the icon view.
    void showFolder(const QString& path);

    QTreeWidget* folderTree() const { return tree_; }
    RecordBrowserModel* model() const { return model_; }
    RecordImageBrowserView* filesView() const { return files_; }

private:
    void fillChildren(QTreeWidgetItem* item);

    QTreeWidget* tree_;
    RecordBrowserModel* model_;
    RecordImageBrowserView* files_;
};
