#include "Fenmoor/Media/RecordBrowserModel.h"

#include "Fenmoor/Media/RecordDragRule.h"
#include "Fenmoor/Media/RecordFiles.h"
#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "platform/foundation/Dispatch.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

#include <algorithm>

RecordBrowserModel::RecordBrowserModel(Kind kind, QObject* parent)
    : QAbstractListModel(parent)
    , kind_(kind)
{ }

QImage RecordBrowserModel::makeThumbnail(const QString& path, bool video)
{
    QImage picture;
    if (video) {
        // Open only while it grabs: a grabber holds descriptors and decoder memory.
        VideoDecoding decoder;
        if (decoder.loadMovieFromPath(path)) {
            picture = decoder.getPreviewImageForTime(0.0f);
        }
    } else {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid()) {
            reader.setScaledSize(size.scaled(kThumbnailSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
        picture = reader.read();
    }
    if (picture.isNull()) {
        return {};
    }
    if (picture.width() > kThumbnailSize.width() || picture.height() > kThumbnailSize.height()) {
        picture = picture.scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

void RecordBrowserModel::updateRecordDirectoryPath(const QString& path)
{
    beginResetModel();
    strRecordDirectoryPath_ = path;
    mtAryRecordBrowserItems_.clear();
    const int generation = generation_->fetch_add(1) + 1;
    pending_ = 0;
    QStringList paths;
    QString error;
    const auto filter = kind_ == Kind::Media ? RecordFiles::Filter::MediaFile : RecordFiles::Filter::AnyFile;
    if (!RecordFiles::listFiles(path, filter, &paths, &error)) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nRecord Enumerate SubDirectories\n%2")
                                    .arg(QStringLiteral("RecordBrowserModel::updateRecordDirectoryPath"),
                                        error);
    }
    mtAryRecordBrowserItems_.reserve(static_cast<size_t>(paths.size()));
    for (const QString& file : paths) {
        Item item;
        item.path = file;
        item.title = QFileInfo(file).completeBaseName();
        if (kind_ == Kind::Video) {
            item.isVideo = true;
            item.wantsThumbnail = true;
        } else if (kind_ == Kind::Media) {
            const QString media = RecordFiles::mediaKindOf(file);
            item.isVideo = media == QLatin1String("video");
            item.wantsThumbnail = media != QLatin1String("audio");
        }
        mtAryRecordBrowserItems_.push_back(std::move(item));
    }
    endResetModel();

    QPointer<RecordBrowserModel> self(this);
    for (size_t row = 0; row < mtAryRecordBrowserItems_.size(); ++row) {
        const Item& item = mtAryRecordBrowserItems_[row];
        if (!item.wantsThumbnail) {
            continue;
        }
        ++pending_;
        fm::dispatch::globalQueue([self, live = generation_, generation, row = static_cast<int>(row),
                                      file = item.path, video = item.isVideo] {
            // A listing that has been replaced needs no picture.
            QImage picture = live->load() == generation ? makeThumbnail(file, video) : QImage();
            fm::dispatch::mainQueue([self, generation, row, file, picture = std::move(picture)] {
                if (self) {
                    self->thumbnailDone(generation, row, file, picture);
                }
            });
        });
    }
    if (pending_ == 0) {
        emit thumbnailsFinished();
    }
}

void RecordBrowserModel::thumbnailDone(int generation, int row, const QString& path, const QImage& image)
{
    if (generation != generation_->load() || row < 0 || row >= rowCount()
        || mtAryRecordBrowserItems_[static_cast<size_t>(row)].path != path) {
        return;
    }
    mtAryRecordBrowserItems_[static_cast<size_t>(row)].thumbnail = image;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::DecorationRole});
    emit thumbnailArrived(row);
    if (--pending_ == 0) {
        emit thumbnailsFinished();
    }
}

QString RecordBrowserModel::pathAt(int row) const
{
    return row >= 0 && row < rowCount() ? mtAryRecordBrowserItems_[static_cast<size_t>(row)].path : QString();
}

QImage RecordBrowserModel::thumbnailAt(int row) const
{
    return row >= 0 && row < rowCount() ? mtAryRecordBrowserItems_[static_cast<size_t>(row)].thumbnail
                                        : QImage();
}

int RecordBrowserModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mtAryRecordBrowserItems_.size());
}

QVariant RecordBrowserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Item& item = mtAryRecordBrowserItems_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case Qt::ToolTipRole:
    case kPathRole:
        return item.path;
    case Qt::DecorationRole:
        if (!item.thumbnail.isNull()) {
            return item.thumbnail;
        }
        return item.wantsThumbnail || placeholder_.isNull() ? QVariant() : QVariant(placeholder_);
    default:
        return {};
    }
}

Qt::ItemFlags RecordBrowserModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                           : Qt::NoItemFlags;
}

QStringList RecordBrowserModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* RecordBrowserModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex& i : indexes) {
        if (i.isValid() && i.model() == this) {
            rows.push_back(i.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList paths;
    for (int row : rows) {
        paths << pathAt(row);
    }
    return paths.isEmpty() ? nullptr : fm::media::RecordDragRule::mimeDataForFiles(paths);
}

Qt::DropActions RecordBrowserModel::supportedDragActions() const
{
    return fm::media::RecordDragRule::supportedActions();
}
