// Which media files count as missing (the opening's check and the export's share it), and
// how they are named.
#include "Fenmoor/Shell/MissingMedia.h"
#include "support/fixtures.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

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
    EXPECT_EQ(fm::missingMediaList({entries[1], entries[4]}),
        QStringLiteral(
            "\u201cdunes.jpg\u201d (photo 2 of the photo track)\n\u201cvoice.m4a\u201d (voice-over clip 2)"));
    EXPECT_EQ(fm::missingMediaLine(entries[2]),
        QStringLiteral("\u201cboat.mov\u201d (video clip 3 of the photo track)"));
}
