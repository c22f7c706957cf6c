#pragma once
// FilterAttributes: what a filter says about itself, apart from its parameters: its
// display name and the categories it belongs to. Filters that an engine registers with
// a human-readable name (an "Array Filter" that chains others, say) record it here under
// the filter's registered name, so that a filter browser or a log can show it.
//
// Keys follow Core Image's vocabulary: "CIAttributeFilterDisplayName" (a QString) and
// "CIAttributeFilterCategories" (a QStringList of category names below).
//
// Threads: any thread; a mutex guards the table. Failure: an unknown name gives an
// empty map.

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace fm {

inline const QString kFilterDisplayNameKey = QStringLiteral("CIAttributeFilterDisplayName");
inline const QString kFilterCategoriesKey = QStringLiteral("CIAttributeFilterCategories");

inline const QString kCategoryColorAdjustment = QStringLiteral("CICategoryColorAdjustment");
inline const QString kCategoryVideo = QStringLiteral("CICategoryVideo");
inline const QString kCategoryStillImage = QStringLiteral("CICategoryStillImage");
inline const QString kCategoryInterlaced = QStringLiteral("CICategoryInterlaced");
inline const QString kCategoryNonSquarePixels = QStringLiteral("CICategoryNonSquarePixels");

// The display name and categories as one attribute map.
QVariantMap makeFilterAttributes(const QString& displayName, const QStringList& categories);

// Records (or replaces) the attributes of the filter registered under `name`.
void setFilterAttributes(const QString& name, const QVariantMap& attributes);
QVariantMap filterAttributes(const QString& name);

} // namespace fm
