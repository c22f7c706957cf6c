// The values the editors own, damaged by hand in a project this program saved, as the
// faults were found: each opens with the value named in the one alert and brought back
// to what its panel makes, previews, has its editors opened and closed without a change,
// and exports. The slideshow's background picture and a photo damaged on disk are named
// like missing media; a save never fails for them nor copies a file that is no picture;
// a title keeps its whole text. A project as this program saved it opens without a word
// and saves back as it was.
#include "e2e/damaged_project_fixture.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/Convert/TimelineOutputMusicItem.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/WndController/MainWnd/PlayShowWidget.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <ostream>

using namespace damagedtest;

namespace {

// What the model holds under a key, in track order ("KEY=value" lines of editorValues).
QStringList valuesOf(MainWndController& window, const QString& key)
{
    QStringList found;
    for (const QString& line : editorValues(window)) {
        if (line.startsWith(key + u'=')) {
            found << line.mid(key.size() + 1);
        }
    }
    return found;
}

// The alert of an opening with changes.
QString changesAlert(const fmtest::FakeAsker& asker)
{
    for (const auto& request : asker.asked) {
        if (request.message.contains(QStringLiteral("was opened with changes"))) {
            return request.informative;
        }
    }
    return {};
}

QString missingMediaAlert(const fmtest::FakeAsker& asker)
{
    for (const auto& request : asker.asked) {
        if (request.message == fm::kMissingMediaTitle) {
            return request.informative;
        }
    }
    return {};
}

// The share of a frame's pixels that are black.
double blackShare(const QImage& frame)
{
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    qint64 black = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            black += qRed(line[x]) < 16 && qGreen(line[x]) < 16 && qBlue(line[x]) < 16 ? 1 : 0;
        }
    }
    return rgb.isNull() ? 1.0 : double(black) / (double(rgb.width()) * rgb.height());
}

bool setEverywhere(const QString& path, const char* key, double value)
{
    return replaceValues(path, QString::fromLatin1(key), [value] { return realNode(value); }) > 0;
}

// Each fault of the values the editors own, as it was met: the value is named, the model
// holds what the alert says (checked for every value by openPreviewAndExport), and what
// it draws or plays is what the panel shows.
struct ValueFault {
    const char* name;
    std::vector<std::pair<const char*, double>> damage;
    std::vector<std::pair<const char*, QString>> expected; // key: the value every item holds
    std::function<void(DamagedProject&)> check = {};
    // What the alert says of it: the values named with their clip, in their panel's words,
    // or the clip, when the fault reads as another change (trims past the end of their
    // file: the file is shorter than the clip).
    QString said = {};
};

// The first clip lasts its 5 s: its middle shows the photo (or black, masked away).
void firstClipShows(DamagedProject& t)
{
    ASSERT_TRUE(t.show->showFrameAt(2.5f));
    EXPECT_LT(blackShare(t.window().playShowView()->imageShow()), 0.2) << "the clip is masked away";
}

std::vector<ValueFault> valueFaults()
{
    return {
        {"mask -1", {{"MI_X", -1.0}, {"MI_Y", -1.0}}, {{"MI_X", "0"}, {"MI_Y", "0"}}, firstClipShows,
            QStringLiteral("The left edge of the mask of photo 1 of the photo track \u201cphoto1.jpg\u201d: "
                           "-100 % \u2192 "
                           "0 %\nThe bottom edge of the mask of photo 1 of the photo track "
                           "\u201cphoto1.jpg\u201d: -100 % "
                           "\u2192 0 %")},
        {"mask of negative size", {{"MI_Width", -1.0}, {"MI_Height", -1.0}},
            {{"MI_Width", "1"}, {"MI_Height", "1"}}, firstClipShows,
            QStringLiteral("The width of the mask of photo 1 of the photo track \u201cphoto1.jpg\u201d: -100 "
                           "% \u2192 100 "
                           "%\nThe height of the mask of photo 1 of the photo track \u201cphoto1.jpg\u201d: "
                           "-100 % \u2192 "
                           "100 %")},
        {"mask 1e12", {{"MI_X", 1e12}, {"MI_Width", 1e12}}, {{"MI_X", "0"}, {"MI_Width", "1"}},
            firstClipShows,
            QStringLiteral(
                "The width of the mask of photo 1 of the photo track \u201cphoto1.jpg\u201d: 1e+14 % \u2192 "
                "100 "
                "%\nThe left edge of the mask of photo 1 of the photo track \u201cphoto1.jpg\u201d: 1e+14 % "
                "\u2192 0 %")},
        {"font size 0", {{"TI_FontSize", 0.0}}, {{"TI_FontSize", "8"}}, {},
            QStringLiteral("The font size of title 1 of the text track: 0 \u2192 8")},
        {"font size -5", {{"TI_FontSize", -5.0}}, {{"TI_FontSize", "8"}}, {},
            QStringLiteral("The font size of title 1 of the text track: -5 \u2192 8")},
        {"font size NaN", {{"TI_FontSize", kNaN}}, {{"TI_FontSize", "60"}}, {},
            QStringLiteral("The font size of title 1 of the text track: nan \u2192 60")},
        {"font size 1e9", {{"TI_FontSize", 1e9}}, {{"TI_FontSize", "200"}}, {},
            QStringLiteral("The font size of title 1 of the text track: 1e+09 \u2192 200")},
        {"title position NaN", {{"SI_PositionX", kNaN}, {"SI_PositionY", kNaN}},
            {{"SI_PositionX", "0.5"}, {"SI_PositionY", "0.5"}}, {},
            QStringLiteral("The horizontal place of title 1 of the text track: nan \u2192 50 %\n"
                           "The vertical place of title 1 of the text track: nan \u2192 50 %")},
        {"title position 1e9 and -1e9", {{"SI_PositionX", 1e9}, {"SI_PositionY", -1e9}},
            {{"SI_PositionX", "1"}, {"SI_PositionY", "0"}}, {},
            QStringLiteral("The horizontal place of title 1 of the text track: 1e+11 % \u2192 100 %\n"
                           "The vertical place of title 1 of the text track: -1e+11 % \u2192 0 %")},
        {"trims 100 - 200 s of a 4 s file", {{"TrimStartTime", 100.0}, {"TrimEndTime", 200.0}},
            {{"TrimStartTime", "0"}}, {},
            QStringLiteral(
                "\u201cmusic.m4a\u201d (music clip 1): the file is 4 s long, and the clip played 1 "
                "min 40 s to 3 min 20 s of it, past its end; it now plays the whole file, 4 s.")},
        {"trim start after the end", {{"TrimStartTime", 3.0}, {"TrimEndTime", 1.0}}, {{"TrimStartTime", "0"}},
            {}, QStringLiteral("The trim start of music clip 1 \u201cmusic.m4a\u201d: 3 s \u2192 0 s")},
        {"fades of 100 s", {{"FadeInTime", 100.0}, {"FadeOutTime", 100.0}},
            {{"FadeInTime", "10"}, {"FadeOutTime", "10"}}, {},
            QStringLiteral("The fade-in of music clip 1 \u201cmusic.m4a\u201d: 100 s \u2192 10 s\n"
                           "The fade-out of music clip 1 \u201cmusic.m4a\u201d: 100 s \u2192 10 s")},
        {"volume 7.5", {{"VolumeValue", 7.5}}, {{"VolumeValue", "2"}}, {},
            QStringLiteral("The volume of music clip 1 \u201cmusic.m4a\u201d: 750 % \u2192 200 %")},
        {"volume -1", {{"VolumeValue", -1.0}}, {{"VolumeValue", "0"}}, {},
            QStringLiteral("The volume of music clip 1 \u201cmusic.m4a\u201d: -100 % \u2192 0 %")},
        {"border ratio 1e9", {{"SI_BorderRatio", 1e9}}, {{"SI_BorderRatio", "1"}}, {},
            QStringLiteral("The width of the border of block 2 of the photo track: 1e+11 % \u2192 100 %")},
        {"gradient kind 7", {{"SBG_ColorType", 7.0}}, {{"SBG_ColorType", "3"}}, {},
            QStringLiteral("The color kind of the background of block 2 of the photo track: 7 \u2192 "
                           "horizontal gradient")},
        {"gradient kind -1", {{"SBG_ColorType", -1.0}}, {{"SBG_ColorType", "0"}}, {},
            QStringLiteral("The color kind of the background of block 2 of the photo track: -1 \u2192 none")},
        {"background kind 7", {{"SBG_BackgroundType", 7.0}}, {{"SBG_BackgroundType", "1"}}, {},
            QStringLiteral("The kind of the background of block 2 of the photo track: 7 \u2192 image")},
    };
}

// The case's name where the test's parameter is printed.
void PrintTo(const ValueFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class DamagedValue : public DamagedProject, public ::testing::WithParamInterface<ValueFault> { };

} // namespace

TEST_P(DamagedValue, IsNamedAndBroughtBackToWhatThePanelMakes)
{
    const ValueFault& fault = GetParam();
    for (const auto& [key, value] : fault.damage) {
        ASSERT_TRUE(setEverywhere(file("ProjectData"), key, value)) << key;
    }
    openPreviewAndExport();
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
    // The alert names no key (openPreviewAndExport checks each line).
    const QString alert = changesAlert(show->asker);
    ASSERT_FALSE(fault.said.isEmpty());
    EXPECT_TRUE(alert.contains(fault.said)) << fault.said.toStdString() << " not in: " << alert.toStdString();
    for (const auto& [key, value] : fault.expected) {
        const QStringList held = valuesOf(window(), QString::fromLatin1(key));
        EXPECT_FALSE(held.isEmpty()) << key;
        for (const QString& v : held) {
            EXPECT_EQ(v, value) << key;
        }
    }
    if (fault.check) {
        fault.check(*this);
    }
}

INSTANTIATE_TEST_SUITE_P(EditorValues, DamagedValue, ::testing::ValuesIn(valueFaults()),
    [](const ::testing::TestParamInfo<ValueFault>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

// A trim pair inside the file but reversed, or outside it, plays the whole file: the
// export's sound pieces are not empty.
TEST_F(DamagedProject, TrimsOutsideTheFileGiveTheWholeFileToTheExport)
{
    ASSERT_TRUE(setEverywhere(file("ProjectData"), "TrimStartTime", 100.0));
    ASSERT_TRUE(setEverywhere(file("ProjectData"), "TrimEndTime", 200.0));
    ASSERT_TRUE(show->launch());
    const auto pieces = window().findChild<MainWndExport*>()->exportAudioClips();
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().trimStart, 0.0);
    EXPECT_NEAR(pieces.front().trimEnd, 4.0, 0.1) << "the 4 s music file";
}

// A video clip's sound is read from the project folder's copy of its movie ("Video1"):
// what the export says of its piece (a failure, what a stop waits for) names the movie
// the person brought in.
TEST_F(DamagedProject, AVideoClipsSoundIsNamedByTheMovieThePersonBroughtIn)
{
    ASSERT_TRUE(show->launch());
    auto* exporting = window().findChild<MainWndExport*>();
    exporting->flushPhotoAudioPlay();
    const auto clips = exporting->exportAudioClips();
    const auto video = std::find_if(
        clips.begin(), clips.end(), [&](const auto& clip) { return clip.path == file("Video1"); });
    ASSERT_NE(video, clips.end()) << "the video clip's sound is exported";
    EXPECT_EQ(video->name, QStringLiteral("clip.mp4"));
    int named = 0;
    for (const auto& piece : fm::exporting::ExportAudioPieces::build(clips)) {
        if (piece->path == file("Video1")) {
            EXPECT_EQ(piece->shownName(), QStringLiteral("clip.mp4"));
            ++named;
        }
    }
    EXPECT_GT(named, 0);
}

// The slideshow's background picture gone, or a folder, a text or a gigabyte of zeros in
// its place: named at opening like missing media; the save goes on, keeps the reference
// and copies nothing that is no picture into the project.
TEST_F(DamagedProject, ABackgroundPictureThatIsNoPictureIsNamedAndNeverBreaksASave)
{
    // The slideshow's picture as the project keeps it ("Background" and the save's count).
    const QStringList copies = QDir(folder).entryList({QStringLiteral("Background*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << "the seed's slideshow has its picture";
    const QString copy = QDir(folder).filePath(copies[0]);
    const QString original = keepFolder();
    struct Damage {
        const char* name;
        std::function<bool(const QString&)> make;
    };
    const Damage damages[] = {
        {"missing", [](const QString& p) { return QFile::remove(p); }},
        {"a folder", [](const QString& p) { return QFile::remove(p) && QDir().mkpath(p); }},
        {"a text",
            [](const QString& p) {
                QFile f(p);
                return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("no picture\n") > 0;
            }},
        {"1 GB of zeros",
            [](const QString& p) {
                QFile f(p);
                return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(1LL << 30);
            }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        ASSERT_TRUE(restoreFolder(original));
        ASSERT_TRUE(damage.make(copy));
        show->asker.asked.clear();
        openPreviewAndExport();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
        EXPECT_TRUE(missingMediaAlert(show->asker).contains(QStringLiteral("the background of block 2")))
            << missingMediaAlert(show->asker).toStdString();

        // The save goes through, and the project holds no copy of what is no picture.
        const QStringList reference = valuesOf(window(), QStringLiteral("SBG_ImagePath"));
        show->asker.asked.clear();
        ASSERT_TRUE(show->save());
        const QString saved = window().projectStore().currentProjectFolder();
        for (const QFileInfo& info : QDir(saved).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            EXPECT_FALSE(info.fileName().startsWith(QStringLiteral("Background")))
                << info.fileName().toStdString();
            EXPECT_LT(info.size(), 1 << 20) << info.fileName().toStdString();
        }
        // Opened again, the reference is the one kept, and named again.
        show->asker.asked.clear();
        ASSERT_TRUE(show->launch());
        EXPECT_EQ(valuesOf(window(), QStringLiteral("SBG_ImagePath")), reference);
        EXPECT_TRUE(fmtest::spinUntil([&] { return !window().isCheckingMedia(); }, 30000));
        EXPECT_TRUE(missingMediaAlert(show->asker).contains(QStringLiteral("the background of block 2")));
    }
}

// A photo cut short on disk between two launches: named at opening, marked, and the
// export refused with its name before a frame is made, never exported half grey.
TEST_F(DamagedProject, APhotoCutShortBetweenTwoLaunchesIsNamedAndNotExported)
{
    QFile photo(file("SourceImage1"));
    ASSERT_TRUE(photo.open(QIODevice::ReadWrite));
    ASSERT_TRUE(photo.resize(photo.size() / 2));
    photo.close();
    ASSERT_TRUE(show->launch());
    ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
    ASSERT_TRUE(fmtest::spinUntil([&] { return !window().isCheckingMedia(); }, 30000));
    EXPECT_TRUE(missingMediaAlert(show->asker).contains(QStringLiteral("photo1.jpg")))
        << missingMediaAlert(show->asker).toStdString();
    ASSERT_EQ(window().missingMedia().size(), 1u);
    EXPECT_EQ(window().missingMedia()[0].place, fm::photoTrackPlace(1, false));

    show->asker.asked.clear();
    ASSERT_TRUE(QDir().mkpath(scratch.filePath(QStringLiteral("exports"))));
    EXPECT_FALSE(show->startMovieExport(scratch.filePath(QStringLiteral("exports")), QStringLiteral("Grey")));
    ASSERT_FALSE(show->asker.asked.empty());
    EXPECT_TRUE(show->asker.asked.back().informative.contains(QStringLiteral("photo1.jpg")))
        << show->asker.lastMessage().toStdString() << "\n"
        << show->asker.asked.back().informative.toStdString();
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("exports/Grey.mov"))));
}

// The mean loudness of a movie's sound from `from` for `seconds` (dB; -91 for digital
// silence), as ffmpeg measures it; NaN when it cannot be read.
double meanVolume(const QString& movie, double from, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-nostats", "-ss", QString::number(from), "-t", QString::number(seconds), "-i",
            movie, "-vn", "-af", "volumedetect", "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        return kNaN;
    }
    static const QRegularExpression mean(QStringLiteral("mean_volume: (-?[0-9.]+|-inf) dB"));
    const QRegularExpressionMatch m = mean.match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    if (!m.hasMatch()) {
        return kNaN;
    }
    return m.captured(1) == QStringLiteral("-inf") ? -200.0 : m.captured(1).toDouble();
}

// The music file (a 4 s tone, the clip as long as it) and the video clip's movie cut short
// on disk between two launches: the one alert names each clip by its file and place, with
// the file's length now and what the clip plays or lasts now, and names no value brought
// back. The music clip plays the 1 s the file still holds, once: its bar on the track, its
// span, the words and the exported movie's sound agree (it once kept its 4 s bar and the
// movie played the 1 s file four times over). The show is shorter by what the video clip
// lost.
TEST_F(DamagedProject, AMusicFileAndAMovieCutShortBetweenTwoLaunchesAreToldByClipAndFile)
{
    ASSERT_TRUE(show->launch());
    const double before = window().getVideoLength();
    const auto musicClip = [this]() -> std::shared_ptr<MusicItemView> {
        const auto clips = window().tracks().music->musicLine()->aryMusicItems();
        return clips.size() == 1 ? std::dynamic_pointer_cast<MusicItemView>(clips[0]) : nullptr;
    };
    ASSERT_TRUE(musicClip());
    const double barBefore = musicClip()->frame().width;
    ASSERT_NEAR(musicClip()->itemEndTime_() - musicClip()->itemStartTime_(), 4.0, 0.2);
    ASSERT_LT(musicClip()->itemStartTime_(), 0.1);
    const QString shorter = QDir(scratch.path()).filePath(QStringLiteral("shorter"));
    ASSERT_TRUE(QDir().mkpath(shorter));
    const QString music = fmtest::makeMusic(shorter, 1);
    const QString clip = fmtest::makeClip(shorter, 1);
    ASSERT_FALSE(music.isEmpty());
    ASSERT_FALSE(clip.isEmpty());
    for (const auto& [cut, stored] :
        {std::pair {music, file("music.m4a")}, std::pair {clip, file("Video1")}}) {
        ASSERT_TRUE(QFile::remove(stored));
        ASSERT_TRUE(QFile::copy(cut, stored));
    }
    show->asker.asked.clear();
    openPreviewAndExport();
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
    const QString alert = changesAlert(show->asker);
    for (const QString& line : {
             QStringLiteral("These clips reached past the end of their files and were fitted to them:"),
             QStringLiteral(
                 "\u201cmusic.m4a\u201d (music clip 1): the file is 1 s long, and the clip played 4 s "
                 "of it; it now plays 1 s, and lasts 1 s on the track, no longer 4 s."),
             QStringLiteral(
                 "\u201cclip.mp4\u201d (video clip 5 of the photo track): the file is 1 s long, and "
                 "the clip lasted 2 s; it now lasts 1 s."),
         }) {
        EXPECT_TRUE(alert.contains(line)) << line.toStdString() << " not in:\n" << alert.toStdString();
    }
    for (const char* unsaid : {"brought back", "TrimEndTime", "TrimStartTime", "ItemEndTime"}) {
        EXPECT_FALSE(alert.contains(QLatin1String(unsaid))) << unsaid << " in:\n" << alert.toStdString();
    }
    const QStringList trimEnds = valuesOf(window(), QStringLiteral("TrimEndTime"));
    ASSERT_EQ(trimEnds.size(), 1);
    EXPECT_NEAR(trimEnds[0].toDouble(), 1.0, 0.1);
    EXPECT_NEAR(before - window().getVideoLength(), 1.0, 0.1);
    // The track: the clip and its bar as long as the part it plays (the times follow the
    // bar's whole pixels as the track lays it out).
    ASSERT_TRUE(musicClip());
    EXPECT_NEAR(
        musicClip()->itemEndTime_() - musicClip()->itemStartTime_(), musicClip()->audioLength_(), 0.1);
    EXPECT_NEAR(musicClip()->audioLength_(), 1.0, 0.1);
    EXPECT_NEAR(musicClip()->frame().width, barBefore / 4, 2.0);

    // The movie: the tone for the file's 1 s, then no music where the repeats once played.
    show->asker.asked.clear();
    const QString movie
        = show->exportMovie(scratch.filePath(QStringLiteral("exports")), QStringLiteral("Cut"));
    ASSERT_FALSE(movie.isEmpty()) << show->asker.lastMessage().toStdString();
    const double tone = meanVolume(movie, 0.1, 0.5);
    const double after = meanVolume(movie, 1.5, 2.0);
    EXPECT_GT(tone, -50.0) << "the music's 1 s is in the movie";
    EXPECT_LT(after, -80.0) << "the 1 s file plays once, not over the clip's old 4 s";
}

// A title of 40,000 characters holding a control character: opened with it named and
// dropped, the rest kept through the text panel; a NUL pasted into the panel is dropped
// too, and the title is saved whole (a NUL once cut it at every save). A NUL stored in
// the archive is the next test's.
TEST_F(DamagedProject, ATitleKeepsItsWholeTextThroughThePanelAndTheSave)
{
    const QString longTitle = QString(40000, u'w') + QStringLiteral("\nlast line");
    const QByteArray stored = (longTitle.left(20000) + QChar(1) + longTitle.mid(20000)).toUtf8();
    ASSERT_GT(replaceValues(file("ProjectData"), QStringLiteral("TI_Content"),
                  [&] { return plist_new_string(stored.constData()); }),
        0);
    ASSERT_TRUE(show->launch());
    EXPECT_TRUE(changesAlert(show->asker)
                    .contains(QStringLiteral(
                        "The title \u201c%1\u2026\u201d (title 1 of the text track): a text with 1 "
                        "control character ")
                                  .arg(QString(39, u'w'))))
        << changesAlert(show->asker).toStdString();
    EXPECT_EQ(valuesOf(window(), QStringLiteral("TI_Content")), QStringList {longTitle});
    QString why;
    EXPECT_TRUE(openAndCloseEditors(window(), &why)) << why.toStdString();
    EXPECT_EQ(valuesOf(window(), QStringLiteral("TI_Content")), QStringList {longTitle});

    // A NUL pasted at the title's start in the text panel.
    QWidget* track = window().tracks().text->view();
    ASSERT_TRUE(track);
    QWidget* clip = nullptr;
    for (int x = 10; x < track->width() && !clip; x += 10) {
        if (QWidget* c = track->childAt(x, track->height() / 2); c && c != track) {
            clip = c;
        }
    }
    ASSERT_TRUE(clip);
    QTest::mouseClick(clip, Qt::LeftButton, {}, QPoint(clip->width() / 2, clip->height() / 2));
    ASSERT_TRUE(fmtest::spinUntil(
        [&] { return window().editCoordinator().chooseItemType() == kTimelineItemText; }, 5000));
    window().editCoordinator().editItem();
    auto* panel = window().findChild<NormalTextViewController*>();
    ASSERT_TRUE(panel && panel->edtContent()->isVisibleTo(&window()));
    panel->edtContent()->setCursorPosition(0);
    QGuiApplication::clipboard()->setText(QStringLiteral("Dawn") + QChar(0) + QStringLiteral(" "));
    panel->edtContent()->paste();
    window().editCoordinator().closeEditors();
    const QString typed = QStringLiteral("Dawn ") + longTitle;
    EXPECT_EQ(valuesOf(window(), QStringLiteral("TI_Content")), QStringList {typed});
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(show->save());
        show->asker.asked.clear();
        ASSERT_TRUE(show->launch());
        EXPECT_TRUE(changesAlert(show->asker).isEmpty()) << changesAlert(show->asker).toStdString();
        EXPECT_EQ(valuesOf(window(), QStringLiteral("TI_Content")), QStringList {typed});
    }
}

// A title whose stored text holds a NUL (written by another program, or by a fault of
// an older one) opens with its control characters alone dropped and counted in the alert,
// the text after the NUL kept (libplist once cut the text at the NUL), and saves and
// reopens the same without a word. The NUL is put in the archive's bytes: libplist
// cannot write one.
TEST_F(DamagedProject, AStoredTitleHoldingANulKeepsItsTextAfterIt)
{
    const QString tail = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const struct {
        const char* name;
        QString stored;
        int dropped;
        QString kept;
    } cases[] = {
        {"ASCII, the NUL after three other control characters",
            QStringLiteral("Hello\x01\x02\x03") + QChar(0) + tail, 4, QStringLiteral("Hello") + tail},
        {"accented (stored as UTF-16), with a tab and a newline",
            QStringLiteral("\u00c9t\u00e9") + QChar(0) + QStringLiteral(" \u00e0\tla\nmer"), 1,
            QStringLiteral("\u00c9t\u00e9 \u00e0\tla\nmer")},
        {"NULs around the text", QString(2, QChar(0)) + QStringLiteral("Dawn") + QChar(0), 3,
            QStringLiteral("Dawn")},
    };
    const QString kept = keepFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(restoreFolder(kept));
        // The text with '#' for each NUL through libplist, then the NULs put in its bytes.
        const QString placeholder = QString(c.stored).replace(QChar(0), u'#');
        const QByteArray utf8 = placeholder.toUtf8();
        ASSERT_EQ(replaceValues(file("ProjectData"), QStringLiteral("TI_Content"),
                      [&] { return plist_new_string(utf8.constData()); }),
            1);
        QFile archive(file("ProjectData"));
        ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
        QByteArray bytes = archive.readAll();
        const bool ascii = utf8.size() == placeholder.size();
        QByteArray stored;
        for (const QChar ch : placeholder) {
            if (!ascii) {
                stored.append(char(ch.unicode() >> 8));
            }
            stored.append(char(ch.unicode() & 0xFF));
        }
        const qsizetype at = bytes.indexOf(stored);
        ASSERT_GE(at, 0);
        ASSERT_EQ(bytes.indexOf(stored, at + 1), -1);
        for (qsizetype i = 0; i < c.stored.size(); ++i) {
            if (c.stored[i] == QChar(0)) {
                bytes[at + (ascii ? i : 2 * i + 1)] = '\0';
            }
        }
        ASSERT_TRUE(archive.seek(0));
        ASSERT_EQ(archive.write(bytes), bytes.size());
        archive.close();

        show->asker.asked.clear();
        ASSERT_TRUE(show->launch());
        ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
        EXPECT_TRUE(
            changesAlert(show->asker)
                .contains(QStringLiteral("The title \u201c%1\u201d (title 1 of the text track): ")
                              .arg(c.kept.simplified())
                    + (c.dropped == 1 ? QStringLiteral("a text with 1 control character ")
                                      : QStringLiteral("a text with %1 control characters").arg(c.dropped))))
            << changesAlert(show->asker).toStdString();
        EXPECT_EQ(valuesOf(window(), QStringLiteral("TI_Content")), QStringList {c.kept});
        ASSERT_TRUE(show->save());
        show->asker.asked.clear();
        ASSERT_TRUE(show->launch());
        EXPECT_TRUE(changesAlert(show->asker).isEmpty()) << changesAlert(show->asker).toStdString();
        EXPECT_EQ(valuesOf(window(), QStringLiteral("TI_Content")), QStringList {c.kept});
    }
}

// A project as this program saved it: no word at opening, and saved back it is the same
// archive (but for the background picture's path, which names the copy the first save
// made); opening and closing every editor changes none of the values they own.
TEST_F(DamagedProject, AProjectAsSavedOpensWithoutAWordAndSavesAsItWas)
{
    const QString before = QDir(scratch.path()).filePath(QStringLiteral("before"));
    ASSERT_TRUE(QFile::copy(file("ProjectData"), before));
    ASSERT_TRUE(show->launch());
    ASSERT_TRUE(fmtest::spinUntil([&] { return !window().isCheckingMedia(); }, 30000));
    EXPECT_TRUE(show->asker.asked.empty()) << show->asker.lastMessage().toStdString();
    ASSERT_TRUE(show->save());
    const QString after = QDir(scratch.path()).filePath(QStringLiteral("after"));
    ASSERT_TRUE(QFile::copy(file("ProjectData"), after));
    for (const QString& archive : {before, after}) {
        ASSERT_EQ(
            replaceValues(archive, QStringLiteral("SBG_ImagePath"), [] { return plist_new_string("path"); }),
            1);
    }
    QFile a(before), b(after);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll()) << "the save wrote another archive";

    const QStringList values = editorValues(window());
    QString why;
    EXPECT_TRUE(openAndCloseEditors(window(), &why)) << why.toStdString();
    EXPECT_EQ(editorValues(window()).join(u'\n').toStdString(), values.join(u'\n').toStdString());
    show->asker.asked.clear();
    ASSERT_TRUE(show->launch());
    EXPECT_TRUE(show->asker.asked.empty()) << show->asker.lastMessage().toStdString();
}
