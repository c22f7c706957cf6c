// A photo read for the slideshow gives QImageReader's picture pixel for pixel, whether
// the clip road decodes the JPEG itself (a camera's kind: three colour components,
// baseline or progressive, any chroma layout, at every libjpeg scale and reduction) or
// leaves it to Qt (greyscale, a colour profile, a turned or damaged file). A movie's
// reading of a photo says of it what the photo check says.

#include "Fenmoor/Timeline/Common/ClipPictureReader.h"
#include "Fenmoor/Timeline/Common/JpegPictureDecoder.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "support/fixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

#include <random>

namespace {

// Detail at every scale: noise on smooth colour and sharp edges, with odd sides (not
// whole blocks of 8 or 16).
QImage detailed(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random() % 41) - 20;
            line[x] = qRgb(std::clamp(x * 255 / size.width() + grain, 0, 255),
                std::clamp(y * 255 / size.height() + grain, 0, 255), std::clamp(128 + grain * 3, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        painter.setPen(QPen(QColor::fromRgb(random()), 1 + i % 5));
        painter.drawLine(
            int(random() % 1200), int(random() % 900), int(random() % 1200), int(random() % 900));
    }
    return image;
}

// What the reader of the slideshow's pictures must give: Qt's own decoding.
QImage qtPicture(const QString& path, const std::optional<QSize>& size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (size) {
        reader.setScaledSize(*size);
    }
    return ClipPictureReader::inSrgb(reader.read());
}

struct Photo {
    QString path;
    bool decodedDirectly; // the road's own decoding takes it
};

class JpegDecoding : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new fmtest::TempDir;
        const QImage picture = detailed(QSize(1203, 901));
        const QString png = dir_->file("source.png");
        ASSERT_TRUE(picture.save(png));
        const auto save = [](const QImage& image, const QString& name, bool progressive) {
            QImageWriter writer(dir_->file(name));
            writer.setQuality(90);
            writer.setProgressiveScanWrite(progressive);
            EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
            return dir_->file(name);
        };
        const auto layout = [&](const char* pixels, const QString& name) {
            EXPECT_TRUE(fmtest::runFfmpeg({"-i", png, "-pix_fmt", pixels, "-q:v", "2", dir_->file(name)}));
            return dir_->file(name);
        };
        QImage profiled = picture;
        profiled.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        const QString damaged = dir_->file("damaged.jpg");
        QFile::copy(save(picture, "whole.jpg", false), damaged);
        QFile::resize(damaged, QFileInfo(damaged).size() / 2);
        photos_ = new std::vector<Photo> {{save(picture, "baseline.jpg", false), true},
            {save(picture, "progressive.jpg", true), true}, {layout("yuvj422p", "422.jpg"), true},
            {layout("yuvj444p", "444.jpg"), true},
            {save(picture.convertToFormat(QImage::Format_Grayscale8), "grey.jpg", false), false},
            {save(profiled, "p3.jpg", false), false}, {damaged, false}};
    }
    static void TearDownTestSuite()
    {
        delete photos_;
        delete dir_;
    }

    static fmtest::TempDir* dir_;
    static std::vector<Photo>* photos_;
};

fmtest::TempDir* JpegDecoding::dir_ = nullptr;
std::vector<Photo>* JpegDecoding::photos_ = nullptr;

TEST_F(JpegDecoding, EveryPhotoReadsAsQtReadsItAtEveryReduction)
{
    // Whole, and reduced through every libjpeg scale from 8/8 down to 1/8, exactly at a
    // scale and between two.
    std::vector<std::optional<QSize>> sizes {std::nullopt};
    for (const int width : {1203, 1100, 903, 752, 640, 451, 400, 301, 200, 151, 120}) {
        sizes.emplace_back(QSize(width, width * 901 / 1203));
    }
    for (const Photo& photo : *photos_) {
        SCOPED_TRACE(qPrintable(photo.path));
        for (const auto& size : sizes) {
            SCOPED_TRACE(size ? size->width() : 0);
            const QImage expected = qtPicture(photo.path, size);
            const QImage read
                = ClipPictureReader::readPicture(photo.path, [&](const QSize&) { return size; });
            ASSERT_EQ(read.format(), expected.format());
            EXPECT_TRUE(read == expected) << "the picture differs from Qt's";
            EXPECT_EQ(JpegPictureDecoder::read(photo.path, size).has_value(), photo.decodedDirectly);
        }
    }
}

// A JPEG with an EXIF orientation of 6 (turn right) put in after its start marker.
QString turnedPhoto(const fmtest::TempDir& dir)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(detailed(QSize(400, 300)).save(&buffer, "JPG", 90));
    }
    static const char kExif[] = "\xff\xe1\x00\x22"
                                "Exif\x00\x00"
                                "II*\x00\x08\x00\x00\x00"
                                "\x01\x00"
                                "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00"
                                "\x00\x00\x00\x00";
    jpeg.insert(2, QByteArray(kExif, sizeof kExif - 1));
    const QString path = dir.file("turned.jpg");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    return path;
}

TEST_F(JpegDecoding, ATurnedPhotoIsLeftToQtAndComesUpright)
{
    const QString path = turnedPhoto(*dir_);
    ASSERT_EQ(QImageReader(path).transformation(), QImageIOHandler::TransformationRotate90);
    const std::optional<QSize> size = QSize(150, 200); // upright sides
    const QImage read = ClipPictureReader::readPicture(path, [&](const QSize& upright) {
        EXPECT_EQ(upright, QSize(300, 400));
        return size;
    });
    EXPECT_EQ(read.size(), QSize(150, 200));
    EXPECT_TRUE(read == qtPicture(path, QSize(200, 150)));
}

// A movie's reading of a photo no check has seen judges it as PictureFileCheck::check
// does, with its words, whichever road decodes it: libjpeg here (its warnings and errors
// found by the decode itself), or Qt (a turned photo, a PNG). A photo the check would
// refuse gives no picture; a damaged one is drawn as it decodes.
TEST_F(JpegDecoding, AMoviesReadingOfAPhotoSaysWhatThePhotoCheckSays)
{
    QFile baseline((*photos_)[0].path);
    ASSERT_TRUE(baseline.open(QIODevice::ReadOnly));
    const QByteArray jpeg = baseline.readAll();
    QFile turnedFile(turnedPhoto(*dir_));
    ASSERT_TRUE(turnedFile.open(QIODevice::ReadOnly));
    const QByteArray turned = turnedFile.readAll();
    using Verdict = PictureFileCheck::Verdict;
    const struct {
        const char* name;
        QByteArray bytes; // none: no file
        Verdict verdict;
    } cases[] = {
        {"whole", jpeg, Verdict::Whole},
        {"decodes with warnings", fmtest::garbledMiddle(jpeg), Verdict::Damaged},
        {"cut in half", fmtest::cutInHalf(jpeg), Verdict::Refused},
        {"stops with an error", fmtest::fatalMidDecode(jpeg), Verdict::Refused},
        {"turned, decodes with warnings", fmtest::garbledMiddle(turned), Verdict::Damaged},
        {"turned, stops with an error", fmtest::fatalMidDecode(turned), Verdict::Refused},
        {"a PNG damaged inside its picture data", fmtest::pngDamagedInside(jpeg), Verdict::Refused},
        {"no picture", QByteArray("a note, not a photo\n"), Verdict::Refused},
        {"gone", {}, Verdict::Refused},
    };
    const auto half = [](const QSize& upright) { return std::optional<QSize>(upright / 2); };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two files of the bytes, each new to the check: one read, one checked.
        const QString read = dir_->file(QStringLiteral("judged-%1").arg(++n));
        const QString checked = dir_->file(QStringLiteral("checked-%1").arg(n));
        for (const QString& path : {read, checked}) {
            QFile file(path);
            ASSERT_TRUE(c.bytes.isNull()
                || (file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size()));
        }
        ASSERT_FALSE(PictureFileCheck::isJudged(read));
        const ClipPictureReader::Judged judged = ClipPictureReader::readJudged(read, half);
        const PictureFileCheck::Result expected = PictureFileCheck::check(checked);
        ASSERT_EQ(expected.verdict, c.verdict) << expected.reason.toStdString();
        EXPECT_EQ(judged.verdict.verdict, expected.verdict) << judged.verdict.reason.toStdString();
        EXPECT_EQ(judged.verdict.reason, expected.reason);
        EXPECT_EQ(judged.picture.isNull(), !expected.usable());
        if (expected.usable()) {
            EXPECT_TRUE(judged.picture == ClipPictureReader::readPicture(read, half))
                << "drawn as it decodes";
        }
    }
}

// The bytes of a JPEG file with the sides its frame header gives changed.
QByteArray claimingSides(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 8 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) == 0xC0 || uchar(jpeg[i + 1]) == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// A photo of a few kilobytes whose header claims a far larger picture: a progressive one
// has libjpeg keep the coefficients of the whole picture, gigabytes, however small the
// picture asked for, on Qt's road (a turned photo) as on the road's own. Refused at once,
// before that memory is taken; the photo it was made from passes.
TEST_F(JpegDecoding, APhotoClaimingAHugePictureIsRefusedBeforeItsMemoryIsTaken)
{
    QFile file((*photos_)[1].path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray progressive = file.readAll();
    ASSERT_TRUE(JpegPictureDecoder::withinMemoryLimit(file.fileName()));
    static const char kExif[] = "\xff\xe1\x00\x22"
                                "Exif\x00\x00"
                                "II*\x00\x08\x00\x00\x00"
                                "\x01\x00"
                                "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00"
                                "\x00\x00\x00\x00";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"20000x15000", claimingSides(progressive, 20000, 15000)},
        {"65500x65500", claimingSides(progressive, 65500, 65500)},
        {"20000x15000, turned",
            claimingSides(progressive, 20000, 15000).insert(2, QByteArray(kExif, sizeof kExif - 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir_->file(QStringLiteral("claiming.jpg"));
        QFile claiming(path);
        ASSERT_TRUE(claiming.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(claiming.write(c.bytes), c.bytes.size());
        claiming.close();
        EXPECT_FALSE(JpegPictureDecoder::withinMemoryLimit(path));
        EXPECT_TRUE(
            ClipPictureReader::readPicture(path, [](const QSize&) { return QSize(1280, 960); }).isNull());
        EXPECT_TRUE(ClipPictureReader::readPicture(path).isNull());
        EXPECT_FALSE(JpegPictureDecoder::read(path, QSize(1280, 960)).has_value());
    }

    // A baseline file keeps no whole picture, but its picture is held to the limit too
    // (found by the photo reader's fuzzing harness, which sets a lower limit): with a
    // limit of 2 MB the photo (4 MB whole) is refused whole and decoded reduced.
    const QString& photo = (*photos_)[0].path;
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(2);
    EXPECT_FALSE(JpegPictureDecoder::read(photo, std::nullopt).has_value());
    EXPECT_TRUE(ClipPictureReader::readPicture(photo).isNull());
    EXPECT_TRUE(JpegPictureDecoder::read(photo, QSize(451, 338)).has_value());
    QImageReader::setAllocationLimit(limit);
}

TEST(JpegScale, TheSmallestEighthNotBelowTheAskedSize)
{
    EXPECT_EQ(JpegPictureDecoder::scaleNumerator(QSize(4000, 3000), QSize(1024, 768)), 3);
    EXPECT_EQ(JpegPictureDecoder::scaleNumerator(QSize(4000, 3000), QSize(2304, 1728)), 5);
    EXPECT_EQ(JpegPictureDecoder::scaleNumerator(QSize(4000, 3000), QSize(500, 375)), 1);
    EXPECT_EQ(JpegPictureDecoder::scaleNumerator(QSize(4000, 3000), QSize(100, 75)), 1);
    EXPECT_EQ(JpegPictureDecoder::scaleNumerator(QSize(4000, 3000), QSize(4000, 3000)), 8);
    EXPECT_EQ(JpegPictureDecoder::scaleNumerator(QSize(4000, 3000), QSize(6000, 4500)), 8);
}

} // namespace
