#pragma once
// MediaBrowserViewController: the media browser page of the media panel: the person's
// pictures, movies and music folders (QStandardPaths; each shown when it exists) as a
// folder tree filled as it opens, and the chosen folder's images, videos and sounds as
// icons to drag onto the tracks (the same drag and thumbnails as the recordings pages).
// Hidden entries and the application's own data folders are left out; nothing is deleted
// or renamed here.
//
// The page follows its folders while it runs, as a file browser does: a root folder made
// or removed (the home folder and the other places the roots live in are watched), a
// subfolder of an opened folder made or removed, and the files of the chosen folder
// added, removed or changed (RecordBrowserModel keeps the items that did not change).
// While it is hidden a change heard only marks the tree or the files stale: its files
// are neither listed nor thumbnailed (RecordBrowserModel::setActive), its tree is not
// read, and showing it reads what went stale, once. Only the shown rows (and a screenful
// ahead) get thumbnails. The tree's folders are read on a pool thread (a scan at a time,
// the places it found to watch coming back with it), never on the GUI thread: the
// person's folders may be large or on a slow disk. Opening a root
// (initialyExpandMainItem) waits for the root to be there, one made later included.
//
// A folder renamed away with another made under its name, or a file system mounted over
// it (or over a folder above it), is followed as what the path names now (FolderWatch
// follows paths, not the folders once found there). The watches look at the folders on
// threads of their own.
//
// The folder the person chose (the opening's included) stays their choice while the tree
// changes: when a scan finds it gone, the tree stands on a neighbour, whose files are
// shown meanwhile; once it is back (renamed back, a mount over it gone) the tree chooses
// it again, its folders above opened, and lists its files. Only the person's own choice
// of another folder replaces it.
//
// Threads: GUI thread, except the scans of the tree, which hold only paths and post what
// they found back, and the watches' threads.

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class FolderWatch;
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

    // What the tree shows, as a scan finds it on disk (any thread): the roots, the
    // subfolders of each opened folder that is there, and the folders whose changes
    // change the tree (where the roots live, the roots, the opened folders).
    struct TreeScan {
        std::vector<Root> roots;
        std::map<QString, QStringList> subfolders;
        QStringList watched;
    };
    static TreeScan scanTree(const QStringList& openedFolders);

    explicit MediaBrowserViewController(QWidget* parent = nullptr);

    // Opens root `mainItem` (and its subfolder `subItem` when there is one, else the root
    // itself), lists it and sets the icon zoom (0..1). A root that is not there yet is
    // opened once it is.
    void initialyExpandMainItem(int mainItem, int subItem, double zoomRatio);
    void zoomValueChange(double value);
    // Lists a folder in the icon view, and follows it: the person's choice.
    void showFolder(const QString& path);
    // Looks at the tree and the chosen folder again.
    void lookAgain();
    // A scan of the tree or a listing is on its way.
    bool isBusy() const;
    // The folder the person chose last (empty: none yet).
    QString chosenFolder() const { return chosen_; }

    QTreeWidget* folderTree() const { return tree_; }
    RecordBrowserModel* model() const { return model_; }
    RecordImageBrowserView* filesView() const { return files_; }

signals:
    // A scan of the tree came in, and the tree shows what it found.
    void treeScanned();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Opening {
        int mainItem = 0;
        int subItem = 0;
    };
    void openFolder(QTreeWidgetItem* item);
    void scan();
    void scanned(const TreeScan& found);
    void mergeChildren(QTreeWidgetItem* parent, const std::vector<Root>& wanted);
    void applyOpening();
    // Lists a folder in the icon view, and follows it, without choosing it.
    void showFiles(const QString& path);
    // Chooses chosen_ in the tree again once its item is there.
    void followChosen();
    // The item of `path` in the tree, or null.
    QTreeWidgetItem* itemOf(const QString& path) const;
    // Walks the tree from its roots down, each item's children only when `visit` goes
    // into it; the item it found, or null.
    enum class Walk { Past, Into, Found };
    QTreeWidgetItem* walkTree(const std::function<Walk(QTreeWidgetItem*)>& visit) const;

    QTreeWidget* tree_;
    RecordBrowserModel* model_;
    RecordImageBrowserView* files_;
    FolderWatch* treeWatch_;
    FolderWatch* filesWatch_;
    // The folders whose subfolders the tree shows or has asked for (kept while a folder is
    // away: back, it is open again).
    QSet<QString> opened_;
    bool scanning_ = false;
    bool scanAgain_ = false;
    std::optional<Opening> opening_;
    QString chosen_;
    // The tree is being changed by a scan: its current item moves without a choice.
    bool following_ = false;
    bool shown_ = false;
    // A change of the tree's folders was heard while the page was hidden.
    bool treeStale_ = false;
};
