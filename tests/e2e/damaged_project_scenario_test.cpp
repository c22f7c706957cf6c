// A saved project damaged by hand, one value at a time (every numeric key, six ways), and
// the faults found by hand, each opened, previewed, its editors opened and closed, and
// exported as the fixture (damaged_project_fixture.h) does: no crash, the values the
// alert names held as it says, the editors changing none of them, the folder unchanged.
#include "e2e/damaged_project_fixture.h"

using namespace damagedtest;

namespace {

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
        openPreviewAndExport(editorOwnedKey(QString::fromLatin1(c.key)) ? Editors::Open : Editors::Skip);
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
    // The output size held to what the output-size window offers, named as the project's.
    const auto outputIs = [opened](QSizeF expected, const char* said) {
        return [opened, expected, said](DamagedProject& t, double) {
            opened(t);
            EXPECT_EQ(fm::SharedState::instance().g_exportSize.get(), expected);
            QString told;
            for (const auto& request : t.show->asker.asked) {
                told += request.informative + u'\n';
            }
            EXPECT_TRUE(told.contains(QString::fromUtf8(said))) << said << " not in:\n" << told.toStdString();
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
            outputIs({3000, 3000},
                "The project's output size: 1000000000 \u00d7 1000000000 \u2192 3000 \u00d7 3000")},
        {"output 20000 x 20000",
            [&](DamagedProject& t) { return setEverywhere(t.file("ProjectInfo"), size, 20000.0); },
            outputIs({3000, 3000}, "The project's output size: 20000 \u00d7 20000 \u2192 3000 \u00d7 3000")},
        {"odd output 1281 x 721",
            [&](DamagedProject& t) {
                return setEverywhere(t.file("ProjectInfo"), {size[0]}, 1281.0)
                    && setEverywhere(t.file("ProjectInfo"), {size[1]}, 721.0);
            },
            outputIs({1280, 720}, "The project's output size: 1281 \u00d7 721 \u2192 1280 \u00d7 720")},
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
    const QString original = keepFolder();
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        ASSERT_TRUE(restoreFolder(original));
        ASSERT_TRUE(fault.damage(*this));
        show->asker.asked.clear();
        // None of these is a value an editor owns (the values' own scenarios open them).
        openPreviewAndExport(Editors::Skip);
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
        EXPECT_TRUE(show->asker.asked[0].informative.contains(
            QStringLiteral("The zoom of the motion's start frame of photo 1 of the photo track "
                           "\u201cphoto1.jpg\u201d: 1000 \u2192 100")))
            << show->asker.asked[0].informative.toStdString();
        EXPECT_DOUBLE_EQ(zoomOfFirstClip(window()), fm::bounds::kZoom.hi);
        EXPECT_TRUE(show->showFrameAt(1.0f));
        EXPECT_EQ(checksums(folder), before);
    }
}
