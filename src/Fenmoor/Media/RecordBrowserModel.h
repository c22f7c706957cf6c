#pragma once
// RecordBrowserModel: the items of a recordings page (or of the media browser's file
// view): one per listed file, with its path, its title (the name without extension) and
// its thumbnail. Listing is quick and on the GUI thread (names only); thumbnails are
// made on pool threads and come in one by one:
//   - a video's first frame, through a VideoDecoding that lives only while it grabs,
//   - an image read at thumbnail size (QImageReader),
//   - a sound has none (the page shows its placeholder icon).
// Thumbnails are kept at thumbnail size. A new listing drops whatever the old one still
// has on its way, so no thumbnail lands on a wrong row.
//
// Drag: mimeData() gives the file URLs of the indexes in page order.
//
// Threads: GUI thread, except the thumbnail jobs, which hold only the path and a
// generation number and post their picture back.

#include <QAbstractListModel>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class RecordBrowserModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Items carry their file's path under this role (RecordImageBrowserView reads it).
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr QSize kThumbnailSize {160, 120};

    enum class Kind {
        Audio, // every file; no thumbnails
        Video, // every file; first frames
        Media, // images, videos and sounds only; pictures and first frames
    };

    explicit RecordBrowserModel(Kind kind, QObject* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind) { kind_ = kind; }
    // Shown for an item without thumbnail (a sound, a video that gave no frame).
    void setPlaceholder(const QImage& image) { placeholder_ = image; }

    // Lists the folder again (a missing folder: no items, no log line).
    void updateRecordDirectoryPath(const QString& path);
    void relist() { updateRecordDirectoryPath(strRecordDirectoryPath_); }
    QString strRecordDirectoryPath() const { return strRecordDirectoryPath_; }

    QString pathAt(int row) const;
    QImage thumbnailAt(int row) const;
    // Thumbnails of the current listing still on their way.
    int pendingThumbnails() const { return pending_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // The thumbnail of one file, as a job makes it (any thread). Null when the file
    // gives none.
    static QImage makeThumbnail(const QString& path, bool video);

signals:
    void thumbnailArrived(int row);
    // The last thumbnail of the current listing came in.
    void thumbnailsFinished();

private:
    struct Item {
        QString path;
        QString title;
        QImage thumbnail;
        bool wantsThumbnail = false;
        bool isVideo = false;
    };
    void thumbnailDone(int generation, int row, const QString& path, const QImage& image);

    Kind kind_;
    QString strRecordDirectoryPath_;
    std::vector<Item> mtAryRecordBrowserItems_;
    QImage placeholder_;
    std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
    int pending_ = 0;
};
