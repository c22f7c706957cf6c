// Keyed archiving: value round trips, object identity through shared children and cycles,
// decoding defaults, and the errors an archive reports.

#include "foundation/archive_test_node.h"

#include "platform/foundation/PlistSupport.h"

#include <QPainter>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using fm::ArchivablePtr;
using fm::KeyedArchiver;
using fm::KeyedUnarchiver;
using fmtest::TestNode;

namespace {

// Opens an archive that is expected to be readable and prints the reason if it is not. A fatal
// assertion cannot be used in a function that returns a value, so callers must check the pointer
// themselves before using it.
std::unique_ptr<KeyedUnarchiver> reader(const QByteArray& data)
{
    QString error;
    auto coder = KeyedUnarchiver::fromData(data, &error);
    EXPECT_NE(coder, nullptr) << error.toStdString();
    return coder;
}

// One corner pixel differs from the half-transparent fill, so the comparison notices a flipped
// image as well as lost alpha.
QImage testImage()
{
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    image.setPixelColor(4, 2, QColor(255, 0, 0, 255));
    return image;
}

// Builds a plist with libplist directly, for archives the archiver would never write.
QByteArray binaryPlist(plist_t root)
{
    // The tree is handed over to owner here. Callers pass a freshly built root and must not use it
    // again afterwards.
    fm::plistsupport::PlistPtr owner(root);
    return fm::plistsupport::toBinary(root);
}

// Lays out the four entries of an archive: the format name, the version, the top-level keys and
// the table of objects. A UID elsewhere in the tree is an index into that table. Both arguments
// become part of the returned tree, so the caller no longer owns them.
plist_t archiveSkeleton(plist_t top, plist_t objects)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("FenmoorKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(1));
    plist_dict_set_item(root, "$top", top);
    plist_dict_set_item(root, "$objects", objects);
    return root;
}

// Builds one entry for the object table. With a null className the $class entry is left out, which
// serves both for a plain map and for the archive whose object has no class name. The field nodes
// pass to the new dictionary.
plist_t nodeObject(const char* className, std::initializer_list<std::pair<const char*, plist_t>> fields)
{
    plist_t dict = plist_new_dict();
    if (className) {
        plist_dict_set_item(dict, "$class", plist_new_string(className));
    }
    for (const auto& [k, v] : fields) {
        plist_dict_set_item(dict, k, v);
    }
    return dict;
}

} // namespace

TEST(KeyedArchive, ValuesRoundTripThroughEncodeValueAndTypedDecoders)
{
    // A leap day with milliseconds, so that both the calendar and the fraction of a second are
    // tested.
    const QDateTime date(QDate(2024, 2, 29), QTime(12, 34, 56, 789), QTimeZone::utc());
    // Outside the 1933-2069 range of plist dates: the archive keeps them exactly.
    const QDateTime early(QDate(1850, 6, 1), QTime(1, 2, 3, 4), QTimeZone::utc());
    const QDateTime late(QDate(2200, 1, 1), QTime(0, 0, 0, 1), QTimeZone::utc());
    // Keys that begin with a dollar sign look like the archive's own marks, such as $class. They
    // must come back unchanged and must not be taken for an object or a special value, even inside
    // a map in a list.
    const QVariantMap nested {{"list", QVariantList {1, "x", QVariantMap {{"$class", 2}}}}, {"$weird", true},
        {"$$twice", 1.25}, {"empty", QVariantMap()}};
    const QList<std::pair<QString, QVariant>> cases {
        {"bool", true},
        {"negative", qint64(-5)},
        {"int64", std::numeric_limits<qint64>::min()},
        {"double", 0.1},
        {"string", QString::fromUtf8("Ünïcødé ✓ \"quoted\" <tag>")},
        {"data", QByteArray("\0\1\2\xff", 4)},
        {"date", date},
        {"early", early},
        {"late", late},
        {"rect", QRectF(1.5, -2.5, 3, 4.25)},
        {"size", QSizeF(1280, 720)},
        {"point", QPointF(-0.5, 0.75)},
        {"color", QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.5f)},
        {"nested", nested},
        {"emptyList", QVariantList()},
    };
    KeyedArchiver coder;
    for (const auto& [key, value] : cases) {
        // encodeValue chooses the stored form from the type inside the QVariant. The typed
        // decoders below read the same keys, so both ways have to agree on that form.
        coder.encodeValue(key, value);
    }
    // Kept out of the table because the image needs a conversion of its format before it can be
    // compared.
    coder.encodeImage("image", testImage());
    const QByteArray data = coder.finishEncoding();
    ASSERT_FALSE(coder.hasError()) << coder.errorString().toStdString();
    ASSERT_TRUE(data.startsWith("bplist00"));

    auto in = reader(data);
    ASSERT_TRUE(in);
    for (const auto& [key, value] : cases) {
        EXPECT_EQ(in->decodeValue(key), value) << key.toStdString();
    }
    EXPECT_EQ(in->decodeDate("date"), date);
    EXPECT_EQ(in->decodeDate("early"), early);
    EXPECT_EQ(in->decodeRect("rect"), QRectF(1.5, -2.5, 3, 4.25));
    EXPECT_EQ(in->decodeSize("size"), QSizeF(1280, 720));
    EXPECT_EQ(in->decodePoint("point"), QPointF(-0.5, 0.75));
    EXPECT_EQ(in->decodeColor("color"), QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.5f));
    // Index 4 is the "string" entry, so a new case has to go after it or this index must change.
    EXPECT_EQ(in->decodeString("string"), cases[4].second.toString());
    EXPECT_EQ(in->decodeData("data"), QByteArray("\0\1\2\xff", 4));
    EXPECT_EQ(in->decodeMap("nested"), nested);
    // The decoded image may come in another pixel format, and images of different formats do not
    // compare equal.
    EXPECT_EQ(in->decodeImage("image").convertToFormat(QImage::Format_ARGB32), testImage());
    EXPECT_FALSE(in->hasError());
    // The fifteen cases and the image, which was encoded separately, make sixteen keys.
    EXPECT_EQ(in->allKeys().size(), cases.size() + 1);
}

TEST(KeyedArchive, DecodingMissingOrMistypedKeysGivesDefaultsAndFallbacks)
{
    KeyedArchiver coder;
    coder.encodeInt("int", 7);
    coder.encodeDouble("real", 2.9);
    // A real number that has no whole counterpart, used to reach the fallback of decodeInt.
    coder.encodeDouble("nan", std::nan(""));
    coder.encodeBool("flag", true);
    coder.encodeString("text", "3.5");
    coder.encodeRect("rect", QRectF(0, 0, 1, 1));
    coder.encodeObject("null", nullptr);
    // An invalid colour is encoded on purpose: reading it has to give the fallback, as a missing
    // colour would.
    coder.encodeColor("noColor", QColor());
    auto in = reader(coder.finishEncoding());
    ASSERT_TRUE(in);

    // Numbers convert among themselves.
    EXPECT_EQ(in->decodeDouble("int"), 7.0);
    // The fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ(in->decodeInt("real"), 2);
    EXPECT_EQ(in->decodeInt("flag"), 1);
    EXPECT_TRUE(in->decodeBool("int"));
    // NaN cannot become a whole number, so the fallback of -1 is returned.
    EXPECT_EQ(in->decodeInt("nan", -1), -1);
    // Anything else is the fallback, never a conversion from text.
    EXPECT_EQ(in->decodeDouble("text", 1.25), 1.25);
    // The stored text is "3.5", yet the result is the default of 0.0.
    EXPECT_EQ(in->decodeDouble("text"), 0.0);
    EXPECT_EQ(in->decodeString("int", "fallback"), "fallback");
    // A rectangle has a width and a height, but it is not accepted as a size.
    EXPECT_EQ(in->decodeSize("rect", QSizeF(2, 3)), QSizeF(2, 3));
    EXPECT_EQ(in->decodeObject("rect"), nullptr);
    EXPECT_TRUE(in->decodeObjects("int").empty());
    EXPECT_TRUE(in->decodeMap("rect").isEmpty());
    EXPECT_EQ(in->decodeColor("noColor", Qt::red), QColor(Qt::red));

    EXPECT_FALSE(in->containsValueForKey("missing"));
    // A null object is written under its key, so the key is present. It decodes to the same null
    // pointer as a missing one, and only this call tells them apart.
    EXPECT_TRUE(in->containsValueForKey("null"));
    EXPECT_EQ(in->decodeObject("null"), nullptr);
    EXPECT_EQ(in->decodeInt("missing", 42), 42);
    EXPECT_EQ(in->decodeDouble("missing"), 0.0);
    EXPECT_FALSE(in->decodeBool("missing"));
    EXPECT_TRUE(in->decodeString("missing").isEmpty());
    EXPECT_FALSE(in->decodeValue("missing").isValid());
    // Missing and mistyped keys are normal for a reader and leave the error state alone.
    EXPECT_FALSE(in->hasError());
}

TEST(KeyedArchive, SharedChildrenAndCyclesKeepTheirIdentity)
{
    auto root = std::make_shared<TestNode>();
    auto a = std::make_shared<TestNode>();
    auto b = std::make_shared<TestNode>();
    auto shared = std::make_shared<TestNode>();
    root->name = "root";
    a->name = "a";
    b->name = "b";
    shared->name = "shared";
    root->children = {a, b};
    a->link = shared;
    b->link = shared;
    shared->link = root; // a cycle back to the root
    // The shared node can now be reached in three ways, from a, from b and from a value inside the
    // map, and the root from two. Objects held in plain values must resolve to the same instances
    // as those held in links.
    root->values = {{"again", QVariant::fromValue(ArchivablePtr(shared))},
        {"self", QVariant::fromValue(ArchivablePtr(root))}};

    QString error;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(root, &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    // The bytes are complete by now, so the source graph can be taken apart. Doing this before
    // archiving would clear the links that the test is about.
    breakCycles(root);

    auto decoded = std::dynamic_pointer_cast<TestNode>(KeyedUnarchiver::unarchiveRootObject(data, &error));
    ASSERT_TRUE(decoded) << error.toStdString();
    ASSERT_EQ(decoded->children.size(), 2u);
    // These are references into the children list, so they must not be used after breakCycles
    // clears it at the end.
    const auto& da = decoded->children[0];
    const auto& db = decoded->children[1];
    EXPECT_EQ(decoded->name, "root");
    EXPECT_EQ(da->name, "a");
    EXPECT_EQ(db->name, "b");
    ASSERT_TRUE(da->link);
    EXPECT_EQ(da->link, db->link); // the shared child is one object
    EXPECT_EQ(std::static_pointer_cast<TestNode>(da->link)->name, "shared");
    EXPECT_EQ(std::static_pointer_cast<TestNode>(da->link)->link, decoded); // the cycle closes on the root
    EXPECT_EQ(decoded->values.value("again").value<ArchivablePtr>(), da->link);
    EXPECT_EQ(decoded->values.value("self").value<ArchivablePtr>(), decoded);
    breakCycles(decoded);
}

TEST(KeyedArchive, EncodingFailuresAreReported)
{
    // Has a class name that was never registered. Such an object could not be created again on
    // reading, so encoding it has to fail.
    struct Unregistered : fm::Archivable {
        QString archiveClassName() const override { return "NeverRegistered"; }
        void encodeWithCoder(KeyedArchiver&) const override { }
        void initWithCoder(KeyedUnarchiver&) override { }
    };
    // Inherits the registered class name of TestNode, so the one failure is the error it records
    // itself while being encoded.
    struct Failing : TestNode {
        void encodeWithCoder(KeyedArchiver& coder) const override
        {
            coder.recordError("copying the media file failed");
        }
    };
    const QList<std::pair<const char*, std::function<void(KeyedArchiver&)>>> cases {
        {"not registered", [](KeyedArchiver& c) { c.encodeObject("o", std::make_shared<Unregistered>()); }},
        {"NeverRegistered",
            [](KeyedArchiver& c) {
                // The object sits inside a list of plain values, which shows that the class check
                // also applies there and that the message names the class.
                c.encodeValue("list",
                    QVariantList {QVariant::fromValue(ArchivablePtr(std::make_shared<Unregistered>()))});
            }},
        {"cannot be archived", [](KeyedArchiver& c) { c.encodeValue("url", QUrl("file:///x")); }},
        {"media file failed", [](KeyedArchiver& c) { c.encodeObject("o", std::make_shared<Failing>()); }},
        {"after the archive was finished",
            [](KeyedArchiver& c) {
                // Finishing closes the archive. The key that follows comes too late and must be
                // reported, not silently dropped.
                c.finishEncoding();
                c.encodeInt("late", 1);
            }},
    };
    for (const auto& [expected, encode] : cases) {
        KeyedArchiver coder;
        encode(coder);
        coder.finishEncoding();
        EXPECT_TRUE(coder.hasError()) << expected;
        EXPECT_TRUE(coder.errorString().contains(expected)) << coder.errorString().toStdString();
    }

    QString error;
    // The convenience call returns no bytes at all when an object reports an error, so a caller
    // never receives half an archive.
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(std::make_shared<Failing>(), &error).isEmpty());
    EXPECT_TRUE(error.contains("media file failed"));
}

TEST(KeyedArchive, NestingDeeperThanTheLimitIsAnErrorNotAStackOverflow)
{
    auto head = std::make_shared<TestNode>();
    auto tail = head;
    // Each turn hangs one more node on the end of the chain, so it ends up with ten links more
    // than the limit. Encoding follows links from object to object and has to give up before the
    // stack does.
    for (int i = 0; i < KeyedArchiver::kMaxNesting + 10; ++i) {
        tail->link = std::make_shared<TestNode>();
        tail = std::static_pointer_cast<TestNode>(tail->link);
    }
    QString error;
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(head, &error).isEmpty());
    EXPECT_TRUE(error.contains("deeper")) << error.toStdString();

    // The same chain written by hand is refused on reading.
    plist_t objects = plist_new_array();
    // Entry 0 of the table is the null object. Real objects therefore start at 1, and object i
    // sits at index i.
    plist_array_append_item(objects, plist_new_string("$null"));
    const int count = KeyedArchiver::kMaxNesting + 10;
    for (int i = 1; i <= count; ++i) {
        // Node 1 links to UID 2, node 2 to UID 3 and so on, while the last one links to 0, which
        // is null. The archive is well formed apart from its depth.
        plist_array_append_item(objects,
            nodeObject("TestNode", {{"link", plist_new_uid(i < count ? static_cast<uint64_t>(i + 1) : 0)}}));
    }
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    ArchivablePtr root
        = KeyedUnarchiver::unarchiveRootObject(binaryPlist(archiveSkeleton(top, objects)), &error);
    EXPECT_EQ(root, nullptr);
    EXPECT_TRUE(error.contains("deeper")) << error.toStdString();
}

TEST(KeyedArchive, CoderCarriesCallerContextToTheObjects)
{
    struct Counter {
        int saved = 0;
    };
    // Replaces the encoding of TestNode entirely, so only the "folder" key is written for each
    // object. It keeps the registered class name, which lets the archive finish without an error.
    struct Counting : TestNode {
        void encodeWithCoder(KeyedArchiver& coder) const override
        {
            // The result is null when the context is empty or holds another type, so an object can
            // also be encoded by a coder without a counter.
            if (Counter* c = coder.contextAs<Counter>()) {
                ++c->saved;
            }
            coder.encodeString("folder", coder.userInfo().value("folder").toString());
        }
    };
    KeyedArchiver coder;
    // The coder keeps its own Counter, so the count has to be read back through contextAs. Context
    // and user info must be set before the objects are encoded, as they look at both while
    // encoding.
    coder.context() = Counter {};
    coder.userInfo().insert("folder", "/tmp/save");
    coder.encodeObjects(
        "items", std::vector<ArchivablePtr> {std::make_shared<Counting>(), std::make_shared<Counting>()});
    coder.finishEncoding();
    EXPECT_FALSE(coder.hasError());
    ASSERT_NE(coder.contextAs<Counter>(), nullptr);
    // Each of the two items raised the count once.
    EXPECT_EQ(coder.contextAs<Counter>()->saved, 2);
    EXPECT_EQ(coder.contextAs<int>(), nullptr);
}

TEST(KeyedArchive, MalformedArchivesAreRefusedWithAReason)
{
    // Wraps a value as the "root" key, the one that unarchiveRootObject looks up.
    auto top = [](plist_t rootValue) {
        plist_t t = plist_new_dict();
        plist_dict_set_item(t, "root", rootValue);
        return t;
    };
    // Puts the null entry first, so the first item passed in gets UID 1.
    auto objects = [](std::initializer_list<plist_t> items) {
        plist_t a = plist_new_array();
        plist_array_append_item(a, plist_new_string("$null"));
        for (plist_t i : items) {
            plist_array_append_item(a, i);
        }
        return a;
    };
    struct Case {
        const char* expected;
        // A function and not a finished tree: each tree is built when its case runs, and
        // binaryPlist then takes it over.
        std::function<plist_t()> make;
    };
    // Each expected text is a part of the reason given. In the first case UID 5 points into a
    // table that holds nothing but the null entry at index 0.
    const std::vector<Case> cases {
        {"out of range", [&] { return archiveSkeleton(top(plist_new_uid(5)), objects({})); }},
        {"not a dictionary",
            [&] { return archiveSkeleton(top(plist_new_uid(1)), objects({plist_new_string("x")})); }},
        {"no class name",
            [&] { return archiveSkeleton(top(plist_new_uid(1)), objects({nodeObject(nullptr, {})})); }},
        {"unknown class",
            [&] { return archiveSkeleton(top(plist_new_uid(1)), objects({nodeObject("NoSuchClass", {})})); }},
        {"cannot be read",
            [&] {
                // A rectangle whose x is text. It lies in a map inside a TestNode, so a broken
                // value deep in the graph must make the whole read fail; it is not treated like a
                // mistyped key, which only gives a fallback.
                plist_t bad = nodeObject("$rect", {{"x", plist_new_string("left")}});
                return archiveSkeleton(top(plist_new_uid(1)),
                    objects({nodeObject("TestNode", {{"values", nodeObject(nullptr, {{"r", bad}})}})}));
            }},
        {"not a keyed archive", [&] { return plist_new_array(); }},
        {"not a keyed archive",
            [&] {
                // UID 0 as root would by itself give "no root object", as the last case shows. The
                // other message proves that the format name is checked before the root is looked
                // up; the version and top-level cases rely on the same order.
                plist_t r = archiveSkeleton(top(plist_new_uid(0)), objects({}));
                plist_dict_set_item(r, "$archiver", plist_new_string("SomethingElse"));
                return r;
            }},
        {"version",
            [&] {
                plist_t r = archiveSkeleton(top(plist_new_uid(0)), objects({}));
                // Replaces the 1 that the skeleton wrote with a version the reader does not know.
                plist_dict_set_item(r, "$version", plist_new_uint(99));
                return r;
            }},
        {"no top-level keys",
            [&] {
                plist_t r = archiveSkeleton(top(plist_new_uid(0)), objects({}));
                plist_dict_remove_item(r, "$top");
                return r;
            }},
        {"no root object", [&] { return archiveSkeleton(top(plist_new_uid(0)), objects({})); }},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(KeyedUnarchiver::unarchiveRootObject(binaryPlist(c.make()), &error), nullptr) << c.expected;
        EXPECT_TRUE(error.contains(c.expected)) << c.expected << " / " << error.toStdString();
    }
}

TEST(KeyedArchive, AnObjectThatRefersToItselfDecodesToItself)
{
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    // The node at index 1 names UID 1 both as its link and as its only child. A reader has to make
    // the object known under its index before it reads the fields, or it would start on the same
    // entry again without end.
    plist_array_append_item(objects,
        nodeObject("TestNode",
            {{"name", plist_new_string("loop")}, {"link", plist_new_uid(1)}, {"children", [] {
                                                                                  plist_t a
                                                                                      = plist_new_array();
                                                                                  plist_array_append_item(
                                                                                      a, plist_new_uid(1));
                                                                                  return a;
                                                                              }()}}));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    QString error;
    auto node = std::dynamic_pointer_cast<TestNode>(
        KeyedUnarchiver::unarchiveRootObject(binaryPlist(archiveSkeleton(top, objects)), &error));
    ASSERT_TRUE(node) << error.toStdString();
    // Pointer equality: a second TestNode with the same name would not pass.
    EXPECT_EQ(node->link, node);
    ASSERT_EQ(node->children.size(), 1u);
    EXPECT_EQ(node->children[0], node);
    // The node holds two shared pointers to itself, so it would never be freed without this.
    breakCycles(node);
}
