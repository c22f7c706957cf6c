// Which media files count as missing (the opening's check and the export's share it), and
// how they are named.
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "support/clock_media.h"
#include "support/cut_media.h"
#include "support/file_reads.h"
#include "support/fixtures.h"
#include "support/unindexed_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

namespace {

QString writeFile(const fmtest::TempDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.file(name));
    if (!f.open(QIODevice::WriteOnly)) {
        return {};
    }
    f.write(bytes);
    return f.fileName();
}

} // namespace

TEST(MissingMedia, EachKindIsReadAsItsKind)
{
    fmtest::TempDir dir;
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(dir.file("photo.png")));
    const QString photo = dir.file("photo.png");
    const QString text = writeFile(dir, "notes.mp3", "words, not sound\n");
    const QString empty = writeFile(dir, "empty.jpg", {});
    const QString sound = fmtest::cachedFixture(QStringLiteral("missing_media_tone.m4a"),
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"});
    const QString movie = fmtest::cachedFixture(QStringLiteral("missing_media_clip.mp4"),
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "libx264", "-pix_fmt",
            "yuv420p"});
    ASSERT_FALSE(sound.isEmpty());
    ASSERT_FALSE(movie.isEmpty());

    using K = fm::MediaKind;
    const struct {
        K kind;
        QString path;
        bool readable;
    } cases[] = {
        {K::Picture, photo, true}, {K::Picture, text, false}, {K::Picture, empty, false},
        {K::Picture, dir.file("gone.png"), false}, {K::Picture, QString(), false}, {K::Sound, sound, true},
        {K::Sound, text, false}, {K::Sound, photo, false}, {K::Movie, movie, true},
        {K::Movie, sound, false}, // sound only
        {K::Plain, text, true}, {K::Plain, dir.path(), false}, // a folder is no file
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fm::mediaReadable(c.kind, c.path), c.readable)
            << static_cast<int>(c.kind) << " " << c.path.toStdString();
    }

    // A clip is missing when any of its files is: a photo whose small image is gone.
    const std::vector<fm::MediaEntry> entries = {
        {fm::photoTrackPlace(1, false), QStringLiteral("beach.jpg"), {photo, photo}, K::Picture},
        {fm::photoTrackPlace(2, false), QStringLiteral("dunes.jpg"), {photo, dir.file("SmallImage2")},
            K::Picture},
        {fm::photoTrackPlace(3, true), QStringLiteral("boat.mov"), {movie}, K::Movie},
        {fm::musicPlace(1, false), QStringLiteral("song.mp3"), {text}, K::Sound},
        {fm::musicPlace(2, true), QStringLiteral("voice.m4a"), {}, K::Sound}, // data that could not be read
    };
    EXPECT_EQ(fm::unreadableEntries(entries), (std::vector<size_t> {1, 3, 4}));
    // As checked, each names why: the line the opening's alert and the export's refusal give.
    const fm::MediaFindings found = fm::checkMedia(entries);
    EXPECT_EQ(found.unreadable, (std::vector<size_t> {1, 3, 4}));
    EXPECT_TRUE(found.damaged.empty());
    EXPECT_EQ(fm::missingMediaLine(found.entries[1]),
        QStringLiteral("\u201cdunes.jpg\u201d (photo 2 of the photo track): the file does not exist"));
    EXPECT_EQ(fm::missingMediaLine(found.entries[3]),
        QStringLiteral("\u201csong.mp3\u201d (music clip 1): the file holds no sound that can be read"));
    // Listed, each line is a sentence: the words after the list never run on from its last.
    EXPECT_EQ(fm::missingMediaList({found.entries[1], entries[4]}),
        QStringLiteral("\u201cdunes.jpg\u201d (photo 2 of the photo track): the file does not exist.\n"
                       "\u201cvoice.m4a\u201d (voice-over clip 2)."));
    EXPECT_EQ(fm::missingMediaLine(entries[2]),
        QStringLiteral("\u201cboat.mov\u201d (video clip 3 of the photo track)"));
}

// A check told to stop (a newer opening, the window's end, the export's Cancel, the
// import's) stops reading the long recording it measures, and says nothing of it nor of
// the files after it: stopped, it never names a file as wanting. Unstopped, the same
// recording reads whole.
TEST(MissingMedia, ACheckToldToStopStopsAtTheRecordingItReads)
{
    fmtest::TempDir dir;
    const QString part = fmtest::unindexed::transportStream(12, 25);
    const QString recording = dir.file("long.mts");
    ASSERT_TRUE(fmtest::unindexed::writeJoinedTo(part, recording, qint64 {24} << 20));
    const qint64 parts = QFileInfo(recording).size() / QFileInfo(part).size();
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(dir.file("photo.png")));

    using K = fm::MediaKind;
    const std::vector<fm::MediaEntry> entries = {
        {fm::photoTrackPlace(1, false), QStringLiteral("photo.png"), {dir.file("photo.png")}, K::Picture},
        {fm::photoTrackPlace(2, true), QStringLiteral("long.mts"), {recording}, K::Movie},
        {fm::photoTrackPlace(3, false), QStringLiteral("gone.png"), {dir.file("gone.png")}, K::Picture},
    };
    std::atomic<int> heard {0};
    LMMeasureControl control;
    control.progress = [&heard](double) { ++heard; };
    control.interrupted = [&heard] { return heard.load() > 0; };
    const fm::MediaFindings found = fm::checkMedia(entries, PictureFileCheck::Data::Decoded, control);
    EXPECT_TRUE(found.stopped);
    EXPECT_TRUE(found.unreadable.empty()) << "a stopped check named a file as wanting";
    EXPECT_GT(heard.load(), 0);

    const fm::MediaVerdict stopped
        = fm::mediaVerdict(K::Movie, recording, PictureFileCheck::Data::Decoded, control);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.readable);
    EXPECT_EQ(stopped.why, fm::kCheckStopped);

    const fm::MediaVerdict whole = fm::mediaVerdict(K::Movie, recording);
    EXPECT_FALSE(whole.stopped);
    EXPECT_TRUE(whole.readable) << whole.why.toStdString();
    EXPECT_NEAR(whole.length, 12.0 * double(parts), 0.3);
}

// The opening's alert tells a missing own copy of the project (what a save put in its
// folder, which no file put back brings back) from a file linked from outside (which can
// be put back), each with what mends it.
// A sound or movie file cut right after its header (its index first, as +faststart
// writes it) still tells its whole length, but none of its data reads: it is told as an
// empty file is, in the same words. One cut inside its data, whose index places samples
// past its end, reads for the samples that lie within it: its verdict gives that length
// and the header's.
TEST(MissingMedia, AFileCutAfterItsHeaderIsToldAsAnEmptyOneIsAndOneCutInsideItsDataReadsForWhatItHolds)
{
    fmtest::TempDir dir;
    const QString sound = fmtest::cachedFixture(QStringLiteral("missing_media_tone_12s_faststart.m4a"),
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=12", "-c:a", "aac", "-movflags", "+faststart"});
    const QString movie = fmtest::cachedFixture(QStringLiteral("missing_media_clip_4s_faststart.mp4"),
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=4", "-c:v", "libx264", "-pix_fmt",
            "yuv420p", "-movflags", "+faststart"});
    ASSERT_FALSE(sound.isEmpty());
    ASSERT_FALSE(movie.isEmpty());
    const qint64 soundSize = QFileInfo(sound).size();
    const qint64 movieSize = QFileInfo(movie).size();

    using K = fm::MediaKind;
    const QString noSound = QStringLiteral("the file holds no sound that can be read");
    const QString noVideo = QStringLiteral("the file holds no video that can be read");
    const struct {
        const char* name;
        K kind;
        QString source;
        qint64 cut; // -1: right after the header; the whole file when its size
        QString why; // empty: readable
        double length; // seconds it holds, about, when readable
        double claimed; // seconds its header says
    } cases[] = {
        {"sound whole", K::Sound, sound, soundSize, {}, 12.0, 12.0},
        {"sound cut after its header", K::Sound, sound, -1, noSound, 0, 0},
        {"sound cut inside its data", K::Sound, sound, soundSize / 2, {}, 6.0, 12.0},
        {"sound empty", K::Sound, sound, 0, noSound, 0, 0},
        {"movie whole", K::Movie, movie, movieSize, {}, 4.0, 4.0},
        {"movie cut after its header", K::Movie, movie, -1, noVideo, 0, 0},
        // Its first picture alone takes a quarter of its bytes: cut past it.
        {"movie cut inside its data", K::Movie, movie, movieSize * 3 / 4, {}, 1.7, 4.0},
        {"movie empty", K::Movie, movie, 0, noVideo, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = dir.file(QString::fromLatin1(c.name).replace(u' ', u'_'));
        const qint64 written = fmtest::writeCut(c.source, cut, c.cut);
        ASSERT_GE(written, 0);
        if (c.cut < 0) {
            // A header of a few kilobytes, which the container reads as the whole length.
            EXPECT_LT(written, 8 * 1024);
        }
        const fm::MediaVerdict verdict = fm::mediaVerdict(c.kind, cut);
        EXPECT_EQ(verdict.readable, c.why.isEmpty());
        EXPECT_EQ(verdict.why, c.why);
        if (verdict.readable) {
            EXPECT_NEAR(verdict.length, c.length, 0.8);
            EXPECT_NEAR(verdict.claimed, c.claimed, 0.1);
            EXPECT_EQ(verdict.shorter(), c.length < c.claimed);
        }
    }
}

// A named pipe, socket or device in a clip's place is told as a file that cannot be read,
// at once, and is never opened: a read of it may never return.
TEST(MissingMedia, APipeInAFilesPlaceIsToldUnreadableUnopened)
{
    fmtest::TempDir dir;
    const QString pipe = dir.file(QStringLiteral("song.m4a"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    fmtest::FileReads reads;
    ASSERT_TRUE(reads.watch(pipe));
    for (const fm::MediaKind kind :
        {fm::MediaKind::Picture, fm::MediaKind::Movie, fm::MediaKind::Sound, fm::MediaKind::Plain}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const fm::MediaVerdict verdict = fm::mediaVerdict(kind, pipe);
        EXPECT_FALSE(verdict.readable);
        EXPECT_EQ(verdict.why, PictureFileCheck::kUnreadable);
    }
    EXPECT_EQ(PictureFileCheck::check(pipe).reason, PictureFileCheck::kUnreadable);
    const QStringList seen = reads.since();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(", ").toStdString();
}

TEST(MissingMedia, AnOwnCopyIsAdvisedToBeAddedAgainAndAnOutsideFileToBePutBack)
{
    fmtest::TempDir dir;
    const QString project = dir.file("ProjectInfo/2024-05-01 12:00:00");
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(QDir().mkpath(dir.file("Pictures")));
    using K = fm::MediaKind;
    const fm::MediaEntry ownPhoto {fm::photoTrackPlace(3, false), QStringLiteral("blue.png"),
        {project + QStringLiteral("/SourceImage3")}, K::Picture};
    const fm::MediaEntry ownSound {fm::musicPlace(1, false), QStringLiteral("music.m4a"),
        {project + QStringLiteral("/music.m4a")}, K::Sound};
    const fm::MediaEntry ownBackground {fm::backgroundPlace(2), fm::backgroundName(project + "/Background1"),
        {project + QStringLiteral("/Background1")}, K::Picture};
    const fm::MediaEntry outsidePhoto {
        fm::photoTrackPlace(1, false), QStringLiteral("red.png"), {dir.file("Pictures/red.png")}, K::Picture};
    const QString ownWords = QStringLiteral("own copies of these files are missing");
    const QString outsideWords = QStringLiteral("Put them back where they were");
    const struct {
        const char* name;
        std::vector<fm::MediaEntry> entries;
        QStringList said, unsaid;
    } cases[] = {
        {"a photo's own copy", {ownPhoto},
            {ownWords,
                "\u201cblue.png\u201d (photo 3 of the photo track): the file does not exist.\nPutting the "
                "original files back where they came from does not bring these copies back: remove these "
                "clips and add the photos again."},
            {outsideWords, "SourceImage"}},
        {"own copies of a photo and a sound", {ownPhoto, ownSound},
            {ownWords, "music clip 1", "remove these clips and add their files again"}, {outsideWords}},
        {"a background's own copy", {ownBackground},
            {ownWords, "choose the slideshow's background picture again",
                "a slideshow without its background picture shows none"},
            {outsideWords, "add the"}},
        {"a file linked from outside", {outsidePhoto},
            {QStringLiteral("\u201cred.png\u201d (photo 1 of the photo track): the file does not exist.\n")
                + outsideWords},
            {ownWords, "add the"}},
        {"both", {outsidePhoto, ownPhoto}, {ownWords, outsideWords}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fm::MediaFindings found = fm::checkMedia(c.entries);
        ASSERT_EQ(found.unreadable.size(), c.entries.size());
        const QString text = fm::missingMediaInformative(found.entries, {}, project);
        for (const QString& words : c.said) {
            EXPECT_TRUE(text.contains(words)) << words.toStdString() << " not in:\n" << text.toStdString();
        }
        for (const QString& words : c.unsaid) {
            EXPECT_FALSE(text.contains(words)) << words.toStdString() << " in:\n" << text.toStdString();
        }
    }
    // Each is listed under its own advice: the own copies first, then the outside files.
    const QString both
        = fm::missingMediaInformative(fm::checkMedia({outsidePhoto, ownPhoto}).entries, {}, project);
    EXPECT_LT(both.indexOf(QStringLiteral("blue.png")), both.indexOf(outsideWords));
    EXPECT_GT(both.indexOf(QStringLiteral("red.png")), both.indexOf(QStringLiteral("does not bring")));
}

// A recording damaged in many places names the first stretches it holds damaged and
// counts the rest, as its import tells it; an undamaged one names none.
TEST(MissingMedia, ARecordingDamagedInManyPlacesNamesItsFirstStretchesAndCountsTheRest)
{
    const QString whole = fmtest::unindexed::transportStream(60, 25);
    const QString damaged = fmtest::clocks::damagedAtPictures(
        QStringLiteral("damaged-in-seven-places-v1.ts"), whole, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7});
    ASSERT_FALSE(damaged.isEmpty());
    const fm::MediaVerdict verdict = fm::mediaVerdict(fm::MediaKind::Movie, damaged);
    EXPECT_TRUE(verdict.readable) << verdict.why.toStdString();
    static const QRegularExpression words(
        QStringLiteral("^([0-9.]+ s to [0-9.]+ s, ){4}[0-9.]+ s to [0-9.]+ s and 2 more stretches$"));
    EXPECT_TRUE(words.match(verdict.damage).hasMatch()) << verdict.damage.toStdString();
    EXPECT_TRUE(fm::mediaVerdict(fm::MediaKind::Movie, whole).damage.isEmpty());
}
