#pragma once
// The damaged-project scenarios' fixture: a saved project this program made, damaged by
// hand (with libplist, not with the code under test) and opened the way a person opens
// it: the launch opens the most recent project in the main window (offscreen), two
// preview frames are shown, the editors of every item are opened and closed, and the
// first second is exported. Whatever the damage: no crash and no runaway memory; either
// the project is refused with its name (and a new one opens) or it opens with a show
// within the bounds the program keeps; opening and the editors change no file of its
// folder, and the editors change none of the values they own.
//
// The project (photos, a clip, a slideshow block with a background picture, music, a
// text, saved through the window) is made once per build of the test and copied for
// every case.

#include "support/widgets/show_window.h"

#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/ExportController/ExportAudioPieces.h"
#include "Fenmoor/Source/ExportController/MovieConversion.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/MaskItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "QuorvinMedia/core/lm_format.h"
#include "platform/foundation/SharedState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace damagedtest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
// What the process may grow by in one case: a show at the largest output size (3000 x
// 3000) holds its prepared levels and the export's frames, over a gigabyte in all; a single
// allocation of a gigabyte is what the project fuzz harness refuses (-malloc_limit_mb).
inline constexpr long kGrowthLimitKb = 2048L * 1024L;

// --- the archives, through libplist ---

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

inline PlistPtr readPlist(const QString& path)
{
    QFile file(path);
    plist_t root = nullptr;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    }
    return PlistPtr(root, &plist_free);
}

inline bool writePlist(const QString& path, plist_t root)
{
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    QFile file(path);
    const bool written = bin && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bin, length) == qint64(length);
    free(bin);
    return written;
}

// Calls visit(dictionary, key, value) for every item of every dictionary in the tree. The
// visitor may put a new value under the key (which frees the old one): the walk goes on
// into whatever the key holds after the visit.
inline void eachItem(plist_t node, const std::function<void(plist_t, const QString&, plist_t)>& visit)
{
    if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        std::vector<std::pair<QString, plist_t>> items;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) {
                break;
            }
            items.emplace_back(QString::fromUtf8(key), value);
            free(key);
        }
        free(it);
        for (const auto& [key, value] : items) {
            visit(node, key, value);
            if (const plist_t now = plist_dict_get_item(node, key.toUtf8().constData())) {
                eachItem(now, visit);
            }
        }
    } else if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            eachItem(plist_array_get_item(node, i), visit);
        }
    }
}

// The keys of the archive whose values are numbers (the archiver's own "$" keys aside).
inline std::set<QString> numericKeys(const QString& path)
{
    std::set<QString> keys;
    const PlistPtr root = readPlist(path);
    if (root) {
        eachItem(root.get(), [&](plist_t, const QString& key, plist_t value) {
            const plist_type type = plist_get_node_type(value);
            if (!key.startsWith(u'$') && (type == PLIST_REAL || type == PLIST_UINT)) {
                keys.insert(key);
            }
        });
    }
    return keys;
}

// What a case puts in place of a value.
struct Damage {
    const char* name;
    std::function<plist_t()> node;
};

inline plist_t realNode(double v)
{
    return plist_new_real(v);
}

// Every value under `key` in the archive replaced (the first `most` of them); how many
// were.
inline int replaceValues(const QString& path, const QString& key, const std::function<plist_t()>& node,
    int most = std::numeric_limits<int>::max())
{
    const PlistPtr root = readPlist(path);
    if (!root) {
        return 0;
    }
    int replaced = 0;
    eachItem(root.get(), [&](plist_t dict, const QString& k, plist_t) {
        if (k == key && replaced < most) {
            plist_dict_set_item(dict, key.toUtf8().constData(), node());
            ++replaced;
        }
    });
    return replaced > 0 && writePlist(path, root.get()) ? replaced : 0;
}

// --- folders ---

inline std::map<QString, QByteArray> checksums(const QString& folder)
{
    std::map<QString, QByteArray> sums;
    for (const QFileInfo& info :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(info.filePath());
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // Read in pieces: a damaged project may hold a gigabyte.
        if (info.isFile() && file.open(QIODevice::ReadOnly) && hash.addData(&file)) {
            sums[info.fileName()] = hash.result();
        } else {
            sums[info.fileName()] = info.isDir() ? QByteArray("folder") : QByteArray();
        }
    }
    return sums;
}

inline bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to)) {
        return false;
    }
    for (const QFileInfo& info : QDir(from).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!QFile::copy(info.filePath(), QDir(to).filePath(info.fileName()))) {
            return false;
        }
    }
    return true;
}

inline long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// --- the window's items ---

// The photo track's block widgets, left to right.
inline std::vector<PhotoBlockWidget*> blockWidgets(QWidget* track)
{
    std::vector<PhotoBlockWidget*> blocks;
    if (track) {
        for (PhotoBlockWidget* b : track->findChildren<PhotoBlockWidget*>()) {
            blocks.push_back(b);
        }
    }
    std::sort(blocks.begin(), blocks.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return blocks;
}

// A slideshow theme dropped on a block, as a drag from the template library drops it
// (carrying the theme's catalogue entry).
inline bool dropTheme(MainWndController& window, size_t block, const QString& theme)
{
    const auto blocks = blockWidgets(window.tracks().photo->view());
    const std::optional<QVariantMap> information = RenderController().informationOfQuartzType(0, theme);
    if (block >= blocks.size() || !information) {
        return false;
    }
    QMimeData data;
    fm::drag::setTemplate(data, *information);
    const QPoint at = blocks[block]->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(blocks[block], &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(blocks[block], &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(blocks[block], &drop);
    return drop.isAccepted()
        && fmtest::spinUntil(
            [&] {
                const auto now = window.tracks().photo->trackBlocks()->snapshot();
                const auto view = block < now->size()
                    ? std::dynamic_pointer_cast<PhotoTemplateView>((*now)[block].view)
                    : nullptr;
                return view && !view->isSinglePhotoTemplate_();
            },
            10000);
}

// The slideshow blocks' models, in track order.
inline std::vector<std::shared_ptr<SlideLineItem>> slideshows(MainWndController& window)
{
    std::vector<std::shared_ptr<SlideLineItem>> found;
    for (const auto& block : *window.tracks().photo->trackBlocks()->snapshot()) {
        const auto view = std::dynamic_pointer_cast<PhotoTemplateView>(block.view);
        if (view && !view->isSinglePhotoTemplate_()) {
            found.push_back(view->slideLineItem());
        }
    }
    return found;
}

// Every value the editors own, as "KEY=value" lines in track order, printed as an
// alert prints a value brought back: what opening and closing the editors must leave
// alone, and where a value the alert names can be looked up.
inline QStringList editorValues(MainWndController& window)
{
    const auto number = [](double v) { return QString::number(v, 'g', 12); };
    const auto seconds = [](float v) { return QString::number(v, 'g', 9); };
    const auto exact = [](double v) { return QString::number(v, 'g', 17); };
    QStringList values;
    const auto add = [&values](const char* key, const QString& value) {
        values << QStringLiteral("%1=%2").arg(QString::fromLatin1(key), value);
    };
    const auto addClip = [&](const std::shared_ptr<PhotoLineItem>& clip) {
        if (!clip) {
            return;
        }
        if (const auto mask = clip->oMaskItem()) {
            add("MI_X", number(mask->dX()));
            add("MI_Y", number(mask->dY()));
            add("MI_Width", number(mask->dWidth()));
            add("MI_Height", number(mask->dHeight()));
        }
        // The motion and crop editor's frames, to the last bit: it once wrote them back
        // moved by a rounding error at every opening.
        if (const auto motion = clip->oMotionStatusItem()) {
            for (const auto& [key, state] : {std::pair {"MSI_Start", motion->sMotionStatusStart()},
                     std::pair {"MSI_End", motion->sMotionStatusEnd()}}) {
                values << QStringLiteral("%1=%2 %3 %4")
                              .arg(QString::fromLatin1(key), exact(state.dXRatio), exact(state.dYRatio),
                                  exact(state.dZoomRatio));
            }
        }
        if (const auto crop = clip->oImageCropItem()) {
            values << QStringLiteral("ICI=%1 %2 %3 %4")
                          .arg(exact(crop->dCenterXRatio()), exact(crop->dCenterYRatio()),
                              exact(crop->dWidthRatio()), exact(crop->dHeightRatio()));
        }
        if (const auto image = std::dynamic_pointer_cast<PhotoLineItemImage>(clip);
            image && image->oFilterItem()) {
            add("FI_Saturation", number(image->oFilterItem()->dSaturation()));
            add("FI_Brightness", number(image->oFilterItem()->dBrightness()));
            add("FI_Contrast", number(image->oFilterItem()->dContrast()));
        }
    };
    for (const auto& block : *window.tracks().photo->trackBlocks()->snapshot()) {
        const fm::ArchivablePtr data = block.view ? block.view->playData_() : nullptr;
        if (const auto slide = std::dynamic_pointer_cast<SlideLineItem>(data)) {
            for (const auto& clip : slide->mtAryPhotoLineItems()) {
                addClip(clip);
            }
            add("SI_BorderRatio", number(slide->oSlideshowItem()->dBorderRatio()));
            const auto background = slide->oSlideshowBGItem();
            add("SBG_BackgroundType", QString::number(background->enumBackgroundType()));
            add("SBG_ColorType", QString::number(background->enumColorType()));
            add("SBG_ImagePath", background->strImagePath());
        } else {
            addClip(std::dynamic_pointer_cast<PhotoLineItem>(data));
        }
    }
    for (const auto& text : *window.tracks().text->textTrackItems()->snapshot()) {
        const auto clip
            = text.view ? std::dynamic_pointer_cast<TextLineItem>(text.view->textLineItem()) : nullptr;
        if (!clip) {
            continue;
        }
        add("TI_Content", clip->oTextItem()->strContent());
        add("TI_FontSize", number(clip->oTextItem()->dFontSize()));
        add("SI_PositionX", number(clip->dPositionX()));
        add("SI_PositionY", number(clip->dPositionY()));
    }
    for (const auto& track : {window.tracks().music.get(), window.tracks().voiceover.get()}) {
        for (const auto& clip : track && track->musicLine()
                ? track->musicLine()->aryMusicItems()
                : std::vector<std::shared_ptr<IMusicItemView>> {}) {
            add("TrimStartTime", seconds(clip->trimStart_()));
            add("TrimEndTime", seconds(clip->trimEnd_()));
            add("FadeInTime", seconds(clip->fadeInTime_()));
            add("FadeOutTime", seconds(clip->fadeOutTime_()));
            add("VolumeValue", seconds(clip->volumeValue()));
        }
    }
    return values;
}

// The keys of the values the editors own: a case that damages one of them has every
// editor opened and closed.
inline bool editorOwnedKey(const QString& key)
{
    static const QStringList keys {"MI_X", "MI_Y", "MI_Width", "MI_Height", "FI_Saturation", "FI_Brightness",
        "FI_Contrast", "TI_FontSize", "SI_PositionX", "SI_PositionY", "TrimStartTime", "TrimEndTime",
        "FadeInTime", "FadeOutTime", "VolumeValue", "SI_BorderRatio", "PBI_Ratio", "SBG_BackgroundType",
        "SBG_ColorType"};
    return keys.contains(key);
}

// Each item chosen on its track as a person clicks it, its editors opened with Edit and
// closed again; false, with the reason in *why, when an editor did not open.
inline bool openAndCloseEditors(MainWndController& window, QString* why)
{
    EditCoordinator& edit = window.editCoordinator();
    const auto editChosen = [&](int kind, const QString& what) {
        if (!fmtest::spinUntil([&] { return edit.chooseItemType() == kind; }, 5000)) {
            *why = what + QStringLiteral(" could not be chosen");
            return false;
        }
        edit.editItem();
        if (!edit.isEditing()) {
            *why = QStringLiteral("no editor opened on ") + what;
            return false;
        }
        // The editors fetch their pictures on other threads; let them arrive.
        fmtest::drainWorkThread();
        fmtest::spinFor(100);
        edit.closeEditors();
        fmtest::spinFor(50);
        return !edit.isEditing();
    };
    const auto blocks = blockWidgets(window.tracks().photo->view());
    for (size_t i = 0; i < blocks.size(); ++i) {
        PhotoBlockWidget* block = blocks[i];
        const bool single = block->block()->isSinglePhotoTemplate_();
        const auto cells = block->findChildren<PhotoCellWidget*>();
        QWidget* target = single && !cells.isEmpty() ? static_cast<QWidget*>(cells.front()) : block;
        const QPoint at
            = single && !cells.isEmpty() ? cells.front()->rect().center() : QPoint(1, block->height() / 2);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        if (!editChosen(single ? kTimelineItemSingleBlock : kTimelineItemSlideshowBlock,
                QStringLiteral("block %1").arg(i + 1))) {
            return false;
        }
    }
    if (QWidget* track = window.tracks().text->view()) {
        for (int x = 10; x < track->width(); x += 10) {
            if (QWidget* c = track->childAt(x, track->height() / 2); c && c != track) {
                QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(c->width() / 2, c->height() / 2));
                if (!editChosen(kTimelineItemText, QStringLiteral("the text clip"))) {
                    return false;
                }
                break;
            }
        }
    }
    for (const auto& clip : window.tracks().music->musicLine()->aryMusicItems()) {
        if (const auto music = std::dynamic_pointer_cast<MusicItemView>(clip)) {
            music->mouseDownDoEvent(Qt::NoModifier);
            if (!editChosen(kTimelineItemAudio, QStringLiteral("the music clip"))) {
                return false;
            }
        }
    }
    return true;
}

// The values brought back as the project was read, as its record and clips keep them for
// the opening's alert to name ("KEY: was \u2192 now"): key and new value.
inline std::vector<std::pair<QString, QString>> broughtBackOnRead(MainWndController& window)
{
    QStringList notes;
    if (const auto record = window.projectStore().oCurrentProjectInfoItem()) {
        notes << record->valuesBroughtBackOnRead();
    }
    for (const auto& block : *window.tracks().photo->trackBlocks()->snapshot()) {
        const fm::ArchivablePtr data = block.view ? block.view->playData_() : nullptr;
        if (const auto slide = std::dynamic_pointer_cast<SlideLineItem>(data)) {
            for (const auto& clip : slide->mtAryPhotoLineItems()) {
                notes << (clip ? clip->valuesBroughtBackOnRead() : QStringList {});
            }
            notes << slide->valuesBroughtBackOnRead();
        } else if (const auto clip = std::dynamic_pointer_cast<PhotoLineItem>(data)) {
            notes << clip->valuesBroughtBackOnRead();
        }
    }
    for (const auto& text : *window.tracks().text->textTrackItems()->snapshot()) {
        if (const auto clip
            = text.view ? std::dynamic_pointer_cast<TextLineItem>(text.view->textLineItem()) : nullptr) {
            notes << clip->valuesBroughtBackOnRead();
        }
    }
    for (const auto& track : {window.tracks().music.get(), window.tracks().voiceover.get()}) {
        for (const auto& clip : track && track->musicLine()
                ? track->musicLine()->aryMusicItems()
                : std::vector<std::shared_ptr<IMusicItemView>> {}) {
            notes << clip->valuesBroughtBackOnRead();
        }
    }
    static const QRegularExpression line(QStringLiteral("^(\\w+): .* \u2192 (.*)$"));
    std::vector<std::pair<QString, QString>> found;
    for (const QString& each : notes) {
        if (const QRegularExpressionMatch m = line.match(each); m.hasMatch()) {
            found.emplace_back(m.captured(1), m.captured(2));
        }
    }
    return found;
}

// The lines of an alert that name a value by its key ("KEY: was \u2192 now").
inline QStringList linesNamingAKey(const QString& informative)
{
    static const QRegularExpression key(QStringLiteral("^\\w+: "));
    QStringList found;
    for (const QString& line : informative.split(u'\n')) {
        if (key.match(line).hasMatch()) {
            found << line;
        }
    }
    return found;
}

// --- the project every case damages ---

inline constexpr char kProjectName[] = "Damaged by hand";

// The folder of a saved project with three photos (the second a slideshow block with a
// background picture), a clip, music and a text, made once per build of this test (the
// first process to need it makes it; the others wait for it).
inline QString seedProject()
{
    static QString made;
    if (!made.isEmpty()) {
        return made;
    }
    const QFileInfo binary(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    const QString root = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("fenmoor-damaged-seed-%1-%2")
                                           .arg(binary.lastModified().toSecsSinceEpoch())
                                           .arg(binary.size()));
    const QString seed = QDir(root).filePath(QStringLiteral("project"));
    QDir().mkpath(root);
    QLockFile lock(QDir(root).filePath(QStringLiteral("lock")));
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        return {};
    }
    if (QFileInfo::exists(QDir(seed).filePath(QStringLiteral("ProjectData")))) {
        return made = seed;
    }
    QTemporaryDir scratch;
    fmtest::ShowWindow show(scratch.path());
    const QString media = QDir(scratch.path()).filePath(QStringLiteral("media"));
    const QStringList photos = fmtest::makePhotos(media, 3, QSize(480, 360));
    const QString clip = fmtest::makeClip(media, 2);
    const QString music = fmtest::makeMusic(media, 4);
    const QStringList background
        = fmtest::makePhotos(QDir(media).filePath(QStringLiteral("background")), 1, QSize(320, 180));
    const auto failed = [](const char* why) {
        std::fprintf(stderr, "the scenario project: %s\n", why);
        return QString();
    };
    if (photos.size() != 3 || clip.isEmpty() || music.isEmpty() || background.size() != 1 || !show.launch()
        || !show.importPhotos(photos + QStringList {clip}) || !show.importMusic(music) || !show.addText()) {
        return failed("the show could not be made");
    }
    if (!dropTheme(show.window(), 1, QStringLiteral("Classic.qtz"))) {
        return failed("the theme made no slideshow block");
    }
    // The slideshow's background: a picture (the background panel's image mode).
    const auto slides = slideshows(show.window());
    if (slides.size() != 1) {
        return failed("there is not one slideshow block");
    }
    slides[0]->oSlideshowBGItem()->setEnumBackgroundType(SlideshowBGItem::kBackgroundPicture);
    slides[0]->oSlideshowBGItem()->setStrImagePath(background[0]);
    show.window().projectStore().didUpdateProjectName(
        show.window().projectStore().appliedIndex(), QString::fromLatin1(kProjectName));
    if (!show.save()) {
        return failed("the save failed");
    }
    const QString folder = show.window().projectStore().currentProjectFolder();
    const QString partial = seed + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    if (!copyFolder(folder, partial) || !QDir().rename(partial, seed)) {
        return {};
    }
    return made = seed;
}

// --- one case ---

class DamagedProject : public ::testing::Test {
public:
    QTemporaryDir scratch;
    std::unique_ptr<fmtest::ShowWindow> show;
    QString folder; // the damaged project's folder
    QString name; // its folder's name

    void SetUp() override
    {
        const QString seed = seedProject();
        ASSERT_FALSE(seed.isEmpty()) << "the scenario project could not be made";
        show = std::make_unique<fmtest::ShowWindow>(scratch.path());
        name = QStringLiteral("2024-03-05 09:07:41");
        folder = QDir(show->projectsFolder()).filePath(name);
        ASSERT_TRUE(copyFolder(seed, folder));
    }

    MainWndController& window() const { return show->window(); }

    // Whether an alert names the damaged project.
    bool toldAboutIt() const
    {
        for (const auto& request : show->asker.asked) {
            const QString text = request.message + u'\n' + request.informative;
            if (text.contains(name) || text.contains(QLatin1String(kProjectName))) {
                return true;
            }
        }
        return false;
    }

    // The first second of the show as a movie, as the export makes it.
    bool exportFirstSecond(QString* why)
    {
        auto* exporting = window().findChild<MainWndExport*>();
        if (!exporting) {
            *why = QStringLiteral("the window has no export");
            return false;
        }
        struct FirstSecond : TimelineConverterDelegate {
            explicit FirstSecond(ExportHost& h)
                : host(h)
                , length(std::min(1.0, h.getVideoLength()))
            { }
            double videoDuration() override { return length; }
            QImage getVideoImageAtTime(double seconds) override { return host.getVideoImageAtTime(seconds); }
            MusicItems getMusicItemArrays() override
            {
                return fm::exporting::ExportAudioPieces::build(clips, length);
            }
            ExportHost& host;
            double length;
            std::vector<fm::exporting::ExportAudioClip> clips = host.exportAudioClips();
        };
        fm::SharedState& state = fm::SharedState::instance();
        exporting->flushPhotoAudioPlay();
        exporting->clearPlay();
        state.g_isConverting.store(true);
        LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
        const QSizeF size = state.g_exportSize.get();
        format.width = static_cast<int32_t>(size.width());
        format.height = static_cast<int32_t>(size.height());
        format.video_codec = lm_get_codec_id_by_name(QStringLiteral("h264"));
        format.video_bitrate = 2000000;
        format.framerate = 25;
        format.frameTime = 1;
        TimelineMovieConversion conversion;
        conversion.setFormat(format);
        const QString movie = QDir(scratch.path()).filePath(QStringLiteral("first-second.mov"));
        QFile::remove(movie);
        conversion.exportToFile(movie, std::make_shared<FirstSecond>(*exporting));
        const bool ended = fmtest::spinUntil([&] { return conversion.isConvertFinished(); }, 120000);
        if (!ended) {
            conversion.cancel();
            fmtest::spinUntil([&] { return conversion.isConvertFinished(); }, 30000);
        }
        state.g_isConverting.store(false);
        if (!ended || conversion.isFailed()) {
            *why = ended ? conversion.errorString() : QStringLiteral("the export never ended");
            return false;
        }
        return QFileInfo(movie).size() > 0;
    }

    // Opens the damaged project by launching, and checks what the person gets.
    enum class Editors { Open, Skip };
    void openPreviewAndExport(Editors editors = Editors::Open)
    {
        // The damaged project is the only one, so the launch opens it.
        for (const QFileInfo& other :
            QDir(show->projectsFolder()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (other.fileName() != name) {
                other.isDir() ? QDir(other.filePath()).removeRecursively() : QFile::remove(other.filePath());
            }
        }
        const auto before = checksums(folder);
        const long rssBefore = peakRssKb();
        ASSERT_TRUE(show->launch()) << "the main window did not open a project";
        // The opening's alert names each value with its clip, never by its key.
        for (const auto& request : show->asker.asked) {
            if (!request.message.contains(QStringLiteral("was opened with changes"))) {
                continue;
            }
            EXPECT_EQ(linesNamingAKey(request.informative).join(u'\n').toStdString(), "")
                << "named by key in:\n"
                << request.informative.toStdString();
        }
        EXPECT_EQ(checksums(folder), before) << "opening changed the project folder";

        const bool opened = window().projectStore().currentProjectFolder() == folder;
        if (!opened) {
            EXPECT_TRUE(toldAboutIt()) << "refused without a word naming the project";
        } else {
            // A show within the bounds.
            const QSizeF size = fm::SharedState::instance().g_exportSize.get();
            for (const double side : {size.width(), size.height()}) {
                EXPECT_GE(side, fm::bounds::kSmallestSide);
                EXPECT_LE(side, fm::bounds::kLargestSide);
                EXPECT_EQ(std::fmod(side, 2.0), 0.0) << side;
            }
            const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
            for (const auto& block : *blocks) {
                EXPECT_TRUE(std::isfinite(block.fSlideDuration_));
                EXPECT_GE(block.fSlideDuration_, 0.0f);
                EXPECT_LE(block.fSlideDuration_, 3 * fm::bounds::kLongest);
            }
        }

        const double length = window().getVideoLength();
        if (length > 0.1) {
            EXPECT_TRUE(show->showFrameAt(0.0f));
            EXPECT_TRUE(show->showFrameAt(static_cast<float>(std::min(length / 2, 30.0))));
        }
        if (opened) {
            // What the alert names as brought back is what the model holds, and so what
            // is drawn; the editors show it, and opening and closing them changes none of it.
            const QStringList values = editorValues(window());
            for (const auto& brought : broughtBackOnRead(window())) {
                const QString& key = brought.first;
                const QString& now = brought.second;
                const bool editorOwned = std::any_of(values.cbegin(), values.cend(),
                    [&](const QString& v) { return v.startsWith(key + u'='); });
                if (editorOwned) {
                    EXPECT_TRUE(values.contains(key + u'=' + now))
                        << key.toStdString() << " is not " << now.toStdString() << " as the alert says";
                }
            }
            if (editors == Editors::Open) {
                QString why;
                EXPECT_TRUE(openAndCloseEditors(window(), &why)) << why.toStdString();
                EXPECT_EQ(editorValues(window()).join(u'\n').toStdString(), values.join(u'\n').toStdString())
                    << "opening and closing the editors changed a value";
            }
        }
        if (length > 0.1) {
            QString why;
            EXPECT_TRUE(exportFirstSecond(&why)) << why.toStdString();
        }
        EXPECT_LT(peakRssKb() - rssBefore, kGrowthLimitKb) << "the process grew by two gigabytes or more";
        EXPECT_EQ(checksums(folder), before) << "previewing or exporting changed the project folder";
    }

    QString file(const char* archive) const { return QDir(folder).filePath(QString::fromLatin1(archive)); }

    // A copy of the project folder as it is now, for restoreFolder before each case.
    QString keepFolder() const
    {
        const QString kept = QDir(scratch.path()).filePath(QStringLiteral("original"));
        QDir(kept).removeRecursively();
        return copyFolder(folder, kept) ? kept : QString();
    }
    bool restoreFolder(const QString& kept) const
    {
        return !kept.isEmpty() && QDir(folder).removeRecursively() && copyFolder(kept, folder);
    }
};

} // namespace damagedtest
