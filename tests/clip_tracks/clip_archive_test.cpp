// The clip tracks in a project: the music, voice-over and text tracks saved into a project
// folder and opened again, audio files put there under their own free names, an
// "AudioName" that would reach outside the folder, and a file that cannot be put there.
#include "Fenmoor/Shell/ClipOpeningWords.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Timeline/Common/ClipSaveContext.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "clip_tracks/clip_tracks_support.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/SharedState.h"

#include <QDir>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using namespace cliptest;

namespace {

// The same key is used to encode and to decode, so saveProject and openProject have to share it.
const QString kProjectData = QStringLiteral("ProjectData");

// Sorted by name and without subfolders, so a test can compare the result with a fixed list
// whatever order the files were written in.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Archives the dictionary as the project store does, with the project folder pointed at
// `folder`; the bytes, and the archiver's errors in *errors.
QByteArray saveProject(const QVariantMap& dictionary, const QString& folder, QStringList* errors,
    std::shared_ptr<MediaFileOperations> files = nullptr)
{
    // The path is set on the one shared state object and is not put back afterwards, so it has to
    // be set before the clips are encoded, and openProject sets it again for its own folder.
    fm::SharedState::instance().g_ProjectPath.set(folder);
    fm::KeyedArchiver archiver;
    if (files) {
        // The context goes in before encodeValue, because the clips are encoded, and their audio
        // files placed, during that call. With no `files` given, nothing is installed here and
        // saving runs with its usual file operations.
        ClipSaveContext::install(archiver, std::make_shared<ClipSaveContext>(std::move(files)));
    }
    archiver.encodeValue(kProjectData, dictionary);
    // The errors are read only after the encoding is finished, so a failure noted as late as that
    // step is in the list too.
    const QByteArray data = archiver.finishEncoding();
    *errors = archiver.errors();
    return data;
}

// Returns an empty map when the bytes cannot be read. The checks are EXPECT and not ASSERT because
// a fatal gtest assertion can only be used in a function that returns void, hence the separate
// early return for a null reader.
QVariantMap openProject(const QByteArray& data, const QString& folder)
{
    fm::SharedState::instance().g_ProjectPath.set(folder);
    auto reader = fm::KeyedUnarchiver::fromData(data);
    EXPECT_TRUE(reader);
    if (!reader) {
        return {};
    }
    const QVariantMap dictionary = reader->decodeMap(kProjectData);
    // Asked after decodeMap, so that an error met while decoding the clips inside the dictionary
    // fails the test as well.
    EXPECT_FALSE(reader->hasError()) << reader->errorString().toStdString();
    return dictionary;
}

// A clip as an archive from elsewhere may hold it: any "AudioName", any trims.
class ForgedAudioClip : public fm::Archivable {
public:
    // `span` > 0: the clip lies at 10 s on the track for that long, drawn 20 px a second.
    explicit ForgedAudioClip(
        QString name, std::optional<double> trimStart = {}, double trimEnd = 3.0, double span = 0.0)
        : name_(std::move(name))
        , trimStart_(trimStart)
        , trimEnd_(trimEnd)
        , span_(span)
    { }
    // The archive names MusicItemView as the class, so the reader builds a real music clip out of
    // the values written here.
    QString archiveClassName() const override { return MusicItemView::staticArchiveClassName(); }
    void encodeWithCoder(fm::KeyedArchiver& coder) const override
    {
        coder.encodeString(QStringLiteral("AudioName"), name_);
        // An unset trim start leaves the key out altogether, which is a different archive from one
        // that stores 0.
        if (trimStart_) {
            coder.encodeDouble(QStringLiteral("TrimStartTime"), *trimStart_);
        }
        coder.encodeDouble(QStringLiteral("TrimEndTime"), trimEnd_);
        if (span_ > 0.0) {
            // The frame agrees with the times at 20 px a second: x is 10 s * 20 = 200, and a span
            // of 12 s gives a width of 240 px. Without a span, neither the frame nor the times are
            // stored.
            coder.encodeRect(QStringLiteral("Frame"), QRectF(200, 4, span_ * 20, 32));
            coder.encodeDouble(QStringLiteral("ItemStartTime"), 10.0);
            coder.encodeDouble(QStringLiteral("ItemEndTime"), 10.0 + span_);
        }
    }
    // Empty because objects of this class are only written; reading goes to the class named in the
    // archive.
    void initWithCoder(fm::KeyedUnarchiver&) override { }

private:
    QString name_;
    std::optional<double> trimStart_;
    double trimEnd_;
    double span_;
};

// Refuses both ways of putting a file in the folder, each with its own message, so a test can tell
// from the reported error which of the two refusals reached the user.
class FailingFiles : public MediaFileOperations {
public:
    bool linkFile(const QString&, const QString&, QString* error) override
    {
        *error = QStringLiteral("Invalid cross-device link");
        return false;
    }
    bool copyFile(const QString&, const QString&, QString* error) override
    {
        *error = QStringLiteral("No space left on device");
        return false;
    }
};

} // namespace

TEST(ClipArchive, TheThreeTracksRoundTripThroughAnEmptyProjectFolder)
{
    SharedScope shared;
    const QString a = shared.input("a.mp3");
    ASSERT_TRUE(QFile::copy(mp3Fixture(2), a));

    // a.mp3 three times: three own copies, each under the next free name.
    MusicTrack music(30.0f);
    ASSERT_TRUE(music.track.loadAudioItemFromPaths({a, a, a}, -1));
    // The copies are made by the imports, so the folder can be listed only once these have ended.
    ASSERT_TRUE(music.waitForImports());
    // A taken name gets the next number appended to the name tried last, not to the first one: a,
    // then a_1, then a_1_2.
    EXPECT_EQ(filesIn(shared.temp()), (QStringList {"a.mp3", "a_1.mp3", "a_1_2.mp3"}));
    ASSERT_EQ(music.track.items().size(), 3u);
    // The middle clip gets values of its own for trim, fades and volume, so the comparison after
    // opening would notice a field that was dropped or given to the wrong clip.
    const auto edited = music.track.musicItems()[1];
    edited->setTrimStart_(0.25f);
    edited->setFadeInTime_(0.5f);
    edited->setFadeOutTime_(0.75f);
    edited->setVolumeValue(0.4f);

    MusicTrack voice(30.0f, true);
    placeMusic(voice.track, {musicClip(40, 30, 9, true)});
    // Two clips on different tracks now play one and the same file, which makes the save below
    // find a name for the second copy.
    voice.track.musicItems()[0]->setAudioPath(music.track.musicItems()[0]->audioPath());

    TextTrack text;
    placeText(text.track, {textClip(4, 50), textClip(80, 60)});

    QVariantMap dictionary;
    text.track.saveAllDateIntoDic(dictionary);
    music.track.saveAllDateIntoDic(dictionary);
    voice.track.saveAllDateIntoDic(dictionary);
    // QVariantMap keeps its keys sorted, so this order says nothing about the order of the three
    // saves above. Each track writes under its own key and leaves the others' entries alone.
    EXPECT_EQ(dictionary.keys(),
        (QStringList {"AryMusicViewItems", "RecordAryMusicViewItems", "TextAryTextViewItems"}));

    // A second folder, apart from the one that holds the imported copies, so the files found in it
    // later can only come from the save.
    fmtest::TempDir saved;
    QStringList errors;
    const QByteArray data = saveProject(dictionary, saved.path(), &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The voice-over clip plays a.mp3 too: its copy takes the next name of this save.
    EXPECT_EQ(filesIn(saved.path()), (QStringList {"a.mp3", "a_1.mp3", "a_1_2.mp3", "a_1_2_3.mp3"}));
    EXPECT_EQ(music.track.musicItems()[0]->audioPath(), QDir(shared.temp()).filePath("a.mp3"))
        << "saving leaves the clips on their own copies";

    const QVariantMap opened = openProject(data, saved.path());
    MusicTrack music2(30.0f);
    MusicTrack voice2(30.0f, true);
    TextTrack text2;
    // All three tracks read the same dictionary and each picks out its own clips, as the three
    // sizes below confirm.
    music2.track.readAllDateFromDic(opened);
    voice2.track.readAllDateFromDic(opened);
    text2.track.readAllDateFromDic(opened);
    ASSERT_EQ(music2.track.items().size(), 3u);
    ASSERT_EQ(voice2.track.items().size(), 1u);
    ASSERT_EQ(text2.track.items().size(), 2u);
    // The path now leads into the folder that was opened, not to the copy the saved clip was
    // playing.
    EXPECT_EQ(music2.track.musicItems()[2]->audioPath(), QDir(saved.path()).filePath("a_1_2.mp3"));
    EXPECT_EQ(voice2.track.musicItems()[0]->audioPath(), QDir(saved.path()).filePath("a_1_2_3.mp3"));
    EXPECT_TRUE(voice2.track.musicItems()[0]->isRecordViewControl());
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto before = music.track.musicItems()[i];
        const auto after = music2.track.musicItems()[i];
        EXPECT_EQ(after->frame(), before->frame());
        EXPECT_FLOAT_EQ(after->trimStart_(), before->trimStart_());
        EXPECT_FLOAT_EQ(after->trimEnd_(), before->trimEnd_());
        EXPECT_FLOAT_EQ(after->fadeInTime_(), before->fadeInTime_());
        EXPECT_FLOAT_EQ(after->fadeOutTime_(), before->fadeOutTime_());
        EXPECT_FLOAT_EQ(after->volumeValue(), before->volumeValue());
        EXPECT_FLOAT_EQ(after->itemStartTime_(), before->itemStartTime_());
        EXPECT_FLOAT_EQ(after->itemEndTime_(), before->itemEndTime_());
        EXPECT_FALSE(after->isRecordViewControl());
    }
    // This is the second title, placed at x 80 and 60 px wide. At 10 px a second it runs from 80 /
    // 10 = 8 s to 140 / 10 = 14 s.
    const auto text0 = text2.track.textItems()[1];
    EXPECT_EQ(text0->strText_(), kAddTextHere);
    EXPECT_FLOAT_EQ(text0->startTime_(), 8.0f);
    EXPECT_FLOAT_EQ(text0->endTime_(), 14.0f);

    // Restored frames stay as they were saved, even against the times, until a zoom.
    const auto clip = music2.track.musicItems()[0];
    // Moves the frame from x 4 to 11 without touching the times, so the frame and the start time
    // of 0.4 s now disagree.
    clip->setFrame({clip->frame().x + 7, 9, clip->frame().width, 32});
    // Changing the scale alone moves nothing; only flushZoomValue works the frame out again from
    // the time: 0.4 s * 20 px = 8, and the 11 is forgotten.
    music2.main.pixelsPerSecond = 20;
    EXPECT_DOUBLE_EQ(clip->frame().x, 11);
    music2.track.flushZoomValue();
    EXPECT_DOUBLE_EQ(clip->frame().x, 8);
    // The text track has its own delegate with its own scale, still 10 px a second, so the zoom of
    // the music track does not reach it. Its own zoom then gives 8 s * 20 = 160.
    EXPECT_DOUBLE_EQ(text2.track.textItems()[1]->frame().x, 80);
    text2.main.pixelsPerSecond = 20;
    text2.track.flushZoomValue();
    EXPECT_DOUBLE_EQ(text2.track.textItems()[1]->frame().x, 160);
}

TEST(ClipArchive, AnAudioNameThatIsNoPlainFileNameLeavesTheClipWithoutAFile)
{
    fmtest::TempDir outside;
    fmtest::TempDir folder;
    // The file really exists outside the project folder, so for the names that lead to it an empty
    // path cannot be explained by a missing file.
    QFile secret(outside.file("x"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    const QString relative = QDir(folder.path()).relativeFilePath(outside.file("x"));
    // In turn: one step up, the true relative way from the project folder to the outside file, its
    // absolute path, and a name with a leading dot.
    for (const QString& name :
        {QStringLiteral("../x"), relative, outside.file("x"), QStringLiteral(".hidden")}) {
        SCOPED_TRACE(name.toStdString());
        QStringList errors;
        const QByteArray data = saveProject({{kAryMusicViewItemsKey,
                                                QVariantList {QVariant::fromValue<fm::ArchivablePtr>(
                                                    std::make_shared<ForgedAudioClip>(name))}}},
            folder.path(), &errors);
        ASSERT_TRUE(errors.isEmpty());
        MusicLineViewController track;
        track.readAllDateFromDic(openProject(data, folder.path()));
        // The clip itself is still restored and keeps its place on the track; only its audio path
        // stays empty.
        ASSERT_EQ(track.musicItems().size(), 1u);
        EXPECT_TRUE(track.musicItems()[0]->audioPath().isEmpty());
    }
    // A plain name is taken from the project folder.
    QStringList errors;
    const QByteArray data = saveProject({{kAryMusicViewItemsKey,
                                            QVariantList {QVariant::fromValue<fm::ArchivablePtr>(
                                                std::make_shared<ForgedAudioClip>("b.wav"))}}},
        folder.path(), &errors);
    MusicLineViewController track;
    track.readAllDateFromDic(openProject(data, folder.path()));
    ASSERT_EQ(track.musicItems().size(), 1u);
    // No b.wav was ever written to the folder, so the path is built from the folder and the name
    // without the file having to be there.
    EXPECT_EQ(track.musicItems()[0]->audioPath(), QDir(folder.path()).filePath("b.wav"));
}

// A clip whose file is shorter on disk than the part of it the clip played (the file cut
// short between two launches, or trims damaged past its end) keeps the part the file still
// holds, and is no value brought back: it keeps what it found, for the opening to name it.
// It plays the same passes of what is left of its part, so its span and its bar on the
// track shrink with the part (a 40 s clip of a file now 10 s lasts 10 s, never repeating
// the file four times), and never grow. Trims that were never a part of a file
// (reversed, beyond any show) are values brought back, as before.
TEST(ClipArchive, AClipWhoseFileIsNowShorterKeepsWhatItFoundAndNotesNoValue)
{
    SharedScope shared;
    fmtest::TempDir folder;
    writeWav(folder.file("song.wav"), 5.0);
    // The stored span divided by the stored part gives the passes, which are kept. Three passes:
    // 24 s of an 8 s part, cut to 5 s, become 3 * 5 = 15 s. Two and a half: 20 s is 2 * 8 + 4, so
    // it becomes 2 * 5 + 4 = 14 s.
    const struct {
        const char* name;
        // A part from 8 s to 12 s lies wholly past the 5 s file, so the clip falls back to 0 to 5
        // s but keeps its 4 s span. A span of 12.2 s over a 12 s part counts as one pass, giving 5
        // s and not 5.2 s.
        double start, end, span; // as stored
        float keptStart, keptEnd, keptSpan;
        // The values stand in the order file length, part length before and after, part start and
        // end as stored, whole file used, span before and after. For a part of 2 to 12 s that is
        // 5, 10, 3, 2, 12, false, 10, 3.
        fm::bounds::ShorterFile found; // nothing found: the trims were values out of range
        // Reversed trims count as two values brought back, as both ends are replaced; an end
        // beyond any show counts as one, because its start of 0 was fine.
        int notes;
    } cases[] = {
        {"cut inside the part", 0.0, 12.0, 12.0, 0.0f, 5.0f, 5.0f,
            {5.0, 12.0, 5.0, 0.0, 12.0, false, 12.0, 5.0}, 0},
        {"cut inside a trimmed part", 2.0, 12.0, 10.0, 2.0f, 5.0f, 3.0f,
            {5.0, 10.0, 3.0, 2.0, 12.0, false, 10.0, 3.0}, 0},
        {"cut before the part: the whole file, for no longer than before", 8.0, 12.0, 4.0, 0.0f, 5.0f, 4.0f,
            {5.0, 4.0, 5.0, 8.0, 12.0, true, 4.0, 4.0}, 0},
        {"three passes of a part cut", 0.0, 8.0, 24.0, 0.0f, 5.0f, 15.0f,
            {5.0, 8.0, 5.0, 0.0, 8.0, false, 24.0, 15.0}, 0},
        {"two and a half passes", 0.0, 8.0, 20.0, 0.0f, 5.0f, 14.0f,
            {5.0, 8.0, 5.0, 0.0, 8.0, false, 20.0, 14.0}, 0},
        {"a span shorter than its part", 0.0, 60.0, 20.0, 0.0f, 5.0f, 5.0f,
            {5.0, 60.0, 5.0, 0.0, 60.0, false, 20.0, 5.0}, 0},
        {"a span drawn a little past its part", 0.0, 12.0, 12.2, 0.0f, 5.0f, 5.0f,
            {5.0, 12.0, 5.0, 0.0, 12.0, false, 12.2, 5.0}, 0},
        {"a span the part still fills", 0.0, 60.0, 3.0, 0.0f, 5.0f, 3.0f,
            {5.0, 60.0, 5.0, 0.0, 60.0, false, 3.0, 3.0}, 0},
        {"as saved", 1.0, 5.0, 4.0, 1.0f, 5.0f, 4.0f, {}, 0},
        {"reversed", 3.0, 1.0, 4.0, 0.0f, 5.0f, 4.0f, {}, 2},
        {"beyond any show", 0.0, 1e9, 4.0, 0.0f, 5.0f, 4.0f, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList errors;
        const QByteArray data = saveProject(
            {{kAryMusicViewItemsKey,
                QVariantList {QVariant::fromValue<fm::ArchivablePtr>(
                    std::make_shared<ForgedAudioClip>(QStringLiteral("song.wav"), c.start, c.end, c.span))}}},
            folder.path(), &errors);
        ASSERT_TRUE(errors.isEmpty());
        // Stands before the read so that anything noted during it could land here; the checks at
        // the end of the loop expect that nothing did.
        fm::bounds::BoundsNotes notes;
        MusicLineViewController track;
        track.readAllDateFromDic(openProject(data, folder.path()));
        ASSERT_EQ(track.musicItems().size(), 1u);
        const auto clip = track.musicItems()[0];
        EXPECT_NEAR(clip->trimStart_(), c.keptStart, 0.01);
        EXPECT_NEAR(clip->trimEnd_(), c.keptEnd, 0.01);
        // However the part is cut, the clip keeps its start at 10 s; a shorter span moves only its
        // end.
        EXPECT_FLOAT_EQ(clip->itemStartTime_(), 10.0f);
        EXPECT_NEAR(clip->itemEndTime_() - clip->itemStartTime_(), c.keptSpan, 0.01);
        // The tolerance matches that of the span: 0.01 s at 20 px a second is 0.2 px.
        EXPECT_NEAR(clip->frame().width, c.keptSpan * 20.0, 0.2) << "the bar spans what the clip plays";
        const fm::bounds::ShorterFile found = clip->shorterFileOnRead();
        // The rows with an empty result compare against a default ShorterFile, so this also checks
        // that a clip read as saved, or one with bad trims, reports no shortened file.
        EXPECT_EQ(found.found(), c.found.found());
        EXPECT_NEAR(found.file, c.found.file, 0.01);
        EXPECT_NEAR(found.before, c.found.before, 0.01);
        EXPECT_NEAR(found.after, c.found.after, 0.01);
        EXPECT_NEAR(found.partStart, c.found.partStart, 0.01);
        EXPECT_NEAR(found.partEnd, c.found.partEnd, 0.01);
        EXPECT_EQ(found.wholeFile, c.found.wholeFile);
        EXPECT_NEAR(found.spanBefore, c.found.spanBefore, 0.01);
        EXPECT_NEAR(found.spanAfter, c.found.spanAfter, 0.01);
        // The values brought back wait on the clip for the opening to name it with them.
        EXPECT_EQ(clip->valuesBroughtBackOnRead().size(), c.notes)
            << clip->valuesBroughtBackOnRead().join(u'\n').toStdString();
        EXPECT_TRUE(notes.notes().isEmpty()) << "the read alone cannot name the clip";
        EXPECT_TRUE(notes.shorterFiles().isEmpty()) << "the read alone cannot name the clip";
    }
}

// Each clip keeps the values brought back as it was read, its parts' among them (a photo's
// mask and transition, a title's text and place, a slideshow block's slides, transition
// and background), and none reaches the project's notes by its key: the opening names
// each with its clip, in its editor's words.
TEST(ClipArchive, EachClipKeepsItsValuesBroughtBackForTheOpeningToNameWithIt)
{
    SharedScope shared;
    fmtest::TempDir folder;
    const QString picture = folder.file("beach.png");
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // A real picture on disk, so the photo has a file behind it when it is archived and read.
    ASSERT_TRUE(image.save(picture));

    auto photo = std::make_shared<PhotoLineItemImage>(picture, picture);
    photo->setOriginalFileName("beach.jpg");
    // The setters take values out of range as they are; they are brought back only on reading,
    // which is why the archive can be made with ordinary clips. The mask's edge is a fraction, so
    // -1.0 is named as -100 %.
    photo->oMaskItem()->setDX(-1.0);
    photo->oTransitionItem()->setDDuration(100.0);
    auto cell = std::make_shared<PhotoItemView>();
    cell->setPhotoLineItem(photo);

    auto block = std::make_shared<SlideLineItem>();
    block->oSlideshowItem()->setDBorderRatio(5.0);
    block->oTransitionItem()->setDDuration(-3.0);
    block->oSlideshowBGItem()->setEnumColorType(7);

    const auto title = textClip(4, 50);
    const auto titleItem = std::dynamic_pointer_cast<TextLineItem>(title->textLineItem());
    ASSERT_TRUE(titleItem);
    // Below the least size, so it reads back as 8. The place in the next line is a fraction of the
    // width: 7.0 is 700 % and comes back as 100 %.
    titleItem->oTextItem()->setDFontSize(0.0);
    titleItem->setDPositionX(7.0);

    fm::KeyedArchiver archiver;
    // The three keys are the test's own and serve only to find each clip again in the opened map.
    archiver.encodeValue(kProjectData,
        QVariantMap {{"photo", QVariant::fromValue(fm::ArchivablePtr(cell))},
            {"block", QVariant::fromValue(fm::ArchivablePtr(block))},
            {"title", QVariant::fromValue(fm::ArchivablePtr(title))}});
    const QByteArray data = archiver.finishEncoding();
    ASSERT_TRUE(archiver.errors().isEmpty()) << archiver.errors().join('\n').toStdString();

    // Has to exist before the project is opened, or its being empty afterwards would prove
    // nothing.
    fm::bounds::BoundsNotes project;
    const QVariantMap opened = openProject(data, folder.path());
    EXPECT_TRUE(project.notes().isEmpty()) << project.notes().join('\n').toStdString();
    const auto readCell
        = std::dynamic_pointer_cast<PhotoItemView>(opened["photo"].value<fm::ArchivablePtr>());
    const auto readBlock
        = std::dynamic_pointer_cast<SlideLineItem>(opened["block"].value<fm::ArchivablePtr>());
    const auto readTitle
        = std::dynamic_pointer_cast<TextItemView>(opened["title"].value<fm::ArchivablePtr>());
    // A missing key or another class makes the casts above yield null, so this stops the test
    // before any of the pointers is followed.
    ASSERT_TRUE(readCell && readCell->photoLineItem() && readBlock && readTitle && readTitle->textLineItem());

    // Builds one line for each noted value from the kind of owner and its place in the show. The
    // result is a std::string so that it compares directly with the literals and prints readably
    // on a failure.
    const auto named = [](fm::ValueOwner owner, const fm::MediaEntry& entry, const QStringList& notes) {
        QStringList lines;
        for (const QString& noted : notes) {
            lines << fm::valueLine(owner, entry, noted);
        }
        return lines.join('\n').toStdString();
    };
    // The name and place come from the entry passed in here, not from the notes, which know only
    // the value. The transition comes before the mask although the test set the mask first, so the
    // order is part of what is checked.
    EXPECT_EQ(named(fm::ValueOwner::PhotoTrackClip, {fm::photoTrackPlace(1, false), "beach.jpg", {}},
                  readCell->photoLineItem()->valuesBroughtBackOnRead()),
        "The length of the transition of photo 1 of the photo track \u201cbeach.jpg\u201d: 100 s \u2192 10 "
        "s\n"
        "The left edge of the mask of photo 1 of the photo track \u201cbeach.jpg\u201d: -100 % \u2192 0 %");
    EXPECT_EQ(named(fm::ValueOwner::Block, {"block 2 of the photo track", {}, {}},
                  readBlock->valuesBroughtBackOnRead()),
        "The width of the border of block 2 of the photo track: 500 % \u2192 100 %\n"
        "The length of the transition of block 2 of the photo track: -3 s \u2192 0 s\n"
        "The color kind of the background of block 2 of the photo track: 7 \u2192 horizontal gradient");
    // The title has no file name, so the entry carries only its place and the lines name none.
    EXPECT_EQ(
        named(fm::ValueOwner::Title, {fm::titlePlace(1), {}, {}},
            std::dynamic_pointer_cast<TextLineItem>(readTitle->textLineItem())->valuesBroughtBackOnRead()),
        "The font size of title 1 of the text track: 0 \u2192 8\n"
        "The horizontal place of title 1 of the text track: 700 % \u2192 100 %");
}

TEST(ClipArchive, AnAudioFileThatCannotBePutInTheFolderFailsTheSave)
{
    SharedScope shared;
    const QString sound = writeWav(shared.input("voice.wav"), 1);
    MusicTrack voice(30.0f, true);
    placeMusic(voice.track, {musicClip(4, 10, 9, true)});
    // The clip plays a file in the input folder, so the save has to bring it into the project
    // folder and cannot simply leave it there.
    voice.track.musicItems()[0]->setAudioPath(sound);
    QVariantMap dictionary;
    // Gathering the clips into the dictionary touches no project file through FailingFiles; that
    // is handed over only in saveProject, where the failure then arises.
    voice.track.saveAllDateIntoDic(dictionary);

    fmtest::TempDir saved;
    QStringList errors;
    saveProject(dictionary, saved.path(), &errors, std::make_shared<FailingFiles>());
    ASSERT_FALSE(errors.isEmpty()) << "the save fails";
    // The error names the source file, so the user can tell which sound stopped the save.
    EXPECT_TRUE(errors.join('\n').contains(sound)) << errors.join('\n').toStdString();
    // This is the message of the refused copy, not of the refused link, so a failed link alone is
    // not what ends the attempt.
    EXPECT_TRUE(errors.join('\n').contains("No space left on device"));
    EXPECT_TRUE(filesIn(saved.path()).isEmpty());
}

TEST(ClipArchive, ARestoreFromAnotherThreadLandsOnTheGuiThread)
{
    MusicTrack music(30.0f);
    TextTrack text;
    QVariantMap dictionary {
        {kAryMusicViewItemsKey, QVariantList {QVariant::fromValue<fm::ArchivablePtr>(musicClip(40, 30))}},
        {kTextAryTextViewItemsKey, QVariantList {QVariant::fromValue<fm::ArchivablePtr>(textClip(60, 50))}}};
    // Atomic because the reader thread sets it while the GUI thread polls it; it turns true only
    // after both tracks have returned from their restore.
    std::atomic<bool> done {false};
    std::thread reader([&] {
        music.track.readAllDateFromDic(dictionary);
        text.track.readAllDateFromDic(dictionary);
        done = true;
    });
    // The wait keeps the GUI thread's event loop running, so work handed over by the reader thread
    // can be carried out there. Joining straight away would stop that loop while the reader may be
    // waiting for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    reader.join();
    ASSERT_EQ(music.track.items().size(), 1u);
    ASSERT_EQ(text.track.items().size(), 1u);
    // A layout would have pulled the first clip to the margin at x 4, so an x of 40 shows that the
    // saved frame was taken as it is.
    EXPECT_DOUBLE_EQ(music.track.items()[0]->frame().x, 40) << "restored without layout";
    // The cast turns the track's address into that of its ClipItemDelegate base, the type the clip
    // keeps, so both sides compare the same pointer.
    EXPECT_EQ(music.track.items()[0]->clipDelegate(), static_cast<ClipItemDelegate*>(&music.track));
    EXPECT_NE(music.widget(0), nullptr);
    EXPECT_NE(text.widget(0), nullptr);
    // A widget belongs to the thread that created it, so this proves that it was made on the GUI
    // thread although the restore was called from another.
    EXPECT_EQ(music.widget(0)->thread(), QThread::currentThread());
}
