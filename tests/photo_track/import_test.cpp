// Files a cell brings into the temporary folder: free names claimed once, byte-identical
// copies, the small image of a large photo, links of videos, and failures that leave
// nothing behind.
#include "photo_track_support.h"

#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemImport.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "platform/foundation/FileClone.h"
#include "support/clock_media.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using phototest::SharedScope;

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

TEST(PhotoImport, FreeNamesCountFromZero)
{
    struct Case {
        const char* name;
        int n;
        const char* expected;
    };
    for (const Case c : {Case {"a.jpg", -1, "a.jpg"}, {"a.jpg", 0, "a_0.jpg"}, {"a.jpg", 1, "a_1.jpg"},
             {"name", 0, "name_0."}, {"a.b.png", 0, "a.b_0.png"}, {".hidden", 0, ".hidden_0."}}) {
        EXPECT_EQ(PhotoItemImport::copyNameCandidate(QString::fromLatin1(c.name), c.n),
            QString::fromLatin1(c.expected))
            << c.name << " " << c.n;
    }
}

TEST(PhotoImport, CopiesKeepTheBytesAndTakeTheNextFreeName)
{
    SharedScope shared;
    const QString small = phototest::writePicture(shared.input("a.jpg"), QSize(640, 480));
    QString error;
    const auto first = PhotoItemImport::importPhoto(small, shared.temp(), &error);
    const auto second = PhotoItemImport::importPhoto(small, shared.temp(), &error);
    ASSERT_TRUE(first && second) << error.toStdString();
    EXPECT_EQ(fileName(first->copyPath), "a.jpg");
    EXPECT_EQ(fileName(second->copyPath), "a_0.jpg");
    EXPECT_EQ(first->smallPath, first->copyPath) << "a photo within 1000 x 700 is its own small image";
    EXPECT_EQ(contents(second->copyPath), contents(small));

    // A clashing name without extension.
    QFile::copy(small, shared.input("name"));
    QFile::copy(small, QDir(shared.temp()).filePath("name"));
    const auto clash = PhotoItemImport::importPhoto(shared.input("name"), shared.temp(), &error);
    ASSERT_TRUE(clash) << error.toStdString();
    EXPECT_EQ(fileName(clash->copyPath), "name_0.");
}

TEST(PhotoImport, LargePhotosGetASmallImage)
{
    SharedScope shared;
    struct Case {
        const char* what;
        QString source;
        QSize small;
        bool alpha;
    };
    // Stored 4000 x 3000, turned upright to 3000 x 4000 by its EXIF orientation.
    const QString turned = shared.input("turned.jpg");
    {
        QImageWriter writer(turned);
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(phototest::pattern(QSize(4000, 3000))));
    }
    // 2000 x 1000 with transparency, stored at 144 dots per inch.
    const QString dense = shared.input("dense.png");
    {
        QImage image = phototest::pattern(QSize(2000, 1000), true);
        image.setDotsPerMeterX(5669);
        image.setDotsPerMeterY(5669);
        ASSERT_TRUE(image.save(dense));
    }
    const std::vector<Case> cases {
        {"4000 x 3000", phototest::writePicture(shared.input("a.jpg"), QSize(4000, 3000)), QSize(933, 700),
            false},
        {"EXIF turned", turned, QSize(525, 700), false},
        {"144 dpi with alpha", dense, QSize(1000, 500), true},
    };
    for (const Case& c : cases) {
        QString error;
        const auto photo = PhotoItemImport::importPhoto(c.source, shared.temp(), &error);
        ASSERT_TRUE(photo) << c.what << ": " << error.toStdString();
        EXPECT_EQ(contents(photo->copyPath), contents(c.source))
            << c.what << ": the copy is the file as it was";
        const QString base = QFileInfo(c.source).completeBaseName();
        EXPECT_EQ(fileName(photo->smallPath), base + "_0." + QFileInfo(c.source).suffix()) << c.what;
        QImageReader reader(photo->smallPath);
        EXPECT_EQ(reader.size(), c.small) << c.what;
        EXPECT_EQ(reader.format(), c.alpha ? "png" : "jpeg") << c.what;
        EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone)
            << c.what << ": written upright";
        EXPECT_EQ(reader.read().hasAlphaChannel(), c.alpha) << c.what;
    }
    // The turned photo's small image is upright: the disc's dark middle is in its middle.
    const QImage upright(QDir(shared.temp()).filePath("turned_0.jpg"));
    EXPECT_LT(qGray(upright.pixel(262, 350)), 60);
}

TEST(PhotoImport, AFileThatCannotBeTakenFailsAndLeavesNothing)
{
    SharedScope shared;
    const QString good = phototest::writePicture(shared.input("good.jpg"), QSize(1600, 1200));
    const QString text = shared.input("notes.jpg");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all\n");
    }
    const QString cut = shared.input("cut.jpg");
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents(good).left(120)); // inside the JPEG header
    }
    // The temporary folder is a file: nothing can be made in it (as a read-only folder,
    // which the superuser would still write to).
    const QString notAFolder = shared.input("plain-file");
    QFile::copy(text, notAFolder);

    struct Case {
        const char* what;
        QString source;
        QString folder;
    };
    for (const Case& c :
        {Case {"text named .jpg", text, shared.temp()}, {"cut inside its header", cut, shared.temp()},
            {"missing", shared.input("gone.jpg"), shared.temp()}, {"folder refuses", good, notAFolder}}) {
        QString error;
        EXPECT_FALSE(PhotoItemImport::importPhoto(c.source, c.folder, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(filesIn(shared.temp()).isEmpty())
            << c.what << ": " << filesIn(shared.temp()).join(' ').toStdString();
    }
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(shared.temp()).constData(), 0555), 0);
        QString error;
        EXPECT_FALSE(PhotoItemImport::importPhoto(good, shared.temp(), &error)) << "read-only folder";
        EXPECT_FALSE(error.isEmpty());
        ::chmod(QFile::encodeName(shared.temp()).constData(), 0755);
    }
    // A cell refuses the text file as neither picture nor video, with the reason.
    QString why;
    EXPECT_FALSE(PhotoItemView::cellWithFile(text, false, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(filesIn(shared.temp()).isEmpty());
}

TEST(PhotoImport, VideosGetTheirOwnCopyAndBecomeVideoCells)
{
    SharedScope shared;
    const QString movie = phototest::engineMovie(shared.input("clip.mov"), 1.0);
    QString why;
    const auto first = PhotoItemView::cellWithFile(movie, false, &why);
    const auto second = PhotoItemView::cellWithFile(movie, false, &why);
    ASSERT_TRUE(first && second) << why.toStdString();
    EXPECT_TRUE(first->isVideoItem());
    EXPECT_NEAR(first->videoLength(), 1.0, 0.15);
    EXPECT_EQ(fileName(first->videoPath_()), "clip.mov");
    EXPECT_EQ(fileName(second->videoPath_()), "clip_0.mov");
    // Own files, never links to the person's: their later edit of the file in place
    // leaves the clip's alone.
    const QByteArray bytes = contents(movie);
    {
        QFile rewrite(movie);
        ASSERT_TRUE(rewrite.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rewrite.write("edited in place");
    }
    for (const QString& own : {first->videoPath_(), second->videoPath_()}) {
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << own.toStdString();
        EXPECT_EQ(contents(own), bytes) << own.toStdString();
    }

    const auto photo = PhotoItemView::cellWithFile(
        phototest::writePicture(shared.input("p.png"), QSize(120, 90)), true, &why);
    ASSERT_TRUE(photo) << why.toStdString();
    EXPECT_FALSE(photo->isVideoItem());
    EXPECT_TRUE(photo->isSinglePhoto_());
    EXPECT_FALSE(photo->thumbnailImage_().isNull());
    EXPECT_EQ(photo->photoLineItem()->strProjectPath(), shared.project());
}

// A DVD's title file (".vob": one of a title's parts, or the parts joined) is refused by
// its name, and the person is told so and why, not that the file cannot be read; the same
// bytes under another name are a video.
TEST(PhotoImport, ADVDsTitleFileIsRefusedByItsNameWithTheReason)
{
    SharedScope shared;
    const QString stream = fmtest::dvdTitleStream();
    ASSERT_FALSE(stream.isEmpty());
    const struct {
        const char* name;
        bool taken;
    } cases[] = {{"VTS_01_1.VOB", false}, {"VTS_01.vob", false}, {"VTS_01_1.mpg", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = shared.input(c.name);
        ASSERT_TRUE(QFile::copy(stream, path));
        QString why;
        const auto cell = PhotoItemView::cellWithFile(path, false, &why);
        EXPECT_EQ(bool(cell), c.taken) << why.toStdString();
        if (c.taken) {
            ASSERT_TRUE(cell);
            EXPECT_TRUE(cell->isVideoItem());
            EXPECT_NEAR(cell->videoLength(), 1.0, 0.15);
            continue;
        }
        EXPECT_EQ(why, fm::kDVDTitleFile);
        EXPECT_TRUE(filesIn(shared.temp()).isEmpty());
    }
}

// A camcorder's movie (.mts: interlaced H.264 at 29.97 frames a second with B-frames in an
// MPEG transport stream, AC-3 sound, its one key picture at the start) is a video with its
// first picture for a thumbnail, not a file refused as unreadable, and it is read through
// once.
TEST(PhotoImport, ACamcordersTransportStreamBecomesAVideoCell)
{
    SharedScope shared;
    const QString movie = shared.input("00001.mts");
    ASSERT_TRUE(fmtest::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g",
            "1000", "-flags", "+ildct+ilme", "-x264opts", "tff=1", "-c:a", "ac3", "-f", "mpegts", movie}));
    QString why;
    const int64_t measured = LMMeasureCache::measuredCount();
    const auto cell = PhotoItemView::cellWithFile(movie, false, &why);
    ASSERT_TRUE(cell) << why.toStdString();
    EXPECT_TRUE(cell->isVideoItem());
    EXPECT_NEAR(cell->videoLength(), 2.0, 0.15);
    EXPECT_FALSE(cell->thumbnailImage_().isNull());
    // Read through once, for its verdict: its own copy, the same bytes, takes that
    // measurement (a camcorder's gigabytes are not read a second time).
    EXPECT_EQ(LMMeasureCache::measuredCount(), measured + 1);
}

// A video's copy into the temporary folder moves the import's bar by its bytes, up to its
// end, and stops on Cancel between its chunks: no cell then, and nothing of the copy left.
TEST(PhotoImport, AVideosCopyTellsItsProgressAndStopsOnCancel)
{
    SharedScope shared;
    if (fm::folderCanReflink(shared.temp())) {
        GTEST_SKIP() << "a copy here is a reflink, made at once";
    }
    // 23 MB of pictures stored as they are: a copy of several chunks.
    const QString movie = shared.input("raw.mkv");
    ASSERT_TRUE(fmtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=8", "-c:v",
        "rawvideo", "-pix_fmt", "yuv420p", movie}));
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled during the copy" : "left to end");
        std::vector<double> told;
        bool copying = false;
        LMMeasureControl control;
        control.interrupted = [&] { return cancel && copying; };
        control.progress = [&](double fraction) {
            told.push_back(fraction);
            copying = !filesIn(shared.temp()).isEmpty();
        };
        QString why;
        const auto cell = PhotoItemView::cellWithFile(movie, false, &why, nullptr, control);
        if (cancel) {
            EXPECT_FALSE(cell) << "the copy was not stopped";
            EXPECT_TRUE(filesIn(shared.temp()).isEmpty()) << filesIn(shared.temp()).join(", ").toStdString();
            ASSERT_FALSE(told.empty());
            EXPECT_LT(told.back(), 1.0);
            continue;
        }
        ASSERT_TRUE(cell) << why.toStdString();
        EXPECT_EQ(contents(cell->videoPath_()), contents(movie));
        ASSERT_GE(told.size(), 2u) << "the copy told nothing of its progress";
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_DOUBLE_EQ(told.back(), 1.0);
    }
}

// A TV recording damaged over some 40 s is taken whole, and its import names the stretch
// as the export names sound that did not decode; an undamaged one is taken without a word.
TEST(PhotoImport, ARecordingDamagedInAStretchIsNamedAtItsImport)
{
    SharedScope shared;
    const QString damaged = fmtest::clocks::damagedStretch();
    ASSERT_FALSE(damaged.isEmpty());
    const fmtest::clocks::Lost lost = fmtest::clocks::damagedStretchLost();
    ASSERT_GT(lost.to - lost.from, 20.0);
    QString why;
    QString told;
    const auto cell = PhotoItemView::cellWithFile(damaged, false, &why, &told);
    ASSERT_TRUE(cell) << why.toStdString();
    EXPECT_NEAR(cell->videoLength(), 120.0, 0.15);
    static const QRegularExpression line(
        QStringLiteral("^\u201cclocks-damaged-stretch-v1\\.ts\u201d: ([0-9.]+) s to ([0-9.]+) s of the file "
                       "did not decode "));
    const QRegularExpressionMatch named = line.match(told);
    ASSERT_TRUE(named.hasMatch()) << told.toStdString();
    EXPECT_NEAR(named.captured(1).toDouble(), lost.from, 1.0);
    EXPECT_NEAR(named.captured(2).toDouble(), lost.to, 0.5);

    told.clear();
    ASSERT_TRUE(PhotoItemView::cellWithFile(fmtest::clocks::lowRate(), false, &why, &told))
        << why.toStdString();
    EXPECT_TRUE(told.isEmpty()) << told.toStdString();
}
