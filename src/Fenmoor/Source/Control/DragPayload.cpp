/*
 * Packs dictionaries into drag data and takes them out again, refusing whatever does not fit. Both
 * kinds of payload are decoded through decodePlain; a template must then name a known type, while
 * an own payload must carry this process's token. A decoded own payload says nothing yet about its
 * contents, so index lists inside it still have to go through indexList before they are used.
 */
#include "Fenmoor/Source/Control/DragPayload.h"

#include "platform/foundation/PlainArchive.h"

#include <QDebug>
#include <QMetaType>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

namespace fm::drag {

namespace {

// A payload is a few hundred bytes; anything far larger is not one of ours.
constexpr qsizetype kMaxPayloadBytes = 1 << 20;
// Reserved in own payloads: a caller's entry under this key is overwritten on encoding and removed
// on decoding.
const QString kProcessTokenKey = QStringLiteral("FenmoorDragSource");

bool isKnownQuartzType(const QVariant& type)
{
    // The type is tested first because toString() would also turn numbers and other values into
    // text.
    if (type.typeId() != QMetaType::QString) {
        return false;
    }
    const QString t = type.toString();
    return t == kQuartzTypeSlideshow || t == kQuartzTypeMotion || t == kQuartzTypeSubtitle
        || t == kQuartzTypeTransition || t == kQuartzTypeText;
}

std::optional<QVariantMap> decodePlain(const QByteArray& bytes)
{
    // Size is tested before decoding, so an oversized drop costs no parsing.
    if (bytes.isEmpty() || bytes.size() > kMaxPayloadBytes) {
        return std::nullopt;
    }
    return fm::PlainArchive::decode(bytes);
}

} // namespace

QByteArray encodeTemplate(const QVariantMap& information)
{
    QString error;
    QByteArray bytes = fm::PlainArchive::encode(information, &error);
    if (bytes.isEmpty()) {
        qWarning().noquote() << "\nError In: Template Drag\nEncode Payload\n" + error;
    }
    return bytes;
}

std::optional<QVariantMap> decodeTemplate(const QByteArray& bytes)
{
    std::optional<QVariantMap> information = decodePlain(bytes);
    if (!information || !isKnownQuartzType(information->value(kQuartzTypeKey))) {
        return std::nullopt;
    }
    return information;
}

void setTemplate(QMimeData& data, const QVariantMap& information)
{
    data.setData(kTemplateMimeType, encodeTemplate(information));
}

bool hasTemplate(const QMimeData& data)
{
    // Looks at the format name alone; templateOf can still give nullopt for the same data.
    return data.hasFormat(kTemplateMimeType);
}

std::optional<QVariantMap> templateOf(const QMimeData& data)
{
    if (!hasTemplate(data)) {
        return std::nullopt;
    }
    return decodeTemplate(data.data(kTemplateMimeType));
}

QString processToken()
{
    // A local static is initialised once, even with several threads calling. Zero padding keeps
    // each 64-bit number at 16 digits, so the token has 32.
    static const QString token = [] {
        QRandomGenerator* random = QRandomGenerator::system();
        return QStringLiteral("%1%2")
            .arg(random->generate64(), 16, 16, QLatin1Char('0'))
            .arg(random->generate64(), 16, 16, QLatin1Char('0'));
    }();
    return token;
}

QByteArray encodeOwnPayload(const QVariantMap& payload)
{
    QVariantMap stamped = payload;
    stamped.insert(kProcessTokenKey, processToken());
    return fm::PlainArchive::encode(stamped);
}

std::optional<QVariantMap> decodeOwnPayload(const QByteArray& bytes)
{
    std::optional<QVariantMap> payload = decodePlain(bytes);
    if (!payload || payload->value(kProcessTokenKey).toString() != processToken()) {
        return std::nullopt;
    }
    // Callers get back the dictionary as it was before stamping.
    payload->remove(kProcessTokenKey);
    return payload;
}

void setOwnPayload(QMimeData& data, const QString& type, const QVariantMap& payload)
{
    data.setData(type, encodeOwnPayload(payload));
}

std::optional<QVariantMap> ownPayloadOf(const QMimeData& data, const QString& type)
{
    return data.hasFormat(type) ? decodeOwnPayload(data.data(type)) : std::nullopt;
}

std::optional<std::vector<int>> indexList(const QVariant& list, int count)
{
    if (list.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    std::vector<int> out;
    for (const QVariant& v : list.toList()) {
        // toLongLong() would also accept texts and fractions, so only true integer types pass.
        if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Int) {
            return std::nullopt;
        }
        // The range is tested at 64 bits, before the narrowing to int could wrap a huge value into
        // range.
        const qint64 i = v.toLongLong();
        if (i < 0 || i >= count) {
            return std::nullopt;
        }
        out.push_back(static_cast<int>(i));
    }
    // Sorting puts equal indexes side by side, which adjacent_find needs. With count 5, [3, 1]
    // gives [1, 3], while [2, 2] and [5] are refused.
    std::sort(out.begin(), out.end());
    if (out.empty() || std::adjacent_find(out.begin(), out.end()) != out.end()) {
        return std::nullopt;
    }
    return out;
}

QStringList localFiles(const QMimeData& data)
{
    QStringList files;
    for (const QUrl& url : data.urls()) {
        // Web addresses and file URLs without a path are skipped, and the rest of the drop still
        // counts.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            files << url.toLocalFile();
        }
    }
    return files;
}

bool hasLocalFiles(const QMimeData& data)
{
    return !localFiles(data).isEmpty();
}

} // namespace fm::drag
