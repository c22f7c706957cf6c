// Property lists in both formats, and how readers report bad files.

#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "support/fixtures.h"

#include <QFile>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

using fm::PlistFormat;
using fm::PropertyList;

namespace {

// A tree with a value of each kind that is easy to lose on the way: text beyond ASCII, a negative
// integer, one too wide for 32 bits (1 << 40), bytes that start with a NUL, and empty containers
// nested in a list.
QVariantMap sampleTree()
{
    return {
        {"QuartzName", QString::fromUtf8("Ripple ✓")},
        {"BestDuration", 2.5},
        {"BestCount", qint64(-3)},
        {"Big", qint64(1) << 40},
        {"Enabled", true},
        {"Data", QByteArray("\0\xfe", 2)},
        {"Items",
            QVariantList {
                QVariantMap {{"X", 0.1}, {"Y", -0.7}}, QString("two"), QVariantList {}, QVariantMap {}}},
    };
}

// A failed open ends only this helper, since ASSERT_TRUE returns from the function it stands in;
// the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(PropertyList, BothFormatsRoundTripThroughFiles)
{
    fmtest::TempDir dir;
    for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        const QString path = dir.file(format == PlistFormat::Xml ? "tree.xml.plist" : "tree.bin.plist");
        QString error;
        ASSERT_TRUE(PropertyList::writeFile(path, sampleTree(), format, &error)) << error.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(8);
        // Checked in both directions: the binary header must be there for Binary and must be
        // absent for Xml.
        EXPECT_EQ(head.startsWith("bplist00"), format == PlistFormat::Binary);
        const QVariant back = PropertyList::readFile(path, &error);
        ASSERT_TRUE(back.isValid()) << error.toStdString();
        EXPECT_EQ(back.toMap(), sampleTree());
        // QVariant compares numbers across types, so the equality above would also pass for a
        // double; the type is checked separately.
        EXPECT_EQ(back.toMap().value("Big").metaType().id(), QMetaType::LongLong);
    }
}

TEST(PropertyList, DatesKeepMillisecondsInBinaryAndSecondsInXml)
{
    // The 1999 date lies 31622401.75 seconds before the start of 2001. Cutting that offset towards
    // zero would give 23:59:59, whereas dropping the milliseconds must give 23:59:58.
    const QList<QDateTime> dates {
        QDateTime(QDate(2023, 5, 17), QTime(8, 9, 10, 345), QTimeZone::utc()),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 250), QTimeZone::utc()), // before the plist epoch
        QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 0), QTimeZone::utc()),
    };
    for (const QDateTime& date : dates) {
        const QVariantMap tree {{"when", date}};
        QString error;
        const QVariant binary
            = PropertyList::fromData(PropertyList::toData(tree, PlistFormat::Binary), &error);
        EXPECT_EQ(binary.toMap().value("when").toDateTime(), date)
            << date.toString(Qt::ISODateWithMs).toStdString();
        const QVariant xml = PropertyList::fromData(PropertyList::toData(tree, PlistFormat::Xml), &error);
        // Only the milliseconds are taken off, without rounding: 08:09:10.345 is expected back as
        // 08:09:10.
        const QDateTime wholeSeconds = date.addMSecs(-date.time().msec());
        EXPECT_EQ(xml.toMap().value("when").toDateTime(), wholeSeconds);
    }
    // Outside what a plist date holds: an error, not a wrapped date.
    QString error;
    // One date that does not fit fails the whole conversion: the result is empty, not a list
    // lacking that entry.
    EXPECT_TRUE(PropertyList::toData(
        QVariantMap {{"when", QDateTime(QDate(1800, 1, 1), QTime(0, 0))}}, PlistFormat::Binary, &error)
                    .isEmpty());
    EXPECT_TRUE(error.contains("1933")) << error.toStdString();
}

TEST(PropertyList, ReadersNameTheFileInTheirErrors)
{
    fmtest::TempDir dir;
    const QString malformed = dir.file("Broken Template.plist");
    writeFile(malformed,
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>QuartzName</key><string>x</dict>");
    const QString binaryJunk = dir.file("junk.plist");
    // The header is that of a binary list but the 40 bytes after it are not a valid body, so the
    // failure has to come from parsing and not from telling the formats apart.
    writeFile(binaryJunk, QByteArray("bplist00") + QByteArray(40, '\x7f'));
    const QString empty = dir.file("empty.plist");
    writeFile(empty, "");
    // The last path is never created, so a file that cannot be opened is held to the same error
    // form as those that cannot be parsed.
    for (const QString& path : {malformed, binaryJunk, empty, dir.file("missing.plist")}) {
        QString error;
        EXPECT_FALSE(PropertyList::readFile(path, &error).isValid()) << path.toStdString();
        EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
    }
    QString error;
    // Bytes in memory have no path; the name given as third argument takes its place at the front
    // of the error.
    EXPECT_FALSE(PropertyList::fromData("<plist><array>", &error, "Menu.plist").isValid());
    EXPECT_TRUE(error.startsWith("Menu.plist: ")) << error.toStdString();
}

TEST(PropertyList, ValuesAPlistCannotHoldAreRefused)
{
    // A type with no plist counterpart, an invalid value inside a list, and an invalid value as
    // the root.
    for (const QVariant& value : {QVariant(QVariantMap {{"url", QUrl("file:///a")}}),
             QVariant(QVariantList {QVariant()}), QVariant()}) {
        QString error;
        EXPECT_TRUE(PropertyList::toData(value, PlistFormat::Xml, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    fmtest::TempDir dir;
    QString error;
    EXPECT_FALSE(
        PropertyList::writeFile(dir.file("no/such/folder/a.plist"), sampleTree(), PlistFormat::Xml, &error));
    EXPECT_TRUE(error.contains("no/such/folder/a.plist")) << error.toStdString();
}

// A binary property list of one dictionary { key: value } whose key and value objects
// are given as their raw bytes (marker and content); the value is 1 unless given.
static QByteArray dictWithKeyObject(
    const QByteArray& key, const QByteArray& value = QByteArray("\x10\x01", 2))
{
    // For the key object "\x52" "ab" and the default value, the dictionary lies at 8, the key at
    // 11, the value at 14 and the offset table at 16.
    QByteArray bytes("bplist00");
    // 0xD1 marks a dictionary of one entry; the two bytes after it refer to object 1 as the key
    // and object 2 as the value.
    const char dict[] = {char(0xD1), 1, 2};
    const int dictAt = int(bytes.size());
    bytes.append(dict, 3);
    const int keyAt = int(bytes.size());
    bytes.append(key);
    const int valueAt = int(bytes.size());
    bytes.append(value);
    const int table = int(bytes.size());
    // The offsets are listed in object order and take one byte each, so everything before the
    // table must stay below 256 bytes.
    bytes.append(char(dictAt)).append(char(keyAt)).append(char(valueAt));
    // The trailer starts with six unused bytes, then the size of an offset and the size of an
    // object reference, both one byte.
    bytes.append(QByteArray(6, '\0')).append(char(1)).append(char(1));
    // Object count, index of the root object and position of the table, each as eight bytes with
    // the highest first: a table at 16 is written as seven zero bytes and 0x10.
    for (quint64 v : {quint64(3), quint64(0), quint64(table)}) {
        for (int i = 7; i >= 0; --i) {
            bytes.append(char((v >> (8 * i)) & 0xFF));
        }
    }
    return bytes;
}

// Keys libplist would read back by aborting the process (found by fuzzing a project's
// timeline file): refused as damaged, never a crash.
TEST(PropertyList, DictionaryKeysThatAreNotPlainStringsAreRefused)
{
    // A sound key must be accepted first, which shows that the refusals below come from the key
    // and not from the hand-built bytes around it. The literal is split because a and b would
    // otherwise be read as further hex digits.
    ASSERT_EQ(fm::PropertyList::fromData(dictWithKeyObject(QByteArray("\x52"
                                                                      "ab",
                                             3)))
                  .toMap()
                  .keys(),
        QStringList {"ab"});
    // The lengths are passed explicitly, as a QByteArray made from the bare literal would stop at
    // the first NUL.
    const QByteArray keys[] = {
        QByteArray("\x52"
                   "a\0",
            3), // ASCII with a NUL
        QByteArray("\x62\0a\0\0", 5), // UTF-16 with a NUL
        QByteArray("\x10\x05", 2), // an integer
    };
    for (const QByteArray& key : keys) {
        SCOPED_TRACE(key.toHex().toStdString());
        QString error;
        EXPECT_FALSE(fm::PropertyList::fromData(dictWithKeyObject(key), &error).isValid());
        EXPECT_TRUE(error.contains("dictionary key")) << error.toStdString();
        EXPECT_FALSE(fm::KeyedUnarchiver::fromData(dictWithKeyObject(key), &error));
    }
}

// A string holding a NUL (pasted into a title, or written by another program) reads
// with every character it holds, the NUL and what follows it included: libplist alone
// keeps an ASCII string only up to its first NUL. The keyed archives read the same.
TEST(PropertyList, StringsHoldingANulAreReadWhole)
{
    const QByteArray tail("abcdefghijklmnopqrstuvwxyz");
    const QByteArray title = QByteArray("Hello\x01\x02\x03", 8) + '\0' + tail;
    // Builds an ASCII string object. Up to 14 characters the length sits in the marker's low half,
    // so 4 gives 0x54. From 15 on, that half is 0xF and a one-byte integer follows: the 35-byte
    // title starts with 5F 10 23.
    auto ascii = [](const QByteArray& text) {
        return text.size() < 15 ? char(0x50 + text.size()) + text
                                : QByteArray("\x5F\x10") + char(text.size()) + text;
    };
    // The expected strings are built with explicit lengths or from single QChars, so that their
    // NULs survive too. The byte 0xFF must come back as one replacement character, and the marker
    // 0x63 announces three UTF-16 units, not three bytes.
    const struct {
        const char* name;
        QByteArray object;
        QString read;
    } cases[] = {
        {"ASCII, the NUL after three other control characters", ascii(title),
            QString::fromLatin1(title.constData(), title.size())},
        {"ASCII, NUL first and last", ascii(QByteArray("\0ab\0", 4)), QString::fromLatin1("\0ab\0", 4)},
        {"ASCII, NULs only", ascii(QByteArray(3, '\0')), QString(3, QChar(0))},
        {"ASCII, a byte that is no UTF-8", ascii(QByteArray("a\0\xff", 3)),
            QStringLiteral("a") + QChar(0) + QChar(0xFFFD)},
        {"UTF-16", QByteArray("\x63\0\xe9\0\0\0z", 7), QStringLiteral("\u00e9") + QChar(0) + u'z'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = dictWithKeyObject(QByteArray("\x51t", 2), c.object);
        QString error;
        const QVariant read = PropertyList::fromData(bytes, &error);
        ASSERT_TRUE(read.isValid()) << error.toStdString();
        EXPECT_EQ(read.toMap().value("t").toString(), c.read);
    }

    // In XML a NUL byte is no character: it is read as U+0001, and the text after it kept.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                           "<key>t</key><string>Hello"
        + QByteArray(1, '\0') + tail + "</string></dict></plist>";
    // The expected text has 32 characters: five, the one standing in for the NUL, and the 26 of
    // the tail.
    EXPECT_EQ(PropertyList::fromData(xml).toMap().value("t").toString(),
        QStringLiteral("Hello") + QChar(1) + QString::fromLatin1(tail));
}
