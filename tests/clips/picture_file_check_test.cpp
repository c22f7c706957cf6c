// A photo cut short on disk is told from a whole one without decoding it: a JPEG must
// reach its end-of-image marker and a PNG its IEND chunk, also when bytes follow them.
// What Qt's own reader makes of the same files shows why the header is not enough.

#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "support/fixtures.h"

#include <QtEndian>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A picture with detail in every row, so that its data runs the whole file.
QImage detailedPicture()
{
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256));
        }
    }
    return picture;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The CRC of the PNG chunk whose type starts at `type` and whose data is `length` bytes
// long, written after its data.
void putPngCrc(QByteArray& png, qsizetype type, qsizetype length)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = type; i < type + 4 + length; ++i) {
        crc ^= quint8(png[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc = ~crc;
    for (int k = 0; k < 4; ++k) {
        png[type + 4 + length + k] = char((crc >> (24 - 8 * k)) & 0xFF);
    }
}

} // namespace

TEST(PictureFileCheck, APhotoCutShortIsToldFromAWholeOne)
{
    fmtest::TempDir dir;
    const QImage picture = detailedPicture();
    for (const char* format : {"JPG", "PNG"}) {
        SCOPED_TRACE(format);
        const QString whole = dir.file(QStringLiteral("whole.%1").arg(QString::fromLatin1(format).toLower()));
        ASSERT_TRUE(picture.save(whole, format, 90));
        const QByteArray bytes = bytesOf(whole);
        ASSERT_GT(bytes.size(), 10000);

        struct Variant {
            const char* name;
            QByteArray bytes;
            bool cutShort;
        };
        const Variant variants[] = {
            {"whole", bytes, false},
            // Some cameras and editors write bytes after the end; the end is still there.
            {"with bytes after its end", bytes + QByteArray(4096, '\0') + QByteArray("trailer"), false},
            {"cut in half", bytes.left(bytes.size() / 2), true},
            {"missing its last bytes", bytes.left(bytes.size() - 3), true},
            {"cut in half, then padded", bytes.left(bytes.size() / 2) + QByteArray(5000, '\0'), true},
        };
        for (const Variant& v : variants) {
            SCOPED_TRACE(v.name);
            const QString path = dir.file(QStringLiteral("photo-%1").arg(QString::fromLatin1(v.name)));
            ASSERT_TRUE(write(path, v.bytes));
            // The header reads the same in every case.
            EXPECT_TRUE(PictureFileCheck::isPicture(path));
            EXPECT_EQ(PictureFileCheck::isCutShort(path), v.cutShort);
            EXPECT_EQ(PictureFileCheck::isWholePicture(path), !v.cutShort);
        }
    }

    // Qt reads the cut JPEG "successfully", its lost rows grey: the reason for the check.
    const QString cut = dir.file(QStringLiteral("photo-cut in half"));
    ASSERT_TRUE(write(cut, bytesOf(dir.file(QStringLiteral("whole.jpg"))).left(20000)));
    QImageReader reader(cut);
    reader.setFormat("jpg");
    EXPECT_FALSE(reader.read().isNull());
    EXPECT_TRUE(PictureFileCheck::isCutShort(cut));
}

TEST(PictureFileCheck, WhatIsNoPictureIsNoPictureAndOtherFormatsAreNotJudged)
{
    fmtest::TempDir dir;
    ASSERT_TRUE(write(dir.file(QStringLiteral("notes.txt")), "not a picture\n"));
    QFile zeros(dir.file(QStringLiteral("zeros.jpg")));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(1 << 20));
    zeros.close();
    for (const QString& name :
        {QStringLiteral("gone.jpg"), QStringLiteral("notes.txt"), QStringLiteral("zeros.jpg")}) {
        EXPECT_FALSE(PictureFileCheck::isPicture(dir.file(name))) << name.toStdString();
        EXPECT_FALSE(PictureFileCheck::isCutShort(dir.file(name))) << name.toStdString();
    }
    EXPECT_FALSE(PictureFileCheck::isPicture(dir.path()));

    // A BMP has no end to reach: only its header is read.
    const QString bmp = dir.file(QStringLiteral("p.bmp"));
    ASSERT_TRUE(detailedPicture().save(bmp, "BMP"));
    EXPECT_TRUE(PictureFileCheck::isWholePicture(bmp));
}

// The one check of a photo: what it refuses and why, a PNG whose header claims more than
// the readers decode, and a verdict that follows a file replaced at the same path.
TEST(PictureFileCheck, TheOneCheckGivesAVerdictAndAReasonForTheFileAsItIsNow)
{
    fmtest::TempDir dir;
    const QString jpeg = dir.file(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(detailedPicture().save(jpeg, "JPG", 90));
    const QByteArray whole = bytesOf(jpeg);
    const QString png = dir.file(QStringLiteral("photo.png"));
    ASSERT_TRUE(detailedPicture().save(png, "PNG"));
    // An IHDR of 20000 x 20000 (its CRC made again): 1.6 GB decoded, whole, by Qt's PNG
    // reader.
    QByteArray bigPng = bytesOf(png);
    const qsizetype header = bigPng.indexOf("IHDR");
    ASSERT_GT(header, 0);
    for (const qsizetype at : {header + 4, header + 8}) {
        bigPng[at] = 0;
        bigPng[at + 1] = 0;
        bigPng[at + 2] = char(0x4E);
        bigPng[at + 3] = char(0x20);
    }
    putPngCrc(bigPng, header, 13);
    ASSERT_TRUE(write(dir.file(QStringLiteral("big.png")), bigPng));
    ASSERT_TRUE(write(dir.file(QStringLiteral("notes.jpg")), "not a picture\n"));

    using V = PictureFileCheck::Verdict;
    const struct {
        QString path;
        V verdict;
        QString reason;
    } cases[] = {
        {jpeg, V::Whole, {}},
        {png, V::Whole, {}},
        {dir.file(QStringLiteral("big.png")), V::Refused, PictureFileCheck::kTooLarge.arg(20000).arg(20000)},
        {dir.file(QStringLiteral("notes.jpg")), V::Refused, PictureFileCheck::kNotAPicture},
        {dir.file(QStringLiteral("gone.jpg")), V::Refused, PictureFileCheck::kMissing},
        {dir.path(), V::Refused, PictureFileCheck::kUnreadable},
    };
    for (const auto& c : cases) {
        const PictureFileCheck::Result result = PictureFileCheck::check(c.path);
        EXPECT_EQ(result.verdict, c.verdict) << c.path.toStdString();
        EXPECT_EQ(result.reason, c.reason) << c.path.toStdString();
    }

    // A decode that stops with an error: found by the decode, and then by the export's
    // check, which decodes nothing and stands on the verdict remembered for the file.
    QByteArray stopping = whole;
    stopping[stopping.size() / 2] = char(0xFF);
    stopping[stopping.size() / 2 + 1] = char(0x4F);
    const QString fatal = dir.file(QStringLiteral("fatal.jpg"));
    ASSERT_TRUE(write(fatal, stopping));
    EXPECT_EQ(PictureFileCheck::check(fatal, PictureFileCheck::Data::Remembered).verdict, V::Whole);
    EXPECT_EQ(PictureFileCheck::check(fatal).reason, PictureFileCheck::kUndecodable);
    EXPECT_EQ(PictureFileCheck::check(fatal, PictureFileCheck::Data::Remembered).reason,
        PictureFileCheck::kUndecodable);

    // The same path, a file cut short in place of the whole one, and the whole one back.
    const QString replaced = dir.file(QStringLiteral("replaced.jpg"));
    for (const bool cut : {false, true, false}) {
        QFile::remove(replaced);
        ASSERT_TRUE(write(replaced, cut ? whole.left(whole.size() / 2) : whole));
        EXPECT_EQ(PictureFileCheck::check(replaced).verdict, cut ? V::Refused : V::Whole) << cut;
    }
}

// A PNG damaged inside its compressed picture data, its end intact: the walk finds
// nothing, Qt's reader gives no picture (so an export would fail at the photo's first
// frame), and the check refuses it with the reason of a JPEG that does not decode.
TEST(PictureFileCheck, APngDamagedInsideItsPictureDataIsRefusedAsUndecodable)
{
    fmtest::TempDir dir;
    const QString png = dir.file(QStringLiteral("photo.png"));
    ASSERT_TRUE(detailedPicture().save(png, "PNG"));
    const QByteArray whole = bytesOf(png);
    const qsizetype type = whole.indexOf("IDAT");
    ASSERT_GT(type, 4);
    const qsizetype length = qFromBigEndian<quint32>(whole.constData() + type - 4);
    ASSERT_GT(length, 4096);

    QByteArray garbled = whole;
    for (qsizetype i = type + 4 + length / 2; i < type + 4 + length / 2 + 64; ++i) {
        garbled[i] = char(i * 37);
    }
    QByteArray garbledWithItsCrc = garbled;
    putPngCrc(garbledWithItsCrc, type, length);
    const struct {
        const char* name;
        QByteArray bytes;
    } damages[] = {
        {"its data garbled, the chunk's CRC wrong", garbled},
        {"its data garbled, the chunk's CRC made again", garbledWithItsCrc},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        const QString path = dir.file(QStringLiteral("%1.png").arg(QString::fromLatin1(damage.name)));
        ASSERT_TRUE(write(path, damage.bytes));
        EXPECT_FALSE(PictureFileCheck::isCutShort(path));
        EXPECT_TRUE(QImageReader(path).read().isNull());
        const PictureFileCheck::Result result = PictureFileCheck::check(path);
        EXPECT_EQ(result.verdict, PictureFileCheck::Verdict::Refused);
        EXPECT_EQ(result.reason.toStdString(), PictureFileCheck::kUndecodable.toStdString());
    }
    EXPECT_EQ(PictureFileCheck::check(png).verdict, PictureFileCheck::Verdict::Whole);
}

// A verdict is the bytes': a file rewritten in place with its size and modification time
// kept (touch -r, cp -p, damage on disk) is judged again, while a link that moves only its
// change time (every save makes one) keeps the verdict its bytes had.
TEST(PictureFileCheck, AFileRewrittenInPlaceIsJudgedAgainAndOneOnlyLinkedIsNot)
{
    using V = PictureFileCheck::Verdict;
    fmtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(detailedPicture().save(path, "JPG", 90));
    const QByteArray whole = bytesOf(path);
    ASSERT_EQ(PictureFileCheck::check(path).verdict, V::Whole);
    ASSERT_TRUE(PictureFileCheck::isJudged(path));

    QByteArray stopping = whole;
    stopping[stopping.size() / 2] = char(0xFF);
    stopping[stopping.size() / 2 + 1] = char(0x4F);
    QByteArray zeroedHalf = whole;
    zeroedHalf.replace(
        whole.size() / 2, whole.size() - whole.size() / 2, QByteArray(whole.size() - whole.size() / 2, '\0'));
    const struct {
        const char* name;
        QByteArray bytes;
        QString remembered; // what the check that decodes nothing says
        QString decoded;
    } rewrites[] = {
        {"a decode that stops with an error", stopping, QString(), PictureFileCheck::kUndecodable},
        {"its second half zeroed", zeroedHalf, PictureFileCheck::kCutShort, PictureFileCheck::kCutShort},
        {"whole again", whole, QString(), QString()},
    };
    for (const auto& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.name);
        ASSERT_TRUE(fmtest::rewriteInPlace(path, rewrite.bytes));
        EXPECT_FALSE(PictureFileCheck::isJudged(path));
        EXPECT_EQ(PictureFileCheck::check(path, PictureFileCheck::Data::Remembered).reason.toStdString(),
            rewrite.remembered.toStdString());
        EXPECT_EQ(PictureFileCheck::check(path).reason.toStdString(), rewrite.decoded.toStdString());
        EXPECT_TRUE(PictureFileCheck::isJudged(path));
    }

    // A verdict only the memory holds (a decode would find the file whole) stands for the
    // same bytes after a link, once a worker's check has read them.
    PictureFileCheck::remember(path, {V::Damaged, PictureFileCheck::kDamaged});
    const QString linked = dir.file(QStringLiteral("SourceImage1"));
    ASSERT_TRUE(fmtest::linkMovingChangeTime(path, linked));
    EXPECT_FALSE(PictureFileCheck::isJudged(linked));
    EXPECT_EQ(PictureFileCheck::check(linked, PictureFileCheck::Data::Remembered).verdict, V::Whole);
    EXPECT_EQ(PictureFileCheck::check(linked).verdict, V::Damaged);
    EXPECT_TRUE(PictureFileCheck::isJudged(path));
}

namespace {

// The process's peak resident memory in kB since resetPeak(); -1 where the system keeps
// no such peak.
qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Sets the peak back to what the process holds now (false where the system cannot).
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

// A camera's photo with most of a gigabyte after its end (a file some tools leave, here a
// sparse one): the check reads it a piece at a time, and holds a piece, not the file.
TEST(PictureFileCheck, APhotosCheckHoldsAPieceOfItsFileNotTheWholeFile)
{
    fmtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(detailedPicture().save(path, "JPG", 90));
    constexpr qint64 kAfter = qint64(768) << 20;
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() + kAfter));
    if (!resetPeak() || peakKb() < 0) {
        GTEST_SKIP() << "the system keeps no peak of resident memory that can be set back";
    }
    const qint64 before = peakKb();
    EXPECT_FALSE(PictureFileCheck::isCutShort(path));
    EXPECT_EQ(PictureFileCheck::check(path).verdict, PictureFileCheck::Verdict::Whole);
    const qint64 grew = (peakKb() - before) >> 10;
    EXPECT_LT(grew, 64) << "the check held " << grew << " MB of a file of " << ((file.size()) >> 20) << " MB";
}
