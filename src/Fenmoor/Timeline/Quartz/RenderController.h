#pragma once
// RenderController: the template catalogue and the one factory of template renderers.
//
// It loads the five template folders of the resources ("Template/Slideshows", "Motions",
// "Subtitles", "Transitions", "Texts", types 0 to 4) once, keeps them for the life of the
// application, answers lookups (a type's list, a template's dictionary by index or by
// name, its thumbnail) and makes renderers from a render information dictionary: a copy
// of a template's dictionary ("QuartzType", "QuartzName", ...) with "RenderingWidth" and
// "RenderingHeight" added.
//
// Threads: load on one thread (the GUI thread at start-up); afterwards every method may
// be called from any thread, as the catalogue no longer changes. Renderers returned
// belong to the caller. Failure: lookups of an unknown type or name give null (or, by
// index, an empty dictionary); a factory gives null for an unknown template, a template
// of the wrong type or without its composition, and for a size below 0.01 (logging
// "Invilidate Size").

#include "Fenmoor/Timeline/Quartz/QuartzController.h"
#include "Fenmoor/Timeline/Quartz/TollmerRenderer.h"

#include <QImage>
#include <QList>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class RenderController {
public:
    // The catalogue of the application's resource folder (fm::ResourcePaths).
    RenderController();
    // The catalogue under another folder (tests, tools).
    explicit RenderController(const QString& resourceDirectory);
    virtual ~RenderController();
    RenderController(const RenderController&) = delete;
    RenderController& operator=(const RenderController&) = delete;

    // Any type, on the main composition: the library's previews.
    std::unique_ptr<TollmerRenderer> renderWithInformation(const QVariantMap& information) const;
    // Type 0 only: the theme, and its index composition.
    std::unique_ptr<TollmerRenderer> slideshowRendererWithInformation(const QVariantMap& information) const;
    std::unique_ptr<TollmerRenderer> indexsRenderWithInformation(const QVariantMap& information) const;
    // Type 3 only.
    std::unique_ptr<TollmerRenderer> transitionRenderWithInformation(const QVariantMap& information) const;
    // Type 4 only.
    std::unique_ptr<TollmerRenderer> textRenderWithInformation(const QVariantMap& information) const;

    // Null when no template matches. Virtual so that tests can count the thumbnails made.
    virtual QImage thumbnailWithInformation(const QVariantMap& information) const;

    int countOfQuartzsForType(int32_t type) const;
    QList<std::shared_ptr<const QuartzItem>> quartzItemsOfQuartzType(int32_t type) const;
    // informationOfQuartzType:AtIndex: a copy of the dictionary; empty past the end or for
    // a type outside 0-4.
    QVariantMap informationOfQuartzType(int32_t type, unsigned index) const;
    // informationOfQuartzType:QuartzName: the first template of that exact name.
    std::optional<QVariantMap> informationOfQuartzType(int32_t type, const QString& name) const;

    const QuartzController* oSlideshowQuartzController() const { return controllers_[0].get(); }
    const QuartzController* oMotionQuartzController() const { return controllers_[1].get(); }
    const QuartzController* oSubtitleQuartzController() const { return controllers_[2].get(); }
    const QuartzController* oTransitionQuartzController() const { return controllers_[3].get(); }
    const QuartzController* oTextQuartzController() const { return controllers_[4].get(); }

private:
    std::shared_ptr<const QuartzItem> quartzItemWithInformation(const QVariantMap& information) const;
    const QuartzController* quartzControllerOfType(int32_t type) const;
    // The renderer on the template's main or index composition, when its type is the
    // required one (any type when none is required).
    std::unique_ptr<TollmerRenderer> makeRenderer(
        const QVariantMap& information, std::optional<int32_t> requiredType, bool indexComposition) const;

    std::array<std::unique_ptr<QuartzController>, 5> controllers_;
};
