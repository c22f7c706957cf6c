#include "CustomKenBurns.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ResourcePaths.h"

#include <QSettings>

namespace {

const QString kName = QStringLiteral("Name");
const QString kQuartzType = QStringLiteral("QuartzType");
const QString kFromInfo = QStringLiteral("FromInfo");
const QString kToInfo = QStringLiteral("ToInfo");
const QString kZoom = QStringLiteral("Zoom");
const QString kCustomVersion = QStringLiteral("CustomVersion");

} // namespace

QVariantList CustomKenBurns::resourceList(const QString& name)
{
    const QString path = fm::ResourcePaths::pathForResource(name, QStringLiteral("plist"));
    if (path.isEmpty()) {
        return {};
    }
    return fm::PropertyList::readFile(path).toMap().value(QStringLiteral("KenBurns")).toList();
}

QStringList CustomKenBurns::namesOf(const QVariantList& records)
{
    QStringList names;
    for (const QVariant& record : records) {
        names << record.toMap().value(kName).toString();
    }
    return names;
}

QVariantMap CustomKenBurns::convertedRecord(const QVariantMap& earlier)
{
    QVariantMap record = earlier;
    record.insert(kCustomVersion, 1);
    const QVariantMap from = earlier.value(kFromInfo).toMap();
    const QVariantMap to = earlier.value(kToInfo).toMap();
    const auto withZoomOf = [](QVariantMap side, const QVariantMap& other) {
        if (other.contains(kZoom)) {
            side.insert(kZoom, other.value(kZoom));
        } else {
            side.remove(kZoom);
        }
        return side;
    };
    if (earlier.contains(kFromInfo)) {
        record.insert(kFromInfo, withZoomOf(from, to));
    }
    if (earlier.contains(kToInfo)) {
        record.insert(kToInfo, withZoomOf(to, from));
    }
    return record;
}

CustomKenBurns::CustomKenBurns()
{
    QSettings settings;
    settings.remove(kStandardKenBurnsKey);
    standard_ = resourceList(kStandardKenBurnsKey);
    standardNames_ = namesOf(standard_);

    const bool stored = settings.contains(kCustomKenBurnsKey);
    const QVariantList read
        = stored ? settings.value(kCustomKenBurnsKey).toList() : resourceList(kCustomKenBurnsKey);
    bool converted = false;
    for (const QVariant& value : read) {
        const QVariantMap record = value.toMap();
        if (record.contains(kCustomVersion)) {
            user_ << record;
        } else {
            user_ << convertedRecord(record);
            converted = true;
        }
    }
    userNames_ = namesOf(user_);
    settings.sync();
    if (!stored || converted) {
        write();
    }
}

QString CustomKenBurns::uniqueName(const QString& typed) const
{
    const auto taken
        = [this](const QString& name) { return standardNames_.contains(name) || userNames_.contains(name); };
    if (!taken(typed)) {
        return typed;
    }
    for (long i = 1;; ++i) {
        const QString candidate = QStringLiteral("%1_%2").arg(typed).arg(i);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

QVariantMap CustomKenBurns::recordForTitle(const QString& title) const
{
    QVariantMap record;
    qsizetype at = standardNames_.indexOf(title);
    if (at >= 0) {
        record = standard_.at(at).toMap();
    } else if ((at = userNames_.indexOf(title)) >= 0) {
        record = user_.at(at).toMap();
    }
    record.insert(kQuartzType, kQuartzTypeMotion);
    return record;
}

void CustomKenBurns::append(const QVariantMap& record)
{
    user_ << record;
    userNames_ << record.value(kName).toString();
    write();
}

bool CustomKenBurns::removeFirstNamed(const QString& name)
{
    const qsizetype at = userNames_.indexOf(name);
    if (at < 0) {
        return false;
    }
    user_.removeAt(at);
    userNames_.removeAt(at);
    write();
    return true;
}

void CustomKenBurns::write() const
{
    QSettings settings;
    settings.setValue(kCustomKenBurnsKey, user_);
    settings.sync();
}
