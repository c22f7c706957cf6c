/*
 * Most of this code carries an audio import across threads: loadAudioItemFromPaths checks the
 * request and counts it, a serial queue prepares the files, and placeImport turns them into clips
 * back on the main queue. A generation number and a shared cancel flag tie the steps together, so
 * that a result arriving after a clear is dropped rather than placed. The rest works on the clip
 * row inherited from ClipLineController: typed views of it, the repeat count, the drawn end, and
 * saving and restoring.
 */
#include "MusicLineViewController.h"

#include "AudioImport.h"

#include "Fenmoor/Shell/ClipOpeningWords.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ProcessThreads.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/SharedState.h"

#include <QFileInfo>

#include <cmath>

namespace {

// The import's file work: one file at a time, in the order imports were started.
fm::SerialQueue& importQueue()
{
    static fm::SerialQueue queue(QStringLiteral("audio import"));
    // A static initializer runs once, so the queue is registered a single time, on first use,
    // however many imports follow.
    static fm::SerialQueue& registered = fm::endWithTheProcess(queue);
    return registered;
}

QStringList reasonsFor(const QStringList& paths, const QString& reason)
{
    QStringList reasons;
    for (const QString& path : paths) {
        reasons << QStringLiteral("%1: %2").arg(path, reason);
    }
    return reasons;
}

} // namespace

// Filled by the worker and read by the main-queue step that follows it, so the two never use it at
// once. x stays as requested: a negative one is resolved again at placement, against the clips
// there by then.
struct MusicLineViewController::ImportRun {
    int x = -1;
    quint64 generation = 0;
    audioimport::PreparedImport prepared;
};

MusicLineViewController::MusicLineViewController() = default;

MusicLineViewController::~MusicLineViewController()
{
    // The worker shares ownership of this flag, so it can still read it once the track is gone.
    importCancel_->store(true);
    if (musicLineBackView_ && musicLineBackView_->track() == this) {
        musicLineBackView_->trackWillGo();
    }
}

void MusicLineViewController::setIsRecordViewControl_(bool voiceOver)
{
    // Reaches the view and clips placed from now on; clips already on the track keep their own
    // flag.
    isRecordViewControl_v = voiceOver;
    if (musicLineBackView_) {
        musicLineBackView_->setIsRecordViewControl_(voiceOver);
    }
}

QString MusicLineViewController::saveKey() const
{
    // Saving and reading both use this key, so the voice-over flag must be set before
    // readAllDateFromDic, or the other list is read.
    return isRecordViewControl_v ? kRecordAryMusicViewItemsKey : kAryMusicViewItemsKey;
}

std::vector<std::shared_ptr<MusicItemView>> MusicLineViewController::musicItems() const
{
    std::vector<std::shared_ptr<MusicItemView>> clips;
    clips.reserve(items().size());
    for (const auto& clip : items()) {
        // The cast is unchecked: whatever is put on this track must be a MusicItemView.
        clips.push_back(std::static_pointer_cast<MusicItemView>(clip));
    }
    return clips;
}

std::vector<std::shared_ptr<IMusicItemView>> MusicLineViewController::aryMusicItems() const
{
    std::vector<std::shared_ptr<IMusicItemView>> clips;
    clips.reserve(items().size());
    for (const auto& clip : items()) {
        clips.push_back(std::static_pointer_cast<MusicItemView>(clip));
    }
    return clips;
}

std::shared_ptr<MusicItemView> MusicLineViewController::chooseMusicItem() const
{
    return chosenItems().size() == 1 ? std::static_pointer_cast<MusicItemView>(chosenItems().front())
                                     : nullptr;
}

void MusicLineViewController::adopt(MusicItemView& clip)
{
    clip.setDelegate(this);
}

// --- import ---

float MusicLineViewController::resolveImportX(int x) const
{
    if (x >= 0) {
        return static_cast<float>(x);
    }
    // The fraction is cut off, so a last edge at 120.7 gives 120.
    return items().empty() ? 0.0f : static_cast<float>(static_cast<int>(items().back()->frame().maxX()));
}

bool MusicLineViewController::loadAudioItemFromPaths(const QStringList& paths, int x)
{
    if (paths.isEmpty()) {
        return false;
    }
    // Checked before any file is copied, so a refusal leaves nothing behind.
    const float length = allSlideshowLength();
    QString refusal;
    if (length < 1.0f) {
        refusal = QStringLiteral("the photo track is empty");
    } else if (resolveImportX(x) >= length) {
        refusal = QStringLiteral("it would start past the end of the photo track");
    }
    if (!refusal.isEmpty()) {
        if (delegate()) {
            delegate()->audioFilesSkipped(reasonsFor(paths, refusal));
        }
        return false;
    }

    ++pendingImports_;
    auto run = std::make_shared<ImportRun>();
    run->x = x;
    run->generation = importGeneration_;
    const QString folder = fm::SharedState::instance().g_TempPath.get();
    // The flag is captured by value because trackWillClear swaps the member for a new one; this
    // run must keep watching its own.
    importQueue().addOperation([this, run, paths, folder, cancel = importCancel_, alive = liveness(),
                                   probe = audioimport::importProbe()] {
        run->prepared = audioimport::prepareAudioFiles(paths, folder, *cancel, probe);
        fm::dispatch::mainQueue([this, run, alive] {
            // The track went away, or was cleared for another project, meanwhile.
            if (!alive.lock()) {
                // Only the run may be used here, since `this` no longer points to a live track.
                audioimport::discard(run->prepared.files);
                return;
            }
            // One of another project (the track was cleared meanwhile) no longer counts.
            const bool current = run->generation == importGeneration_;
            // trackWillClear has already zeroed the count, so an older run taking one off would
            // make it negative or hide an import of the new project.
            if (current) {
                --pendingImports_;
            }
            placeImport(*run);
            if (current && delegate()) {
                delegate()->audioImportEnded();
            }
        });
    });
    return true;
}

void MusicLineViewController::placeImport(ImportRun& run)
{
    if (run.generation != importGeneration_) {
        audioimport::discard(run.prepared.files);
        return;
    }
    QStringList skipped = run.prepared.skipped;
    QStringList shorter;
    float x = resolveImportX(run.x);
    int n = getInsertNumFromPointX(x);
    bool added = false;
    for (const audioimport::PreparedAudio& file : run.prepared.files) {
        // The clip ends where its sound ends, never past the photo track's end.
        const float photoEnd = allSlideshowLength();
        // Length is in seconds and x in pixels, hence the trip through time. With 10 pixels to a
        // second, a 5 s file at x 100 ends at 150; if the photo track ends at 130, the clip is 30
        // wide.
        const float soundEnd = getScalePixelForTime(getTimeForScalePixel(x) + file.length);
        const float right = soundEnd <= photoEnd ? soundEnd : photoEnd;
        // Written as a negated test so that a NaN width is refused too.
        if (!(right - x > 0.0f)) {
            // At or past the end: no clip of zero or negative width.
            audioimport::discard({file});
            skipped << QStringLiteral("%1: it would start past the end of the photo track").arg(file.source);
            continue;
        }
        auto clip
            = std::make_shared<MusicItemView>(fm::YRect {x, clipY(), right - x, ClipItemView::kClipHeight});
        clip->setIsRecordViewControl(isRecordViewControl_v);
        adopt(*clip);
        clip->setAudioPath(file.ownPath);
        clip->setTrimStart_(0.0f);
        // The trim covers the whole file even when the bar was cut at the photo track's end.
        clip->setTrimEnd_(file.length);
        clip->setFadeInTime_(0.0f);
        clip->setFadeOutTime_(0.0f);
        insertItem(clip, n);
        added = true;
        if (file.shorter()) {
            shorter << fm::shorterThanSaidLine(QFileInfo(file.source).fileName(), file.length, file.claimed);
        }
        // The next file follows directly.
        x = static_cast<float>(static_cast<int>(right));
        n = getInsertNumFromPointX(x);
    }
    if (added) {
        refreshMusictemPoint();
    }
    if (!skipped.isEmpty() && delegate()) {
        delegate()->audioFilesSkipped(skipped);
    }
    if (!shorter.isEmpty() && delegate()) {
        delegate()->filesShorterThanSaid(shorter);
    }
}

void MusicLineViewController::trackWillClear()
{
    // Imports still running belong to the project being closed.
    ++importGeneration_;
    // The old flag stays true for the runs holding it; resetting it to false instead could let
    // them carry on. The generation catches those whose file work is already done.
    importCancel_->store(true);
    importCancel_ = std::make_shared<std::atomic<bool>>(false);
    // Several dropped imports give the delegate one call, after the count is zero.
    if (pendingImports_ > 0) {
        pendingImports_ = 0;
        if (delegate()) {
            delegate()->audioImportEnded();
        }
    }
}

// --- repeat count ---

void MusicLineViewController::flushAudioLengthFor(MusicItemView* clip, int count)
{
    if (!clip || count <= 0) {
        return;
    }
    // A 4 s part with count 3 asks for 12 s; if the clip starts at 10 s and the next at 18 s, it
    // gets 8 s.
    float d = clip->audioLength_() * static_cast<float>(count);
    const int index = indexOfItem(clip);
    if (index >= 0 && index + 1 < static_cast<int>(items().size())) {
        const auto& next = items()[static_cast<size_t>(index + 1)];
        const float room = next->clipStartTime() - clip->itemStartTime_();
        if (room < d) {
            d = room;
        }
    }
    clip->setItemEndTime_(clip->itemStartTime_() + d);
    flushZoomValue();
}

void MusicLineViewController::framesDidChange()
{
    // An empty photo track (a show being built) cuts nothing.
    const float showEnd = allSlideshowLength();
    // Below 1 counts as empty, the same limit that refuses an import.
    const std::optional<double> end = showEnd >= 1.0f ? std::optional<double>(showEnd) : std::nullopt;
    for (const auto& clip : items()) {
        clip->setDrawnEnd(end);
    }
}

// --- the hidden track ---

void MusicLineViewController::addPhotoLineMusicItem(
    const QString& path, float audioLength, float startTime, float endTime)
{
    // Unlike placeImport, no refreshMusictemPoint follows: the clip must keep the times passed in.
    insertItem(MusicItemView::photoLineMusicItem(path, audioLength, startTime, endTime),
        static_cast<int>(items().size()));
}

// --- project ---

void MusicLineViewController::saveAllDateIntoDic(QVariantMap& dictionary) const
{
    dictionary.insert(saveKey(), archivedItems());
}

void MusicLineViewController::readAllDateFromDic(const QVariantMap& dictionary)
{
    Items clips;
    for (const QVariant& value : dictionary.value(saveKey()).toList()) {
        // Entries of another type are skipped, and a missing key reads as an empty list. This
        // check is what allows the static cast in the restore callback below.
        if (auto clip = std::dynamic_pointer_cast<MusicItemView>(value.value<fm::ArchivablePtr>())) {
            clips.push_back(clip);
        }
    }
    restoreItems(std::move(clips), [this](ClipItemView& clip) { adopt(static_cast<MusicItemView&>(clip)); });
}
