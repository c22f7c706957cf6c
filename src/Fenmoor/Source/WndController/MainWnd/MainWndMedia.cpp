// MainWndController: the project's media files. Every clip's files are gathered from the
// tracks on the GUI thread; on opening they are read once on a worker, and the clips
// whose files are missing or unreadable are marked on their tracks and named in one
// alert. The export asks the same list (MainWndExport::exportMedia).

#include "MainWndController.h"

#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Shell/ClipOpeningWords.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemImport.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Timeline/Common/ClipSaveContext.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SharedState.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

const QString kUnreadClipName = QStringLiteral("clip data that could not be read");

fm::MediaKind kindOf(const PhotoLineItem& clip)
{
    return clip.enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo ? fm::MediaKind::Movie
                                                                      : fm::MediaKind::Picture;
}

// A photo or video clip as the person knows it: its place and the file they brought in.
fm::MediaEntry photoEntry(int position, const PhotoLineItem& clip)
{
    const bool video = clip.enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo;
    QString name = clip.originalFileName();
    if (clip.isUnreadClip() && name.isEmpty()) {
        name = kUnreadClipName;
    }
    return {fm::photoTrackPlace(position, video), name, clip.mediaPaths(), kindOf(clip)};
}

void noteValues(fm::ValueOwner owner, const fm::MediaEntry& entry, const QStringList& notes)
{
    for (const QString& noted : notes) {
        fm::bounds::BoundsNotes::note(fm::valueLine(owner, entry, noted));
    }
}

} // namespace

void MainWndController::forEachPhotoClip(
    const std::function<void(int position, const std::shared_ptr<PhotoLineItem>& clip)>& clip,
    const std::function<void(int block, const SlideLineItem& slideshow)>& slideshow) const
{
    if (!ports_.photo) {
        return;
    }
    int position = 0;
    int blockPosition = 0;
    const PhotoTrackBlocks::Snapshot blocks = ports_.photo->trackBlocks()->snapshot();
    for (const PhotoTrackBlocks::Block& block : *blocks) {
        ++blockPosition;
        const fm::ArchivablePtr data = block.view ? block.view->playData_() : nullptr;
        if (auto slide = std::dynamic_pointer_cast<SlideLineItem>(data)) {
            for (const std::shared_ptr<PhotoLineItem>& each : slide->mtAryPhotoLineItems()) {
                clip(++position, each);
            }
            if (slideshow) {
                slideshow(blockPosition, *slide);
            }
        } else {
            clip(++position, std::dynamic_pointer_cast<PhotoLineItem>(data));
        }
    }
}

std::vector<MainWndController::MediaClip> MainWndController::projectMedia() const
{
    std::vector<MediaClip> clips;
    forEachPhotoClip(
        [&](int position, const std::shared_ptr<PhotoLineItem>& clip) {
            if (!clip || clip->enumPhotoLineType() == PhotoLineItem::kPhotoLineText) {
                return;
            }
            clips.push_back({photoEntry(position, *clip), clip, {}});
        },
        [&](int block, const SlideLineItem& slide) {
            // A slideshow's background picture is media like its photos.
            const std::shared_ptr<SlideshowBGItem> background = slide.oSlideshowBGItem();
            const QString path = background ? background->strImagePath() : QString();
            if (background && background->enumBackgroundType() == SlideshowBGItem::kBackgroundPicture
                && !path.isEmpty()) {
                clips.push_back(
                    {{fm::backgroundPlace(block), fm::backgroundName(path), {path}, fm::MediaKind::Picture},
                        {}, {}});
            }
        });
    const auto addSound = [&](const std::unique_ptr<MusicTrackPort>& track, bool voiceover) {
        const IMusicLineViewController* line = track ? track->musicLine() : nullptr;
        if (!line) {
            return;
        }
        int position = 0;
        for (const std::shared_ptr<IMusicItemView>& clip : line->aryMusicItems()) {
            ++position;
            if (!clip) {
                continue;
            }
            const QString path = clip->audioPath();
            clips.push_back({{fm::musicPlace(position, voiceover), QFileInfo(path).fileName(), {path},
                                 fm::MediaKind::Sound},
                {}, clip});
        }
    };
    addSound(ports_.music, false);
    addSound(ports_.voiceover, true);
    return clips;
}

void MainWndController::noteTitlesReadWithControlCharacters() const
{
    forEachPhotoClip([](int position, const std::shared_ptr<PhotoLineItem>& clip) {
        if (const auto card = std::dynamic_pointer_cast<PhotoLineItemText>(clip)) {
            card->oTextItem()->noteDroppedOnRead(fm::textCardPlace(position));
        }
    });
    forEachTitle([](int position, TextLineItem& title) {
        title.oTextItem()->noteDroppedOnRead(fm::titlePlace(position));
    });
}

void MainWndController::forEachTitle(const std::function<void(int position, TextLineItem& title)>& each) const
{
    if (!ports_.text) {
        return;
    }
    int position = 0;
    for (const TextTrackItems::Item& item : *ports_.text->textTrackItems()->snapshot()) {
        ++position;
        const auto title
            = item.view ? std::dynamic_pointer_cast<TextLineItem>(item.view->textLineItem()) : nullptr;
        if (title) {
            each(position, *title);
        }
    }
}

void MainWndController::noteValuesBroughtBackOnRead() const
{
    forEachPhotoClip(
        [](int position, const std::shared_ptr<PhotoLineItem>& clip) {
            if (!clip) {
                return;
            }
            const fm::MediaEntry entry = clip->enumPhotoLineType() == PhotoLineItem::kPhotoLineText
                ? fm::MediaEntry {fm::textCardPlace(position), {}, {}}
                : photoEntry(position, *clip);
            noteValues(fm::ValueOwner::PhotoTrackClip, entry, clip->valuesBroughtBackOnRead());
        },
        [](int block, const SlideLineItem& slideshow) {
            noteValues(
                fm::ValueOwner::Block, {fm::blockPlace(block), {}, {}}, slideshow.valuesBroughtBackOnRead());
        });
    forEachTitle([](int position, TextLineItem& title) {
        noteValues(
            fm::ValueOwner::Title, {fm::titlePlace(position), {}, {}}, title.valuesBroughtBackOnRead());
    });
}

void MainWndController::noteClipsOfShorterFiles() const
{
    for (const MediaClip& clip : projectMedia()) {
        const fm::bounds::ShorterFile found = clip.photo ? clip.photo->shorterFileOnRead()
            : clip.sound                                 ? clip.sound->shorterFileOnRead()
                                                         : fm::bounds::ShorterFile {};
        if (found.found()) {
            fm::bounds::noteShorterFile(fm::shorterFileLine(clip.entry, found));
        }
        if (clip.sound) {
            for (const QString& noted : clip.sound->valuesBroughtBackOnRead()) {
                fm::bounds::BoundsNotes::note(fm::soundValueLine(clip.entry, noted));
            }
        }
    }
}

void MainWndController::keepFilesOfUnreadClips(const std::vector<MediaClip>& clips)
{
    std::shared_ptr<PhotoLineItem> keeper;
    QSet<QString> used {QStringLiteral("ProjectInfo"), QStringLiteral("ProjectData")};
    for (const MediaClip& clip : clips) {
        for (const QString& path : clip.entry.paths) {
            used.insert(QFileInfo(path).fileName());
        }
        if (!clip.photo) {
            continue;
        }
        for (const QString& path : clip.photo->keptFiles()) {
            used.insert(QFileInfo(path).fileName());
        }
        if (!keeper && clip.photo->isUnreadClip() && clip.photo->keptFiles().isEmpty()) {
            keeper = clip.photo;
        }
    }
    if (!keeper || !ports_.photo) {
        return;
    }
    // The slideshow backgrounds' pictures belong to their blocks.
    for (const PhotoTrackBlocks::Block& block : *ports_.photo->trackBlocks()->snapshot()) {
        if (const auto view = std::dynamic_pointer_cast<PhotoTemplateView>(block.view)) {
            if (const auto slides = view->slideLineItem(); slides && slides->oSlideshowBGItem()) {
                used.insert(slides->oSlideshowBGItem()->strImageName());
            }
        }
    }
    // What no clip that was read uses is the unread clips' media: kept with the first.
    // Listed by the store's disk queue as it read the project: the window's thread reads
    // no folder.
    const QDir folder(store_->currentProjectFolder());
    QStringList kept;
    for (const QString& name : store_->openedProjectFiles()) {
        if (!used.contains(name) && !ClipSaveContext::plainFileName(name).isEmpty()) {
            kept << folder.filePath(name);
        }
    }
    if (!kept.isEmpty()) {
        qWarning().noquote() << "Kept with a clip that could not be read:" << kept.join(QStringLiteral(", "));
        keeper->setKeptFiles(kept);
    }
}

// What the worker found of one photo: the small image to use and the source's stamp.
struct MainWndController::SmallImageFix {
    size_t clip = 0;
    QString small;
    QString madeFrom;
    QImage thumbnail; // of a small image made again, read by the worker that made it
};

namespace {

using SmallImageFix = MainWndController::SmallImageFix;

// A photo whose small image may be older than its source: checked on the worker.
struct SmallImageCheck {
    size_t clip = 0; // in the opening's list
    QString source;
    QString small;
    QString madeFrom;
};

std::vector<SmallImageFix> fixSmallImages(
    const std::vector<SmallImageCheck>& checks, const std::vector<size_t>& unreadable, const QString& folder)
{
    using Stamped = PhotoLineItemImage::Stamped;
    std::vector<SmallImageFix> fixes;
    for (const SmallImageCheck& check : checks) {
        if (std::find(unreadable.cbegin(), unreadable.cend(), check.clip) != unreadable.cend()) {
            continue; // named as unreadable; nothing is drawn of it
        }
        QString now;
        const Stamped stamped = PhotoLineItemImage::compareStamp(check.madeFrom, check.source, &now);
        if (stamped == Stamped::Missing) {
            continue;
        }
        if (stamped != Stamped::Changed) {
            // The small image is the source's (a project of an earlier version's is taken
            // as such); only its stamp may be new.
            if (!now.isEmpty() && now != check.madeFrom) {
                fixes.push_back({check.clip, check.small, now, {}});
            }
            continue;
        }
        // Stamped before the picture is read, so that a change meanwhile shows later.
        const QString madeFrom = PhotoLineItemImage::fileStamp(check.source);
        QString why;
        if (const std::optional<QString> small
            = PhotoItemImport::remakeSmallImage(check.source, folder, &why)) {
            qInfo().noquote() << "The small image of" << check.source << "was made again:" << *small;
            fixes.push_back({check.clip, *small, madeFrom, PhotoLineItemImage::thumbnailOfFile(*small)});
        } else {
            qWarning().noquote() << "The small image of" << check.source << "could not be made again:" << why;
        }
    }
    return fixes;
}

// The photos whose small image is another file, in the list's order.
std::vector<SmallImageCheck> smallImageChecks(const std::vector<MainWndController::MediaClip>& clips)
{
    std::vector<SmallImageCheck> checks;
    for (size_t i = 0; i < clips.size(); ++i) {
        if (const auto image = std::dynamic_pointer_cast<PhotoLineItemImage>(clips[i].photo);
            image && image->strSmallImagePath() != image->strSourceImagePath()) {
            checks.push_back(
                {i, image->strSourceImagePath(), image->strSmallImagePath(), image->smallMadeFrom()});
        }
    }
    return checks;
}

// Puts the fixes in place: whether a clip draws another small image from now on.
bool applySmallImageFixes(
    const std::vector<MainWndController::MediaClip>& clips, const std::vector<SmallImageFix>& fixes)
{
    bool redraw = false;
    for (const SmallImageFix& fix : fixes) {
        const auto image = std::dynamic_pointer_cast<PhotoLineItemImage>(clips[fix.clip].photo);
        if (!image) {
            continue;
        }
        if (fix.small == image->strSmallImagePath()) {
            image->setSmallMadeFrom(fix.madeFrom); // the same picture: its thumbnail stands
            continue;
        }
        redraw = true;
        image->useSmallImage(fix.small, fix.madeFrom, fix.thumbnail);
    }
    return redraw;
}

} // namespace

LMMeasureControl MainWndController::nextMediaCheck()
{
    mediaCheckStop_->store(true);
    mediaCheckStop_ = std::make_shared<std::atomic<bool>>(false);
    LMMeasureControl control;
    control.interrupted = [stop = mediaCheckStop_] { return stop->load(); };
    return control;
}

void MainWndController::checkProjectMedia()
{
    const int generation = ++mediaCheckGeneration_;
    const LMMeasureControl control = nextMediaCheck();
    missingMedia_.clear();
    damagedMedia_.clear();
    std::vector<MediaClip> clips = projectMedia();
    keepFilesOfUnreadClips(clips);
    if (clips.empty()) {
        mediaCheckRunning_ = false;
        return;
    }
    mediaCheckRunning_ = true;
    std::vector<fm::MediaEntry> entries;
    entries.reserve(clips.size());
    for (const MediaClip& clip : clips) {
        entries.push_back(clip.entry);
    }
    std::vector<SmallImageCheck> smallChecks = smallImageChecks(clips);
    const QString folder = fm::SharedState::instance().g_TempPath.get();
    // The clips stay on the GUI thread (their marks are set there); the worker reads files.
    auto held = std::make_shared<std::vector<MediaClip>>(std::move(clips));
    fm::dispatch::globalQueue(
        [self = QPointer<MainWndController>(this), generation, entries = std::move(entries),
            smallChecks = std::move(smallChecks), folder, held, control]() mutable {
            fm::MediaFindings found
                = fm::checkMedia(std::move(entries), PictureFileCheck::Data::Decoded, control);
            std::vector<SmallImageFix> fixes = fixSmallImages(smallChecks, found.unreadable, folder);
            fm::dispatch::mainQueue(
                [self, generation, held, found = std::move(found), fixes = std::move(fixes)]() mutable {
                    if (self) {
                        self->didCheckProjectMedia(generation, std::move(*held), found, fixes);
                    }
                });
        });
}

void MainWndController::renewSmallImages(std::function<void()> then)
{
    std::vector<MediaClip> clips = projectMedia();
    std::vector<SmallImageCheck> checks = smallImageChecks(clips);
    // The opening stamped those without a stamp.
    std::erase_if(checks, [](const SmallImageCheck& check) { return check.madeFrom.isEmpty(); });
    if (checks.empty()) {
        then();
        return;
    }
    const QString folder = fm::SharedState::instance().g_TempPath.get();
    auto held = std::make_shared<std::vector<MediaClip>>(std::move(clips));
    // The clips go back to the GUI thread with the answer, and are let go there.
    fm::dispatch::globalQueue([self = QPointer<MainWndController>(this), checks = std::move(checks), folder,
                                  held, then = std::move(then)]() mutable {
        // A stamp that holds needs no look at the bytes: a stat each, made here as a disk
        // that stops answering must not hold the window.
        std::erase_if(checks, [](const SmallImageCheck& check) {
            return PhotoLineItemImage::stampHolds(check.madeFrom, check.source);
        });
        std::vector<SmallImageFix> fixes = fixSmallImages(checks, {}, folder);
        fm::dispatch::mainQueue(
            [self, held = std::move(held), fixes = std::move(fixes), then = std::move(then)] {
                if (self && applySmallImageFixes(*held, fixes)) {
                    self->redrawPhotoClips();
                }
                then();
            });
    });
}

void MainWndController::didCheckProjectMedia(int generation, std::vector<MediaClip> clips,
    const fm::MediaFindings& found, const std::vector<SmallImageFix>& fixes)
{
    if (generation != mediaCheckGeneration_ || found.stopped) {
        return; // another project opened meanwhile, or the window is going
    }
    mediaCheckRunning_ = false;
    missingMedia_.clear();
    damagedMedia_.clear();
    // A photo replaced on disk is drawn from its new small image from now on.
    const bool redraw = applySmallImageFixes(clips, fixes);
    for (size_t i : found.unreadable) {
        const MediaClip& clip = clips[i];
        if (clip.photo) {
            clip.photo->setMediaMissing(true);
        }
        if (clip.sound) {
            clip.sound->setMediaMissing(true);
        }
        missingMedia_.push_back(found.entries[i]);
    }
    for (size_t i : found.damaged) {
        damagedMedia_.push_back(found.entries[i]);
    }
    if (!missingMedia_.empty() || redraw) {
        redrawPhotoClips();
    }
    if (!damagedMedia_.empty()) {
        qWarning().noquote() << "Damaged photos:" << fm::missingMediaList(damagedMedia_);
    }
    if (missingMedia_.empty() && damagedMedia_.empty()) {
        return;
    }
    if (!missingMedia_.empty()) {
        qWarning().noquote() << "Missing media:" << fm::missingMediaList(missingMedia_);
    }
    services_.asker->alert(missingMedia_.empty() ? fm::kDamagedPhotosTitle : fm::kMissingMediaTitle,
        fm::missingMediaInformative(missingMedia_, damagedMedia_, store_->currentProjectFolder()));
}

void MainWndController::redrawPhotoClips()
{
    if (ports_.photo && ports_.photo->view()) {
        const auto cells = ports_.photo->view()->findChildren<QWidget*>();
        for (QWidget* cell : cells) {
            cell->update();
        }
    }
    // A frame already shown of such a clip is not the clip's.
    playControl_->clearPlay();
    playVideoOnPixel(getCurrentPointx());
}

void MainWndController::refreshMissingMarks()
{
    if (missingMedia_.empty()) {
        return;
    }
    const auto wasMissing = [this](const fm::MediaEntry& entry) {
        return std::any_of(missingMedia_.cbegin(), missingMedia_.cend(),
            [&](const fm::MediaEntry& m) { return m.place == entry.place && m.paths == entry.paths; });
    };
    std::vector<fm::MediaEntry> marked;
    for (const MediaClip& clip : projectMedia()) {
        // A background has no mark of its own: it is still named until it reads.
        if ((clip.photo && clip.photo->isMediaMissing()) || (clip.sound && clip.sound->isMediaMissing())
            || (!clip.photo && !clip.sound && wasMissing(clip.entry))) {
            marked.push_back(clip.entry);
        }
    }
    if (marked.empty()) {
        return;
    }
    // Read on a worker; the marks change here, unless another project opened meanwhile.
    // It stops with the project's check (another opening, the window's end).
    LMMeasureControl control;
    control.interrupted = [stop = mediaCheckStop_] { return stop->load(); };
    fm::dispatch::globalQueue([self = QPointer<MainWndController>(this), generation = mediaCheckGeneration_,
                                  marked = std::move(marked), control] {
        std::vector<fm::MediaEntry> readable;
        for (const fm::MediaEntry& entry : marked) {
            const fm::MediaFindings found = fm::checkMedia({entry}, PictureFileCheck::Data::Decoded, control);
            if (found.stopped) {
                return;
            }
            if (found.unreadable.empty()) {
                readable.push_back(entry);
            }
        }
        fm::dispatch::mainQueue([self, generation, readable = std::move(readable)] {
            if (self && generation == self->mediaCheckGeneration_) {
                self->markReadable(readable);
            }
        });
    });
}

void MainWndController::markReadable(const std::vector<fm::MediaEntry>& readable)
{
    if (missingMedia_.empty() || readable.empty()) {
        return;
    }
    // Every file of the clip found readable for its place (the export names each file
    // of a clip apart).
    const auto isReadable = [&](const fm::MediaEntry& entry) {
        return !entry.paths.isEmpty()
            && std::all_of(entry.paths.cbegin(), entry.paths.cend(), [&](const QString& path) {
                   return std::any_of(readable.cbegin(), readable.cend(), [&](const fm::MediaEntry& r) {
                       return r.place == entry.place && r.paths.contains(path);
                   });
               });
    };
    bool changed = false;
    for (const MediaClip& clip : projectMedia()) {
        if (!isReadable(clip.entry)) {
            continue;
        }
        if (clip.photo && clip.photo->isMediaMissing()) {
            clip.photo->setMediaMissing(false);
            changed = true;
        }
        if (clip.sound && clip.sound->isMediaMissing()) {
            clip.sound->setMediaMissing(false);
            changed = true;
        }
    }
    std::erase_if(missingMedia_, isReadable);
    if (changed) {
        if (ports_.photo && ports_.photo->view()) {
            const auto cells = ports_.photo->view()->findChildren<QWidget*>();
            for (QWidget* cell : cells) {
                cell->update();
            }
        }
        playControl_->clearPlay();
    }
}
