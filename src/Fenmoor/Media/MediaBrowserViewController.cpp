#include "Fenmoor/Media/MediaBrowserViewController.h"

#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;

} // namespace

std::vector<MediaBrowserViewController::Root> MediaBrowserViewController::roots()
{
    std::vector<Root> found;
    const std::pair<const char*, QStandardPaths::StandardLocation> places[] = {
        {"Pictures", QStandardPaths::PicturesLocation},
        {"Movies", QStandardPaths::MoviesLocation},
        {"Music", QStandardPaths::MusicLocation},
    };
    const QString home = QDir::homePath();
    for (const auto& [title, location] : places) {
        const QString path = QStandardPaths::writableLocation(location);
        // Without its own folder a location falls back to the home folder itself.
        if (path.isEmpty() || QDir(path) == QDir(home) || !QFileInfo(path).isDir()) {
            continue;
        }
        found.push_back({QString::fromLatin1(title), QDir::cleanPath(path)});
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

    for (const Root& root : roots()) {
        auto* item = new QTreeWidgetItem(tree_, QStringList {root.title});
        item->setData(0, kPathRole, root.path);
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { fillChildren(item); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) {
            showFolder(item->data(0, kPathRole).toString());
        }
    });
    zoomValueChange(0.4);
    setAccessibleName(QStringLiteral("Media"));
}

void MediaBrowserViewController::fillChildren(QTreeWidgetItem* item)
{
    if (item->data(0, kFilledRole).toBool()) {
        return;
    }
    item->setData(0, kFilledRole, true);
    const QStringList folders = subfolders(item->data(0, kPathRole).toString());
    for (const QString& path : folders) {
        auto* child = new QTreeWidgetItem(item, QStringList {QFileInfo(path).fileName()});
        child->setData(0, kPathRole, path);
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    if (folders.isEmpty()) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    }
}

void MediaBrowserViewController::initialyExpandMainItem(int mainItem, int subItem, double zoomRatio)
{
    zoomValueChange(zoomRatio);
    QTreeWidgetItem* root = tree_->topLevelItem(mainItem);
    if (!root) {
        return;
    }
    root->setExpanded(true);
    fillChildren(root);
    QTreeWidgetItem* chosen = subItem > 0 && root->child(subItem - 1) ? root->child(subItem - 1) : root;
    tree_->setCurrentItem(chosen);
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
    model_->updateRecordDirectoryPath(path);
}
