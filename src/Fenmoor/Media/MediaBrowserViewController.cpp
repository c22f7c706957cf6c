#include "Fenmoor/Media/MediaBrowserViewController.h"

#include "Fenmoor/Media/FolderWatch.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "platform/foundation/Dispatch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;

// Where each root is, whether it exists or not; an empty path when its place falls back
// to the home folder itself.
std::vector<MediaBrowserViewController::Root> places()
{
    std::vector<MediaBrowserViewController::Root> found;
    const std::pair<const char*, QStandardPaths::StandardLocation> places[] = {
        {"Pictures", QStandardPaths::PicturesLocation},
        {"Movies", QStandardPaths::MoviesLocation},
        {"Music", QStandardPaths::MusicLocation},
    };
    const QString home = QDir::cleanPath(QDir::homePath());
    for (const auto& [title, location] : places) {
        const QString path = QDir::cleanPath(QStandardPaths::writableLocation(location));
        found.push_back({QString::fromLatin1(title), path.isEmpty() || path == home ? QString() : path});
    }
    return found;
}

// The nearest folder at or above `path` that exists.
QString nearestFolder(const QString& path)
{
    QString folder = path;
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        if (up == folder) {
            return {};
        }
        folder = up;
    }
    return folder;
}

} // namespace

std::vector<MediaBrowserViewController::Root> MediaBrowserViewController::roots()
{
    std::vector<Root> found;
    const QString home = QDir::homePath();
    for (const Root& place : places()) {
        // Without its own folder a place falls back to the home folder itself.
        if (place.path.isEmpty() || !QFileInfo(place.path).isDir() || QDir(place.path) == QDir(home)) {
            continue;
        }
        found.push_back(place);
    }
    return found;
}

MediaBrowserViewController::TreeScan MediaBrowserViewController::scanTree(const QStringList& openedFolders)
{
    TreeScan found;
    found.roots = roots();
    // A root made later is made in the folder its place is in (the home folder, mostly).
    for (const Root& place : places()) {
        const QString parent = place.path.isEmpty() ? QString() : nearestFolder(QFileInfo(place.path).path());
        if (!parent.isEmpty() && !found.watched.contains(parent)) {
            found.watched << parent;
        }
    }
    for (const Root& root : found.roots) {
        if (!found.watched.contains(root.path)) {
            found.watched << root.path;
        }
    }
    for (const QString& folder : openedFolders) {
        if (QFileInfo(folder).isDir()) {
            found.subfolders[folder] = subfolders(folder);
            if (!found.watched.contains(folder)) {
                found.watched << folder;
            }
        }
    }
    return found;
}

QStringList MediaBrowserViewController::subfolders(const QString& folder)
{
    QDir dir(folder);
    // No QDir::Hidden: names starting with "." stay out.
    QStringList names
        = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    names.removeAll(FileManagerExtention::kApplicationId);
    QStringList paths;
    for (const QString& name : names) {
        paths << dir.filePath(name);
    }
    return paths;
}

MediaBrowserViewController::MediaBrowserViewController(QWidget* parent)
    : QWidget(parent)
    , tree_(new QTreeWidget)
    , model_(new RecordBrowserModel(RecordBrowserModel::Kind::Media, this))
    , files_(new RecordImageBrowserView)
    , treeWatch_(new FolderWatch(this))
    , filesWatch_(new FolderWatch(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    layout->addWidget(split);
    split->addWidget(tree_);
    split->addWidget(files_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);

    tree_->setHeaderHidden(true);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setFont(fm::look::uiFont(12));
    files_->setModel(model_);
    files_->setResizeMode(QListView::Adjust);
    files_->setWordWrap(true);
    files_->setFont(fm::look::uiFont(12));
    files_->setFrameShape(QFrame::NoFrame);
    model_->setPlaceholder(fm::look::image(QStringLiteral("RecordSoundItem.png"), 2.0));
    for (QWidget* w : {static_cast<QWidget*>(tree_), static_cast<QWidget*>(files_)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, fm::look::grey(0.16));
        pal.setColor(QPalette::Text, Qt::white);
        w->setPalette(pal);
    }

    connect(tree_, &QTreeWidget::itemExpanded, this, &MediaBrowserViewController::openFolder);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const QString path = item ? item->data(0, kPathRole).toString() : QString();
        // The chosen item removed by a scan hands the tree's choice to a neighbour, whose
        // files are shown meanwhile: the person chose none of that.
        if (following_) {
            showFiles(path);
        } else {
            showFolder(path);
        }
    });
    // A click on the item that stands chosen in place of a gone folder chooses it.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString path = item->data(0, kPathRole).toString();
        if (path != chosen_) {
            showFolder(path);
        }
    });
    connect(treeWatch_, &FolderWatch::changed, this, [this] {
        // Hidden, the tree is read once as the page is shown again, not at every change.
        if (shown_) {
            scan();
        } else {
            treeStale_ = true;
        }
    });
    connect(filesWatch_, &FolderWatch::changed, model_, &RecordBrowserModel::relist);
    // A listing made while the folder was away (renamed away and back, under a mount) may
    // be of none while the watch saw it there all along: watched anew, it is listed again
    // as soon as it is there.
    connect(model_, &RecordBrowserModel::listingApplied, this, [this] {
        if (!model_->listingSettled()) {
            filesWatch_->renew();
        }
    });
    connect(files_, &RecordImageBrowserView::shownRowsChanged, model_, &RecordBrowserModel::setShownRows);
    zoomValueChange(0.4);
    setAccessibleName(QStringLiteral("Media"));
    scan();
}

void MediaBrowserViewController::openFolder(QTreeWidgetItem* item)
{
    const QString path = item->data(0, kPathRole).toString();
    if (!opened_.contains(path)) {
        opened_.insert(path);
        scan();
    }
}

void MediaBrowserViewController::scan()
{
    treeStale_ = false;
    if (scanning_) {
        scanAgain_ = true;
        return;
    }
    scanning_ = true;
    QPointer<MediaBrowserViewController> self(this);
    fm::dispatch::globalQueue([self, opened = QStringList(opened_.begin(), opened_.end())] {
        TreeScan found = scanTree(opened);
        fm::dispatch::mainQueue([self, found = std::move(found)] {
            if (self) {
                self->scanned(found);
            }
        });
    });
}

void MediaBrowserViewController::scanned(const TreeScan& found)
{
    scanning_ = false;
    {
        const QScopedValueRollback<bool> following(following_, true);
        mergeChildren(nullptr, found.roots);
        // Each opened folder in the tree shows its subfolders. One that left the tree (renamed
        // away, under a mount) stays opened: back, it shows them again.
        walkTree([&](QTreeWidgetItem* item) {
            const QString path = item->data(0, kPathRole).toString();
            if (!opened_.contains(path)) {
                return Walk::Past;
            }
            const auto listed = found.subfolders.find(path);
            if (listed != found.subfolders.end()) {
                std::vector<Root> wanted;
                for (const QString& folder : listed->second) {
                    wanted.push_back({QFileInfo(folder).fileName(), folder});
                }
                mergeChildren(item, wanted);
                item->setData(0, kFilledRole, true);
                item->setChildIndicatorPolicy(
                    wanted.empty() ? QTreeWidgetItem::DontShowIndicator : QTreeWidgetItem::ShowIndicator);
            }
            return Walk::Into;
        });
    }
    // A folder watched from now on may have changed between the scan and its watch: the
    // watch tells of it, and one more scan sees it. Those watched already are looked at
    // again: one renamed away, with another made under its name, is watched anew.
    treeWatch_->setFolders(found.watched);
    const bool again = scanAgain_;
    scanAgain_ = false;
    // The chosen folder too: back after it was gone, or another folder under its name, it
    // is followed anew and listed again.
    const QString shown = model_->strRecordDirectoryPath();
    if (!shown.isEmpty()) {
        filesWatch_->setFolders({shown});
    }
    applyOpening();
    followChosen();
    emit treeScanned();
    if (again) {
        scan();
    }
}

QTreeWidgetItem* MediaBrowserViewController::walkTree(
    const std::function<Walk(QTreeWidgetItem*)>& visit) const
{
    std::vector<QTreeWidgetItem*> walk;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        walk.push_back(tree_->topLevelItem(i));
    }
    while (!walk.empty()) {
        QTreeWidgetItem* item = walk.back();
        walk.pop_back();
        switch (visit(item)) {
        case Walk::Found:
            return item;
        case Walk::Past:
            break;
        case Walk::Into:
            for (int i = 0; i < item->childCount(); ++i) {
                walk.push_back(item->child(i));
            }
            break;
        }
    }
    return nullptr;
}

QTreeWidgetItem* MediaBrowserViewController::itemOf(const QString& path) const
{
    return walkTree([&](QTreeWidgetItem* item) {
        const QString at = item->data(0, kPathRole).toString();
        if (at == path) {
            return Walk::Found;
        }
        // Only the way down to `path` is walked.
        return path.startsWith(at + QLatin1Char('/')) ? Walk::Into : Walk::Past;
    });
}

void MediaBrowserViewController::followChosen()
{
    const QTreeWidgetItem* current = tree_->currentItem();
    if (chosen_.isEmpty() || (current && current->data(0, kPathRole).toString() == chosen_)) {
        return;
    }
    if (QTreeWidgetItem* item = itemOf(chosen_)) {
        // Back (a folder renamed away and back, a mount over it gone): chosen again, in
        // sight.
        const QScopedValueRollback<bool> following(following_, true);
        for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) {
            up->setExpanded(true);
        }
        tree_->setCurrentItem(item);
        return;
    }
    // Not in the tree now: the neighbour the tree chose shows meanwhile. The nearest folder
    // above it that the tree shows is opened, so that its subfolders are read and it is
    // found there once it is back.
    QTreeWidgetItem* above = nullptr;
    for (QString up = QFileInfo(chosen_).path(); !above;) {
        above = itemOf(up);
        const QString next = QFileInfo(up).path();
        if (next == up) {
            break;
        }
        up = next;
    }
    if (above && !opened_.contains(above->data(0, kPathRole).toString())) {
        above->setExpanded(true);
    }
}

void MediaBrowserViewController::mergeChildren(QTreeWidgetItem* parent, const std::vector<Root>& wanted)
{
    const auto count = [&] { return parent ? parent->childCount() : tree_->topLevelItemCount(); };
    const auto at = [&](int i) { return parent ? parent->child(i) : tree_->topLevelItem(i); };
    QSet<QString> paths;
    for (const Root& folder : wanted) {
        paths.insert(folder.path);
    }
    for (int i = count() - 1; i >= 0; --i) {
        if (!paths.contains(at(i)->data(0, kPathRole).toString())) {
            delete at(i);
        }
    }
    // The items left keep their order, which is the scan's: put each new folder in
    // before the first item that comes after it.
    int row = 0;
    for (const Root& folder : wanted) {
        if (row < count() && at(row)->data(0, kPathRole).toString() == folder.path) {
            ++row;
            continue;
        }
        auto* item = new QTreeWidgetItem(QStringList {folder.title});
        item->setData(0, kPathRole, folder.path);
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        if (parent) {
            parent->insertChild(row, item);
        } else {
            tree_->insertTopLevelItem(row, item);
        }
        // Opened before it left the tree: open again.
        item->setExpanded(opened_.contains(folder.path));
        ++row;
    }
}

void MediaBrowserViewController::applyOpening()
{
    if (!opening_) {
        return;
    }
    QTreeWidgetItem* root = tree_->topLevelItem(opening_->mainItem);
    if (!root) {
        return;
    }
    root->setExpanded(true);
    openFolder(root);
    if (opening_->subItem > 0 && !root->data(0, kFilledRole).toBool()) {
        return; // its subfolders are on their way
    }
    QTreeWidgetItem* child = opening_->subItem > 0 ? root->child(opening_->subItem - 1) : nullptr;
    opening_.reset();
    tree_->setCurrentItem(child ? child : root);
}

void MediaBrowserViewController::initialyExpandMainItem(int mainItem, int subItem, double zoomRatio)
{
    zoomValueChange(zoomRatio);
    opening_ = Opening {mainItem, subItem};
    applyOpening();
}

void MediaBrowserViewController::zoomValueChange(double value)
{
    const double v = std::clamp(std::isfinite(value) ? value : 0.4, 0.0, 1.0);
    const int side = static_cast<int>(std::lround(48 + 112 * v));
    files_->setIconSize(QSize(side, side * 3 / 4));
    files_->setGridSize(QSize(side + 24, side * 3 / 4 + 40));
}

void MediaBrowserViewController::showFolder(const QString& path)
{
    chosen_ = path;
    showFiles(path);
}

void MediaBrowserViewController::showFiles(const QString& path)
{
    // Followed from before its listing: nothing added meanwhile is missed.
    filesWatch_->setFolders(path.isEmpty() ? QStringList() : QStringList {path});
    model_->updateRecordDirectoryPath(path);
}

void MediaBrowserViewController::lookAgain()
{
    scan();
    model_->relist();
}

bool MediaBrowserViewController::isBusy() const
{
    return scanning_ || model_->isListing();
}

void MediaBrowserViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shown_ = true;
    // The files are listed once if a change was heard while hidden (or a listing dropped).
    model_->setActive(true);
    // Without a working watch nothing was heard: everything is looked at again.
    if (!filesWatch_->works()) {
        model_->relist();
    }
    if (treeStale_ || !treeWatch_->works()) {
        scan();
    }
}

void MediaBrowserViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    shown_ = false;
    // Hidden (another page, the window gone or minimised): no work for what nobody sees.
    model_->setActive(false);
}
