#include "Fenmoor/Source/Control/DragPayload.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

#include <QDebug>
#include <QMetaType>
#include <QVariantList>

namespace fm::drag {

namespace {

const QString kRootKey = QStringLiteral("root");
const QString kQuartzTypeKey = QStringLiteral("QuartzType");
// A template dictionary is a few hundred bytes; anything far larger is not one of ours.
constexpr qsizetype kMaxPayloadBytes = 1 << 20;
constexpr int kMaxPlainDepth = 32;

const QStringList& knownQuartzTypes()
{
    static const QStringList types {QStringLiteral("QuartzType_Slideshow"),
        QStringLiteral("QuartzType_Motion"), QStringLiteral("QuartzType_Subtitle"),
        QStringLiteral("QuartzType_Transition"), QStringLiteral("QuartzType_Text")};
    return types;
}

// Strings, numbers, booleans, and lists and dictionaries of those.
bool isPlain(const QVariant& value, int depth)
{
    if (depth > kMaxPlainDepth) {
        return false;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    case QMetaType::QVariantList:
        for (const QVariant& v : value.toList()) {
            if (!isPlain(v, depth + 1)) {
                return false;
            }
        }
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!isPlain(it.value(), depth + 1)) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// The archive's outer shape, read without recreating anything: one of our archives
// whose object table holds only the null object, with a dictionary at "root".
bool hasPlainShape(const QByteArray& bytes)
{
    const QVariant archive = PropertyList::fromData(bytes);
    if (archive.typeId() != QMetaType::QVariantMap) {
        return false;
    }
    const QVariantMap outer = archive.toMap();
    if (outer.value(QStringLiteral("$archiver")).toString() != QLatin1String("FenmoorKeyedArchiver")) {
        return false;
    }
    const QVariant objects = outer.value(QStringLiteral("$objects"));
    if (objects.typeId() != QMetaType::QVariantList || objects.toList().size() != 1) {
        return false;
    }
    const QVariant top = outer.value(QStringLiteral("$top"));
    return top.typeId() == QMetaType::QVariantMap
        && top.toMap().value(kRootKey).typeId() == QMetaType::QVariantMap;
}

} // namespace

QByteArray encodeTemplate(const QVariantMap& information)
{
    if (!isPlain(information, 0)) {
        qWarning().noquote()
            << "\nError In: Template Drag\nEncode Payload\nthe dictionary holds a value that is not plain";
        return {};
    }
    KeyedArchiver archiver;
    archiver.encodeValue(kRootKey, information);
    QByteArray bytes = archiver.finishEncoding();
    return archiver.hasError() ? QByteArray() : bytes;
}

std::optional<QVariantMap> decodeTemplate(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxPayloadBytes || !hasPlainShape(bytes)) {
        return std::nullopt;
    }
    std::unique_ptr<KeyedUnarchiver> unarchiver = KeyedUnarchiver::fromData(bytes);
    if (!unarchiver) {
        return std::nullopt;
    }
    const QVariant root = unarchiver->decodeValue(kRootKey);
    if (unarchiver->hasError() || root.typeId() != QMetaType::QVariantMap || !isPlain(root, 0)) {
        return std::nullopt;
    }
    QVariantMap information = root.toMap();
    const QVariant type = information.value(kQuartzTypeKey);
    if (type.typeId() != QMetaType::QString || !knownQuartzTypes().contains(type.toString())) {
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
    return data.hasFormat(kTemplateMimeType);
}

std::optional<QVariantMap> templateOf(const QMimeData& data)
{
    if (!hasTemplate(data)) {
        return std::nullopt;
    }
    return decodeTemplate(data.data(kTemplateMimeType));
}

} // namespace fm::drag
