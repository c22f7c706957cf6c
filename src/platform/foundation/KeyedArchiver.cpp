/*
 * Turns encode calls into a tree of libplist nodes, written at the end as a binary plist. An
 * encode call builds a node and passes it to State::set, which stores it in the dictionary current
 * points at: the top level, or the object whose encodeWithCoder is running. Objects go into a flat
 * list and are referred to by index. Problems are added to the owner's error list while encoding
 * goes on. finishEncoding or finishEncodingAsTree assembles the parts once; values encoded later
 * are refused with an error.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/ArchiveFormat.h"
#include "platform/foundation/PlistSupport.h"

#include <QBuffer>
#include <QVariantHash>

#include <unordered_map>

namespace fm {

using namespace archiveformat;
using plistsupport::PlistPtr;

// The tree under construction. The node functions return a node the caller owns, or nullptr once
// the reason is recorded; adding a node to a dictionary or array passes its ownership on.
struct KeyedArchiver::State {
    explicit State(KeyedArchiver* owner)
        : owner(owner)
        , errors(owner->errorList())
        , top(plist_new_dict())
        , current(top.get())
    {
        // Takes index 0, so the first real object gets UID 1.
        objects.emplace_back(plist_new_string(kNullObject));
    }

    KeyedArchiver* owner;
    QStringList& errors; // the owner's
    // Must stay declared before current, which the constructor fills from top.get().
    PlistPtr top;
    std::vector<PlistPtr> objects; // index = UID; 0 is the null object
    // Identity is the address: two equal objects at different addresses are stored twice.
    std::unordered_map<const Archivable*, quint64> uids;
    std::vector<ArchivablePtr> keepAlive; // so no address is reused while encoding
    plist_t current; // the dictionary being filled: top, or the object being encoded
    int depth = 0;
    bool finished = false;
    QByteArray result;

    // Takes ownership of node even when it is refused. The finished test comes first because
    // finishRoot leaves current null.
    void set(const QString& key, plist_t node)
    {
        if (finished) {
            plist_free(node);
            errors << QStringLiteral("key \"%1\" encoded after the archive was finished").arg(key);
            return;
        }
        // A null node means its maker already recorded the reason; the key is left out.
        if (node) {
            plist_dict_set_item(current, escapeKey(key).toUtf8().constData(), node);
        }
    }

    static plist_t nullNode() { return plist_new_uid(0); }

    // Takes over the nodes in fields. Names are written without escapeKey, since the class key
    // must keep its reserved form.
    static plist_t tagged(const char* tag, std::initializer_list<std::pair<const char*, plist_t>> fields)
    {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, kClassKey, plist_new_string(tag));
        for (const auto& [name, node] : fields) {
            plist_dict_set_item(dict, name, node);
        }
        return dict;
    }

    static plist_t dateNode(const QDateTime& v)
    {
        if (!v.isValid()) {
            return nullNode();
        }
        // Times before 1970 are negative and wrap in the cast: -1000 ms is stored as
        // 18446744073709550616, so a reader must cast back to a signed 64-bit integer.
        return tagged(kDateTag, {{"ms", plist_new_uint(static_cast<uint64_t>(v.toMSecsSinceEpoch()))}});
    }

    static plist_t rectNode(const QRectF& r)
    {
        return tagged(kRectTag,
            {{"x", plist_new_real(r.x())}, {"y", plist_new_real(r.y())}, {"w", plist_new_real(r.width())},
                {"h", plist_new_real(r.height())}});
    }

    static plist_t sizeNode(const QSizeF& s)
    {
        return tagged(kSizeTag, {{"w", plist_new_real(s.width())}, {"h", plist_new_real(s.height())}});
    }

    static plist_t pointNode(const QPointF& p)
    {
        return tagged(kPointTag, {{"x", plist_new_real(p.x())}, {"y", plist_new_real(p.y())}});
    }

    static plist_t colorNode(const QColor& c)
    {
        if (!c.isValid()) {
            return nullNode();
        }
        float r = 0;
        float g = 0;
        float b = 0;
        float a = 0;
        // HSV, HSL and CMYK colours are converted, so the same four fields serve them too; opaque
        // red gives 1, 0, 0, 1.
        c.toRgb().getRgbF(&r, &g, &b, &a);
        return tagged(kColorTag,
            {{"r", plist_new_real(r)}, {"g", plist_new_real(g)}, {"b", plist_new_real(b)},
                {"a", plist_new_real(a)}});
    }

    plist_t imageNode(const QImage& image, const QString& key)
    {
        if (image.isNull()) {
            return nullNode();
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            errors << QStringLiteral("key \"%1\": the image could not be encoded as PNG").arg(key);
            return nullptr;
        }
        return tagged(
            kImageTag, {{"png", plist_new_data(png.constData(), static_cast<uint64_t>(png.size()))}});
    }

    // Returns a UID reference; the contents go into objects. For a root A holding B, A gets 1 and
    // B gets 2; if B points back to A, the lookup answers 1 without encoding A again.
    plist_t objectNode(const ArchivablePtr& object, const QString& key)
    {
        if (!object) {
            return nullNode();
        }
        if (auto it = uids.find(object.get()); it != uids.end()) {
            return plist_new_uid(it->second);
        }
        const QString className = object->archiveClassName();
        if (className.isEmpty() || !ArchiveRegistry::isRegistered(className)) {
            errors << QStringLiteral("key \"%1\": class \"%2\" is not registered and could not be read back")
                          .arg(key, className);
            return nullptr;
        }
        // Bounds the recursion through encodeWithCoder: 256 objects may be open at once, and a new
        // one inside them is refused. An object already stored has returned above, whatever the
        // depth.
        if (depth >= KeyedArchiver::kMaxNesting) {
            errors << QStringLiteral("key \"%1\": objects nest deeper than %2 levels")
                          .arg(key)
                          .arg(KeyedArchiver::kMaxNesting);
            return nullptr;
        }
        const quint64 uid = objects.size();
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, kClassKey, plist_new_string(className.toUtf8().constData()));
        // objects owns dict from here on. The raw pointer stays good when the vector grows, as
        // only the owners move, not the nodes.
        objects.emplace_back(dict);
        // Registered before its keys are written, so a cycle back to it finds its UID.
        uids.emplace(object.get(), uid);
        keepAlive.push_back(object);

        // Points set at the new object while it encodes. The old target waits on the stack, so
        // nested objects return to their parents in turn.
        plist_t saved = current;
        current = dict;
        ++depth;
        // Caught here so that depth and current are restored below. The object stays listed with
        // the keys it wrote so far, and its UID is still returned.
        try {
            object->encodeWithCoder(*owner);
        } catch (const std::exception& e) {
            errors << QStringLiteral("key \"%1\": %2 failed to encode: %3").arg(key, className, e.what());
        }
        --depth;
        current = saved;
        return plist_new_uid(uid);
    }

    template <class Map> plist_t mapNode(const Map& map, const QString& key, int level)
    {
        PlistPtr dict(plist_new_dict());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t child = valueNode(it.value(), key, level + 1);
            // One bad value drops the whole dictionary; dict frees the children added so far.
            if (!child) {
                return nullptr;
            }
            plist_dict_set_item(dict.get(), escapeKey(it.key()).toUtf8().constData(), child);
        }
        return dict.release();
    }

    // All or nothing, like mapNode: leaving out one element would shift the positions of those
    // after it.
    plist_t listNode(const QVariantList& list, const QString& key, int level)
    {
        PlistPtr array(plist_new_array());
        for (const QVariant& element : list) {
            plist_t child = valueNode(element, key, level + 1);
            if (!child) {
                return nullptr;
            }
            plist_array_append_item(array.get(), child);
        }
        return array.release();
    }

    // nullptr (with the reason in errors) for a value the archive cannot hold.
    plist_t valueNode(const QVariant& value, const QString& key, int level)
    {
        // Counts containers: encodeValue starts at 1, so level 256 passes and 257 fails. Values an
        // object encodes through encodeValue start again at 1, with depth limiting the objects
        // themselves.
        if (level > KeyedArchiver::kMaxNesting) {
            errors << QStringLiteral("key \"%1\": values nest deeper than %2 levels")
                          .arg(key)
                          .arg(KeyedArchiver::kMaxNesting);
            return nullptr;
        }
        if (!value.isValid()) {
            return nullNode();
        }
        const QMetaType type = value.metaType();
        // Tested apart from the switch because a custom type gets its id at run time, which cannot
        // be a case label.
        if (type == QMetaType::fromType<ArchivablePtr>()) {
            return objectNode(value.value<ArchivablePtr>(), key);
        }
        switch (type.id()) {
        case QMetaType::QDateTime:
            return dateNode(value.toDateTime());
        case QMetaType::QRectF:
        case QMetaType::QRect:
            return rectNode(value.toRectF());
        case QMetaType::QSizeF:
        case QMetaType::QSize:
            return sizeNode(value.toSizeF());
        case QMetaType::QPointF:
        case QMetaType::QPoint:
            return pointNode(value.toPointF());
        case QMetaType::QColor:
            return colorNode(value.value<QColor>());
        case QMetaType::QImage:
            return imageNode(value.value<QImage>(), key);
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return listNode(value.toList(), key, level);
        case QMetaType::QVariantMap:
            return mapNode(value.toMap(), key, level);
        case QMetaType::QVariantHash:
            return mapNode(value.toHash(), key, level);
        default:
            break;
        }
        bool handled = false;
        QString why;
        // Three outcomes: a node; handled false for an unsupported type; or handled true with no
        // node, where why gives the reason.
        plist_t node = plistsupport::newScalarNode(value, &handled, &why);
        if (!handled) {
            errors
                << QStringLiteral("key \"%1\": a value of type %2 cannot be archived").arg(key, type.name());
        } else if (!node) {
            errors << QStringLiteral("key \"%1\": %2").arg(key, why);
        }
        return node;
    }

    // The whole archive as one plist tree; null when it was finished before.
    PlistPtr finishRoot()
    {
        if (finished) {
            return nullptr;
        }
        finished = true;
        PlistPtr root(plist_new_dict());
        plist_dict_set_item(root.get(), kArchiverKey, plist_new_string(kArchiverName));
        plist_dict_set_item(root.get(), kVersionKey, plist_new_uint(kVersion));
        plist_dict_set_item(root.get(), kTopKey, top.release());
        plist_t array = plist_new_array();
        // The order must be kept, as an object's position in this array is its UID.
        for (PlistPtr& object : objects) {
            plist_array_append_item(array, object.release());
        }
        objects.clear();
        plist_dict_set_item(root.get(), kObjectsKey, array);
        current = nullptr;
        return root;
    }

    // Keeps the bytes for repeat calls. After finishEncodingAsTree there are none to keep, so this
    // returns an empty array and records nothing.
    QByteArray finish()
    {
        if (finished) {
            return result;
        }
        const PlistPtr root = finishRoot();
        result = plistsupport::toBinary(root.get());
        if (result.isEmpty()) {
            errors << QStringLiteral("libplist could not write the archive");
        }
        return result;
    }
};

struct KeyedArchiver::Tree::Root {
    PlistPtr node;
};

KeyedArchiver::Tree::Tree(std::unique_ptr<Root> root)
    : root_(std::move(root))
{ }

// Defined here, where Root is complete, because unique_ptr needs the full type to delete it.
KeyedArchiver::Tree::~Tree() = default;

QByteArray KeyedArchiver::Tree::toBinary() const
{
    return root_ && root_->node ? plistsupport::toBinary(root_->node.get()) : QByteArray();
}

std::unique_ptr<KeyedArchiver::Tree> KeyedArchiver::finishEncodingAsTree()
{
    PlistPtr root = d_->finishRoot();
    if (!root) {
        d_->errors << QStringLiteral("the archive was finished before");
        return nullptr;
    }
    return std::unique_ptr<Tree>(new Tree(std::make_unique<Tree::Root>(Tree::Root {std::move(root)})));
}

KeyedArchiver::KeyedArchiver()
    : d_(std::make_unique<State>(this))
{ }

KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeBool(const QString& key, bool value)
{
    d_->set(key, plist_new_bool(value ? 1 : 0));
}

// Negative values wrap in the cast: -1 is stored as 18446744073709551615.
void KeyedArchiver::encodeInt(const QString& key, qint64 value)
{
    d_->set(key, plist_new_uint(static_cast<uint64_t>(value)));
}

void KeyedArchiver::encodeDouble(const QString& key, double value)
{
    d_->set(key, plist_new_real(value));
}

void KeyedArchiver::encodeString(const QString& key, const QString& value)
{
    d_->set(key, plistsupport::newStringNode(value));
}

void KeyedArchiver::encodeData(const QString& key, const QByteArray& value)
{
    d_->set(key, plist_new_data(value.constData(), static_cast<uint64_t>(value.size())));
}

void KeyedArchiver::encodeDate(const QString& key, const QDateTime& value)
{
    d_->set(key, State::dateNode(value));
}
void KeyedArchiver::encodeRect(const QString& key, const QRectF& value)
{
    d_->set(key, State::rectNode(value));
}
void KeyedArchiver::encodeSize(const QString& key, const QSizeF& value)
{
    d_->set(key, State::sizeNode(value));
}
void KeyedArchiver::encodePoint(const QString& key, const QPointF& value)
{
    d_->set(key, State::pointNode(value));
}
void KeyedArchiver::encodeColor(const QString& key, const QColor& value)
{
    d_->set(key, State::colorNode(value));
}

void KeyedArchiver::encodeImage(const QString& key, const QImage& value)
{
    d_->set(key, d_->imageNode(value, key));
}

void KeyedArchiver::encodeObject(const QString& key, const ArchivablePtr& object)
{
    d_->set(key, d_->objectNode(object, key));
}

// A null entry is kept as UID 0, so positions hold. One refused object drops the whole list and
// leaves the key unwritten.
void KeyedArchiver::encodeObjects(const QString& key, const std::vector<ArchivablePtr>& objects)
{
    PlistPtr array(plist_new_array());
    for (const ArchivablePtr& object : objects) {
        plist_t node = d_->objectNode(object, key);
        if (!node) {
            return;
        }
        plist_array_append_item(array.get(), node);
    }
    d_->set(key, array.release());
}

void KeyedArchiver::encodeValue(const QString& key, const QVariant& value)
{
    d_->set(key, d_->valueNode(value, key, 1));
}

QByteArray KeyedArchiver::finishEncoding()
{
    return d_->finish();
}

// A null root is no error and gives an archive whose root is null. Any recorded error, even from a
// deeply nested object, discards the bytes.
QByteArray KeyedArchiver::archivedDataWithRootObject(const ArchivablePtr& root, QString* error)
{
    KeyedArchiver coder;
    coder.encodeObject(QString::fromLatin1(kRootKey), root);
    QByteArray data = coder.finishEncoding();
    if (coder.hasError()) {
        if (error) {
            *error = coder.errorString();
        }
        return {};
    }
    return data;
}

} // namespace fm
