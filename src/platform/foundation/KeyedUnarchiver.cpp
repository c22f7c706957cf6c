/*
 * Turns the bytes of a keyed archive back into live objects and Qt values. fromData checks the
 * outer structure and indexes the object table, and the decode calls then look keys up in one
 * shared "current" dictionary. Resolving an object reference creates the object, makes its record
 * current and runs its initWithCoder, which calls the same decode methods again, so control
 * recurses through the object graph. Creation marks, nesting levels and the error list are shared
 * by the whole recursion, so they must be restored or kept in step on the way out.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/ArchiveFormat.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PlistSupport.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace fm {

using namespace archiveformat;
using plistsupport::PlistPtr;

namespace {

// The tag of a typed value, or an empty string for a plain dictionary.
QString tagOf(plist_t dict)
{
    return plistsupport::stringValue(plist_dict_get_item(dict, kClassKey));
}

// A number field of a tagged value; integers are accepted too.
bool numberField(plist_t dict, const char* name, double* out)
{
    // On false, *out keeps its old value. Booleans and strings are refused by the type test, so
    // such a field makes the whole tagged value unreadable.
    plist_t node = plist_dict_get_item(dict, name);
    const QVariant v = node ? plistsupport::scalarValue(node) : QVariant();
    const int type = v.metaType().id();
    if (type != QMetaType::Double && type != QMetaType::LongLong) {
        return false;
    }
    *out = v.toDouble();
    return true;
}

// An invalid variant stands for a missing key, another type or an unreadable tagged value; all
// three end in the caller's fallback.
template <class T> T valueOr(const QVariant& v, const T& fallback)
{
    return v.isValid() ? v.value<T>() : fallback;
}

} // namespace

// Everything one unarchiver knows while decoding. The node pointers are borrowed from the tree
// held by root, so they are good only as long as root is.
struct KeyedUnarchiver::State {
    explicit State(KeyedUnarchiver* owner)
        : owner(owner)
        , errors(owner->errorList())
    { }

    KeyedUnarchiver* owner;
    QStringList& errors; // the owner's
    PlistPtr root;
    plist_t top = nullptr;
    plist_t objects = nullptr;
    quint64 objectCount = 0;
    // The object table's nodes by UID: libplist walks an array parsed from a file from
    // its start for every index, which made reading an archive of many objects quadratic.
    std::vector<plist_t> objectNodes;
    std::vector<ArchivablePtr> decoded; // by UID
    std::vector<char> started; // by UID: creation was attempted (done or in progress)
    std::vector<int> level; // by UID: its nesting level while its keys are read, else -1
    // The dictionary that key lookups read: the top-level keys at first, then the record of
    // whichever object is running its initWithCoder.
    plist_t current = nullptr;
    // How many objects are being read right now; also the level the next object gets.
    int depth = 0;
    // The lowest level of an object still being read that a reference has led back to.
    int lowestReferredBack = std::numeric_limits<int>::max();

    // Callers pass plain keys and the archive stores escaped ones, so the key is escaped here;
    // allKeys does the reverse.
    plist_t node(const QString& key) const
    {
        return plist_dict_get_item(current, escapeKey(key).toUtf8().constData());
    }

    // Resolves a UID to its one object: from the decoded table if it was met before, otherwise by
    // creating it and reading its keys, which may call this method again for its children.
    ArchivablePtr object(quint64 uid)
    {
        // UID 0 is the null object, a normal value, so it records no error.
        if (uid == 0) {
            return nullptr;
        }
        // Guards the indexing of every table below. With 5 objects, UIDs 1 to 4 pass and 5 is
        // refused.
        if (uid >= objectCount) {
            errors << QStringLiteral("object reference %1 is out of range (%2 objects)")
                          .arg(uid)
                          .arg(objectCount);
            return nullptr;
        }
        // Tests started rather than decoded, since a failed record has a null entry: a second
        // reference to it gives null again without repeating the error. A level of 0 or more means
        // the object is still being read, so this reference closes a cycle.
        if (started[uid]) {
            if (level[uid] >= 0) {
                lowestReferredBack = std::min(lowestReferredBack, level[uid]);
            }
            return decoded[uid];
        }
        started[uid] = 1;
        plist_t dict = objectNodes[uid];
        if (!dict || plist_get_node_type(dict) != PLIST_DICT) {
            errors << QStringLiteral("object %1 is not a dictionary").arg(uid);
            return nullptr;
        }
        const QString className = tagOf(dict);
        if (className.isEmpty()) {
            errors << QStringLiteral("object %1 has no class name").arg(uid);
            return nullptr;
        }
        // Each nested object adds several stack frames, so a long chain of references in a damaged
        // archive must end here. Levels 0 to kMaxNesting - 1 are allowed.
        if (depth >= KeyedArchiver::kMaxNesting) {
            errors << QStringLiteral("objects nest deeper than %1 levels").arg(KeyedArchiver::kMaxNesting);
            return nullptr;
        }
        ArchivablePtr created = ArchiveRegistry::create(className);
        if (!created) {
            errors << QStringLiteral("object %1 has the unknown class \"%2\"").arg(uid).arg(className);
            return nullptr;
        }
        // Known before its keys are read, so a child that refers back gets this pointer.
        decoded[uid] = created;
        // Saved on the stack because the parent is still in the middle of its own decode calls and
        // must find its own keys again afterwards.
        plist_t saved = current;
        current = dict;
        level[uid] = depth;
        ++depth;
        // A throwing object must not skip the lines after the block: current would stay on the
        // child's record and depth would stay one too high. The object remains registered, and the
        // recorded error marks the archive as faulty.
        try {
            created->initWithCoder(*owner);
        } catch (const std::exception& e) {
            errors << QStringLiteral("object %1 (%2) failed to decode: %3").arg(uid).arg(className, e.what());
        }
        --depth;
        // From here on a reference to this object is an ordinary shared one, not a way back to an
        // object being read.
        level[uid] = -1;
        current = saved;
        return created;
    }

    // A missing node or one that is not a reference gives null without an error, as for a wrong
    // type.
    ArchivablePtr objectAt(plist_t n)
    {
        if (!n || plist_get_node_type(n) != PLIST_UID) {
            return nullptr;
        }
        uint64_t uid = 0;
        plist_get_uid_val(n, &uid);
        return object(uid);
    }

    // Builds the Qt value a tag names. Each branch returns only when all its fields are good;
    // otherwise control falls out of the chain to the error at the end, as it does for an unknown
    // tag.
    QVariant tagged(plist_t dict, const QString& tag)
    {
        double a = 0;
        double b = 0;
        double c = 0;
        double d = 0;
        if (tag == QLatin1String(kDateTag)) {
            const QVariant ms = plistsupport::scalarValue(plist_dict_get_item(dict, "ms"));
            if (ms.metaType().id() == QMetaType::LongLong) {
                const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), QTimeZone::utc());
                if (date.isValid()) {
                    return date;
                }
            }
        } else if (tag == QLatin1String(kRectTag)) {
            if (numberField(dict, "x", &a) && numberField(dict, "y", &b) && numberField(dict, "w", &c)
                && numberField(dict, "h", &d)) {
                return QRectF(a, b, c, d);
            }
        } else if (tag == QLatin1String(kSizeTag)) {
            if (numberField(dict, "w", &a) && numberField(dict, "h", &b)) {
                return QSizeF(a, b);
            }
        } else if (tag == QLatin1String(kPointTag)) {
            if (numberField(dict, "x", &a) && numberField(dict, "y", &b)) {
                return QPointF(a, b);
            }
        } else if (tag == QLatin1String(kColorTag)) {
            if (numberField(dict, "r", &a) && numberField(dict, "g", &b) && numberField(dict, "b", &c)
                && numberField(dict, "a", &d)) {
                // Forces each channel into 0 to 1: 1.5 becomes 1 and -0.2 becomes 0. The finite
                // test comes first because std::clamp lets NaN through; infinities also become 0.
                auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
                return QColor::fromRgbF(static_cast<float>(unit(a)), static_cast<float>(unit(b)),
                    static_cast<float>(unit(c)), static_cast<float>(unit(d)));
            }
        } else if (tag == QLatin1String(kImageTag)) {
            const QVariant png = plistsupport::scalarValue(plist_dict_get_item(dict, "png"));
            QImage image;
            // Naming the format keeps Qt from trying its other image readers on these bytes.
            if (png.metaType().id() == QMetaType::QByteArray
                && image.loadFromData(png.toByteArray(), "PNG")) {
                return image;
            }
        }
        errors << QStringLiteral("a value tagged \"%1\" cannot be read").arg(tag);
        return {};
    }

    // Converts any node, calling itself for array elements and dictionary entries. The level
    // counts containers only and starts at 1; objects met on the way are bounded separately by
    // depth.
    QVariant value(plist_t n, int level)
    {
        if (level > KeyedArchiver::kMaxNesting) {
            errors << QStringLiteral("values nest deeper than %1 levels").arg(KeyedArchiver::kMaxNesting);
            return {};
        }
        switch (plist_get_node_type(n)) {
        // A null reference still gives a valid variant that holds a null ArchivablePtr, which
        // differs from a missing key.
        case PLIST_UID:
            return QVariant::fromValue(objectAt(n));
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t count = plist_array_get_size(n);
            list.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                // An element that cannot be read still takes its place as an invalid variant, so
                // the indexes of the others do not shift.
                list.push_back(value(plist_array_get_item(n, i), level + 1));
            }
            return list;
        }
        case PLIST_DICT: {
            const QString tag = tagOf(n);
            if (!tag.isEmpty()) {
                return tagged(n, tag);
            }
            QVariantMap map;
            plistsupport::forEachDictItem(n, [&](const QString& stored, plist_t child) {
                const QString key = unescapeKey(stored);
                // Stored names without a caller's key are left out, as in allKeys.
                if (!key.isEmpty()) {
                    map.insert(key, value(child, level + 1));
                }
            });
            return map;
        }
        default:
            return plistsupport::scalarValue(n);
        }
    }

    // The value under key when its node is a plain value of `type`, or a dictionary
    // tagged `tag`; invalid otherwise. Only the matching node is read, so asking for the
    // wrong type never creates the objects inside some other value.
    QVariant typed(const QString& key, plist_type type, const char* tag = nullptr)
    {
        plist_t n = node(key);
        if (!n) {
            return {};
        }
        const plist_type actual = plist_get_node_type(n);
        // The geometry, color and image callers pass PLIST_DICT, which is never a scalar; they can
        // match only through the tag test below.
        if (actual == type && type != PLIST_DICT) {
            return plistsupport::scalarValue(n);
        }
        if (tag && actual == PLIST_DICT && tagOf(n) == QLatin1String(tag)) {
            return tagged(n, QString::fromLatin1(tag));
        }
        return {};
    }

    // A number under key as a double; false when the key is missing or not a number.
    bool number(const QString& key, QVariant* out)
    {
        plist_t n = node(key);
        if (!n) {
            return false;
        }
        const plist_type type = plist_get_node_type(n);
        if (type != PLIST_BOOLEAN && type != PLIST_UINT && type != PLIST_REAL) {
            return false;
        }
        *out = plistsupport::scalarValue(n);
        return true;
    }
};

// State binds a reference to the error list of the base class, which is already constructed when
// this initializer runs.
KeyedUnarchiver::KeyedUnarchiver()
    : d_(std::make_unique<State>(this))
{ }

KeyedUnarchiver::~KeyedUnarchiver() = default;

// Checks from the outside in (parse, archiver name, version, required sections) and creates the
// unarchiver only once all have passed, so each failure leaves nothing but the reason.
std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::fromData(const QByteArray& data, QString* error)
{
    auto fail = [error](const QString& why) -> std::unique_ptr<KeyedUnarchiver> {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    QString why;
    PlistPtr root = plistsupport::parse(data, &why);
    if (!root) {
        return fail(why);
    }
    if (plist_get_node_type(root.get()) != PLIST_DICT
        || plistsupport::stringValue(plist_dict_get_item(root.get(), kArchiverKey))
            != QLatin1String(kArchiverName)) {
        return fail(QStringLiteral("not a keyed archive"));
    }
    const QVariant version = plistsupport::scalarValue(plist_dict_get_item(root.get(), kVersionKey));
    if (version.metaType().id() != QMetaType::LongLong || version.toLongLong() > kVersion) {
        return fail(
            QStringLiteral("archive version %1 is not one this program reads").arg(version.toString()));
    }
    plist_t top = plist_dict_get_item(root.get(), kTopKey);
    plist_t objects = plist_dict_get_item(root.get(), kObjectsKey);
    if (!top || plist_get_node_type(top) != PLIST_DICT || !objects
        || plist_get_node_type(objects) != PLIST_ARRAY) {
        return fail(QStringLiteral("the archive has no top-level keys or no object table"));
    }
    std::unique_ptr<KeyedUnarchiver> coder(new KeyedUnarchiver());
    State& s = *coder->d_;
    s.top = top;
    s.objects = objects;
    s.objectCount = plist_array_get_size(objects);
    s.objectNodes.reserve(s.objectCount);
    plist_array_iter it = nullptr;
    plist_array_new_iter(objects, &it);
    // The iterator makes this one linear pass. An item that was not delivered stays null, and
    // object() reports it if it is ever referenced.
    for (quint64 i = 0; i < s.objectCount; ++i) {
        plist_t item = nullptr;
        plist_array_next_item(objects, it, &item);
        s.objectNodes.push_back(item);
    }
    // libplist allocates the iterator and leaves freeing it to the caller; the nodes belong to the
    // tree.
    free(it);
    s.decoded.resize(s.objectCount);
    s.started.assign(s.objectCount, 0);
    s.level.assign(s.objectCount, -1);
    s.current = top;
    // Keeps the tree alive for the borrowed pointers set above.
    s.root = std::move(root);
    return coder;
}

// True for a value of any type, so a typed decode of the same key may still give its fallback.
bool KeyedUnarchiver::containsValueForKey(const QString& key) const
{
    return d_->node(key) != nullptr;
}

QStringList KeyedUnarchiver::allKeys() const
{
    QStringList keys;
    plistsupport::forEachDictItem(d_->current, [&](const QString& stored, plist_t) {
        const QString key = unescapeKey(stored);
        if (!key.isEmpty()) {
            keys << key;
        }
    });
    return keys;
}

// Any number other than zero counts as true, so 0.5 does too.
bool KeyedUnarchiver::decodeBool(const QString& key, bool fallback)
{
    QVariant v;
    return d_->number(key, &v) ? v.toDouble() != 0.0 : fallback;
}

qint64 KeyedUnarchiver::decodeInt(const QString& key, qint64 fallback)
{
    QVariant v;
    if (!d_->number(key, &v)) {
        return fallback;
    }
    // Integers skip the detour through double, which cannot hold every value above 2^53.
    if (v.metaType().id() != QMetaType::Double) {
        return v.toLongLong();
    }
    // A real read as an integer truncates, as a number object would; out of range or NaN
    // is no number at all.
    const double d = v.toDouble();
    constexpr double kLimit = 9.2233720368547748e18; // 2^63
    // -2.7 gives -2, while 1e19 gives the fallback. The range test must precede the cast, because
    // converting an out-of-range double to an integer is undefined in C++.
    return std::isfinite(d) && d > -kLimit && d < kLimit ? static_cast<qint64>(d) : fallback;
}

double KeyedUnarchiver::decodeDouble(const QString& key, double fallback)
{
    QVariant v;
    return d_->number(key, &v) ? v.toDouble() : fallback;
}

QString KeyedUnarchiver::decodeString(const QString& key, const QString& fallback)
{
    return valueOr(d_->typed(key, PLIST_STRING), fallback);
}

QByteArray KeyedUnarchiver::decodeData(const QString& key, const QByteArray& fallback)
{
    return valueOr(d_->typed(key, PLIST_DATA), fallback);
}

// Accepts both a native plist date and the tagged form with milliseconds.
QDateTime KeyedUnarchiver::decodeDate(const QString& key, const QDateTime& fallback)
{
    return valueOr(d_->typed(key, PLIST_DATE, kDateTag), fallback);
}

QRectF KeyedUnarchiver::decodeRect(const QString& key, const QRectF& fallback)
{
    return valueOr(d_->typed(key, PLIST_DICT, kRectTag), fallback);
}

QSizeF KeyedUnarchiver::decodeSize(const QString& key, const QSizeF& fallback)
{
    return valueOr(d_->typed(key, PLIST_DICT, kSizeTag), fallback);
}

QPointF KeyedUnarchiver::decodePoint(const QString& key, const QPointF& fallback)
{
    return valueOr(d_->typed(key, PLIST_DICT, kPointTag), fallback);
}

QColor KeyedUnarchiver::decodeColor(const QString& key, const QColor& fallback)
{
    return valueOr(d_->typed(key, PLIST_DICT, kColorTag), fallback);
}

QImage KeyedUnarchiver::decodeImage(const QString& key, const QImage& fallback)
{
    return valueOr(d_->typed(key, PLIST_DICT, kImageTag), fallback);
}

ArchivablePtr KeyedUnarchiver::decodeObject(const QString& key)
{
    return d_->objectAt(d_->node(key));
}

std::vector<ArchivablePtr> KeyedUnarchiver::decodeObjects(const QString& key)
{
    std::vector<ArchivablePtr> out;
    plist_t n = d_->node(key);
    if (!n || plist_get_node_type(n) != PLIST_ARRAY) {
        return out;
    }
    const uint32_t count = plist_array_get_size(n);
    for (uint32_t i = 0; i < count; ++i) {
        // Null results are dropped, so the list may be shorter than the array and positions need
        // not match.
        if (ArchivablePtr object = d_->objectAt(plist_array_get_item(n, i))) {
            out.push_back(std::move(object));
        }
    }
    return out;
}

QVariant KeyedUnarchiver::decodeValue(const QString& key)
{
    plist_t n = d_->node(key);
    return n ? d_->value(n, 1) : QVariant();
}

QVariant KeyedUnarchiver::decodeValue(const QString& key, bool* refersBack)
{
    // Objects at levels 0 to depth - 1 are being read now: the current one and those
    // that contain it.
    const int outer = d_->lowestReferredBack;
    // Starts a fresh measurement for this value alone; the earlier minimum waits in outer.
    d_->lowestReferredBack = std::numeric_limits<int>::max();
    QVariant value = decodeValue(key);
    *refersBack = d_->lowestReferredBack < d_->depth;
    // Merges both minimums, so an enclosing call of this method also sees what this one found.
    // Example: with depth 2, a value leading to the object at level 0 gives 0 < 2, true; a new
    // object at level 2 that refers to itself gives 2 < 2, false.
    d_->lowestReferredBack = std::min(outer, d_->lowestReferredBack);
    return value;
}

QVariantList KeyedUnarchiver::decodeList(const QString& key)
{
    plist_t n = d_->node(key);
    return n && plist_get_node_type(n) == PLIST_ARRAY ? d_->value(n, 1).toList() : QVariantList();
}

QVariantMap KeyedUnarchiver::decodeMap(const QString& key)
{
    plist_t n = d_->node(key);
    // A tagged dictionary is a single value such as a rect, not a map, so it gives an empty map.
    return n && plist_get_node_type(n) == PLIST_DICT && tagOf(n).isEmpty() ? d_->value(n, 1).toMap()
                                                                           : QVariantMap();
}

ArchivablePtr KeyedUnarchiver::unarchiveRootObject(const QByteArray& data, QString* error)
{
    std::unique_ptr<KeyedUnarchiver> coder = fromData(data, error);
    if (!coder) {
        return nullptr;
    }
    const QString key = QString::fromLatin1(kRootKey);
    ArchivablePtr root = coder->decodeObject(key);
    // One recorded error refuses the whole result, even when a root object was made, so callers do
    // not get a partly decoded model.
    if (coder->hasError() || !root) {
        if (error) {
            *error
                = coder->hasError() ? coder->errorString() : QStringLiteral("the archive has no root object");
        }
        return nullptr;
    }
    // The unarchiver is destroyed on return and drops its references; only objects that the root
    // or another owner holds live on, and a std::weak_ptr alone does not keep one.
    return root;
}

} // namespace fm
