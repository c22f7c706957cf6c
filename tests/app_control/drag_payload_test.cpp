// The timeline's own drag payloads (this process only), index lists and files. The
// template payload has a test file of its own.
#include "Fenmoor/Source/Control/DragPayload.h"
#include "platform/foundation/PlainArchive.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

// The dictionary travels with a token of the running process beside it, and reading compares that
// token before handing anything back. The cases go from a full round trip to the same dictionary
// without a token and then with a foreign one.
TEST(DragPayload, OwnPayloadsOnlyFromThisProcess)
{
    const QVariantMap cells {
        {QStringLiteral("TemplateLocalNum"), 2}, {QStringLiteral("PhotosGragInfo"), QVariantList {3, 1}}};
    QMimeData data;
    fm::drag::setOwnPayload(data, fm::drag::kPhotoItemPasteboard, cells);
    const std::optional<QVariantMap> back = fm::drag::ownPayloadOf(data, fm::drag::kPhotoItemPasteboard);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value(QStringLiteral("TemplateLocalNum")).toInt(), 2);
    EXPECT_EQ(back->value(QStringLiteral("PhotosGragInfo")).toList().size(), 2);
    // The key that carries the token is taken out again on reading, so the caller sees just the
    // entries that were put in.
    EXPECT_FALSE(back->contains(QStringLiteral("FenmoorDragSource")));
    EXPECT_FALSE(fm::drag::ownPayloadOf(data, fm::drag::kTemplatePhotoItemPasteboard)) << "another type";

    // The same dictionary from elsewhere: no token, or another process's.
    QVariantMap foreign = cells;
    EXPECT_FALSE(fm::drag::decodeOwnPayload(fm::PlainArchive::encode(foreign)));
    // The made-up token has the same 32 characters of length as a real one, so the refusal has to
    // come from its value and not from its shape.
    foreign.insert(QStringLiteral("FenmoorDragSource"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(fm::drag::decodeOwnPayload(fm::PlainArchive::encode(foreign)));
    EXPECT_EQ(fm::drag::processToken().size(), 32);
}

TEST(DragPayload, IndexListsAreWholeOrNothing)
{
    using List = QVariantList;
    struct Case {
        const char* what;
        QVariant list;
        int count;
        std::optional<std::vector<int>> expected;
    };
    // Valid indexes run from 0 to count - 1, so with a count of 4 the index 3 passes and 4 does
    // not. The accepted list comes back sorted: {3, 1} becomes {1, 3}. One bad entry refuses the
    // whole list, so {1, 4} gives no value rather than {1}. Entries must be integers by type, so
    // 1.0 is refused although it would convert.
    const std::vector<Case> cases {
        {"in range", List {3, 1}, 4, std::vector<int> {1, 3}},
        {"one", List {0}, 1, std::vector<int> {0}},
        {"a repeat", List {1, 1}, 4, std::nullopt},
        {"past the end", List {1, 4}, 4, std::nullopt},
        {"negative", List {-1}, 4, std::nullopt},
        {"a text", List {QStringLiteral("1")}, 4, std::nullopt},
        {"a real", List {1.0}, 4, std::nullopt},
        {"empty", List {}, 4, std::nullopt},
        {"not a list", 1, 4, std::nullopt},
        {"no cells", List {0}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fm::drag::indexList(c.list, c.count), c.expected) << c.what;
    }
}

TEST(DragPayload, FilesAreLocalUrlsOnly)
{
    QMimeData data;
    data.setImageData(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_TRUE(fm::drag::localFiles(data).isEmpty()) << "image data alone brings nothing";
    // The image is still in the same object, so pictures and URLs are present together here. The
    // web address is dropped, and the two local paths keep their order.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.jpg")),
        QUrl(QStringLiteral("https://example.org/c.jpg")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/d.mov"))});
    EXPECT_EQ(fm::drag::localFiles(data),
        (QStringList {QStringLiteral("/tmp/a b.jpg"), QStringLiteral("/tmp/d.mov")}));
}
