// A photo meets one test at its import, at a project's opening and before an export, as
// a person meets it: damaged photos made here (byte edits of a JPEG Qt writes) are
// brought in through File > Add Photos and Videos and dropped from a file manager, and
// put in place of a saved project's photo between two launches.
//
//   cut in half, a fatal error mid-decode, a header of 65500 x 65500: the import refuses
//   the file with its reason; the opening names it with the same reason and marks it;
//   the export refuses before a frame is made.
//   decodes with warnings: imported; at opening named as damaged in one line, and drawn
//   alike by the preview and the movie.
//   a PNG damaged inside its picture data: refused at the import, named at the opening
//   with the import's reason, and refused by the export, as the damaged JPEGs are.
//   replaced by another picture, or by a 1 x 1 one, or rewritten in place with its size
//   and modification time kept: the preview's small image is made again, so the preview
//   and the movie (read by ffmpeg) draw the same picture.
//
// A photo changed on disk while its project is open is checked again by the export,
// before its first frame; one damaged in the project folder while the export runs is
// judged by the export's own reading of it, in the same words; a small image's stamp
// that cannot be read counts as a stamp of another photo.
#include "damaged_project_fixture.h"
#include "support/fixtures.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

using Verdict = PictureFileCheck::Verdict;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file at `path` written over with `bytes` where it is, as another program writing
// into it does.
bool writeOver(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A new file at `path` (a replacement, never a write into the file that is there).
bool replaceWith(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 90);
    return bytes;
}

// The damages of the photo (fmtest's), and a header claiming 65500 x 65500.
using fmtest::cutInHalf;
using fmtest::fatalMidDecode;
using fmtest::garbledMiddle;
using fmtest::pngDamagedInside;

QByteArray claims65500(const QByteArray& jpeg)
{
    QByteArray bytes = jpeg;
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0) {
        return {};
    }
    for (const qsizetype at : {frame + 5, frame + 7}) {
        bytes[at] = char(0xFF);
        bytes[at + 1] = char(0xDC);
    }
    return bytes;
}

// `jpeg` grown to `size` bytes by comment segments after its start marker; empty when
// it cannot be.
QByteArray paddedTo(const QByteArray& jpeg, qsizetype size)
{
    qsizetype pad = size - jpeg.size();
    if (pad < 0 || (pad > 0 && pad < 4)) {
        return {};
    }
    QByteArray comments;
    while (pad > 0) {
        qsizetype piece = std::min<qsizetype>(pad, 65537);
        if (pad - piece > 0 && pad - piece < 4) {
            piece -= 4;
        }
        const qsizetype length = piece - 2; // counts itself and the comment
        comments += char(0xFF);
        comments += char(0xFE);
        comments += char(length >> 8);
        comments += char(length & 0xFF);
        comments += QByteArray(piece - 4, ' ');
        pad -= piece;
    }
    return jpeg.left(2) + comments + jpeg.mid(2);
}

QImage flat(const QSize& size, const QColor& colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

struct Damage {
    const char* name;
    QByteArray (*make)(const QByteArray&);
    Verdict verdict;
    QString reason;
};

const Damage kDamages[] = {
    {"cut in half", cutInHalf, Verdict::Refused, PictureFileCheck::kCutShort},
    {"fatal error mid-decode", fatalMidDecode, Verdict::Refused, PictureFileCheck::kUndecodable},
    {"header of 65500 x 65500", claims65500, Verdict::Refused,
        PictureFileCheck::kTooLarge.arg(65500).arg(65500)},
    {"decodes with warnings", garbledMiddle, Verdict::Damaged, PictureFileCheck::kDamaged},
    {"a PNG damaged inside its picture data", pngDamagedInside, Verdict::Refused,
        PictureFileCheck::kUndecodable},
};

// The frame of a movie at `seconds` as ffmpeg decodes it, at 160 x 90.
QImage movieFrame(const QString& movie, double seconds)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
        {"-v", "error", "-ss", QString::number(seconds), "-i", movie, "-frames:v", "1", "-vf", "scale=160:90",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    p.waitForFinished(60000);
    const QByteArray rgb = p.readAllStandardOutput();
    if (rgb.size() != 160 * 90 * 3) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), 160, 90, 160 * 3, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

double psnr(const QImage& a, const QImage& b)
{
    if (a.isNull() || a.size() != b.size()) {
        return 0.0;
    }
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += double(d) * d;
            }
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0.0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class PhotoCheck : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    QString media = scratch.filePath(QStringLiteral("media"));
    QByteArray jpeg; // a 1600 x 1200 photo: it has a small image of its own

    void SetUp() override
    {
        const QStringList photos = fmtest::makePhotos(media, 1, QSize(1600, 1200));
        ASSERT_EQ(photos.size(), 1);
        jpeg = bytesOf(photos[0]);
        ASSERT_GT(jpeg.size(), 50000);
        ASSERT_TRUE(QDir().mkpath(scratch.filePath(QStringLiteral("exports"))));
        ASSERT_TRUE(show.launch());
    }

    MainWndController& window() const { return show.window(); }

    QString damaged(const Damage& damage) const
    {
        const QString path
            = QDir(media).filePath(QStringLiteral("%1.jpg").arg(QString::fromLatin1(damage.name)));
        return replaceWith(path, damage.make(jpeg)) ? path : QString();
    }

    // The informative text of the last alert titled so since `from`.
    QString alert(const QString& title, size_t from = 0) const
    {
        QString found;
        for (size_t i = from; i < show.asker.asked.size(); ++i) {
            if (show.asker.asked[i].message == title) {
                found = show.asker.asked[i].informative;
            }
        }
        return found;
    }

    bool checked() const
    {
        return fmtest::spinUntil([this] { return show.storeIdle() && !window().isCheckingMedia(); }, 60000);
    }

    // The movie's frame at `seconds` and then the preview's, both at 160 x 90: what the
    // export left the preview drawing.
    std::pair<QImage, QImage> movieThenPreview(double seconds, const QString& name)
    {
        const QString movie = show.exportMovie(scratch.filePath(QStringLiteral("exports")), name);
        if (movie.isEmpty() || !show.showFrameAt(float(seconds))) {
            return {};
        }
        const QImage preview = window().playShowView()->imageShow().scaled(
            160, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return {movieFrame(movie, seconds), preview.convertToFormat(QImage::Format_RGB32)};
    }

    // An export that is refused before its first frame, at once or once its photos are
    // checked again: the informative text of its alert.
    QString refusedExport(const QString& name)
    {
        auto* exporting = window().findChild<MainWndExport*>();
        QSignalSpy ended(&exporting->coordinator(), &ExportCoordinator::exportEnded);
        const size_t from = show.asker.asked.size();
        show.startMovieExport(scratch.filePath(QStringLiteral("exports")), name);
        if (!fmtest::spinUntil([&] { return !exporting->coordinator().isExporting(); }, 60000)
            || exporting->coordinator().conversion() || (!ended.isEmpty() && ended.at(0).at(1).toBool())) {
            return {};
        }
        return alert(ExportCoordinator::kCannotExport, from);
    }

    // The preview's frame at `seconds` and the movie's, both at 160 x 90; the movie is
    // exported whole through the window.
    std::pair<QImage, QImage> previewAndMovie(double seconds, const QString& name)
    {
        if (!show.showFrameAt(float(seconds))) {
            return {};
        }
        const QImage preview = window().playShowView()->imageShow().scaled(
            160, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString movie = show.exportMovie(scratch.filePath(QStringLiteral("exports")), name);
        if (movie.isEmpty()) {
            return {};
        }
        return {preview.convertToFormat(QImage::Format_RGB32), movieFrame(movie, seconds)};
    }
};

} // namespace

// File > Add Photos and Videos and a drop from a file manager: the damaged files the
// opening would name are refused with the reason it gives; one that decodes with
// warnings is taken.
TEST_F(PhotoCheck, TheImportRefusesWhatTheOpeningWouldNameWithTheSameReason)
{
    QStringList files;
    for (const Damage& damage : kDamages) {
        files << damaged(damage);
        ASSERT_FALSE(files.back().isEmpty());
        EXPECT_EQ(PictureFileCheck::check(files.back()).verdict, damage.verdict) << damage.name;
    }
    show.chooser.openAnswers = {files};
    window().importPhotoAndVideo();
    ASSERT_TRUE(fmtest::spinUntil(
        [&] {
            return !alert(QStringLiteral("Some Files Were Not Added")).isEmpty() && show.photoBlocks() == 1;
        },
        60000))
        << show.asker.lastMessage().toStdString();
    const QString refused = alert(QStringLiteral("Some Files Were Not Added"));
    for (size_t i = 0; i < std::size(kDamages); ++i) {
        const Damage& damage = kDamages[i];
        const QString line = files[qsizetype(i)] + QStringLiteral(": ") + damage.reason;
        EXPECT_EQ(refused.contains(line), damage.verdict == Verdict::Refused) << damage.name << "\n"
                                                                              << refused.toStdString();
    }

    // Dropped on the photo track from a file manager: the same answer.
    const size_t before = show.asker.asked.size();
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(files[0])});
    QWidget* track = window().tracks().photo->view();
    ASSERT_TRUE(track);
    const QPoint at(track->width() - 5, track->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(track, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(track, &move);
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(track, &drop);
    ASSERT_TRUE(fmtest::spinUntil(
        [&] { return !alert(QStringLiteral("A File Was Not Added"), before).isEmpty(); }, 30000));
    EXPECT_EQ(alert(QStringLiteral("A File Was Not Added"), before),
        files[0] + QStringLiteral(": ") + PictureFileCheck::kCutShort);
    EXPECT_EQ(show.photoBlocks(), 1);
}

// A saved project's photo put in place of another file between two launches: named at
// opening with the import's reason and refused by the export, or kept and drawn alike
// by the preview and the movie.
TEST_F(PhotoCheck, APhotoDamagedOrReplacedOnDiskIsNamedAtOpeningAndPreviewEqualsExport)
{
    ASSERT_TRUE(show.importPhotos({QDir(media).filePath(QStringLiteral("photo1.jpg"))}));
    ASSERT_TRUE(show.save());
    const QString folder = window().projectStore().currentProjectFolder();
    const QString source = QDir(folder).filePath(QStringLiteral("SourceImage1"));
    ASSERT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("SmallImage1"))))
        << "the photo has a small image of its own";
    const QByteArray original = bytesOf(source);
    const QString line = QStringLiteral("\u201cphoto1.jpg\u201d (%1): ").arg(fm::photoTrackPlace(1, false));

    QImage other(1200, 900, QImage::Format_RGB32);
    other.fill(QColor(40, 90, 200));
    QImage orange(1, 1, QImage::Format_RGB32);
    orange.fill(QColor(255, 140, 0));
    struct Replacement {
        const char* name;
        QByteArray bytes;
        QColor centre; // what both draw in the middle
    };
    const Replacement replacements[] = {
        {"another picture", encoded(other, "JPG"), QColor(40, 90, 200)},
        {"a 1 x 1 picture", encoded(orange, "PNG"), QColor(255, 140, 0)},
    };
    // Rewritten in place with its size and modification time kept (an edit copied over
    // it with cp -p): only its change time and bytes tell.
    const QColor green(30, 170, 60);
    const QByteArray greenInPlace = paddedTo(encoded(flat({1200, 900}, green), "JPG"), original.size());
    ASSERT_EQ(greenInPlace.size(), original.size());

    int exports = 0;
    const auto previewEqualsExport = [&](const char* what, const QColor& centre) {
        SCOPED_TRACE(what);
        const double middle = window().getVideoLength() / 2;
        const auto [preview, movie] = previewAndMovie(middle, QStringLiteral("Show%1").arg(++exports));
        ASSERT_FALSE(preview.isNull());
        ASSERT_FALSE(movie.isNull());
        EXPECT_GT(psnr(preview, movie), 28.0) << "the preview and the movie draw different pictures";
        if (centre.isValid()) {
            const QColor shown = movie.pixelColor(80, 45);
            EXPECT_LT(std::abs(shown.red() - centre.red()) + std::abs(shown.green() - centre.green())
                    + std::abs(shown.blue() - centre.blue()),
                40)
                << shown.name().toStdString();
        }
    };

    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        ASSERT_TRUE(replaceWith(source, damage.make(original)));
        const size_t from = show.asker.asked.size();
        ASSERT_TRUE(show.launch());
        ASSERT_TRUE(checked());
        if (damage.verdict == Verdict::Refused) {
            EXPECT_TRUE(alert(fm::kMissingMediaTitle, from).contains(line + damage.reason))
                << alert(fm::kMissingMediaTitle, from).toStdString();
            ASSERT_EQ(window().missingMedia().size(), 1u);
            const size_t beforeExport = show.asker.asked.size();
            EXPECT_FALSE(
                show.startMovieExport(scratch.filePath(QStringLiteral("exports")), QStringLiteral("No")));
            ASSERT_GT(show.asker.asked.size(), beforeExport);
            EXPECT_TRUE(show.asker.asked.back().informative.contains(line + damage.reason))
                << show.asker.asked.back().informative.toStdString();
        } else {
            // One line names it; the photo is kept and drawn as it decodes.
            const QString named = alert(fm::kDamagedPhotosTitle, from);
            EXPECT_EQ(named.count(QStringLiteral("photo1.jpg")), 1) << named.toStdString();
            EXPECT_TRUE(named.contains(line + damage.reason)) << named.toStdString();
            EXPECT_TRUE(window().missingMedia().empty());
            previewEqualsExport(damage.name, QColor());
        }
    }
    for (const Replacement& replacement : replacements) {
        ASSERT_TRUE(replaceWith(source, replacement.bytes));
        const size_t from = show.asker.asked.size();
        ASSERT_TRUE(show.launch());
        ASSERT_TRUE(checked());
        EXPECT_EQ(show.asker.asked.size(), from) << show.asker.lastMessage().toStdString();
        previewEqualsExport(replacement.name, replacement.centre);
    }

    // The photo put back and saved with a small image made from it, then rewritten in place.
    ASSERT_TRUE(replaceWith(source, original));
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(checked());
    ASSERT_TRUE(show.save());
    const QString saved
        = QDir(window().projectStore().currentProjectFolder()).filePath(QStringLiteral("SourceImage1"));
    ASSERT_TRUE(fmtest::rewriteInPlace(saved, greenInPlace));
    const size_t from = show.asker.asked.size();
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(checked());
    EXPECT_EQ(show.asker.asked.size(), from) << show.asker.lastMessage().toStdString();
    previewEqualsExport("another picture written in place, its size and time kept", green);
}

// A saved project's photo changed on disk while the project is open (replaced, or
// rewritten in place with its size and modification time kept): the export checks it
// again before its first frame, as the opening does and not on the GUI thread; it names a
// photo damaged but decoding, refuses one that no longer reads, and makes the small
// image of a changed one again, so that the preview and the movie draw the same picture.
TEST_F(PhotoCheck, APhotoChangedWhileItsProjectIsOpenIsCheckedAgainBeforeTheExport)
{
    ASSERT_TRUE(show.importPhotos({QDir(media).filePath(QStringLiteral("photo1.jpg"))}));
    ASSERT_TRUE(show.save());
    const QString folder = window().projectStore().currentProjectFolder();
    const QString source = QDir(folder).filePath(QStringLiteral("SourceImage1"));
    ASSERT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("SmallImage1"))));
    const QString line = QStringLiteral("\u201cphoto1.jpg\u201d (%1): ").arg(fm::photoTrackPlace(1, false));
    const QColor orange(255, 140, 0);
    const QColor blue(40, 90, 200);

    // In order, each from the photo as the row before left it (the first from the photo
    // as saved).
    struct Change {
        const char* name;
        bool inPlace;
        std::function<QByteArray(const QByteArray&)> make;
        QString reason; // of a damaged photo named, or of a refusal
        bool refused;
        QColor centre; // what both draw in the middle
    };
    const Change changes[] = {
        {"another picture of its size, written in place with its time kept", true,
            [&](const QByteArray& now) {
                return paddedTo(encoded(flat({1200, 900}, orange), "JPG"), now.size());
            },
            {}, false, orange},
        {"damaged, decoding with warnings", false, [&](const QByteArray&) { return garbledMiddle(jpeg); },
            PictureFileCheck::kDamaged, false, {}},
        {"another picture", false,
            [&](const QByteArray&) {
                return encoded(flat({1200, 900}, blue), "JPG");
            },
            {}, false, blue},
        {"its second half zeroed in place, its size and time kept", true,
            [](const QByteArray& now) {
                QByteArray zeroed = now;
                zeroed.replace(now.size() / 2, now.size() - now.size() / 2,
                    QByteArray(now.size() - now.size() / 2, '\0'));
                return zeroed;
            },
            PictureFileCheck::kCutShort, true, {}},
        {"a PNG damaged inside its picture data", false,
            [&](const QByteArray&) { return pngDamagedInside(jpeg); }, PictureFileCheck::kUndecodable, true,
            {}},
    };
    int exports = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const QByteArray bytes = change.make(bytesOf(source));
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(change.inPlace ? fmtest::rewriteInPlace(source, bytes) : replaceWith(source, bytes));
        const size_t from = show.asker.asked.size();
        if (change.refused) {
            EXPECT_TRUE(refusedExport(QStringLiteral("No%1").arg(++exports)).contains(line + change.reason))
                << show.asker.lastMessage().toStdString() << "\n"
                << show.asker.asked.back().informative.toStdString();
            continue;
        }
        const double middle = window().getVideoLength() / 2;
        const auto [movie, preview] = movieThenPreview(middle, QStringLiteral("Changed%1").arg(++exports));
        ASSERT_FALSE(movie.isNull());
        ASSERT_FALSE(preview.isNull());
        const QString named = alert(fm::kDamagedPhotosTitle, from);
        if (change.reason.isEmpty()) {
            EXPECT_EQ(show.asker.asked.size(), from) << show.asker.lastMessage().toStdString();
        } else {
            EXPECT_EQ(named.count(QStringLiteral("photo1.jpg")), 1) << named.toStdString();
            EXPECT_TRUE(named.contains(line + change.reason)) << named.toStdString();
        }
        EXPECT_GT(psnr(preview, movie), 28.0) << "the preview and the movie draw different pictures";
        if (change.centre.isValid()) {
            const QColor shown = movie.pixelColor(80, 45);
            EXPECT_LT(std::abs(shown.red() - change.centre.red())
                    + std::abs(shown.green() - change.centre.green())
                    + std::abs(shown.blue() - change.centre.blue()),
                40)
                << shown.name().toStdString();
        }
    }
}

// A saved project's photo written over in the project folder by another program while the
// export runs, after the check before the first frame and before its block reads it (the
// work thread, where the blocks are set up, is held meanwhile): the export's own reading
// judges it as that check would, for a movie and for a DVD. Cut short or no longer
// decoding, it fails the export in words that name it; damaged but decoding, it is drawn
// as it decodes and named when the export ends.
TEST_F(PhotoCheck, APhotoDamagedDuringTheExportIsJudgedAsTheCheckBeforeTheFirstFrameJudgesIt)
{
    const bool withDVD = !QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty();
    ASSERT_TRUE(show.importPhotos({QDir(media).filePath(QStringLiteral("photo1.jpg"))}));
    ASSERT_TRUE(show.save());
    const QString source
        = QDir(window().projectStore().currentProjectFolder()).filePath(QStringLiteral("SourceImage1"));
    const QByteArray original = bytesOf(source);
    const QString line = QStringLiteral("\u201cphoto1.jpg\u201d (%1): ").arg(fm::photoTrackPlace(1, false));
    const QString exports = scratch.filePath(QStringLiteral("exports"));
    ExportCoordinator& coordinator = window().findChild<MainWndExport*>()->coordinator();

    const struct {
        const char* name;
        QByteArray (*make)(const QByteArray&);
        bool dvd;
        Verdict verdict;
        QString reason;
    } cases[] = {
        {"cut in half, a movie", cutInHalf, false, Verdict::Refused, PictureFileCheck::kCutShort},
        {"fatal error mid-decode, a DVD", fatalMidDecode, true, Verdict::Refused,
            PictureFileCheck::kUndecodable},
        {"decodes with warnings, a movie", garbledMiddle, false, Verdict::Damaged,
            PictureFileCheck::kDamaged},
        {"decodes with warnings, a DVD", garbledMiddle, true, Verdict::Damaged, PictureFileCheck::kDamaged},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dvd && !withDVD) {
            continue;
        }
        // The work of the case before has ended: a failed export's conversion still ends
        // after its alert, a Share meanwhile waits for it, and the conversion looked for
        // below would be that one, not this export's past its check.
        ASSERT_TRUE(fmtest::spinUntil([&] { return !coordinator.isWorking(); }, fmtest::kExportWaitMs));
        ASSERT_TRUE(writeOver(source, original));
        const QString name = QStringLiteral("During%1").arg(++run);
        // No block is set up, and so no photo read, until the work thread is let go.
        auto held = std::make_shared<std::atomic<bool>>(true);
        OperationThreadQueue::share().addOperationWithBlock([held] {
            while (held->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        QSignalSpy ended(&coordinator, &ExportCoordinator::exportEnded);
        const size_t from = show.asker.asked.size();
        if (c.dvd) {
            coordinator.exportToDVD();
            ExportWndController& w = coordinator.exportWindow();
            w.burnTypeChanged(fm::exporting::kDVDFolder);
            show.chooser.directoryAnswers = {exports};
            w.changeDVDOuputDir();
            w.edtDVDName()->setText(name);
            QTest::mouseClick(w.btnShare(), Qt::LeftButton);
        } else {
            EXPECT_TRUE(show.startMovieExport(exports, name));
        }
        // Past the check before the first frame: the conversion runs (or the export was
        // refused before it).
        const bool converting
            = fmtest::spinUntil([&] { return coordinator.conversion() || !coordinator.isExporting(); },
                  fmtest::kExportWaitMs)
            && coordinator.conversion();
        const bool damaged = writeOver(source, c.make(original));
        held->store(false);
        ASSERT_TRUE(converting) << show.asker.lastMessage().toStdString();
        ASSERT_TRUE(damaged);
        ASSERT_TRUE(fmtest::spinUntil([&] { return ended.count() == 1; }, fmtest::kExportWaitMs));
        const QStringList made = QDir(exports).entryList({name + QLatin1Char('*')});
        if (c.verdict == Verdict::Refused) {
            EXPECT_FALSE(ended.at(0).at(1).toBool()) << "made with a photo that no longer reads";
            const QString said
                = alert(c.dvd ? ExportCoordinator::kDVDFailed : ExportCoordinator::kExportFailed, from);
            EXPECT_TRUE(said.contains(line + c.reason)) << show.asker.lastMessage().toStdString() << "\n"
                                                        << said.toStdString();
            EXPECT_TRUE(made.isEmpty()) << made.join(", ").toStdString();
        } else {
            EXPECT_EQ(made.size(), 1) << made.join(", ").toStdString();
            EXPECT_TRUE(ended.at(0).at(1).toBool()) << show.asker.lastMessage().toStdString();
            const QString said = alert(fm::kDamagedPhotosTitle, from);
            EXPECT_EQ(said.count(QStringLiteral("photo1.jpg")), 1) << said.toStdString();
            EXPECT_TRUE(said.contains(line + c.reason)) << said.toStdString();
        }
    }
}

// A small image's stamp that is there but is no string (a number, null) tells nothing of
// the photo it was made from: it counts as a stamp of another photo, so a photo replaced
// meanwhile gets its small image made again at the opening (the preview draws what the
// movie draws), and the next save records that small image with a stamp that reads.
TEST_F(PhotoCheck, AnUnreadableSmallImageStampCountsAsOneOfAnotherPhoto)
{
    ASSERT_TRUE(show.importPhotos({QDir(media).filePath(QStringLiteral("photo1.jpg"))}));
    ASSERT_TRUE(show.save());
    const QString key = QStringLiteral("IPI_SmallMadeFrom");
    const struct {
        const char* name;
        std::function<plist_t()> node;
        QColor picture;
    } stamps[] = {
        {"a number", [] { return plist_new_uint(1234); }, QColor(40, 90, 200)},
        {"null", [] { return plist_new_uid(0); }, QColor(255, 140, 0)},
    };
    int exports = 0;
    for (const auto& stamp : stamps) {
        SCOPED_TRACE(stamp.name);
        QString folder = window().projectStore().currentProjectFolder();
        ASSERT_TRUE(replaceWith(QDir(folder).filePath(QStringLiteral("SourceImage1")),
            encoded(flat({1200, 900}, stamp.picture), "JPG")));
        ASSERT_EQ(
            damagedtest::replaceValues(QDir(folder).filePath(QStringLiteral("ProjectData")), key, stamp.node),
            1);
        const size_t from = show.asker.asked.size();
        ASSERT_TRUE(show.launch());
        ASSERT_TRUE(checked());
        EXPECT_EQ(show.asker.asked.size(), from) << show.asker.lastMessage().toStdString();
        const auto [preview, movie]
            = previewAndMovie(window().getVideoLength() / 2, QStringLiteral("Stamp%1").arg(++exports));
        ASSERT_FALSE(preview.isNull());
        ASSERT_FALSE(movie.isNull());
        EXPECT_GT(psnr(preview, movie), 28.0) << "the preview draws the photo that was replaced";

        ASSERT_TRUE(show.save());
        folder = window().projectStore().currentProjectFolder();
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("SmallImage1"))))
            << "the small image made again was saved as the photo itself";
        QString stored;
        const damagedtest::PlistPtr archive
            = damagedtest::readPlist(QDir(folder).filePath(QStringLiteral("ProjectData")));
        ASSERT_TRUE(archive);
        damagedtest::eachItem(archive.get(), [&](plist_t, const QString& k, plist_t value) {
            if (k == key && plist_get_node_type(value) == PLIST_STRING) {
                char* text = nullptr;
                plist_get_string_val(value, &text);
                stored = QString::fromUtf8(text);
                free(text);
            }
        });
        QString now;
        EXPECT_EQ(PhotoLineItemImage::compareStamp(
                      stored, QDir(folder).filePath(QStringLiteral("SourceImage1")), &now),
            PhotoLineItemImage::Stamped::Same)
            << stored.toStdString();
    }
}
