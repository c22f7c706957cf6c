#pragma once
// RecordBrowserModel: the items of a recordings page (or of the media browser's file
// view): one per listed file, with its path, its title (the name without extension) and
// its thumbnail. Thumbnails are made on pool threads and come in one by one:
//   - a video's first frame, through a VideoDecoding that lives only while it grabs,
//   - an image read at thumbnail size (QImageReader),
//   - a sound has none (the page shows its placeholder icon).
// Thumbnails are kept at thumbnail size. Another folder drops whatever the old one still
// has on its way, so no thumbnail lands on a wrong row.
//
// Listing the same folder again changes only what changed on disk: files gone leave
// their rows, new files get rows at their place in the order, an item whose file is
// unchanged (same size and time of last write) keeps its row and its thumbnail, and one
// whose file changed keeps its old picture until the new one has been made. So a view's
// selection and scrolling stay where they were.
//
// A recordings page (Kind::Audio, Kind::Video: the application's own folders) lists on
// the GUI thread. The media browser (Kind::Media: the person's folders, which may be large
// or on a slow disk) lists on a pool thread, one listing at a time (a relist asked for
// meanwhile runs once that one has come back); and while a file of the folder was written
// in the last kYoungSeconds (a copy still going on: a folder's watch does not hear writes
// into a file) it lists again every kRelookMs, so a file listed half copied gets its
// picture once it is whole.
//
// Drag: mimeData() gives the file URLs of the indexes in page order.
//
// Threads: GUI thread, except the listing and thumbnail jobs, which hold only the folder
// or file path, the stamp and a generation number and post what they found back.

#include "Fenmoor/Media/RecordFiles.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <QTimer>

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

    static constexpr int kYoungSeconds = 10;
    static constexpr int kRelookMs = 1000;

    // Lists a folder (another one: its items replace the old ones; the same one: as
    // relist()). A missing folder: no items, no log line.
    void updateRecordDirectoryPath(const QString& path);
    // Lists the folder again, changing only what changed.
    void relist();
    QString strRecordDirectoryPath() const { return strRecordDirectoryPath_; }
    // A listing of the media browser is on its way (a look again at young files to come is
    // not counted).
    bool isListing() const { return listingGeneration_ >= 0; }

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
    // A listing came in and the items are as it found them (the thumbnails it asked for
    // are on their way).
    void listingApplied();
    void thumbnailArrived(int row);
    // The last thumbnail of the current listing came in.
    void thumbnailsFinished();

private:
    struct Item {
        RecordFiles::Entry file;
        QString title;
        QImage thumbnail;
        // The stamp of the file the last thumbnail job was asked for (-1: none asked).
        qint64 askedSize = -1;
        qint64 askedModified = -1;
        bool wantsThumbnail = false;
        bool isVideo = false;
    };
    // What a listing found (made on any thread).
    struct Listing {
        std::vector<RecordFiles::Entry> files;
        QString error; // not empty: the folder could not be read
        bool young = false; // a file was written in the last kYoungSeconds
    };
    static Listing listFolder(const QString& path, Kind kind);

    void listed(int generation, const Listing& found);
    void merge(const std::vector<RecordFiles::Entry>& files);
    Item makeItem(const RecordFiles::Entry& file) const;
    void askThumbnails();
    void thumbnailDone(int generation, const RecordFiles::Entry& file, const QImage& image);

    Kind kind_;
    QString strRecordDirectoryPath_;
    std::vector<Item> mtAryRecordBrowserItems_;
    QHash<QString, int> rowOfPath_;
    QImage placeholder_;
    // Counts the folders listed: a job of an earlier one is dropped.
    std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
    int pending_ = 0;
    // The generation of the listing job on its way (-1: none), and whether another was
    // asked for meanwhile.
    int listingGeneration_ = -1;
    bool listAgain_ = false;
    QTimer relook_;
};
