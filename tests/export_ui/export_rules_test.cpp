// The export's rules without windows: the custom size checks, the progress texts, the
// audio pieces, the disc estimate, names, paths, rates and the locale's TV system.

#include "Fenmoor/Source/ExportController/CustomExportSizeRules.h"
#include "Fenmoor/Source/ExportController/ExportAudioPieces.h"
#include "Fenmoor/Source/ExportController/ExportWndLogic.h"
#include "Fenmoor/Source/ExportController/ProgressWndLogic.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include <unistd.h>

using namespace fm::exporting;

// The table fixes the order of the checks as well as their results: text that is not plain ASCII
// digits is Invalid before any range is looked at, so "-40" is not merely too small, and the range
// is settled before the multiple of 4. The range runs from 30 to 3000 with both ends in it, but 30
// leaves a remainder of 2, which makes 32 the smallest size that passes.
TEST(CustomExportSize, ChecksInTheirOrder)
{
    using R = CustomExportSizeRules::Result;
    const struct {
        const char* text;
        R result;
    } cases[] = {
        // 30 is inside the range, then no multiple of 4.
        {"30", R::NotMultiple}, {"3000", R::Valid}, {"32", R::Valid}, {"1280", R::Valid},
        {"29", R::OutOfRange}, {"3001", R::OutOfRange},
        {"3002", R::OutOfRange}, // too large comes before the multiple of 4
        {"0", R::OutOfRange}, {"99999999999", R::OutOfRange}, // past an int: too large, never wrapped round
        {"4294967328", R::OutOfRange}, // 2^32 + 32 would wrap to a "valid" 32
        {"34", R::NotMultiple}, {"12a", R::Invalid}, {"", R::Invalid}, {"-40", R::Invalid},
        {" 40", R::Invalid}, {"\u0663\u0662", R::Invalid}, // digits of another script
    };
    for (const auto& c : cases) {
        // Read as UTF-8 because one row holds digits of another script, a 3 and a 2. As Latin-1
        // they would turn into unrelated characters, and the row would no longer show that a
        // readable but non-ASCII "32" is refused.
        const auto check = CustomExportSizeRules::check(QString::fromUtf8(c.text));
        EXPECT_EQ(check.result, c.result) << c.text;
        // Checked both ways: a refused size must bring a title for its alert, and a valid one must
        // bring none.
        EXPECT_EQ(check.alertTitle.isEmpty(), c.result == R::Valid) << c.text;
    }
    EXPECT_EQ(CustomExportSizeRules::check(QStringLiteral("3000")).value, 3000);
    EXPECT_EQ(CustomExportSizeRules::check(QStringLiteral("12a")).alertTitle,
        QStringLiteral("The value \u201c12a\u201d is invalid."));
    // The alert repeats the text as typed, not a number parsed from it, so a value too big for an
    // int still reads correctly.
    EXPECT_EQ(CustomExportSizeRules::check(QStringLiteral("99999999999")).alertTitle,
        QStringLiteral("The value \u201c99999999999\u201d is too large or small."));
    // The comparison is exact to the character, including the space before the full stop.
    EXPECT_EQ(CustomExportSizeRules::check(QStringLiteral("34")).alertTitle,
        QStringLiteral("Both values should be multiples of 4 ."));
}

// Values outside 0 to 1 must come out at the nearer limit. NaN needs a rule of its own, since it
// fails every ordered comparison and would slip through a plain clamp; it shows as 1%.
TEST(ProgressTexts, PercentageHeldBetweenOneAndNinetyEight)
{
    const struct {
        double p;
        const char* text;
    } cases[] = {{0.0, "1%"}, {0.004, "1%"}, {0.5, "50%"}, {0.987, "98%"}, {1.0, "98%"}, {1.7, "98%"},
        {-1.0, "1%"}, {std::numeric_limits<double>::quiet_NaN(), "1%"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressWndLogic::percentText(c.p), QString::fromLatin1(c.text)) << c.p;
    }
    // The bar has a floor of its own, 0.001, far below the 1% at which the text starts.
    EXPECT_DOUBLE_EQ(ProgressWndLogic::barValue(0.0), 0.001);
    EXPECT_EQ(ProgressWndLogic::elapsedText(75), QStringLiteral("01:15"));
    // The last second before a full hour, so the minutes are still two digits and nothing has
    // carried over.
    EXPECT_EQ(ProgressWndLogic::elapsedText(3599), QStringLiteral("59:59"));
}

namespace {

// `trim` is the length of the audio kept, not its end: a trim of 10 gives trimStart 2 and trimEnd
// 12. The start is deliberately not 0, so a piece that ignored the offset into the file would fail
// the mediaStart check. `start` and `end` are times on the timeline, and the default fade out is
// shorter than the 3 s a last piece gets.
ExportAudioClip clip(const char* path, double trim, double start, double end, double fadeOut = 0.5)
{
    ExportAudioClip c;
    c.path = QString::fromLatin1(path);
    c.trimStart = 2.0;
    c.trimEnd = 2.0 + trim;
    c.start = start;
    c.end = end;
    c.fadeIn = 0.25;
    c.fadeOut = fadeOut;
    c.volume = 0.8f;
    return c;
}

} // namespace

TEST(AudioPieces, AClipLoopsItsTrimmedAudioAndTheLastPieceFadesOut)
{
    // 10 s of trimmed audio over 25 s of timeline, from 4 s.
    const auto pieces = ExportAudioPieces::build({clip("music.m4a", 10, 4, 29)});
    // Two full rounds of 10 s and a rest of 5 s fill the 25 s: 4 to 14, 14 to 24, 24 to 29. This
    // must be an ASSERT, because the lines below index the pieces.
    ASSERT_EQ(pieces.size(), 3u);
    const double starts[] = {4, 14, 24};
    const double lengths[] = {10, 10, 5};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(pieces[i]->start, starts[i]);
        EXPECT_DOUBLE_EQ(pieces[i]->mediaDuration, lengths[i]);
        // Each round starts again at the trimmed start, the shortened last one too, never at the
        // beginning of the file.
        EXPECT_DOUBLE_EQ(pieces[i]->mediaStart, 2.0);
        EXPECT_DOUBLE_EQ(pieces[i]->fadeIn, 0.25);
        EXPECT_FLOAT_EQ(pieces[i]->volume, 0.8f);
    }
    EXPECT_DOUBLE_EQ(pieces[0]->fadeOut, 0.5);
    EXPECT_DOUBLE_EQ(pieces[1]->fadeOut, 0.5);
    // The last piece's fade is raised to at least 3 s, so the clip's own 0.5 gives way here, while
    // 4.5 is already longer and is kept. The pieces before it keep the clip's own value.
    EXPECT_DOUBLE_EQ(pieces[2]->fadeOut, 3.0);
    // A longer fade of its own stays.
    EXPECT_DOUBLE_EQ(ExportAudioPieces::build({clip("m", 10, 0, 10, 4.5)})[0]->fadeOut, 4.5);
}

TEST(AudioPieces, CutToFitInterleavedAndShortStretchesLeftOut)
{
    // Equal length: one piece. Shorter on the timeline: cut.
    auto one = ExportAudioPieces::build({clip("a", 10, 0, 10)});
    // At exactly equal lengths the loop must stop after one round, without adding an empty piece
    // at 10.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_DOUBLE_EQ(one[0]->mediaDuration, 10);
    auto cut = ExportAudioPieces::build({clip("a", 10, 0, 6)});
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_DOUBLE_EQ(cut[0]->mediaDuration, 6);

    // Tracks come in their order; the pieces come out by start.
    const auto mixed = ExportAudioPieces::build({clip("music", 5, 0, 10), clip("voice", 3, 2, 5)});
    // The 5 s of music loop to 0 and 5, and the voice starts at 2. Sorted by start that gives
    // music, voice, music, although both music pieces were listed first.
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[0]->path, QStringLiteral("music"));
    EXPECT_EQ(mixed[1]->path, QStringLiteral("voice"));
    EXPECT_DOUBLE_EQ(mixed[1]->start, 2);
    EXPECT_DOUBLE_EQ(mixed[2]->start, 5);

    // A last stretch of 0.05 s is left out; the piece before it is the last and fades.
    const auto tail = ExportAudioPieces::build({clip("a", 10, 0, 10.05)});
    // The rest is 10.05 - 10 = 0.05 s. It has to be dropped before the last piece is chosen, or
    // the 3 s fade would go to the piece that is left out and the music would end abruptly.
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_DOUBLE_EQ(tail[0]->mediaDuration, 10);
    EXPECT_DOUBLE_EQ(tail[0]->fadeOut, 3.0);
}

// A looping clip moves forward by its trimmed length, so a length of zero, below zero or NaN would
// never reach the clip's end. Such clips have to be refused before the loop starts.
TEST(AudioPieces, ClipsWithoutLengthGiveNothingAndNeverHang)
{
    // Each ordered comparison with NaN is false, so a guard written as "length <= 0" would let
    // this one through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto run = std::async(std::launch::async, [nan] {
        ExportAudioClip negative = clip("neg", 0, 0, 25);
        negative.trimEnd = 1.0; // trim end before trim start
        ExportAudioClip notANumber = clip("nan", 0, 0, 25);
        notANumber.trimEnd = nan;
        // "tiny" has a length, but at 0.05 s it would need 500 pieces for its 25 s; "backwards"
        // ends on the timeline before it starts. "good" comes last to show that unusable clips
        // before it do not stop the build.
        return ExportAudioPieces::build({clip("zero", 0, 0, 25), negative, notANumber,
            clip("tiny", 0.05, 0, 25), clip("backwards", 10, 25, 5), clip("good", 10, 0, 4)});
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the pieces never ended";
    const auto pieces = run.get();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->path, QStringLiteral("good"));
}

TEST(AudioPieces, NothingPastTheShowsEndAndNoEndlessLoop)
{
    // A clip of 1e9 s over a show of 22 s: the pieces end with the show.
    const auto pieces = ExportAudioPieces::build({clip("music", 8, 0, 1e9)}, 22);
    // The rounds of 8 s start at 0, 8 and 16, and the show's end cuts the third to 22 - 16 = 6 s.
    // The closing fade belongs to that cut piece, not to the clip's own far later end.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_DOUBLE_EQ(pieces[2]->start, 16);
    EXPECT_DOUBLE_EQ(pieces[2]->mediaDuration, 6);
    EXPECT_DOUBLE_EQ(pieces[2]->fadeOut, 3.0);
    // A clip beyond the show's end gives nothing; without a show's end, a clip loops at
    // most kMostPieces times.
    EXPECT_TRUE(ExportAudioPieces::build({clip("late", 8, 30, 40)}, 22).empty());
    // The show's end of 1e12 lies beyond the clip's own 1e9, so it cuts nothing, and 0.5 s rounds
    // would make 2e9 pieces. Only the limit on their number ends the loop.
    EXPECT_EQ(ExportAudioPieces::build({clip("short loop", 0.5, 0, 1e9)}, 1e12).size(),
        size_t(ExportAudioPieces::kMostPieces));
}

TEST(ExportWindowRules, DiscEstimateAndTVSystemOfTheLocale)
{
    // The expected figure is 600 * 2^30 / 1000 = 644245094.4 without its fraction, so the estimate
    // grows in proportion to the length.
    EXPECT_EQ(ExportWndLogic::discEstimate(600), 644245094);
    EXPECT_EQ(ExportWndLogic::discEstimate(0), 0);
    for (auto t :
        {QLocale::UnitedStates, QLocale::Japan, QLocale::Canada, QLocale::SouthKorea, QLocale::Taiwan}) {
        EXPECT_EQ(ExportWndLogic::defaultTVStandard(t), 0) << t;
    }
    for (auto t : {QLocale::France, QLocale::Germany, QLocale::UnitedKingdom, QLocale::AnyTerritory}) {
        // AnyTerritory stands for a locale that names no country; it must fall to 1, as do the
        // European ones.
        EXPECT_EQ(ExportWndLogic::defaultTVStandard(t), 1) << t;
    }
}

// The usual broadcast rates map to their true fractions: "29.97" is 30000/1001, about 29.97003,
// and not 2997/100, which would drift from the sound in a long movie. A decimal outside that
// family, such as "12.5", is taken over 1000 as 12500/1000.
TEST(ExportWindowRules, FrameRatesAreExact)
{
    const struct {
        const char* title;
        FrameRate rate;
    } cases[] = {{"30", {30, 1}}, {"25", {25, 1}}, {"29.97", {30000, 1001}}, {"23.976", {24000, 1001}},
        {"59.94", {60000, 1001}}, {"12.5", {12500, 1000}}};
    for (const auto& c : cases) {
        EXPECT_EQ(ExportWndLogic::frameRateOfTitle(QString::fromLatin1(c.title)), c.rate) << c.title;
    }
    EXPECT_FALSE(ExportWndLogic::frameRateOfTitle(QStringLiteral("fast")));
    // Zero parses as a number but must still give no rate, because the length of a frame is one
    // divided by the rate.
    EXPECT_FALSE(ExportWndLogic::frameRateOfTitle(QStringLiteral("0")));
    // Every rate the window offers is understood.
    for (const QString& title : ExportWndLogic::frameRateTitles()) {
        EXPECT_TRUE(ExportWndLogic::frameRateOfTitle(title)) << title.toStdString();
    }
}

TEST(ExportWindowRules, NamesThatCannotBecomeFilesAreRefused)
{
    fmtest::TempDir dir;
    ExportWndLogic logic(dir.path(), dir.path(), QLocale::France);
    // The folder check is handed to shareProblem as a function, so these stubs can answer for any
    // path and the names are judged without touching the disk.
    const auto writable = [](const QString&) { return FolderState::Ready; };
    const auto readOnly = [](const QString&) { return FolderState::NotWritable; };

    // Target 2 is the movie, whose name is videoName; target 0 further down is the DVD, whose name
    // is dvdName. The target must be set first, as it decides which name and folder shareProblem
    // looks at.
    logic.shareVideoFormat(2, 10);
    // Only a name that is exactly "." or ".." is refused for its dots, so "..x" passes, while any
    // slash would lead into another folder. The embedded null character matters because system
    // calls end a path there: the file would be called "a".
    const struct {
        QString name;
        bool ok;
    } movieNames[] = {{QStringLiteral("Holiday"), true}, {QString(), false}, {QStringLiteral("../x"), false},
        {QStringLiteral("a/b"), false}, {QStringLiteral(".."), false}, {QStringLiteral("."), false},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), false}, {QStringLiteral("..x"), true}};
    for (const auto& c : movieNames) {
        logic.videoName = c.name;
        EXPECT_EQ(logic.shareProblem(writable).isEmpty(), c.ok) << c.name.toStdString();
    }
    logic.videoName = QString();
    EXPECT_EQ(logic.shareProblem(writable), ExportWndLogic::kNoVideoName);
    logic.videoName = QStringLiteral("Holiday");
    EXPECT_EQ(logic.shareProblem(readOnly), ExportWndLogic::kNotWritable);

    logic.shareVideoFormat(0, 10);
    // Two limits apply, 31 letters and 32 bytes of UTF-8. Thirty-two plain letters fit the bytes
    // but break the first limit; seventeen accented ones are well under it but take 34 bytes.
    const struct {
        QString name;
        QString problem;
    } dvdNames[] = {
        {QString(31, QLatin1Char('D')), QString()},
        {QString(32, QLatin1Char('D')), ExportWndLogic::kDVDNameTooLong},
        {QString(17, QChar(0x00e9)), ExportWndLogic::kDVDNameTooManyBytes}, // 17 letters, 34 bytes
        {QString(16, QChar(0x00e9)), QString()}, // 32 bytes
        {QString(), ExportWndLogic::kNoDVDName},
        {QStringLiteral(".."), ExportWndLogic::kBadName.arg(QStringLiteral(".."))},
        {QStringLiteral("x/y"), ExportWndLogic::kBadName.arg(QStringLiteral("x/y"))},
    };
    for (const auto& c : dvdNames) {
        logic.dvdName = c.name;
        EXPECT_EQ(logic.shareProblem(writable), c.problem) << c.name.toStdString();
    }
    // A disc needs no writable folder; a folder or image does.
    logic.dvdName = QStringLiteral("Holiday");
    logic.saveDVDType_ = kBurnToDisc;
    EXPECT_TRUE(logic.shareProblem(readOnly).isEmpty());
    logic.saveDVDType_ = kISOImage;
    EXPECT_EQ(logic.shareProblem(readOnly), ExportWndLogic::kNotWritable);
}

// Share makes the folder it writes into when it is missing, and tells what stands in the
// way otherwise: nothing there that can be made, a file in its place, or no permission.
TEST(ExportWindowRules, AMissingFolderIsMadeAndWhatStandsInTheWayIsNamed)
{
    fmtest::TempDir dir;
    QFile file(dir.file(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The link itself exists while its target does not, so a folder can neither be found nor made
    // at that path.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nowhere")), dir.file(QStringLiteral("dangling"))));
    const QString locked = dir.file(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // made in it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // The superuser writes into any folder.
    const bool permissionsHold = ::geteuid() != 0;

    // The path under a file counts as Missing and not as NotAFolder, because nothing stands at
    // that path itself and its parent cannot hold a folder. The locked row depends on who runs the
    // test, so its expectation follows permissionsHold.
    const struct {
        const char* what;
        QString folder;
        FolderState state;
        QString problem;
    } cases[] = {
        {"a folder that is there", dir.path(), FolderState::Ready, {}},
        {"a folder removed since, with its parent", dir.file(QStringLiteral("Movies/Holiday")),
            FolderState::Ready, {}},
        {"under a file", dir.file(QStringLiteral("notes.txt/Movies")), FolderState::Missing,
            ExportWndLogic::kNoFolder.arg(dir.file(QStringLiteral("notes.txt/Movies")))},
        {"a file", dir.file(QStringLiteral("notes.txt")), FolderState::NotAFolder,
            ExportWndLogic::kNotAFolder.arg(dir.file(QStringLiteral("notes.txt")))},
        {"a link to nothing", dir.file(QStringLiteral("dangling")), FolderState::Missing,
            ExportWndLogic::kNoFolder.arg(dir.file(QStringLiteral("dangling")))},
        {"a folder that may not be written to", locked,
            permissionsHold ? FolderState::NotWritable : FolderState::Ready,
            permissionsHold ? ExportWndLogic::kNotWritable : QString()},
    };
    ExportWndLogic logic(dir.path(), dir.path(), QLocale::France);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This call comes first because it may create the folder, and the isDir check after it
        // looks at what was left on the disk. The two shareProblem calls then meet the same state,
        // with a folder made here simply being there already.
        EXPECT_EQ(prepareExportFolder(c.folder), c.state);
        EXPECT_EQ(QFileInfo(c.folder).isDir(),
            c.state == FolderState::Ready || c.state == FolderState::NotWritable);
        // Share says it, for the movie's folder and the DVD's alike.
        logic.shareVideoFormat(2, 10);
        logic.videoName = QStringLiteral("Holiday");
        logic.savePath = c.folder;
        EXPECT_EQ(logic.shareProblem(&prepareExportFolder), c.problem);
        logic.shareVideoFormat(0, 10);
        logic.dvdName = QStringLiteral("Holiday");
        // A kind that writes into a folder has to be chosen, since burning to a disc would skip
        // the folder check altogether.
        logic.saveDVDType_ = kDVDFolder;
        logic.saveDVDFolder = c.folder;
        EXPECT_EQ(logic.shareProblem(&prepareExportFolder), c.problem);
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(ExportWindowRules, OutputPathsAreNumberedPastExistingFiles)
{
    fmtest::TempDir dir;
    const QString temp = dir.file(QStringLiteral("temp"));
    ExportWndLogic logic(dir.path(), temp, QLocale::France);
    logic.shareVideoFormat(2, 10);
    logic.videoName = QStringLiteral("Movie.mp4"); // the extension becomes "mov"
    EXPECT_EQ(logic.getVideoPath(), dir.file(QStringLiteral("Movie.mov")));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. An empty file is enough, as only its existence counts for the numbering.
    QFile(dir.file(QStringLiteral("Movie.mov"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(logic.getVideoPath(), dir.file(QStringLiteral("Movie_1.mov")));
    QFile(dir.file(QStringLiteral("Movie_1.mov"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(logic.getVideoPath(), dir.file(QStringLiteral("Movie_2.mov")));

    logic.shareVideoFormat(0, 10);
    // For a DVD the converted movie is an intermediate file, so it goes to the temporary folder
    // under a fixed name; where the DVD itself goes is told by saveDVDPath_.
    EXPECT_EQ(logic.getVideoPath(), QDir(temp).filePath(QStringLiteral("tempVideo.dvd")));
    logic.dvdName = QStringLiteral("Trip");
    logic.saveDVDType_ = kBurnToDisc;
    EXPECT_TRUE(logic.saveDVDPath_().isEmpty());
    logic.saveDVDType_ = kDVDFolder;
    EXPECT_EQ(logic.saveDVDPath_(), dir.file(QStringLiteral("Trip")));
    QDir(dir.path()).mkdir(QStringLiteral("Trip"));
    // An existing folder takes a name just as a file does.
    EXPECT_EQ(logic.saveDVDPath_(), dir.file(QStringLiteral("Trip_1")));
    logic.saveDVDType_ = kDVDMediaFolder;
    // The whole name with its extension is compared, so the folder Trip made above does not push
    // this one to a number.
    EXPECT_EQ(logic.saveDVDPath_(), dir.file(QStringLiteral("Trip.dvdmedia")));
    logic.saveDVDType_ = kISOImage;
    QFile(dir.file(QStringLiteral("Trip.iso"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(logic.saveDVDPath_(), dir.file(QStringLiteral("Trip_1.iso")));
}

TEST(ExportWindowRules, ResolutionHintPerTargetAndFormat)
{
    ExportWndLogic logic(QStringLiteral("/tmp"), QStringLiteral("/tmp"), QLocale::France);
    // The fractions are chosen to tell cutting from rounding: 1280.7 must show as 1280, where
    // rounding would give 1281.
    const QSizeF size(1280.7, 720.2);
    logic.shareVideoFormat(2, 10);
    const char* movieHints[]
        = {"1280*720", "1280*720 , the best resolution for iPhone is 1280*720, 960*540 or 640*360 .",
            "1280*720 , the best resolution for iPad is 1280*720, 960*540 or 640*360 .",
            "1280*720 , the best resolution for Apple TV is 960*540 or 640*360 ."};
    for (int i = 0; i < 4; ++i) {
        logic.formatIndex = i;
        EXPECT_EQ(logic.resolutionHint(size), QString::fromLatin1(movieHints[i]));
    }
    // The loop above left formatIndex at 3, the Apple TV entry. These targets have a single
    // format, and the advice for that device must not show up in their hint.
    for (int t : {1, 3, 4}) {
        logic.shareVideoFormat(t, 10);
        EXPECT_EQ(logic.formats().size(), 1);
        EXPECT_EQ(logic.resolutionHint(size), QStringLiteral("1280*720"));
    }
}

namespace {

// A timeline item with fixed audio: the trim from 1 to 5 leaves 4 s, which audioLength_ repeats
// and has to match if either is changed. Only the path and the place on the timeline vary.
class Clip : public IMusicItemView {
public:
    Clip(QString path, float start, float end)
        : path_(std::move(path))
        , start_(start)
        , end_(end)
    { }
    QString audioPath() const override { return path_; }
    float itemStartTime_() const override { return start_; }
    float itemEndTime_() const override { return end_; }
    float trimStart_() const override { return 1.0f; }
    float trimEnd_() const override { return 5.0f; }
    float audioLength_() const override { return 4.0f; }
    float fadeInTime_() const override { return 0.5f; }
    float fadeOutTime_() const override { return 1.5f; }
    float volumeValue() const override { return 0.7f; }

private:
    QString path_;
    float start_, end_;
};

class Track : public IMusicLineViewController {
public:
    std::vector<std::shared_ptr<IMusicItemView>> items;
    std::vector<std::shared_ptr<IMusicItemView>> aryMusicItems() const override { return items; }
};

} // namespace

TEST(AudioPieces, TheTracksClipsTrackByTrack)
{
    Track music, voice;
    // The null item here and the null track passed to clipsOf must both be skipped, leaving two
    // clips.
    music.items = {std::make_shared<Clip>(QStringLiteral("song.m4a"), 0.0f, 10.0f), nullptr};
    voice.items = {std::make_shared<Clip>(QStringLiteral("voice.m4a"), 2.0f, 4.0f)};
    const auto clips = ExportAudioPieces::clipsOf({&music, nullptr, &voice});
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].path, QStringLiteral("song.m4a"));
    EXPECT_DOUBLE_EQ(clips[0].trimStart, 1.0);
    EXPECT_DOUBLE_EQ(clips[0].trimEnd, 5.0);
    EXPECT_DOUBLE_EQ(clips[0].end, 10.0);
    EXPECT_DOUBLE_EQ(clips[0].fadeOut, 1.5);
    // 0.7 has no exact binary form, so its float differs from the double 0.7 and is compared as a
    // float. The times above are exact in both types.
    EXPECT_FLOAT_EQ(clips[0].volume, 0.7f);
    EXPECT_EQ(clips[1].path, QStringLiteral("voice.m4a"));
    EXPECT_DOUBLE_EQ(clips[1].start, 2.0);
    // 4 s of audio over 10 s: pieces at 0, 4 and 8, and the voice at 2.
    const auto pieces = ExportAudioPieces::build(clips);
    // By start the order is song at 0, voice at 2, song at 4 and song at 8, so the voice is at
    // index 1 and the last song piece has 10 - 8 = 2 s left.
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[1]->path, QStringLiteral("voice.m4a"));
    EXPECT_DOUBLE_EQ(pieces[3]->mediaDuration, 2.0);
}
