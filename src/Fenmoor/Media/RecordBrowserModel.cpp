#include "Fenmoor/Media/RecordBrowserModel.h"

#include "Fenmoor/Media/RecordDragRule.h"
#include "Fenmoor/Media/RecordFiles.h"
#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "platform/foundation/Dispatch.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSet>

#include <algorithm>

RecordBrowserModel::RecordBrowserModel(Kind kind, QObject* parent)
    : QAbstractListModel(parent)
    , kind_(kind)
{
    relook_.setSingleShot(true);
    relook_.setInterval(kRelookMs);
    connect(&relook_, &QTimer::timeout, this, &RecordBrowserModel::relist);
}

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

RecordBrowserModel::Listing RecordBrowserModel::listFolder(const QString& path, Kind kind)
{
    Listing found;
    const auto filter = kind == Kind::Media ? RecordFiles::Filter::MediaFile : RecordFiles::Filter::AnyFile;
    if (!RecordFiles::listFiles(path, filter, &found.files, &found.error) && found.error.isEmpty()) {
        found.error = QStringLiteral("The folder could not be read");
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    constexpr qint64 kYoung = qint64 {kYoungSeconds} * 1000000000;
    // A write stamped a little ahead of this clock counts as young too.
    found.young = std::any_of(found.files.begin(), found.files.end(), [now](const RecordFiles::Entry& file) {
        const qint64 age = now - file.modified;
        return age > -1000000000 && age < kYoung;
    });
    return found;
}

void RecordBrowserModel::updateRecordDirectoryPath(const QString& path)
{
    if (path != strRecordDirectoryPath_) {
        beginResetModel();
        strRecordDirectoryPath_ = path;
        mtAryRecordBrowserItems_.clear();
        rowOfPath_.clear();
        generation_->fetch_add(1);
        pending_ = 0;
        listAgain_ = false;
        relook_.stop();
        endResetModel();
    }
    relist();
}

void RecordBrowserModel::relist()
{
    const int generation = generation_->load();
    if (kind_ != Kind::Media) {
        listed(generation, listFolder(strRecordDirectoryPath_, kind_));
        return;
    }
    relook_.stop();
    if (listingGeneration_ == generation) {
        listAgain_ = true;
        return;
    }
    // A job of another folder still on its way (a slow disk) holds up none of this one.
    listingGeneration_ = generation;
    QPointer<RecordBrowserModel> self(this);
    fm::dispatch::globalQueue(
        [self, live = generation_, generation, path = strRecordDirectoryPath_, kind = kind_] {
            // Another folder chosen meanwhile needs no listing of this one.
            Listing found = live->load() == generation ? listFolder(path, kind) : Listing();
            fm::dispatch::mainQueue([self, generation, found = std::move(found)] {
                if (self) {
                    self->listed(generation, found);
                }
            });
        });
}

void RecordBrowserModel::listed(int generation, const Listing& found)
{
    if (generation == listingGeneration_) {
        listingGeneration_ = -1;
    }
    if (generation != generation_->load()) {
        return;
    }
    if (!found.error.isEmpty()) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nRecord Enumerate SubDirectories\n%2")
                                    .arg(QStringLiteral("RecordBrowserModel::updateRecordDirectoryPath"),
                                        found.error);
    }
    merge(found.files);
    askThumbnails();
    emit listingApplied();
    if (pending_ == 0) {
        emit thumbnailsFinished();
    }
    if (kind_ != Kind::Media) {
        return;
    }
    if (listAgain_) {
        listAgain_ = false;
        relist();
    } else if (found.young) {
        relook_.start();
    }
}

RecordBrowserModel::Item RecordBrowserModel::makeItem(const RecordFiles::Entry& file) const
{
    Item item;
    item.file = file;
    item.title = QFileInfo(file.path).completeBaseName();
    if (kind_ == Kind::Video) {
        item.isVideo = true;
        item.wantsThumbnail = true;
    } else if (kind_ == Kind::Media) {
        item.isVideo = file.mediaKind == QLatin1String("video");
        item.wantsThumbnail = file.mediaKind != QLatin1String("audio");
    }
    return item;
}

void RecordBrowserModel::merge(const std::vector<RecordFiles::Entry>& files)
{
    auto& items = mtAryRecordBrowserItems_;
    QSet<QString> listed;
    listed.reserve(static_cast<qsizetype>(files.size()));
    for (const RecordFiles::Entry& file : files) {
        listed.insert(file.path);
    }
    // Rows of files gone, a run at a time from the end.
    for (int last = static_cast<int>(items.size()) - 1; last >= 0; --last) {
        if (listed.contains(items[static_cast<size_t>(last)].file.path)) {
            continue;
        }
        int first = last;
        while (first > 0 && !listed.contains(items[static_cast<size_t>(first - 1)].file.path)) {
            --first;
        }
        beginRemoveRows({}, first, last);
        items.erase(items.begin() + first, items.begin() + last + 1);
        endRemoveRows();
        last = first;
    }
    // The items left are in the listing's order: walk both, keeping each item and
    // putting a run of new files in before it.
    size_t row = 0;
    for (size_t next = 0; next < files.size();) {
        if (row < items.size() && items[row].file.path == files[next].path) {
            items[row].file = files[next];
            ++row;
            ++next;
            continue;
        }
        size_t end = next;
        while (end < files.size() && (row >= items.size() || items[row].file.path != files[end].path)) {
            ++end;
        }
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(row + (end - next)) - 1);
        std::vector<Item> fresh;
        fresh.reserve(end - next);
        for (size_t i = next; i < end; ++i) {
            fresh.push_back(makeItem(files[i]));
        }
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(row), std::make_move_iterator(fresh.begin()),
            std::make_move_iterator(fresh.end()));
        endInsertRows();
        row += end - next;
        next = end;
    }
    rowOfPath_.clear();
    rowOfPath_.reserve(static_cast<qsizetype>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        rowOfPath_.insert(items[i].file.path, static_cast<int>(i));
    }
}

void RecordBrowserModel::askThumbnails()
{
    QPointer<RecordBrowserModel> self(this);
    const int generation = generation_->load();
    for (Item& item : mtAryRecordBrowserItems_) {
        if (!item.wantsThumbnail
            || (item.askedSize == item.file.size && item.askedModified == item.file.modified)) {
            continue;
        }
        item.askedSize = item.file.size;
        item.askedModified = item.file.modified;
        ++pending_;
        fm::dispatch::globalQueue(
            [self, live = generation_, generation, file = item.file, video = item.isVideo] {
                // Another folder's listing needs no picture.
                QImage picture = live->load() == generation ? makeThumbnail(file.path, video) : QImage();
                fm::dispatch::mainQueue([self, generation, file, picture = std::move(picture)] {
                    if (self) {
                        self->thumbnailDone(generation, file, picture);
                    }
                });
            });
    }
}

void RecordBrowserModel::thumbnailDone(int generation, const RecordFiles::Entry& file, const QImage& image)
{
    if (generation != generation_->load()) {
        return;
    }
    const int row = rowOfPath_.value(file.path, -1);
    // A file gone, or changed again since: its newer picture is on its way.
    if (row >= 0 && mtAryRecordBrowserItems_[static_cast<size_t>(row)].file.sameStamp(file)) {
        mtAryRecordBrowserItems_[static_cast<size_t>(row)].thumbnail = image;
        const QModelIndex at = index(row);
        emit dataChanged(at, at, {Qt::DecorationRole});
        emit thumbnailArrived(row);
    }
    if (--pending_ == 0) {
        emit thumbnailsFinished();
    }
}

QString RecordBrowserModel::pathAt(int row) const
{
    return row >= 0 && row < rowCount() ? mtAryRecordBrowserItems_[static_cast<size_t>(row)].file.path
                                        : QString();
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
        if (!item.file.nameKept) {
            return QStringLiteral("“%1”: this name is not written in UTF-8, so Fenmoor cannot open the file. "
                                  "Rename it to use it.")
                .arg(QFileInfo(item.file.path).fileName());
        }
        return item.file.path;
    case kPathRole:
        return item.file.path;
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
    if (!index.isValid() || index.row() >= rowCount()) {
        return Qt::NoItemFlags;
    }
    // A file whose name its path cannot give would arrive as a missing file.
    const bool usable = mtAryRecordBrowserItems_[static_cast<size_t>(index.row())].file.nameKept;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | (usable ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

QStringList RecordBrowserModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* RecordBrowserModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex& i : indexes) {
        if (i.isValid() && i.model() == this && i.row() < rowCount()) {
            rows.push_back(i.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList paths;
    for (int row : rows) {
        if (mtAryRecordBrowserItems_[static_cast<size_t>(row)].file.nameKept) {
            paths << pathAt(row);
        }
    }
    return paths.isEmpty() ? nullptr : fm::media::RecordDragRule::mimeDataForFiles(paths);
}

Qt::DropActions RecordBrowserModel::supportedDragActions() const
{
    return fm::media::RecordDragRule::supportedActions();
}
