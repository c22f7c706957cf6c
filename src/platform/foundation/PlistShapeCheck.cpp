// The shape check that runs before libplist parses untrusted bytes (see PlistSupport.h).
// It reads only what it needs: for a binary plist the trailer, the offset table and the
// references of containers; for XML the nesting of <array> and <dict> tags.

#include "platform/foundation/PlistBinaryLayout.h"
#include "platform/foundation/PlistSupport.h"

#include <cstring>
#include <vector>

namespace fm::plistsupport {

namespace {

using binary::kTrailerSize;
using binary::readBigEndian;
// A reference to the array, not a pointer, so that sizeof still counts its characters: 9 with the
// closing NUL, hence the 8 used in the length test.
constexpr auto& kBinaryMagic = binary::kMagic;

// Checks a binary plist in place, without building any values. The trailer has to be read first,
// because it sets the sizes and the table position that every later read depends on and sizes the
// per-object vectors. The walk then starts at the top object, reads each node's marker through the
// offset table and follows only the references of containers. Objects that the top one does not
// reach are not looked at. The data must outlive the checker, which keeps a bare pointer to it,
// and error must not be null.
class BinaryShape {
public:
    BinaryShape(const QByteArray& data, QString* error)
        : d_(reinterpret_cast<const uchar*>(data.constData()))
        , n_(static_cast<quint64>(data.size()))
        , error_(error)
    { }

    bool check()
    {
        if (!readTrailer()) {
            return false;
        }
        return walk(top_);
    }

private:
    struct Node {
        quint64 refsStart = 0;
        quint64 refCount = 0; // 0 for scalars
        bool dict = false; // its first half of references are the keys
    };
    // One object being walked. References before next have been handed out already, and count
    // starts at 1 for the object itself.
    struct Frame {
        quint64 index;
        Node node;
        quint64 next = 0;
        int depth = 0; // deepest child seen, in container levels
        quint64 count = 1; // expanded nodes so far
    };

    bool fail(const QString& why)
    {
        *error_ = QStringLiteral("not a valid binary property list (%1)").arg(why);
        return false;
    }

    bool readTrailer()
    {
        // Magic and trailer together take 8 + 32 = 40 bytes; anything shorter would put the
        // trailer's start before the data or over the magic.
        if (n_ < sizeof(kBinaryMagic) - 1 + kTrailerSize) {
            return fail(QStringLiteral("truncated"));
        }
        const uchar* t = d_ + n_ - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        objectCount_ = readBigEndian(t + 8, 8);
        top_ = readBigEndian(t + 16, 8);
        tableOffset_ = readBigEndian(t + 24, 8);
        const quint64 tableEnd = n_ - kTrailerSize;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
            return fail(QStringLiteral("bad trailer"));
        }
        // The order of the tests matters: the table must start no later than its end before the
        // two are subtracted, or the unsigned difference would wrap. Dividing the room by the
        // entry size, rather than multiplying the count, keeps a huge count from overflowing. With
        // 100 bytes of table and 2-byte offsets, at most 50 objects pass. This also bounds the
        // vectors allocated below by the size of the data.
        if (objectCount_ == 0 || top_ >= objectCount_ || tableOffset_ < 8 || tableOffset_ > tableEnd
            || objectCount_ > (tableEnd - tableOffset_) / offsetSize_) {
            return fail(QStringLiteral("bad offset table"));
        }
        state_.assign(objectCount_, 0);
        depth_.assign(objectCount_, 0);
        count_.assign(objectCount_, 0);
        return true;
    }

    bool readNode(quint64 index, Node* node)
    {
        // The index must be below objectCount_, which the trailer check ensures for the top object
        // and the walk for each child.
        const quint64 offset = readBigEndian(d_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= tableOffset_) {
            return fail(QStringLiteral("object offset out of range"));
        }
        const uchar marker = d_[offset];
        const int type = marker >> 4;
        const bool dict = type == 0xD;
        // Arrays, sets and dictionaries are followed; anything else counts as a leaf and its
        // contents are not examined here.
        if (type != 0xA && type != 0xC && !dict) {
            node->refCount = 0;
            return true;
        }
        quint64 count = marker & 0x0F;
        quint64 pos = offset + 1;
        // A low nibble of 15 means that the count did not fit and follows as an integer object,
        // whose own low nibble gives its width as a power of two: marker 0x12 is followed by 1 <<
        // 2 = 4 bytes of count.
        if (count == 0x0F) {
            if (pos >= tableOffset_ || (d_[pos] >> 4) != 0x1 || (d_[pos] & 0x0F) > 3) {
                return fail(QStringLiteral("bad container size"));
            }
            const int size = 1 << (d_[pos] & 0x0F);
            if (pos + 1 + size > tableOffset_) {
                return fail(QStringLiteral("bad container size"));
            }
            count = readBigEndian(d_ + pos + 1, size);
            pos += 1 + size;
        }
        const quint64 perEntry = dict ? 2 : 1;
        // Once this holds, every reference of the node lies before the offset table, so ref() can
        // read without a check of its own. The division avoids the overflow that multiplying a
        // count of up to 8 bytes could cause.
        if (count > (tableOffset_ - pos) / (refSize_ * perEntry)) {
            return fail(QStringLiteral("container runs past its data"));
        }
        node->refsStart = pos;
        node->refCount = count * perEntry;
        node->dict = dict;
        return true;
    }

    // libplist aborts the process when it reads back a dictionary key that is not a
    // string or that holds a NUL character: such keys are refused here.
    bool isReadableKey(quint64 index) const
    {
        const quint64 offset = readBigEndian(d_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= tableOffset_) {
            return false;
        }
        const int type = d_[offset] >> 4;
        if (type != 0x5 && type != 0x6) {
            return false;
        }
        quint64 length = d_[offset] & 0x0F;
        quint64 pos = offset + 1;
        if (length == 0x0F) {
            if (pos >= tableOffset_ || (d_[pos] >> 4) != 0x1 || (d_[pos] & 0x0F) > 3) {
                return false;
            }
            const int size = 1 << (d_[pos] & 0x0F);
            if (pos + 1 + size > tableOffset_) {
                return false;
            }
            length = readBigEndian(d_ + pos + 1, size);
            pos += 1 + size;
        }
        // Type 6 strings are UTF-16 and their length counts 2-byte units, so a unit is NUL only
        // when both of its bytes are zero; a single zero byte is normal there, as in the letter A
        // stored as 00 41.
        const quint64 unit = type == 0x6 ? 2 : 1;
        if (length > (tableOffset_ - pos) / unit) {
            return false;
        }
        for (quint64 i = 0; i < length; ++i) {
            if (d_[pos + i * unit] == 0 && (unit == 1 || d_[pos + i * unit + 1] == 0)) {
                return false;
            }
        }
        return true;
    }

    // Expects i below the node's refCount. The result is still unchecked and may be past the last
    // object.
    quint64 ref(const Node& node, quint64 i) const
    {
        return readBigEndian(d_ + node.refsStart + i * refSize_, refSize_);
    }

    // Depth-first over the object graph with memoised depth and expanded size, so a
    // shared object is examined once however often it is referenced.
    bool walk(quint64 root)
    {
        std::vector<Frame> stack;
        Frame first {root, {}};
        if (!readNode(root, &first.node)) {
            return false;
        }
        state_[root] = 1;
        stack.push_back(first);
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.node.refCount) {
                const quint64 child = ref(f.node, f.next++);
                if (child >= objectCount_) {
                    return fail(QStringLiteral("object reference out of range"));
                }
                // next has already moved past this reference, so the keys are those with next from
                // 1 to half the count: a dictionary of 3 entries has 6 references, and next values
                // 1 to 3 are its keys.
                if (f.node.dict && f.next <= f.node.refCount / 2 && !isReadableKey(child)) {
                    return fail(QStringLiteral("a dictionary key that is not a plain string"));
                }
                // State 1 means the child is still open further down the stack, so it is an
                // ancestor of this node or the node itself, and following it would never end.
                if (state_[child] == 1) {
                    return fail(QStringLiteral("a container contains itself"));
                }
                if (state_[child] == 2) {
                    f.depth = std::max(f.depth, depth_[child]);
                    // A finished child adds its full expanded size again for each reference to it,
                    // though it is not walked again. Ten arrays, each holding the next one twice,
                    // with a single leaf at the end, are 11 objects but expand to 2047 values.
                    f.count = addCapped(f.count, count_[child]);
                    continue;
                }
                Frame next {child, {}};
                if (!readNode(child, &next.node)) {
                    return false;
                }
                if (next.node.refCount > 0 && static_cast<int>(stack.size()) >= kMaxDepth) {
                    return fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
                }
                state_[child] = 1;
                // The push may move the stack's storage and leave f dangling, so the loop goes
                // round at once and takes the top frame afresh.
                stack.push_back(next);
                continue;
            }
            // Copied out because f is gone after the pop, while the parent still needs these
            // values.
            const quint64 index = f.index;
            const int depth = f.node.refCount > 0 ? f.depth + 1 : 0;
            const quint64 count = f.count;
            if (count > kMaxExpandedNodes) {
                return fail(QStringLiteral("expands to more than %1 values").arg(kMaxExpandedNodes));
            }
            state_[index] = 2;
            depth_[index] = depth;
            count_[index] = count;
            stack.pop_back();
            if (!stack.empty()) {
                Frame& parent = stack.back();
                parent.depth = std::max(parent.depth, depth);
                parent.count = addCapped(parent.count, count);
            }
        }
        return true;
    }

    // Stops one above the limit, so a sum that is too large stays recognisable through further
    // additions. As neither operand exceeds the limit plus one, the addition itself cannot wrap.
    static quint64 addCapped(quint64 a, quint64 b)
    {
        const quint64 sum = a + b;
        return sum > kMaxExpandedNodes ? kMaxExpandedNodes + 1 : sum;
    }

    const uchar* d_;
    quint64 n_;
    QString* error_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    quint64 objectCount_ = 0;
    quint64 top_ = 0;
    quint64 tableOffset_ = 0;
    std::vector<char> state_; // 0 unseen, 1 on the walk's stack, 2 done
    std::vector<int> depth_;
    std::vector<quint64> count_;
};

bool startsWith(const QByteArray& data, qsizetype pos, const char* text)
{
    const qsizetype len = static_cast<qsizetype>(std::strlen(text));
    return pos + len <= data.size()
        && std::memcmp(data.constData() + pos, text, static_cast<size_t>(len)) == 0;
}

bool isContainerTag(const QByteArray& data, qsizetype nameStart)
{
    for (const char* name : {"array", "dict"}) {
        if (startsWith(data, nameStart, name)) {
            const qsizetype after = nameStart + static_cast<qsizetype>(std::strlen(name));
            if (after >= data.size()) {
                return false;
            }
            // The name must end here, or a longer tag that merely begins with array or dict would
            // be counted as a container.
            const char c = data.at(after);
            return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
        }
    }
    return false;
}

// Scans from tag to tag and counts open containers, without checking that tags match or that the
// text is well formed. Data with no tags at all passes.
bool checkXml(const QByteArray& data, QString* error)
{
    int depth = 0;
    qsizetype pos = 0;
    while ((pos = data.indexOf('<', pos)) >= 0) {
        const char* skipTo = nullptr;
        if (startsWith(data, pos, "<!--")) {
            skipTo = "-->";
        } else if (startsWith(data, pos, "<![CDATA[")) {
            skipTo = "]]>";
        }
        if (skipTo) {
            const qsizetype end = data.indexOf(skipTo, pos);
            if (end < 0) {
                break; // libplist reports the unterminated section
            }
            // Both end marks are three characters long, which this step relies on.
            pos = end + 3;
            continue;
        }
        const qsizetype close = data.indexOf('>', pos);
        if (close < 0) {
            break;
        }
        if (startsWith(data, pos, "</")) {
            if (isContainerTag(data, pos + 2)) {
                --depth;
            }
        } else if (isContainerTag(data, pos + 1) && data.at(close - 1) != '/') {
            // Self-closed containers never get here, since they open no level that a later closing
            // tag would take back.
            if (++depth > kMaxDepth) {
                *error = QStringLiteral("the property list nests deeper than %1 levels").arg(kMaxDepth);
                return false;
            }
        }
        pos = close + 1;
    }
    return true;
}

} // namespace

// The leading magic alone picks the check; whatever does not start with it is scanned as XML. The
// error text is written without a null test, so the caller must pass a string.
bool checkShape(const QByteArray& data, QString* error)
{
    if (data.startsWith(kBinaryMagic)) {
        return BinaryShape(data, error).check();
    }
    return checkXml(data, error);
}

} // namespace fm::plistsupport
