/*
 * Takes over the parts of a loaded template by move and derives the name people read from its file
 * name.
 */
#include "Fenmoor/Timeline/Quartz/QuartzItem.h"

#include <QFileInfo>

QuartzItem::QuartzItem(int32_t type, std::shared_ptr<const fm::Composition> composition,
    std::shared_ptr<const fm::Composition> compositionIndexs, QString name, QImage thumbnail,
    double bestDuration, QVariantMap information)
    : enumQuartzType_(type)
    , oComposition_(std::move(composition))
    , oCompositionIndexs_(std::move(compositionIndexs))
    , strQuartzName_(std::move(name))
    , imgThumbnailImage_(std::move(thumbnail))
    , dBestDuration_(bestDuration)
    , dicInformation_(std::move(information))
{ }

QString QuartzItem::displayName(const QString& quartzName)
{
    // Only the last extension goes: "Light.v2.qtz" reads "Light.v2". A name such as ".qtz" would
    // leave nothing, so it is given back whole.
    const QString base = QFileInfo(quartzName).completeBaseName();
    return base.isEmpty() ? quartzName : base;
}
