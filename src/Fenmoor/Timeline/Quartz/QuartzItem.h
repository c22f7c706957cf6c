#pragma once
// QuartzItem: one template of the catalogue as loaded at start-up: its type, its main
// composition (also its name), the index composition of a slideshow theme, its
// thumbnail, its preferred duration and the whole dictionary of its property list, which
// is the template's render information.
//
// Threads: made by QuartzController while the catalogue loads, immutable afterwards;
// shared (std::shared_ptr<const QuartzItem>) and read from any thread.

#include "platform/composition/Composition.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class QuartzItem {
public:
    QuartzItem(int32_t type, std::shared_ptr<const fm::Composition> composition,
        std::shared_ptr<const fm::Composition> compositionIndexs, QString name, QImage thumbnail,
        double bestDuration, QVariantMap information);

    int32_t enumQuartzType() const { return enumQuartzType_; }
    // Null when the composition file is missing.
    const std::shared_ptr<const fm::Composition>& oComposition() const { return oComposition_; }
    // Null for a template without an index composition.
    const std::shared_ptr<const fm::Composition>& oCompositionIndexs() const { return oCompositionIndexs_; }
    const QString& strQuartzName() const { return strQuartzName_; }
    // Null when the thumbnail could not be loaded.
    const QImage& imgThumbnailImage() const { return imgThumbnailImage_; }
    double dBestDuration() const { return dBestDuration_; }
    const QVariantMap& dicInformation() const { return dicInformation_; }

    // A template's name as the person reads it, wherever it is shown (the strip, the
    // panels' menus, a slideshow block's caption): its file's name without the extension
    // ("Snapshots.qtz" reads "Snapshots"); a name without one as it is.
    static QString displayName(const QString& quartzName);

private:
    int32_t enumQuartzType_;
    std::shared_ptr<const fm::Composition> oComposition_;
    std::shared_ptr<const fm::Composition> oCompositionIndexs_;
    QString strQuartzName_;
    QImage imgThumbnailImage_;
    double dBestDuration_;
    QVariantMap dicInformation_;
};
