#include "Fenmoor/Media/RecordBrowserModel.h"

#include "Fenmoor/Media/RecordDragRule.h"
#include "Fenmoor/Media/RecordFiles.h"
#include "Fenmoor/Media/ThumbnailFile.h"
#include "Fenmoor/Media/ThumbnailWorkers.h"
#include "platform/foundation/Dispatch.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace {

constexpr qint64 kNanosPerMs = 1000000;

// Whether `path` names a folder now.
bool folderThere(const QString& path)
{
    struct stat st { };
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

qint64 nowNanos()
{
    return QDateTime::currentMSecsSinceEpoch() * kNanosPerMs;
}

// Written less than `ms` ago (a write stamped a little ahead of this clock counts too).
bool writtenWithin(const RecordFiles::Entry& file, qint64 ms, qint64 now)
{
    const qint64 age = now - file.modified;
    return age > -1000 * kNanosPerMs && age < ms * kNanosPerMs;
}

// The media browser's rows wanted ahead of the shown ones, in screenfuls.
constexpr int kAheadScreens = 1;
constexpr int kLeastAhead = 24;
// Files looked at again at most at a time.
constexpr int kMostRelooked = 256;

// What tells a listed file from the others: its path, or for a name that is not in UTF-8
// (whose path may be another such name's too: their odd bytes read alike) its bytes on
// disk, after a character no path holds.
QString keyOf(const RecordFiles::Entry& file)
{
    return file.nameKept ? file.path : QChar(u'\0') + QString::fromLatin1(file.native);
}

// The few words in a tile without picture saying why it has none.
QString failureNote(ThumbnailFile::Failure failure)
{
    switch (failure) {
    case ThumbnailFile::Failure::None:
        break;
    case ThumbnailFile::Failure::NoVideo:
        return QStringLiteral("Cannot be opened");
    case ThumbnailFile::Failure::NoPicture:
        return QStringLiteral("No picture");
    case ThumbnailFile::Failure::NoMemory:
        return QStringLiteral("Not enough memory");
    }
    return QString();
}

// The same, as the tile's tooltip says it.
QString failureText(ThumbnailFile::Failure failure, const QString& name)
{
    switch (failure) {
    case ThumbnailFile::Failure::None:
        break;
    case ThumbnailFile::Failure::NoVideo:
        return QStringLiteral("“%1” cannot be opened as a video.").arg(name);
    case ThumbnailFile::Failure::NoPicture:
        return QStringLiteral("No picture could be made of “%1”.").arg(name);
    case ThumbnailFile::Failure::NoMemory:
        return QStringLiteral("There was not enough memory to show “%1”.").arg(name);
    }
    return QString();
}

} // namespace

RecordBrowserModel::RecordBrowserModel(Kind kind, QObject* parent)
    : QAbstractListModel(parent)
    , kind_(kind)
    , active_(kind != Kind::Media)
{
    relook_.setSingleShot(true);
    connect(&relook_, &QTimer::timeout, this, &RecordBrowserModel::relook);
    nudge_.setSingleShot(true);
    nudge_.setInterval(ThumbnailWorkers::kHeldMs);
    connect(&nudge_, &QTimer::timeout, this, [this] {
        if (workers_ && workers_->nudge()) {
            nudge_.start();
        }
    });
}

RecordBrowserModel::~RecordBrowserModel()
{
    // The jobs not started go; those running end on their own.
    generation_->fetch_add(1);
    round_->fetch_add(1);
}

int RecordBrowserModel::jobsRunning() const
{
    return workers_ ? workers_->running() : 0;
}

ThumbnailWorkers& RecordBrowserModel::workers()
{
    if (!workers_) {
        workers_ = std::make_unique<ThumbnailWorkers>();
    }
    return *workers_;
}

QImage RecordBrowserModel::makeThumbnail(const QString& path, bool video)
{
    return ThumbnailFile::make(path, video, kThumbnailSize).picture;
}

RecordBrowserModel::Item RecordBrowserModel::makeItem(const RecordFiles::Entry& file, Kind kind)
{
    Item item;
    item.file = file;
    item.title = QFileInfo(file.path).completeBaseName();
    if (kind == Kind::Video) {
        item.isVideo = true;
        item.wantsThumbnail = true;
    } else if (kind == Kind::Media) {
        item.isVideo = file.mediaKind == QLatin1String("video");
        item.wantsThumbnail = file.mediaKind != QLatin1String("audio");
    }
    return item;
}

std::optional<RecordBrowserModel::Listing> RecordBrowserModel::listFolder(const QString& path, Kind kind,
    const std::shared_ptr<const std::vector<QString>>& before, const std::function<bool()>& wanted)
{
    Listing found;
    std::vector<RecordFiles::Entry> files;
    const auto filter = kind == Kind::Media ? RecordFiles::Filter::MediaFile : RecordFiles::Filter::AnyFile;
    // A folder away before or after (renamed away and back meanwhile, or missing) may
    // have been read as none.
    const bool there = folderThere(path);
    const bool listed = RecordFiles::listFiles(path, filter, &files, &found.error, wanted, &found.undecided);
    if (wanted && !wanted()) {
        return std::nullopt;
    }
    if (!listed && found.error.isEmpty()) {
        found.error = QStringLiteral("The folder could not be read");
    }
    found.settled = there && folderThere(path);
    found.items.reserve(files.size());
    auto paths = std::make_shared<std::vector<QString>>();
    paths->reserve(files.size());
    for (const RecordFiles::Entry& file : files) {
        found.items.push_back(makeItem(file, kind));
        paths->push_back(keyOf(file));
    }
    found.paths = paths;
    found.before = before;
    // What changed since the listing before, worked out here rather than on the GUI
    // thread: a folder may hold tens of thousands of files.
    if (before) {
        found.same = *before == *paths;
        if (!found.same) {
            const QSet<QString> listed(paths->begin(), paths->end());
            found.gone.reserve(before->size());
            for (const QString& was : *before) {
                found.gone.push_back(!listed.contains(was));
            }
        }
    }
    return found;
}

void RecordBrowserModel::updateRecordDirectoryPath(const QString& path)
{
    if (path != strRecordDirectoryPath_) {
        beginResetModel();
        strRecordDirectoryPath_ = path;
        mtAryRecordBrowserItems_.clear();
        undecided_.clear();
        paths_.reset();
        cache_.clear();
        generation_->fetch_add(1);
        dropAsked();
        listAgain_ = false;
        relooking_ = false;
        relook_.stop();
        endResetModel();
    }
    relist();
}

void RecordBrowserModel::relist()
{
    const int generation = generation_->load();
    if (!active_) {
        stale_ = true;
        return;
    }
    stale_ = false;
    if (listingGeneration_ == generation) {
        listAgain_ = true;
        return;
    }
    // A job of another folder still on its way (a slow disk) holds up none of this one.
    listingGeneration_ = generation;
    QPointer<RecordBrowserModel> self(this);
    workers().add(
        [self, live = generation_, generation, path = strRecordDirectoryPath_, kind = kind_,
            before = paths_] {
            // Another folder chosen meanwhile, or the page gone, needs no listing of this
            // one: it stops where it is, and nothing comes back.
            const auto wanted = [&live, generation] { return live->load() == generation; };
            std::optional<Listing> found = wanted() ? listFolder(path, kind, before, wanted) : std::nullopt;
            if (!found) {
                return;
            }
            fm::dispatch::mainQueue([self, generation, found = std::move(*found)]() mutable {
                if (self) {
                    self->listed(generation, std::move(found));
                }
            });
        },
        ThumbnailWorkers::Place::First);
}

void RecordBrowserModel::listed(int generation, Listing found)
{
    if (generation == listingGeneration_) {
        listingGeneration_ = -1;
    }
    if (generation != generation_->load()) {
        return;
    }
    listingSettled_ = found.settled;
    if (!found.error.isEmpty()) {
        qWarning().noquote() << QStringLiteral("\nError In: %1\nRecord Enumerate SubDirectories\n%2")
                                    .arg(QStringLiteral("RecordBrowserModel::updateRecordDirectoryPath"),
                                        found.error);
    }
    merge(found);
    // A file just begun whose kind its bytes tell, too short yet to tell it, is looked at
    // again by itself (a folder's watch does not hear it grow).
    undecided_ = std::move(found.undecided);
    askThumbnails();
    emit listingApplied();
    if (asked_.isEmpty()) {
        emit thumbnailsFinished();
    }
    if (listAgain_) {
        listAgain_ = false;
        relist();
    }
    planRelook();
}

void RecordBrowserModel::merge(Listing& found)
{
    auto& items = mtAryRecordBrowserItems_;
    std::vector<Item>& files = found.items;
    // Worked out against what the items are now (another listing may have come between).
    const bool matches = found.before && found.before == paths_ && paths_->size() == items.size();
    paths_ = found.paths;
    // The same files in the same order (a relisting where nothing came or went): only
    // their stamps may have changed.
    if (matches && found.same) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].file.sameStamp(files[i].file)) {
                items[i].file = files[i].file;
            }
        }
        return;
    }
    if (items.empty()) {
        beginInsertRows({}, 0, static_cast<int>(files.size()) - 1);
        items = std::move(files);
        endInsertRows();
        return;
    }
    {
        std::vector<bool> gone = std::move(found.gone);
        if (!matches || gone.size() != items.size()) {
            const QSet<QString> listed(found.paths->begin(), found.paths->end());
            gone.assign(items.size(), false);
            for (size_t row = 0; row < items.size(); ++row) {
                gone[row] = !listed.contains(keyOf(items[row].file));
            }
        }
        // Rows of files gone, a run at a time from the end.
        for (int last = static_cast<int>(items.size()) - 1; last >= 0; --last) {
            if (!gone[static_cast<size_t>(last)]) {
                continue;
            }
            int first = last;
            while (first > 0 && gone[static_cast<size_t>(first - 1)]) {
                --first;
            }
            beginRemoveRows({}, first, last);
            for (int row = first; row <= last; ++row) {
                cache_.remove(keyOf(items[static_cast<size_t>(row)].file));
            }
            items.erase(items.begin() + first, items.begin() + last + 1);
            endRemoveRows();
            last = first;
        }
        // The items left are in the listing's order: walk both, keeping each item and
        // putting a run of new files in before it.
        size_t row = 0;
        for (size_t next = 0; next < files.size();) {
            if (row < items.size() && keyOf(items[row].file) == keyOf(files[next].file)) {
                items[row].file = files[next].file;
                ++row;
                ++next;
                continue;
            }
            size_t end = next;
            while (end < files.size()
                && (row >= items.size() || keyOf(items[row].file) != keyOf(files[end].file))) {
                ++end;
            }
            beginInsertRows({}, static_cast<int>(row), static_cast<int>(row + (end - next)) - 1);
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(row),
                std::make_move_iterator(files.begin() + static_cast<std::ptrdiff_t>(next)),
                std::make_move_iterator(files.begin() + static_cast<std::ptrdiff_t>(end)));
            endInsertRows();
            row += end - next;
            next = end;
        }
    }
}

void RecordBrowserModel::setActive(bool active)
{
    if (active == active_ || kind_ != Kind::Media) {
        return;
    }
    active_ = active;
    if (!active) {
        dropAsked();
        listAgain_ = false;
        relook_.stop();
        return;
    }
    // A listing asked for while hidden (a change heard, another folder, a listing the hide
    // dropped) is made once now.
    if (stale_) {
        relist();
    }
    askThumbnails();
    planRelook();
}

void RecordBrowserModel::setShownRows(int first, int last)
{
    if (first == shownFirst_ && last == shownLast_) {
        return;
    }
    const auto before = wantedRows();
    shownFirst_ = first;
    shownLast_ = last;
    if (wantsAllRows() || !active_ || wantedRows() == before) {
        return;
    }
    // The rows scrolled away need none of what was asked for them.
    dropAsked(false);
    askThumbnails();
    if (asked_.isEmpty()) {
        emit thumbnailsFinished();
    }
}

std::pair<int, int> RecordBrowserModel::wantedRows() const
{
    const int count = rowCount();
    if (wantsAllRows()) {
        return {0, count - 1};
    }
    if (shownFirst_ > shownLast_ || count == 0) {
        return {0, -1};
    }
    const int shown = shownLast_ - shownFirst_ + 1;
    const int ahead = std::max(kLeastAhead, shown * kAheadScreens);
    return {std::clamp(shownFirst_ - ahead / 2, 0, count - 1), std::clamp(shownLast_ + ahead, 0, count - 1)};
}

void RecordBrowserModel::dropAsked(bool all)
{
    round_->fetch_add(1);
    asked_.clear();
    nudge_.stop();
    if (workers_) {
        workers_->clear(all);
    }
    if (!all) {
        return;
    }
    // A listing or a look dropped with the queue is asked for again when needed (a
    // listing's or a look's that had started comes back as ever).
    if (listingGeneration_ >= 0) {
        listingGeneration_ = -1;
        stale_ = true;
    }
    relooking_ = false;
}

void RecordBrowserModel::askThumbnails()
{
    if (!active_) {
        return;
    }
    const auto [first, last] = wantedRows();
    if (first > last) {
        return;
    }
    // The shown rows first, then those after them, then those before; in each, the
    // pictures before the videos: a video's first picture costs what many photos do, and a
    // photo need not wait behind a row of recordings.
    const int shownFirst = wantsAllRows() ? first : std::max(first, shownFirst_);
    const int shownLast = wantsAllRows() ? last : std::min(last, shownLast_);
    const auto askRows = [this](int from, int to, int step) {
        for (const bool videos : {false, true}) {
            for (int row = from; step > 0 ? row <= to : row >= to; row += step) {
                if (mtAryRecordBrowserItems_[static_cast<size_t>(row)].isVideo == videos) {
                    ask(row);
                }
            }
        }
    };
    askRows(shownFirst, shownLast, 1);
    askRows(shownLast + 1, last, 1);
    askRows(shownFirst - 1, first, -1);
}

void RecordBrowserModel::ask(int row)
{
    const Item& item = mtAryRecordBrowserItems_[static_cast<size_t>(row)];
    if (!item.wantsThumbnail) {
        return;
    }
    const auto stamp = std::make_pair(item.file.size, item.file.modified);
    const QString key = keyOf(item.file);
    const ThumbnailCache::Entry* made = cache_.peek(key);
    if ((made && made->size == stamp.first && made->modified == stamp.second)
        || asked_.value(key, {-1, -1}) == stamp) {
        return;
    }
    // Still being written: looked at again once it has been left alone a moment.
    if (kind_ == Kind::Media && writtenWithin(item.file, kQuietMs, nowNanos())) {
        return;
    }
    asked_.insert(key, stamp);
    QPointer<RecordBrowserModel> self(this);
    const int generation = generation_->load();
    const int round = round_->load();
    workers().add([self, live = generation_, rounds = round_, generation, round, row, file = item.file,
                      video = item.isVideo] {
        const auto wanted = [&] { return live->load() == generation && rounds->load() == round; };
        // Another folder's listing, or rows scrolled away, need no picture.
        if (!wanted()) {
            return;
        }
        ThumbnailFile::Made made;
        // A decode that fails on its way out (its memory refused) still answers its row:
        // one that never came back would leave it waiting for ever.
        try {
            made = ThumbnailFile::make(file.path, video, kThumbnailSize, wanted, file.native);
        } catch (const std::bad_alloc&) {
            made = {};
            made.regular = true;
            made.failure = ThumbnailFile::Failure::NoMemory;
        } catch (const std::exception& e) {
            qWarning().noquote() << "No thumbnail of" << file.path << ":" << e.what();
            made = {};
            made.regular = true;
            made.failure = ThumbnailFile::Failure::NoPicture;
        }
        if (made.dropped) {
            return;
        }
        if (!made.regular && !folderThere(QFileInfo(file.path).path())) {
            // Its folder was away as it was read (renamed away a moment, a mount over a
            // folder above it): no "no picture" is kept for it.
            fm::dispatch::mainQueue([self, generation, round, file] {
                if (self) {
                    self->readWhileAway(generation, round, file);
                }
            });
            return;
        }
        fm::dispatch::mainQueue([self, generation, round, row, file, made = std::move(made)] {
            if (self) {
                self->thumbnailDone(generation, round, row, file, made);
            }
        });
    });
    if (!nudge_.isActive()) {
        nudge_.start();
    }
}

int RecordBrowserModel::rowOf(const RecordFiles::Entry& file, int hint) const
{
    const auto& items = mtAryRecordBrowserItems_;
    const QString key = keyOf(file);
    if (hint >= 0 && hint < rowCount() && keyOf(items[static_cast<size_t>(hint)].file) == key) {
        return hint;
    }
    // Rows came or went since: a walk, rare and short beside a listing.
    const auto found
        = std::find_if(items.begin(), items.end(), [&](const Item& item) { return keyOf(item.file) == key; });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

void RecordBrowserModel::thumbnailDone(
    int generation, int round, int hint, const RecordFiles::Entry& file, const ThumbnailFile::Made& made)
{
    if (generation != generation_->load()) {
        return;
    }
    const int row = rowOf(file, hint);
    // A file gone, or changed again since: its newer picture is on its way.
    if (row >= 0 && mtAryRecordBrowserItems_[static_cast<size_t>(row)].file.sameStamp(file)) {
        Item& item = mtAryRecordBrowserItems_[static_cast<size_t>(row)];
        const bool wasCutShort = item.cutShort;
        item.cutShort = !made.whole;
        cache_.put(
            {keyOf(file), file.size, file.modified, made.picture, made.tooLarge, made.stored, made.failure});
        const QModelIndex at = index(row);
        emit dataChanged(at, at, {Qt::DecorationRole});
        emit thumbnailArrived(row);
        if (item.cutShort && !wasCutShort) {
            planRelook();
        }
    }
    const auto stamp = std::make_pair(file.size, file.modified);
    if (round == round_->load() && asked_.value(keyOf(file), {-1, -1}) == stamp) {
        asked_.remove(keyOf(file));
        if (asked_.isEmpty()) {
            nudge_.stop();
            emit thumbnailsFinished();
        }
    }
}

void RecordBrowserModel::readWhileAway(int generation, int round, const RecordFiles::Entry& file)
{
    if (generation != generation_->load()) {
        return;
    }
    if (round == round_->load()
        && asked_.value(file.path, {-1, -1}) == std::make_pair(file.size, file.modified)) {
        asked_.remove(file.path);
    }
    // What the listing found may be gone with the folder, or back: listed again, the rows
    // left ask for their pictures again.
    relist();
}

void RecordBrowserModel::planRelook()
{
    if (kind_ != Kind::Media || !active_ || relooking_) {
        return;
    }
    const qint64 now = nowNanos();
    int interval = -1;
    for (const RecordFiles::Entry& file : undecided_) {
        interval = writtenWithin(file, qint64 {kYoungSeconds} * 1000, now) ? kRelookMs : kSlowRelookMs;
        if (interval == kRelookMs) {
            break;
        }
    }
    for (const Item& item : mtAryRecordBrowserItems_) {
        if (interval == kRelookMs) {
            break;
        }
        if (writtenWithin(item.file, qint64 {kYoungSeconds} * 1000, now)) {
            interval = kRelookMs;
            break;
        }
        if (item.cutShort && writtenWithin(item.file, qint64 {kUnsettledSeconds} * 1000, now)) {
            interval = kSlowRelookMs;
        }
    }
    if (interval < 0) {
        relook_.stop();
    } else if (!relook_.isActive() || relook_.remainingTime() > interval) {
        relook_.start(interval);
    }
}

void RecordBrowserModel::relook()
{
    if (!active_ || relooking_) {
        return;
    }
    const qint64 now = nowNanos();
    std::vector<RecordFiles::Entry> files(undecided_.begin(),
        undecided_.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(kMostRelooked, undecided_.size())));
    for (const Item& item : mtAryRecordBrowserItems_) {
        if (writtenWithin(item.file, qint64 {kYoungSeconds} * 1000, now)
            || (item.cutShort && writtenWithin(item.file, qint64 {kUnsettledSeconds} * 1000, now))) {
            files.push_back(item.file);
            if (files.size() >= kMostRelooked) {
                break;
            }
        }
    }
    if (files.empty()) {
        return;
    }
    relooking_ = true;
    QPointer<RecordBrowserModel> self(this);
    workers().add(
        [self, generation = generation_->load(), files = std::move(files)]() mutable {
            for (RecordFiles::Entry& file : files) {
                // Stamped as the listing stamps; a file gone (or no longer regular) is told
                // by a size of -1.
                struct stat st { };
                const QByteArray name = file.native.isEmpty() ? QFile::encodeName(file.path) : file.native;
                const bool there = ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
                file.size = there ? static_cast<qint64>(st.st_size) : -1;
                file.modified
                    = there ? static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
            }
            fm::dispatch::mainQueue([self, generation, files = std::move(files)] {
                if (self) {
                    self->relooked(generation, files);
                }
            });
        },
        ThumbnailWorkers::Place::First);
}

void RecordBrowserModel::relooked(int generation, const std::vector<RecordFiles::Entry>& found)
{
    relooking_ = false;
    if (generation != generation_->load() || !active_) {
        return;
    }
    bool gone = false;
    bool undecidedChanged = false;
    int hint = 0;
    for (const RecordFiles::Entry& file : found) {
        const int row = rowOf(file, hint);
        if (row < 0) {
            // A file left out as too short to tell its kind, written since (or gone): the
            // listing tells it again.
            const auto was = std::find_if(undecided_.begin(), undecided_.end(),
                [&](const RecordFiles::Entry& left) { return keyOf(left) == keyOf(file); });
            undecidedChanged = undecidedChanged || (was != undecided_.end() && !was->sameStamp(file));
            continue;
        }
        hint = row + 1;
        Item& item = mtAryRecordBrowserItems_[static_cast<size_t>(row)];
        if (file.size < 0) {
            gone = true;
        } else if (!item.file.sameStamp(file)) {
            item.file.size = file.size;
            item.file.modified = file.modified;
        }
    }
    if (gone || undecidedChanged) {
        relist();
        return;
    }
    askThumbnails();
    planRelook();
}

QString RecordBrowserModel::pathAt(int row) const
{
    return row >= 0 && row < rowCount() ? mtAryRecordBrowserItems_[static_cast<size_t>(row)].file.path
                                        : QString();
}

QImage RecordBrowserModel::thumbnailAt(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const ThumbnailCache::Entry* made
        = cache_.peek(keyOf(mtAryRecordBrowserItems_[static_cast<size_t>(row)].file));
    return made ? made->picture : QImage();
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
    case Qt::ToolTipRole: {
        if (!item.file.nameKept) {
            return QStringLiteral("“%1”: this name is not written in UTF-8, so Fenmoor cannot open the file. "
                                  "Rename it to use it.")
                .arg(QFileInfo(item.file.path).fileName());
        }
        const ThumbnailCache::Entry* made = item.wantsThumbnail ? cache_.peek(keyOf(item.file)) : nullptr;
        if (made && made->tooLarge) {
            const QString name = QFileInfo(item.file.path).fileName();
            return made->stored.isValid() ? QStringLiteral("“%1” is %2 x %3 pixels: too large to show here.")
                                                .arg(name)
                                                .arg(made->stored.width())
                                                .arg(made->stored.height())
                                          : QStringLiteral("“%1” is too large to show here.").arg(name);
        }
        if (made && made->failure != ThumbnailFile::Failure::None) {
            return failureText(made->failure, QFileInfo(item.file.path).fileName());
        }
        return item.file.path;
    }
    case kPathRole:
        return item.file.path;
    case kNoteRole: {
        const ThumbnailCache::Entry* made = item.wantsThumbnail ? cache_.peek(keyOf(item.file)) : nullptr;
        if (!made) {
            return QString();
        }
        return made->tooLarge ? QStringLiteral("Too large to show") : failureNote(made->failure);
    }
    case Qt::DecorationRole: {
        const ThumbnailCache::Entry* made = item.wantsThumbnail ? cache_.find(keyOf(item.file)) : nullptr;
        if (made && !made->picture.isNull()) {
            return made->picture;
        }
        return item.wantsThumbnail || placeholder_.isNull() ? QVariant() : QVariant(placeholder_);
    }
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
