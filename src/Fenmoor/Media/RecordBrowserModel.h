#pragma once
// RecordBrowserModel: the items of a recordings page (or of the media browser's file
// view): one per listed file, with its path, its title (the name without extension) and
// its thumbnail. Thumbnails are made on the page's own threads (ThumbnailWorkers, below
// normal priority, apart from the program's shared pool) and come in one by one:
//   - a video's first frame, through the engine, only while it grabs, within the decode
//     budget the pictures' decodes share (VideoThumbnail),
//   - an image decoded from its bytes at thumbnail size (ThumbnailFile),
//   - a sound has none (the page shows its placeholder icon).
// Thumbnails are kept at thumbnail size in a ThumbnailCache, by the file's path (by the
// bytes of its name when they are not UTF-8: two such names may read alike). A picture
// too large to be decoded for a thumbnail says so in its tile (kNoteRole) and tooltip,
// and so does one whose thumbnail failed (a video that does not open, a picture that does
// not decode, a decode whose memory was refused): every tile asked for gets its picture
// or the words saying why it has none.
// Another folder drops whatever the old one still has on its way, so no thumbnail lands
// on a wrong row.
//
// Which thumbnails are made: a recordings page (Kind::Audio, Kind::Video: the
// application's own folders) makes one for every file. The media browser (Kind::Media:
// the person's folders, which may hold tens of thousands of photos) makes them only for
// the rows its view shows (setShownRows) and a screenful ahead, and keeps at most
// kCacheBytes of them; scrolling drops the ones asked for and not started. While the
// page is not shown (setActive(false)) it does nothing at all: no listing, no look at
// files being written, no thumbnail; a relist() asked for meanwhile only marks the
// listing stale, and showing it lists once.
//
// Listing the same folder again changes only what changed on disk: files gone leave
// their rows, new files get rows at their place in the order, an item whose file is
// unchanged (same size and time of last write) keeps its row and its thumbnail, and one
// whose file changed keeps its old picture until the new one has been made. So a view's
// selection and scrolling stay where they were.
//
// Every page lists its folder on one of its threads, never on the GUI thread, one listing
// at a time (a relist asked for meanwhile runs once that one has come back); a listing no
// longer wanted (another folder, the page gone) stops where it is. Files still being
// written (a copy going on: a folder's watch does not hear writes into a file) are looked
// at again, each by itself, without listing the folder: every kRelookMs while a file was
// written in the last kYoungSeconds, and every kSlowRelookMs, for kUnsettledSeconds after
// its last write, while its thumbnail found it cut short (a copy that paused). A file
// written in the last kQuietMs gets no thumbnail yet (it would be half a picture, and its
// decoder's complaints). A file that the media browser tells by its first bytes (a ".ts"
// recording: RecordFiles::mediaKindOf) and that is too short yet to tell is not listed; it
// is looked at again by itself while the folder is shown (every kRelookMs while it was
// written in the last kYoungSeconds, else every kSlowRelookMs: a recorder may begin its
// writes long after it made the file), and the folder is listed again once it was written.
//
// Drag: mimeData() gives the file URLs of the indexes in page order.
//
// Threads: GUI thread, except the listing, look and thumbnail jobs, which hold only the
// folder or file paths, the stamps and generation numbers and post what they found back.

#include "Fenmoor/Media/RecordFiles.h"
#include "Fenmoor/Media/ThumbnailCache.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ThumbnailWorkers;
namespace ThumbnailFile {
struct Made;
}

class RecordBrowserModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Items carry their file's path under this role (RecordImageBrowserView reads it).
    static constexpr int kPathRole = Qt::UserRole + 1;
    // A few words in place of the picture of an item that has none, saying why (a picture
    // too large to show: its tooltip says how large; a thumbnail that failed); empty for
    // the others.
    static constexpr int kNoteRole = Qt::UserRole + 2;
    static constexpr QSize kThumbnailSize {160, 120};

    enum class Kind {
        Audio, // every file; no thumbnails
        Video, // every file; first frames
        Media, // images, videos and sounds only; pictures and first frames
    };

    explicit RecordBrowserModel(Kind kind, QObject* parent = nullptr);
    ~RecordBrowserModel() override;

    Kind kind() const { return kind_; }
    void setKind(Kind kind) { kind_ = kind; }
    // Shown for an item without thumbnail (a sound, a video that gave no frame).
    void setPlaceholder(const QImage& image) { placeholder_ = image; }

    static constexpr int kYoungSeconds = 10;
    static constexpr int kRelookMs = 1000;
    static constexpr int kSlowRelookMs = 5000;
    static constexpr int kUnsettledSeconds = 300;
    static constexpr int kQuietMs = 1000;
    static constexpr qint64 kCacheBytes = qint64 {48} << 20;

    // Lists a folder (another one: its items replace the old ones; the same one: as
    // relist()). A missing folder: no items, no log line. The listing comes in later
    // (listingApplied).
    void updateRecordDirectoryPath(const QString& path);
    // Lists the folder again, changing only what changed, once the listing comes in.
    void relist();
    QString strRecordDirectoryPath() const { return strRecordDirectoryPath_; }
    // A listing is on its way (a look again at young files to come is not counted).
    bool isListing() const { return listingGeneration_ >= 0; }
    // The last listing found the folder there at its start and at its end. Not so (a
    // folder missing, or renamed away a moment), what it found may be no longer what the
    // path names: whoever follows the folder looks again once it is there.
    bool listingSettled() const { return listingSettled_; }

    // The media browser's page is shown (true) or not. Hidden, nothing is listed, looked
    // at or thumbnailed, and what was asked for and not started is dropped; shown again,
    // it lists its folder once if a listing was asked for or dropped meanwhile. A
    // recordings page is always active.
    void setActive(bool active);
    bool isActive() const { return active_; }
    // The rows the view shows now (first > last: none). The media browser makes
    // thumbnails for these and a screenful after them, the shown ones first.
    void setShownRows(int first, int last);
    // The rows whose thumbnails the media browser wants now (first > last: none).
    std::pair<int, int> wantedRows() const;
    // How many bytes of thumbnails the page keeps at most (kCacheBytes).
    void setCacheBytes(qint64 bytes) { cache_.setMostBytes(bytes); }
    int cachedThumbnails() const { return cache_.count(); }

    QString pathAt(int row) const;
    QImage thumbnailAt(int row) const;
    // Thumbnails asked for and still on their way.
    int pendingThumbnails() const { return static_cast<int>(asked_.size()); }
    // The page's jobs under way on its threads (a hide leaves them to end on their own).
    int jobsRunning() const;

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
    // The last thumbnail asked for came in.
    void thumbnailsFinished();

private:
    struct Item {
        RecordFiles::Entry file;
        QString title;
        bool wantsThumbnail = false;
        bool isVideo = false;
        // The last thumbnail found the file cut short.
        bool cutShort = false;
    };
    // What a listing found (made on any thread).
    struct Listing {
        std::vector<Item> items;
        std::shared_ptr<const std::vector<QString>> paths; // the items' paths (their keys: see rowOf)
        // Against the listing before (`before`, the paths it was handed): the same paths
        // in the same order, or else which of its rows are gone.
        std::shared_ptr<const std::vector<QString>> before;
        bool same = false;
        std::vector<bool> gone;
        bool settled = false; // as listingSettled()
        // The files left out as too short yet to tell their kind.
        std::vector<RecordFiles::Entry> undecided;
        QString error; // not empty: the folder could not be read
    };
    // None when `wanted` said no before it was done.
    static std::optional<Listing> listFolder(const QString& path, Kind kind,
        const std::shared_ptr<const std::vector<QString>>& before, const std::function<bool()>& wanted);
    static Item makeItem(const RecordFiles::Entry& file, Kind kind);

    void listed(int generation, Listing found);
    void merge(Listing& found);
    void askThumbnails();
    void ask(int row);
    // Drops the thumbnails asked for and not started; `all`: the listing and look on
    // their way too.
    void dropAsked(bool all = true);
    // The row of `file` (by its path, or its name's bytes where they are not UTF-8),
    // looked for at `hint` first; -1 when it is not listed.
    int rowOf(const RecordFiles::Entry& file, int hint) const;
    void thumbnailDone(
        int generation, int round, int hint, const RecordFiles::Entry& file, const ThumbnailFile::Made& made);
    // A thumbnail's file was not there, nor its folder (renamed away a moment).
    void readWhileAway(int generation, int round, const RecordFiles::Entry& file);
    bool wantsAllRows() const { return kind_ != Kind::Media; }
    // Looking again at files still being written.
    void planRelook();
    void relook();
    void relooked(int generation, const std::vector<RecordFiles::Entry>& found);
    ThumbnailWorkers& workers();

    Kind kind_;
    QString strRecordDirectoryPath_;
    std::vector<Item> mtAryRecordBrowserItems_;
    // The paths of the items as the last listing found them, handed to the next one.
    std::shared_ptr<const std::vector<QString>> paths_;
    QImage placeholder_;
    mutable ThumbnailCache cache_ {kCacheBytes};
    std::unique_ptr<ThumbnailWorkers> workers_;
    // Counts the folders listed: a job of an earlier one is dropped.
    std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
    // Counts the sets of thumbnails asked for: one dropped (a scroll, the page hidden)
    // leaves its jobs not started to end without work.
    std::shared_ptr<std::atomic<int>> round_ = std::make_shared<std::atomic<int>>(0);
    // The thumbnails asked for in this round and not yet come in: the stamp asked for.
    QHash<QString, std::pair<qint64, qint64>> asked_;
    bool active_;
    // A listing was asked for, or dropped, while the page was hidden.
    bool stale_ = false;
    int shownFirst_ = 0;
    int shownLast_ = -1;
    // The generation of the listing job on its way (-1: none), and whether another was
    // asked for meanwhile.
    int listingGeneration_ = -1;
    bool listingSettled_ = false;
    bool listAgain_ = false;
    bool relooking_ = false;
    QTimer relook_;
    // The files the last listing left out as too short yet to tell their kind.
    std::vector<RecordFiles::Entry> undecided_;
    // Started while jobs wait, so a thread held in a read is replaced.
    QTimer nudge_;
};
