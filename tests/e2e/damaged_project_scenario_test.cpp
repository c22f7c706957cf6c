// A saved project damaged by hand, one value at a time, opened the way a person opens it:
// the launch opens the most recent project in the main window (offscreen), two preview
// frames are shown and the first second is exported. Whatever the damage: no crash and no
// runaway memory; either the project is refused with its name (and a new one
// opens) or it opens with a show within the bounds the program keeps; opening changes no
// file of its folder.
//
// The project is one this program made (photos, a clip, music, a text, saved through the
// window), made once per build of this test and copied for every case. The archives are
// damaged with libplist, not with the code under test.
#include "support/widgets/show_window.h"

#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Source/ExportController/ExportAudioPieces.h"
#include "Fenmoor/Source/ExportController/MovieConversion.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "QuorvinMedia/core/lm_format.h"
#include "platform/foundation/SharedState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// What the process may grow by in one case: a show at the largest output size (3000 x
// 3000) holds its prepared levels and the export's frames, over a gigabyte in all; a single
// allocation of a gigabyte is what the project fuzz harness refuses (-malloc_limit_mb).
constexpr long kGrowthLimitKb = 2048L * 1024L;

// --- the archives, through libplist ---

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

PlistPtr readPlist(const QString& path)
{
    QFile file(path);
    plist_t root = nullptr;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    }
    return PlistPtr(root, &plist_free);
}

bool writePlist(const QString& path, plist_t root)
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

// Calls visit(dictionary, key, value) for every item of every dictionary in the tree.
void eachItem(plist_t node, const std::function<void(plist_t, const QString&, plist_t)>& visit)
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
            eachItem(value, visit);
        }
    } else if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            eachItem(plist_array_get_item(node, i), visit);
        }
    }
}

// The keys of the archive whose values are numbers (the archiver's own "$" keys aside).
std::set<QString> numericKeys(const QString& path)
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

plist_t realNode(double v)
{
    return plist_new_real(v);
}

// Every value under `key` in the archive replaced (the first `most` of them); how many
// were.
int replaceValues(const QString& path, const QString& key, const std::function<plist_t()>& node,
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

std::map<QString, QByteArray> checksums(const QString& folder)
{
    std::map<QString, QByteArray> sums;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            sums[info.fileName()] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
        }
    }
    return sums;
}

bool copyFolder(const QString& from, const QString& to)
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

long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// --- the project every case damages ---

constexpr char kProjectName[] = "Damaged by hand";

// The folder of a saved project with three photos, a clip, music and a text, made once per
// build of this test (the first process to need it makes it; the others wait for it).
QString seedProject()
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
    if (photos.size() != 3 || clip.isEmpty() || music.isEmpty() || !show.launch()
        || !show.importPhotos(photos + QStringList {clip}) || !show.importMusic(music) || !show.addText()) {
        return {};
    }
    show.window().projectStore().didUpdateProjectName(
        show.window().projectStore().appliedIndex(), QString::fromLatin1(kProjectName));
    if (!show.save()) {
        return {};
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
    void openPreviewAndExport()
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
            QString why;
            EXPECT_TRUE(exportFirstSecond(&why)) << why.toStdString();
        }
        EXPECT_LT(peakRssKb() - rssBefore, kGrowthLimitKb) << "the process grew by two gigabytes or more";
        EXPECT_EQ(checksums(folder), before) << "previewing or exporting changed the project folder";
    }

    QString file(const char* archive) const { return QDir(folder).filePath(QString::fromLatin1(archive)); }
};

// --- the cases: every numeric key of the project, each damaged six ways ---

// The numeric keys of the scenario project, by archive; the test below checks that the
// project holds no others.
const char* const kInfoKeys[] = {"PI_ProjectLength", "PI_ProjectResolutionWidth",
    "PI_ProjectResolutionHeight", "PI_ProjectSlideZoomValue"};
const char* const kDataKeys[]
    = {"BPI_PhotoLineType", "FI_Brightness", "FI_Contrast", "FI_Saturation", "FadeInTime", "FadeOutTime",
        "ICI_CenterXRatio", "ICI_CenterYRatio", "ICI_HeightRatio", "ICI_RotationDegree", "ICI_WidthRatio",
        "ItemEndTime", "ItemStartTime", "MI_FadeInDuration", "MI_FadeOutDuration", "MI_FadeOutEndAt",
        "MI_Height", "MI_MaximumDuration", "MI_MotionType", "MI_UIDuration", "MI_UIFadeInDuration",
        "MI_UIFadeOutDuration", "MI_UIMotionEndAt", "MI_WholeDuration", "MI_Width", "MI_X", "MI_Y",
        "MSI_EndWidthRatio", "MSI_EndXRatio", "MSI_EndYRatio", "MSI_RotationDegree", "MSI_StartWidthRatio",
        "MSI_StartXRatio", "MSI_StartYRatio", "MSI_Version", "PBI_Ratio", "SBG_BackgroundType",
        "SBG_ColorType", "SI_BestDuration", "SI_BorderRatio", "SI_FirstRatio", "SI_LastRatio",
        "SI_MaxDuration", "SI_PositionX", "SI_PositionY", "SI_SlideDuration", "SI_VideoStartRatio",
        "ShowImageCount", "TI_Duration", "TI_FontSize", "TI_MoveInDuration", "TI_MoveOutDuration",
        "TextItemEndTime", "TextItemStartTime", "TrimEndTime", "TrimStartTime", "VideoLength", "VolumeValue",
        // The parts of colours ($color) and of clip frames ($rect).
        "r", "g", "b", "a", "x", "y", "w", "h"};

const Damage kDamages[] = {
    {"NaN", [] { return realNode(kNaN); }},
    {"+inf", [] { return realNode(kInf); }},
    {"-inf", [] { return realNode(-kInf); }},
    {"zero", [] { return realNode(0.0); }},
    {"minus one", [] { return realNode(-1.0); }},
    {"1e12", [] { return realNode(1e12); }},
    {"a string", [] { return plist_new_string("12.5"); }},
};

struct KeyCase {
    const char* archive;
    const char* key;
};

std::vector<KeyCase> keyCases()
{
    std::vector<KeyCase> cases;
    for (const char* key : kInfoKeys) {
        cases.push_back({"ProjectInfo", key});
    }
    for (const char* key : kDataKeys) {
        cases.push_back({"ProjectData", key});
    }
    return cases;
}

class DamagedKey : public DamagedProject, public ::testing::WithParamInterface<KeyCase> { };

} // namespace

TEST_F(DamagedProject, TheTablesKeysAreEveryNumericKeyOfTheProject)
{
    std::set<QString> listed;
    for (const KeyCase& c : keyCases()) {
        listed.insert(QString::fromLatin1(c.key));
    }
    for (const char* archive : {"ProjectInfo", "ProjectData"}) {
        for (const QString& key : numericKeys(file(archive))) {
            EXPECT_TRUE(listed.count(key)) << archive << ": " << key.toStdString() << " is not in the table";
        }
    }
}

TEST_P(DamagedKey, OpensPreviewsAndExportsOrIsRefusedByName)
{
    const KeyCase& c = GetParam();
    const QString path = file(c.archive);
    const QString pristine = QDir(scratch.path()).filePath(QStringLiteral("pristine"));
    ASSERT_TRUE(QFile::copy(path, pristine));
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(std::string(c.key) + " = " + damage.name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(pristine, path));
        ASSERT_GT(replaceValues(path, QString::fromLatin1(c.key), damage.node), 0);
        show->asker.asked.clear();
        openPreviewAndExport();
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryNumericKey, DamagedKey, ::testing::ValuesIn(keyCases()),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        std::string name = info.param.key;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

namespace {

// Every value under each key set to `value` (a double, or a string in its place).
bool setEverywhere(const QString& path, const QStringList& keys, const QVariant& value)
{
    for (const QString& key : keys) {
        const auto node = [&value]() -> plist_t {
            return value.typeId() == QMetaType::QString
                ? plist_new_string(value.toString().toUtf8().constData())
                : plist_new_real(value.toDouble());
        };
        if (replaceValues(path, key, node) == 0) {
            return false;
        }
    }
    return true;
}

bool truncateFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2);
}

double zoomOfFirstClip(MainWndController& window)
{
    const auto blocks = window.tracks().photo->trackBlocks()->snapshot();
    for (const auto& block : *blocks) {
        if (auto clip = std::dynamic_pointer_cast<PhotoLineItem>(block.view->playData_())) {
            return clip->oMotionStatusItem()->sMotionStatusStart().dZoomRatio;
        }
    }
    return kNaN;
}

} // namespace

// The faults found by hand, each a case: the project opens bounded (or is refused by
// name), previews and exports; what each fault broke is checked on its own.
TEST_F(DamagedProject, TheFaultsFoundByHand)
{
    const QStringList durations {"MI_WholeDuration", "MI_UIDuration"};
    const QStringList size {"PI_ProjectResolutionWidth", "PI_ProjectResolutionHeight"};
    const QStringList zooms {"MSI_StartWidthRatio", "MSI_EndWidthRatio"};
    struct Fault {
        const char* name;
        std::function<bool(DamagedProject&)> damage;
        std::function<void(DamagedProject&, double pristineLength)> check;
    };
    const auto opened = [](DamagedProject& t) {
        EXPECT_EQ(t.window().projectStore().currentProjectFolder(), t.folder);
        EXPECT_TRUE(t.toldAboutIt()) << "the values brought back were not said";
    };
    const auto outputIs = [opened](QSizeF expected) {
        return [opened, expected](DamagedProject& t, double) {
            opened(t);
            EXPECT_EQ(fm::SharedState::instance().g_exportSize.get(), expected);
        };
    };
    const Fault faults[] = {
        {"motion width ratio 1000",
            [&](DamagedProject& t) { return setEverywhere(t.file("ProjectData"), zooms, 1000.0); },
            [opened](DamagedProject& t, double) {
                opened(t);
                EXPECT_DOUBLE_EQ(zoomOfFirstClip(t.window()), fm::bounds::kZoom.hi);
            }},
        {"output 1e9 x 1e9",
            [&](DamagedProject& t) { return setEverywhere(t.file("ProjectInfo"), size, 1e9); },
            outputIs({3000, 3000})},
        {"output 20000 x 20000",
            [&](DamagedProject& t) { return setEverywhere(t.file("ProjectInfo"), size, 20000.0); },
            outputIs({3000, 3000})},
        {"odd output 1281 x 721",
            [&](DamagedProject& t) {
                return setEverywhere(t.file("ProjectInfo"), {size[0]}, 1281.0)
                    && setEverywhere(t.file("ProjectInfo"), {size[1]}, 721.0);
            },
            outputIs({1280, 720})},
        {"durations of 1e9 s",
            [&](DamagedProject& t) {
                return setEverywhere(t.file("ProjectData"), durations + QStringList {"TI_Duration"}, 1e9);
            },
            [opened](DamagedProject& t, double) {
                opened(t);
                // Each clip as long as the panels make it: a photo 20 s, its transition
                // 10 s, the video clip its movie's length.
                const auto blocks = t.window().tracks().photo->trackBlocks()->snapshot();
                EXPECT_LE(t.window().getVideoLength(),
                    double(blocks->size()) * (fm::bounds::kLongestStill + fm::bounds::kTransition.hi));
            }},
        {"NaN durations",
            [&](DamagedProject& t) { return setEverywhere(t.file("ProjectData"), durations, kNaN); },
            [opened](DamagedProject& t, double pristine) {
                opened(t);
                // A new photo's duration, which the scenario's photos have, and the
                // clip's movie's length: the show is as long as before.
                EXPECT_NEAR(t.window().getVideoLength(), pristine, 0.01);
            }},
        {"NaN durations as text",
            [&](DamagedProject& t) {
                return setEverywhere(t.file("ProjectData"), durations, QStringLiteral("nan"));
            },
            [opened](DamagedProject& t, double pristine) {
                opened(t);
                EXPECT_NEAR(t.window().getVideoLength(), pristine, 0.01);
            }},
        {"a clip's data of the wrong type",
            [&](DamagedProject& t) {
                return replaceValues(
                           t.file("ProjectData"), QStringLiteral("AllPhotosData"),
                           [] { return plist_new_string("not a clip"); }, 1)
                    == 1;
            },
            [](DamagedProject&, double) {}},
        {"truncated record", [](DamagedProject& t) { return truncateFile(t.file("ProjectInfo")); },
            [](DamagedProject& t, double) {
                EXPECT_NE(t.window().projectStore().currentProjectFolder(), t.folder);
                EXPECT_TRUE(t.toldAboutIt());
                ProjectStore& store = t.window().projectStore();
                bool listed = false;
                for (int i = 0; i < store.numberOfProjectInfos(); ++i) {
                    const auto record = store.projectInfoOfIndex(i);
                    listed = listed || (record->isDamaged() && record->strProjectName() == t.name);
                }
                EXPECT_TRUE(listed) << "the damaged project is not in the list";
            }},
    };

    ASSERT_TRUE(show->launch());
    const double pristine = window().getVideoLength();
    ASSERT_GT(pristine, 10.0);
    const QString original = QDir(scratch.path()).filePath(QStringLiteral("original"));
    ASSERT_TRUE(copyFolder(folder, original));
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(copyFolder(original, folder));
        ASSERT_TRUE(fault.damage(*this));
        show->asker.asked.clear();
        openPreviewAndExport();
        if (HasFatalFailure()) {
            return;
        }
        fault.check(*this, pristine);
    }
}

// The launch opens the most recent project; one whose clip asks for a zoom of 1000 (a
// crash in the scaler on every launch, so the application could not start) opens with
// the zoom brought back, says so once, and leaves its folder as it is, launch after
// launch.
TEST_F(DamagedProject, ALaunchWhoseLatestProjectZoomsBy1000)
{
    ASSERT_TRUE(setEverywhere(file("ProjectData"), {"MSI_StartWidthRatio", "MSI_EndWidthRatio"}, 1000.0));
    const auto before = checksums(folder);
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        show->asker.asked.clear();
        ASSERT_TRUE(show->launch());
        EXPECT_TRUE(window().isVisible());
        EXPECT_EQ(window().projectStore().currentProjectFolder(), folder);
        ASSERT_EQ(show->asker.asked.size(), 1u);
        EXPECT_TRUE(toldAboutIt());
        EXPECT_TRUE(show->asker.asked[0].informative.contains(QStringLiteral("MSI_StartWidthRatio: 1000")))
            << show->asker.asked[0].informative.toStdString();
        EXPECT_DOUBLE_EQ(zoomOfFirstClip(window()), fm::bounds::kZoom.hi);
        EXPECT_TRUE(show->showFrameAt(1.0f));
        EXPECT_EQ(checksums(folder), before);
    }
}
