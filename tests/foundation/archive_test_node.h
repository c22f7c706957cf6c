#pragma once
// A small archivable object for the archiver tests: a name, one link to any object, a
// list of child nodes and a map of plain values (which may hold objects too).

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QVariantMap>

#include <memory>
#include <unordered_set>
#include <vector>

namespace fmtest {

class TestNode : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(TestNode)

public:
    QString name;
    fm::ArchivablePtr link;
    std::vector<std::shared_ptr<TestNode>> children;
    QVariantMap values;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override
    {
        coder.encodeString("name", name);
        coder.encodeObject("link", link);
        coder.encodeObjects("children", children);
        coder.encodeValue("values", values);
    }

    void initWithCoder(fm::KeyedUnarchiver& coder) override
    {
        name = coder.decodeString("name");
        link = coder.decodeObject("link");
        children = coder.decodeObjectsOf<TestNode>("children");
        values = coder.decodeMap("values");
    }
};

FM_REGISTER_ARCHIVABLE(TestNode)

inline void collectObjects(const QVariant& v, std::vector<fm::ArchivablePtr>& out)
{
    if (v.metaType() == QMetaType::fromType<fm::ArchivablePtr>()) {
        out.push_back(v.value<fm::ArchivablePtr>());
    } else if (v.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant& e : v.toList()) {
            collectObjects(e, out);
        }
    } else if (v.metaType().id() == QMetaType::QVariantMap) {
        for (const QVariant& e : v.toMap()) {
            collectObjects(e, out);
        }
    }
}

// Archived graphs may hold cycles, which shared pointers never free: tests clear every
// reference of every node reachable from root so that the leak checker stays quiet.
inline void breakCycles(const fm::ArchivablePtr& root)
{
    std::vector<fm::ArchivablePtr> pending {root};
    std::vector<std::shared_ptr<TestNode>> seen;
    std::unordered_set<const fm::Archivable*> visited;
    while (!pending.empty()) {
        fm::ArchivablePtr p = pending.back();
        pending.pop_back();
        auto node = std::dynamic_pointer_cast<TestNode>(p);
        if (!node || !visited.insert(node.get()).second) {
            continue;
        }
        seen.push_back(node);
        pending.push_back(node->link);
        pending.insert(pending.end(), node->children.begin(), node->children.end());
        collectObjects(node->values, pending);
    }
    for (const auto& node : seen) {
        node->link.reset();
        node->children.clear();
        node->values.clear();
    }
}

} // namespace fmtest
