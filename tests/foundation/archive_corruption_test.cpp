// Damaged and hostile archives: every variant must give an error or a usable object,
// never a crash, a hang or a leak. Run this file under AddressSanitizer now and then.

#include "foundation/archive_test_node.h"

#include "QuorvinMedia/core/CodingBase.h"
#include "platform/foundation/PropertyList.h"
#include "support/fixtures.h"

#include <QFile>

#include <QtEndian>
#include <gtest/gtest.h>

#include <random>

using fm::ArchivablePtr;
using fm::KeyedArchiver;
using fm::KeyedUnarchiver;
using fmtest::TestNode;

namespace {

// An archive with a bit of everything: shared objects, a cycle, typed values, arrays.
QByteArray sampleArchive()
{
    auto root = std::make_shared<TestNode>();
    root->name = "root";
    for (int i = 0; i < 4; ++i) {
        auto child = std::make_shared<TestNode>();
        child->name = QString("child %1").arg(i);
        child->link = root;
        child->values = {{"rect", QRectF(i, i, 10, 20)}, {"color", QColor(10 * i, 20, 30)},
            {"when", QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i)},
            {"list", QVariantList {i, 0.5 * i, QString("s%1").arg(i), QByteArray(i, 'z')}}};
        root->children.push_back(child);
    }
    root->children[3]->link = root->children[0];
    root->values = {{"size", QSizeF(1280, 720)}, {"point", QPointF(0.25, 0.75)}, {"flag", true}};
    QString error;
    QByteArray data = KeyedArchiver::archivedDataWithRootObject(root, &error);
    fmtest::breakCycles(root);
    EXPECT_FALSE(data.isEmpty()) << error.toStdString();
    return data;
}

// Decodes everything reachable and reports whether the archive read cleanly.
bool decodeAll(const QByteArray& data)
{
    QString error;
    std::unique_ptr<KeyedUnarchiver> coder = KeyedUnarchiver::fromData(data, &error);
    if (!coder) {
        EXPECT_FALSE(error.isEmpty());
        return false;
    }
    ArchivablePtr root = coder->decodeObject("root");
    // Every decoder over every top key, whatever is stored there (damage can rename keys).
    std::vector<ArchivablePtr> reached {root};
    for (const QString& key : coder->allKeys()) {
        coder->decodeDouble(key);
        coder->decodeString(key);
        coder->decodeRect(key);
        coder->decodeColor(key);
        const std::vector<ArchivablePtr> objects = coder->decodeObjects(key);
        reached.insert(reached.end(), objects.begin(), objects.end());
        fmtest::collectObjects(coder->decodeValue(key), reached);
    }
    const bool clean = !coder->hasError() && root != nullptr;
    for (const ArchivablePtr& object : reached) {
        fmtest::breakCycles(object);
    }
    return clean;
}

// A binary plist of arrays only, written byte by byte: objects[i] lists the indexes
// that array i refers to. Lets a test build shapes libplist's writer would refuse or
// crash on.
QByteArray arraysPlist(const std::vector<std::vector<quint32>>& objects)
{
    QByteArray out("bplist00");
    std::vector<quint32> offsets;
    auto be32 = [&out](quint32 v) {
        char b[4];
        qToBigEndian(v, b);
        out.append(b, 4);
    };
    for (const auto& refs : objects) {
        offsets.push_back(static_cast<quint32>(out.size()));
        if (refs.size() < 15) {
            out.append(static_cast<char>(0xA0 | refs.size()));
        } else {
            out.append(static_cast<char>(0xAF));
            out.append(static_cast<char>(0x12));
            be32(static_cast<quint32>(refs.size()));
        }
        for (quint32 r : refs) {
            be32(r);
        }
    }
    const quint32 table = static_cast<quint32>(out.size());
    for (quint32 o : offsets) {
        be32(o);
    }
    out.append(QByteArray(6, '\0'));
    out.append(char(4)); // offset size
    out.append(char(4)); // reference size
    for (quint64 v : {quint64(objects.size()), quint64(0), quint64(table)}) {
        char b[8];
        qToBigEndian(v, b);
        out.append(b, 8);
    }
    return out;
}

} // namespace

TEST(ArchiveCorruption, EveryTruncationIsAnError)
{
    const QByteArray data = sampleArchive();
    ASSERT_TRUE(decodeAll(data));
    for (qsizetype length = 0; length < data.size(); ++length) {
        EXPECT_FALSE(decodeAll(data.left(length))) << "truncated to " << length;
    }
}

TEST(ArchiveCorruption, FlippedBytesNeverCrash)
{
    const QByteArray data = sampleArchive();
    std::mt19937 random(20240229);
    std::uniform_int_distribution<qsizetype> position(0, data.size() - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    std::uniform_int_distribution<int> byte(0, 255);
    int refused = 0;
    const int variants = 3000;
    for (int i = 0; i < variants; ++i) {
        QByteArray damaged = data;
        const int flips = 1 + i % 4;
        for (int f = 0; f < flips; ++f) {
            const qsizetype at = position(random);
            // Half the variants flip one bit, half overwrite a whole byte.
            damaged[at] = static_cast<char>(i % 2 ? damaged[at] ^ (1 << bit(random)) : byte(random));
        }
        refused += decodeAll(damaged) ? 0 : 1;
    }
    // Damage to the trailer, offsets, class names or references is always caught; a
    // flipped value byte can still read as a valid archive.
    EXPECT_GT(refused, variants / 10);
    EXPECT_LT(refused, variants);
}

TEST(ArchiveCorruption, GarbageIsRefused)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 200; ++i) {
        QByteArray junk(1 + i * 7, '\0');
        for (char& c : junk) {
            c = static_cast<char>(byte(random));
        }
        if (i % 2) {
            junk.prepend("bplist00");
        }
        EXPECT_FALSE(decodeAll(junk));
    }
    for (const char* text : {"", "<?xml version=\"1.0\"?><plist><dict><key>a</key>", "<plist><array>",
             "{\"json\": true}", "bplist00"}) {
        EXPECT_FALSE(decodeAll(QByteArray(text))) << text;
    }
}

TEST(ArchiveCorruption, HostileShapesAreRefusedBeforeParsing)
{
    struct Case {
        const char* what;
        std::vector<std::vector<quint32>> objects;
        const char* expected;
    };
    std::vector<Case> cases;
    // 100000 nested arrays (about 900 KB) overflow libplist's recursive parser.
    std::vector<std::vector<quint32>> deep(100000);
    for (quint32 i = 0; i + 1 < deep.size(); ++i) {
        deep[i] = {i + 1};
    }
    cases.push_back({"deep", deep, "deeper"});
    // 64 levels of two references to the next level expand to 2^64 values.
    std::vector<std::vector<quint32>> bomb(65);
    for (quint32 i = 0; i < 64; ++i) {
        bomb[i] = {i + 1, i + 1};
    }
    cases.push_back({"exponential", bomb, "expands"});
    cases.push_back({"self", {{0}}, "contains itself"});
    cases.push_back({"loop", {{1}, {2}, {0}}, "contains itself"});
    cases.push_back({"dangling", {{7}}, "out of range"});
    for (const Case& c : cases) {
        const QByteArray data = arraysPlist(c.objects);
        QString error;
        EXPECT_EQ(KeyedUnarchiver::fromData(data, &error), nullptr) << c.what;
        EXPECT_TRUE(error.contains(c.expected)) << c.what << ": " << error.toStdString();
        EXPECT_FALSE(fm::PropertyList::fromData(data, &error).isValid()) << c.what;
    }
    // A shared array referenced many times, but within limits, still reads.
    std::vector<std::vector<quint32>> wide(11);
    for (quint32 i = 0; i < 10; ++i) {
        wide[i] = {i + 1, i + 1};
    }
    QString error;
    EXPECT_TRUE(fm::PropertyList::fromData(arraysPlist(wide), &error).isValid()) << error.toStdString();

    // Deep XML is refused the same way.
    QByteArray xml("<?xml version=\"1.0\"?><plist version=\"1.0\">");
    xml += QByteArray("<array>").repeated(1'000'000) + QByteArray("</array>").repeated(1'000'000)
        + "</plist>";
    EXPECT_FALSE(fm::PropertyList::fromData(xml, &error).isValid());
    EXPECT_TRUE(error.contains("deeper")) << error.toStdString();
}

TEST(ArchiveCorruption, CodingBaseLoadOfDamagedFilesFailsCleanly)
{
    fmtest::TempDir dir;
    const QByteArray data = sampleArchive();
    std::mt19937 random(99);
    std::uniform_int_distribution<qsizetype> position(0, data.size() - 1);
    int failures = 0;
    for (int i = 0; i < 200; ++i) {
        QByteArray damaged = i % 2 ? data.left(position(random)) : data;
        if (i % 2 == 0) {
            damaged[position(random)] = static_cast<char>(random());
        }
        const QString path = dir.file(QString("damaged%1").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
        f.close();
        CodingBase object;
        failures += object.loadWithContentsOfFile(path) ? 0 : 1;
    }
    // Every truncated file (half of them) must fail.
    EXPECT_GE(failures, 100);
}
