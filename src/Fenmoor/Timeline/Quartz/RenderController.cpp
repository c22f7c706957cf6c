/*
 * Loads a catalogue for each template type at construction and then answers from it without
 * changing it. A render information dictionary is routed by its "QuartzType" string to one
 * catalogue and by its "QuartzName" to one template. The public factories differ only in the type
 * they demand and the composition they pick; they share one path that ends in the offscreen
 * renderer. Lookups by type number go through one range check, so an unknown type yields null or
 * an empty result.
 */
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include "Fenmoor/Timeline/Quartz/QuartzType.h"
#include "platform/foundation/ResourcePaths.h"

#include <QDir>

RenderController::RenderController()
    : RenderController(fm::ResourcePaths::resourceDirectory())
{ }

RenderController::RenderController(const QString& resourceDirectory)
{
    const QDir root(resourceDirectory);
    // The type number is also the array index, which the header's named accessors rely on (0
    // slideshow to 4 text). Each controller loads its folder as it is constructed, so the whole
    // catalogue is ready when this loop ends.
    for (int32_t type = 0; type < QuartzType::Count; ++type) {
        controllers_[static_cast<size_t>(type)]
            = std::make_unique<QuartzController>(root.filePath(QuartzType::folderName(type)), type);
    }
}

RenderController::~RenderController() = default;

// The range check comes before the cast: a negative type turned into size_t would index far past
// the array.
const QuartzController* RenderController::quartzControllerOfType(int32_t type) const
{
    return type >= 0 && type < QuartzType::Count ? controllers_[static_cast<size_t>(type)].get() : nullptr;
}

std::shared_ptr<const QuartzItem> RenderController::quartzItemWithInformation(
    const QVariantMap& information) const
{
    // A dictionary without the key gives a string that names no type, so it ends in null like an
    // unknown type does.
    const auto type = QuartzType::typeOfString(information.value(QStringLiteral("QuartzType")).toString());
    const QuartzController* controller = type ? quartzControllerOfType(*type) : nullptr;
    if (!controller) {
        return nullptr;
    }
    return controller->getQuartzItemByName(information.value(QStringLiteral("QuartzName")).toString());
}

std::unique_ptr<TollmerRenderer> RenderController::makeRenderer(
    const QVariantMap& information, std::optional<int32_t> requiredType, bool indexComposition) const
{
    const auto item = quartzItemWithInformation(information);
    // The template's own type is compared, not the caller's claim: a text template (4) handed to
    // the transition factory (3) gives null.
    if (!item || (requiredType && item->enumQuartzType() != *requiredType)) {
        return nullptr;
    }
    // A missing width or height reads as 0, which the renderer's factory refuses. A template
    // without the chosen composition is refused there too, so neither needs a check here.
    const QSizeF size(information.value(QStringLiteral("RenderingWidth")).toDouble(),
        information.value(QStringLiteral("RenderingHeight")).toDouble());
    return TollmerRenderer::initOffScreenWithSize(
        size, indexComposition ? item->oCompositionIndexs() : item->oComposition());
}

std::unique_ptr<TollmerRenderer> RenderController::renderWithInformation(const QVariantMap& information) const
{
    return makeRenderer(information, std::nullopt, false);
}

std::unique_ptr<TollmerRenderer> RenderController::slideshowRendererWithInformation(
    const QVariantMap& information) const
{
    return makeRenderer(information, QuartzType::Slideshow, false);
}

std::unique_ptr<TollmerRenderer> RenderController::indexsRenderWithInformation(
    const QVariantMap& information) const
{
    return makeRenderer(information, QuartzType::Slideshow, true);
}

std::unique_ptr<TollmerRenderer> RenderController::transitionRenderWithInformation(
    const QVariantMap& information) const
{
    return makeRenderer(information, QuartzType::Transition, false);
}

std::unique_ptr<TollmerRenderer> RenderController::textRenderWithInformation(
    const QVariantMap& information) const
{
    return makeRenderer(information, QuartzType::Text, false);
}

// A null image means either that no template matched or that the template has no thumbnail;
// callers cannot tell the two apart.
QImage RenderController::thumbnailWithInformation(const QVariantMap& information) const
{
    const auto item = quartzItemWithInformation(information);
    return item ? item->imgThumbnailImage() : QImage();
}

int RenderController::countOfQuartzsForType(int32_t type) const
{
    const QuartzController* controller = quartzControllerOfType(type);
    return controller ? static_cast<int>(controller->mtAryQuartzItems().size()) : 0;
}

QList<std::shared_ptr<const QuartzItem>> RenderController::quartzItemsOfQuartzType(int32_t type) const
{
    const QuartzController* controller = quartzControllerOfType(type);
    return controller ? controller->mtAryQuartzItems() : QList<std::shared_ptr<const QuartzItem>>();
}

QVariantMap RenderController::informationOfQuartzType(int32_t type, unsigned index) const
{
    const QuartzController* controller = quartzControllerOfType(type);
    // A negative index passed by a caller arrives as a huge unsigned number and is caught by the
    // same comparison as one past the end.
    if (!controller || index >= static_cast<unsigned>(controller->mtAryQuartzItems().size())) {
        return {};
    }
    return controller->mtAryQuartzItems()[static_cast<qsizetype>(index)]->dicInformation();
}

// Unlike the lookup by index, a miss is told apart from a template whose dictionary is empty:
// nullopt against an empty map.
std::optional<QVariantMap> RenderController::informationOfQuartzType(int32_t type, const QString& name) const
{
    const QuartzController* controller = quartzControllerOfType(type);
    const auto item = controller ? controller->getQuartzItemByName(name) : nullptr;
    if (!item) {
        return std::nullopt;
    }
    return item->dicInformation();
}
