#pragma once
// EffectManager: the table of named video effects that a movie's picture settings may
// name ("effectName"). Each entry is a configured filter of the effect layer, or an
// ArrayFilter of several; clients ask by exact name (case matters) and get their own
// copy, which they feed an input image without disturbing anyone else.
//
// The table is a map: under "effectNames" the list of names in table order, under each
// name its configured fm::EffectFilter. It is built once, when manager() is first
// called; setEffects() replaces it whole.
//
// Threads: manager() is made on first use, safely from any thread at once (a function
// static); the table is read and replaced under its own lock, and every filter handed
// out is an independent value. Failure: filterWithName() answers a null filter for a
// name not in the name list, "effectNames" itself included.

#include "platform/foundation/Guarded.h"
#include "platform/image/EffectFilter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class EffectManager {
public:
    static const QString kEffectNamesKey; // "effectNames"

    // The shared manager of the process.
    static EffectManager& manager();

    // A new copy of the named effect's filter, or a null filter.
    fm::EffectFilter filterWithName(const QString& name) const;
    // The names, in table order.
    QStringList allFilterNames() const;
    // Copies of every effect's filter, in name order.
    QList<fm::EffectFilter> allFilters() const;

    QVariantMap effects() const { return effects_.get(); }
    void setEffects(QVariantMap effects) { effects_.set(std::move(effects)); }

    // A manager with its own table, built as the shared one's is (for tests that
    // replace the table).
    EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

private:
    static QVariantMap makeEffects();

    fm::Guarded<QVariantMap> effects_;
};
