// An archive finished as a tree and written as bytes on another thread reads back like
// one finished as bytes.
#include "foundation/archive_test_node.h"

#include <gtest/gtest.h>

#include <thread>

TEST(KeyedArchiveTree, BytesWrittenOnAnotherThreadReadBackAsTheSameArchive)
{
    auto makeGraph = [] {
        auto root = std::make_shared<fmtest::TestNode>();
        root->name = "root";
        for (int i = 0; i < 50; ++i) {
            auto child = std::make_shared<fmtest::TestNode>();
            child->name = QString("child %1").arg(i);
            child->link = root; // a cycle back to the root
            child->values = {{"n", i}, {"text", "\u00e9t\u00e9"}};
            root->children.push_back(child);
        }
        return root;
    };
    const auto graph = makeGraph();
    fm::KeyedArchiver asBytes;
    asBytes.encodeObject("root", graph);
    const QByteArray expected = asBytes.finishEncoding();

    fm::KeyedArchiver asTree;
    asTree.encodeObject("root", graph);
    std::unique_ptr<fm::KeyedArchiver::Tree> tree = asTree.finishEncodingAsTree();
    ASSERT_TRUE(tree);
    EXPECT_FALSE(asTree.hasError());
    QByteArray written;
    std::thread([&] { written = tree->toBinary(); }).join();
    EXPECT_EQ(written, expected);

    const auto back
        = std::dynamic_pointer_cast<fmtest::TestNode>(fm::KeyedUnarchiver::unarchiveRootObject(written));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->children.size(), 50u);
    EXPECT_EQ(back->children[7]->link, back);
    for (const auto& node : {graph, back}) {
        for (auto& child : node->children) {
            child->link.reset(); // break the cycle
        }
    }

    // Finished once only.
    EXPECT_EQ(asTree.finishEncodingAsTree(), nullptr);
    EXPECT_TRUE(asTree.hasError());
}
