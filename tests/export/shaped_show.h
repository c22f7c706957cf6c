#pragma once
// A show of the shaped videos (support/shaped_media.h), one clip after another without
// transitions, each at its default framing (its picture filling the output, cut at two
// sides), and what a frame of each must show: the disc round, of the diameter the clip's
// shown picture gives it at the output's size.

#include "export/track_timeline.h"
#include "support/shaped_media.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace exporttest {

struct ShapedClip {
    fmtest::shapes::Shape shape;
    double start = 0;
    double length = 0;
    // The disc's diameter in a frame of `output` (square pixels): the clip's shown
    // picture fills the output, its disc half the shown height before the turn.
    double discIn(const QSizeF& output) const
    {
        const QSizeF shown = shape.shown();
        const double scale = std::max(output.width() / shown.width(), output.height() / shown.height());
        return fmtest::shapes::Shape::kDiscPart * shape.shaped().height() * scale;
    }
};

// The shapes as blocks of the photo track, their places noted in `clips`; empty (a gtest
// failure) when a movie could not be made.
inline std::vector<std::shared_ptr<IPhotoTemplateView>> shapedBlocks(std::vector<ShapedClip>& clips)
{
    std::vector<std::shared_ptr<IPhotoTemplateView>> views;
    double start = 0;
    for (const fmtest::shapes::Shape& shape : fmtest::shapes::table()) {
        const QString path = fmtest::shapes::movie(shape);
        if (path.isEmpty()) {
            return {};
        }
        auto item = PhotoLineItem::itemWithVideoPath(path);
        item->useTransitionOrNot(false);
        auto view = std::make_shared<previewtest::ModelBlock>(item);
        clips.push_back({shape, start, view->fSlideDuration_()});
        start += clips.back().length;
        views.push_back(std::move(view));
    }
    return views;
}

} // namespace exporttest
