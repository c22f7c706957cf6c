/*
 * Loads the standard motions and the person's own, keeps beside each list a list of its names, and
 * stores changes to the person's list in the settings. While loading, a record of the person's
 * passes through mendedRecord and, if it has no version, through convertedRecord; the list is
 * written back only if it was not stored before or something in it changed. append and
 * removeFirstNamed build the changed list, hand it to write, and touch the members only once that
 * succeeds. user_ and userNames_ share their indices, so the two must change together.
 */
#include "CustomKenBurns.h"

#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ResourcePaths.h"

#include <QDebug>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

const QString kName = QStringLiteral("Name");
const QString kQuartzType = QStringLiteral("QuartzType");
const QString kFromInfo = QStringLiteral("FromInfo");
const QString kToInfo = QStringLiteral("ToInfo");
const QString kZoom = QStringLiteral("Zoom");
const QString kCustomVersion = QStringLiteral("CustomVersion");
const QString kX = QStringLiteral("X");
const QString kY = QStringLiteral("Y");

QString quoted(const QString& name)
{
    return QStringLiteral("\u201c%1\u201d").arg(name);
}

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
    // One name goes in for each record, an empty one where a record has none, so that an index
    // found in the names is valid in the records.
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
    // Returns a copy of one side with the other side's zoom. Both calls below take from and to as
    // they were before the exchange: zooms of 1 and 2 become 2 and 1.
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

std::optional<QVariantMap> CustomKenBurns::mendedRecord(const QVariant& stored, QStringList* notes)
{
    // Tested by exact type, since toMap() would turn any other value into an empty map without a
    // sign of failure. notes is written to unchecked and must not be null.
    if (stored.typeId() != QMetaType::QVariantMap) {
        *notes << QStringLiteral("A saved motion that is no motion record was removed.");
        return std::nullopt;
    }
    QVariantMap record = stored.toMap();
    const QVariant name = record.value(kName);
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty()) {
        *notes << QStringLiteral("A saved motion without a name was removed.");
        return std::nullopt;
    }
    const QString shownName = quoted(name.toString());
    for (const QString& sideKey : {kFromInfo, kToInfo}) {
        if (!record.contains(sideKey)) {
            continue; // a record without frames names a motion and keeps a clip's frames
        }
        if (record.value(sideKey).typeId() != QMetaType::QVariantMap) {
            *notes << QStringLiteral("The saved motion %1 was removed: its %2 is no frame.")
                          .arg(shownName, sideKey);
            return std::nullopt;
        }
        // A copy, which hold edits through its reference capture; it reaches the record only by
        // the insert after the three calls.
        QVariantMap side = record.value(sideKey).toMap();
        const auto hold = [&](const QString& key, fm::bounds::Range range, double fresh) {
            if (!side.contains(key)) {
                return;
            }
            bool number = false;
            const double v = side.value(key).toDouble(&number);
            // A zoom of 250 is kept as 100; text that is no number, a NaN or an infinity takes
            // fresh instead. A key the side lacks is not added.
            const double kept = number && std::isfinite(v) ? std::clamp(v, range.lo, range.hi) : fresh;
            if (!number || kept != v) {
                *notes << QStringLiteral("The saved motion %1: %2 %3 %4 \u2192 %5")
                              .arg(shownName, sideKey, key, side.value(key).toString(),
                                  QString::number(kept, 'g', 12));
                side.insert(key, kept);
            }
        };
        hold(kX, fm::bounds::kCentre, 0.0);
        hold(kY, fm::bounds::kCentre, 0.0);
        hold(kZoom, fm::bounds::kZoom, 1.0);
        record.insert(sideKey, side);
    }
    return record;
}

CustomKenBurns::CustomKenBurns()
{
    QSettings settings;
    settings.remove(kStandardKenBurnsKey);
    standard_ = resourceList(kStandardKenBurnsKey);
    standardNames_ = namesOf(standard_);

    // The presence of the key decides, not the length of the list, so a person who deleted every
    // motion does not get the resource's motions back.
    const bool stored = settings.contains(kCustomKenBurnsKey);
    const QVariantList read
        = stored ? settings.value(kCustomKenBurnsKey).toList() : resourceList(kCustomKenBurnsKey);
    bool converted = false;
    for (const QVariant& value : read) {
        // Mending comes before converting, so a note names the side under which the value was
        // stored, and the conversion exchanges zooms already in range.
        std::optional<QVariantMap> record = mendedRecord(value, &readNotes_);
        if (!record) {
            continue;
        }
        if (!record->contains(kCustomVersion)) {
            record = convertedRecord(*record);
            converted = true;
        }
        user_ << *record;
    }
    userNames_ = namesOf(user_);
    for (const QString& note : std::as_const(readNotes_)) {
        qWarning().noquote() << QStringLiteral("Saved motions: %1").arg(note);
    }
    // Carries the removal of the obsolete key to the settings file even when the list itself needs
    // no writing.
    settings.sync();
    if (!stored || converted || !readNotes_.isEmpty()) {
        write(user_);
    }
}

QString CustomKenBurns::uniqueName(const QString& typed) const
{
    const auto taken
        = [this](const QString& name) { return standardNames_.contains(name) || userNames_.contains(name); };
    if (!taken(typed)) {
        return typed;
    }
    // Ends because the lists are finite. With "Pan" and "Pan_1" taken, "Pan" gives "Pan_2"; typing
    // "Pan_1" gives "Pan_1_1".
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
    // Replaces whatever type the record held, and changes only this copy, not the list.
    record.insert(kQuartzType, kQuartzTypeMotion);
    return record;
}

bool CustomKenBurns::append(const QVariantMap& record)
{
    lastError_.clear();
    // user_ must still be the old list here, because write puts user_ back into the settings when
    // it fails.
    if (!write(user_ + QVariantList {record})) {
        return false;
    }
    user_ << record;
    userNames_ << record.value(kName).toString();
    return true;
}

bool CustomKenBurns::removeFirstNamed(const QString& name)
{
    // Cleared before the search, so that a false for an unknown name comes with an empty lastError
    // and can be told from a failed write.
    lastError_.clear();
    const qsizetype at = userNames_.indexOf(name);
    if (at < 0) {
        return false;
    }
    QVariantList rest = user_;
    rest.removeAt(at);
    if (!write(rest)) {
        return false;
    }
    user_ = std::move(rest);
    userNames_.removeAt(at);
    return true;
}

bool CustomKenBurns::write(const QVariantList& list)
{
    QSettings settings;
    settings.setValue(kCustomKenBurnsKey, list);
    // setValue alone changes only what QSettings holds in memory; the status tells whether the
    // file could be written only after sync.
    settings.sync();
    if (settings.status() == QSettings::NoError) {
        lastError_.clear();
        return true;
    }
    lastError_ = QStringLiteral("The settings file \u201c%1\u201d cannot be written%2.")
                     .arg(settings.fileName(),
                         settings.status() == QSettings::AccessError
                             ? QStringLiteral(" (its folder is full or read-only)")
                             : QString());
    qWarning().noquote() << QStringLiteral("\nError In: %1\nWrite Settings\n%2")
                                .arg(QStringLiteral("CustomKenBurns::write"), lastError_);
    // The settings of this process keep what is stored, as the lists do.
    settings.setValue(kCustomKenBurnsKey, user_);
    return false;
}
