// A photo's small image records the source it was made from (IPI_SmallMadeFrom): a
// stamp that tells a source rewritten in place, with its size and modification time
// kept, from one a save only linked, reads the stamps of the version before as they
// were, and counts one it cannot read as a stamp of another file.

#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "support/fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(PhotoStamp, TheStampTellsTheSourceItWasMadeFrom)
{
    using Stamped = PhotoLineItemImage::Stamped;
    fmtest::TempDir dir;
    const QString source = dir.file(QStringLiteral("SourceImage1"));
    const QByteArray bytes(300000, 'a');
    ASSERT_TRUE(write(source, bytes));
    const QString stamp = PhotoLineItemImage::fileStamp(source);
    ASSERT_EQ(stamp.count(QLatin1Char(':')), 3) << stamp.toStdString();
    const QFileInfo info(source);
    // The version before recorded the size and the modification time in ms.
    const QString before
        = QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());

    const auto compare = [&](const QString& given, QString* now = nullptr) {
        QString found;
        const Stamped stamped = PhotoLineItemImage::compareStamp(given, source, &found);
        if (now) {
            *now = found;
        }
        return stamped;
    };
    QString now;
    EXPECT_EQ(compare(stamp, &now), Stamped::Same);
    EXPECT_EQ(now, stamp);
    EXPECT_TRUE(PhotoLineItemImage::stampHolds(stamp, source));
    // None recorded (a project of an earlier version): the source's stamp is taken.
    EXPECT_EQ(compare(QString(), &now), Stamped::None);
    EXPECT_EQ(now, stamp);
    // The version before's stamp holds on its size and time, and becomes a full one.
    EXPECT_EQ(compare(before, &now), Stamped::Same);
    EXPECT_EQ(now, stamp);
    EXPECT_TRUE(PhotoLineItemImage::stampHolds(before, source));

    // Stamps that cannot be read, or tell of another size or time.
    const QString size = QString::number(info.size());
    for (const QString& other : {PhotoLineItemImage::kUnreadableStamp, size, size + QStringLiteral(":"),
             before + QStringLiteral(":1"), before + QStringLiteral(":1:zz"), QStringLiteral("a:b"),
             QStringLiteral("%1:%2").arg(info.size() + 1).arg(info.lastModified().toMSecsSinceEpoch()),
             QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch() - 1000)}) {
        EXPECT_EQ(compare(other), Stamped::Changed) << other.toStdString();
        EXPECT_FALSE(PhotoLineItemImage::stampHolds(other, source)) << other.toStdString();
    }

    // A link (a save makes one) moves the change time alone: the same source, restamped.
    ASSERT_TRUE(fmtest::linkMovingChangeTime(source, dir.file(QStringLiteral("link"))));
    EXPECT_FALSE(PhotoLineItemImage::stampHolds(stamp, source));
    EXPECT_EQ(compare(stamp, &now), Stamped::Same);
    EXPECT_NE(now, stamp);
    EXPECT_TRUE(PhotoLineItemImage::stampHolds(now, source));
    const QString linked = now;

    // Rewritten in place, its size and modification time kept: another source. The
    // version before's stamp cannot tell.
    QByteArray edited = bytes;
    edited[1000] = 'b';
    ASSERT_TRUE(fmtest::rewriteInPlace(source, edited));
    EXPECT_EQ(compare(stamp), Stamped::Changed);
    EXPECT_EQ(compare(linked), Stamped::Changed);
    EXPECT_EQ(compare(before), Stamped::Same);

    ASSERT_TRUE(QFile::remove(source));
    EXPECT_EQ(compare(stamp), Stamped::Missing);
    EXPECT_TRUE(PhotoLineItemImage::fileStamp(source).isEmpty());
}
