#include "Fenmoor/Source/Play/TextPlayControl.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SharedState.h"
#include "platform/image/VisibleBounds.h"

#include <QImage>
#include <algorithm>

#include <cmath>

namespace {

// The preview clock's tick, in seconds.
constexpr float kTick = 1.0f / 30.0f;

// The picture cut to the pixels that are not wholly transparent (null when none is):
// laid over a frame source-over, it changes exactly what the whole picture changes.
fm::EffectImage paintedPart(const fm::EffectImage& picture)
{
    if (picture.isNull() || picture.isInfinite() || picture.extent().isEmpty()) {
        return picture;
    }
    const QRectF extent = picture.extent();
    if (extent != extent.toAlignedRect()) {
        return picture;
    }
    const QImage raster
        = picture.render(extent, extent.size().toSize()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect painted = fm::visibleBounds(raster);
    if (painted.isEmpty()) {
        return {};
    }
    // Rows run from the top in the raster, from the bottom in the picture's extent.
    return fm::EffectImage::fromImage(raster.copy(painted))
        .translated(extent.x() + painted.left(), extent.y() + raster.height() - 1 - painted.bottom());
}

} // namespace

TextPlayControl::TextPlayControl(std::shared_ptr<const RenderController> renderController)
    : renderController_(
        renderController ? std::move(renderController) : fm::SharedState::instance().g_renderController.get())
{
    textRenderController_.setORenderController(renderController_.get());
}

std::recursive_mutex& TextPlayControl::playDataInitForText()
{
    // Guards every TextPlayControl's controller and current clip view; recursive, as the
    // set-up and the snapshot are also called from inside getImageForTextAtTime().
    static std::recursive_mutex lock;
    return lock;
}

fm::EffectImage TextPlayControl::getImageForTextAtTime(float t)
{
    const auto track = textTimeLineViewController_.get();
    if (!track) {
        return {};
    }
    const auto view = track->getTextItemForAtTime(t);
    if (!view) {
        return {};
    }
    std::lock_guard lock(playDataInitForText());
    if (forgetItem_.exchange(false)) {
        textViewItem_.reset();
    }
    // A clip set up at another size (an export drawing smaller, or the preview after it)
    // is set up again.
    if (view != textViewItem_.lock()
        || textRenderController_.szDisplaySize() != fm::SharedState::instance().renderSize()) {
        textViewItem_ = view;
        setPlayPhotoData(std::dynamic_pointer_cast<TextLineItem>(view->textLineItem()));
    }
    return getImageForTime(t - view->startTime_());
}

void TextPlayControl::setPlayPhotoData(const std::shared_ptr<TextLineItem>& item)
{
    std::lock_guard lock(playDataInitForText());
    if (!item) {
        textRenderController_.clear();
        return;
    }
    textRenderController_.setupWith(item, fm::SharedState::instance().renderSize(), 0);
}

fm::EffectImage TextPlayControl::getImageForTime(float seconds)
{
    std::lock_guard lock(playDataInitForText());
    return textRenderController_.snapshotImageAtTime(seconds);
}

TextPlayControl::DrawnTitle TextPlayControl::drawTitle(float at)
{
    return {at, paintedPart(getImageForTextAtTime(at))};
}

void TextPlayControl::drawFramesAfter(float t)
{
    const uint64_t generation = drawnGeneration_.load();
    DrawnAhead drawn {fm::SharedState::instance().renderSize(), {}};
    for (int k = 0; k < kFramesDrawnAhead; ++k) {
        drawn.titles.push_back(drawTitle(t + static_cast<float>(k) * kTick));
    }
    drawnAhead_.update([&](DrawnAhead& now) {
        // An edit while they were drawn drops them: they may show the title before it.
        if (generation == drawnGeneration_.load()) {
            now = std::move(drawn);
        }
    });
}

void TextPlayControl::drawNextFramesAhead(const std::shared_ptr<TextPlayControl>& text, float t)
{
    if (!text || text->drawingAhead_.exchange(true)) {
        return;
    }
    const uint64_t generation = text->drawnGeneration_.load();
    fm::dispatch::aheadQueue([text, t, generation] {
        // The next job may start however this one ends (a title that cannot be drawn
        // throws: the ticks then draw their own).
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag.store(false); }
        } done {text->drawingAhead_};
        const QSizeF size = fm::SharedState::instance().renderSize();
        const DrawnAhead held = text->drawnAhead_.get();
        const auto isHeld = [&](float at) {
            return held.size == size
                && std::any_of(held.titles.begin(), held.titles.end(),
                    [&](const DrawnTitle& title) { return std::fabs(title.seconds - at) < kTick / 4.0f; });
        };
        std::vector<DrawnTitle> drawn;
        for (int k = 0; k < kFramesDrawnWhilePlaying && generation == text->drawnGeneration_.load(); ++k) {
            const float at = t + static_cast<float>(k) * kTick;
            if (!isHeld(at)) {
                drawn.push_back(text->drawTitle(at));
            }
        }
        text->drawnAhead_.update([&](DrawnAhead& now) {
            // An edit since drops what was drawn before it.
            if (generation != text->drawnGeneration_.load()) {
                return;
            }
            if (now.size != size) {
                now = {size, {}};
            }
            for (DrawnTitle& title : drawn) {
                now.titles.push_back(std::move(title));
            }
            std::sort(now.titles.begin(), now.titles.end(),
                [](const DrawnTitle& a, const DrawnTitle& b) { return a.seconds < b.seconds; });
        });
    });
}

fm::EffectImage TextPlayControl::previewImageForTextAtTime(float t)
{
    const QSizeF size = fm::SharedState::instance().renderSize();
    std::optional<fm::EffectImage> taken
        = drawnAhead_.update([&](DrawnAhead& drawn) -> std::optional<fm::EffectImage> {
              if (drawn.size != size) {
                  drawn.titles.clear();
                  return std::nullopt;
              }
              for (auto it = drawn.titles.begin(); it != drawn.titles.end(); ++it) {
                  if (std::fabs(it->seconds - t) <= kTick / 2.0f) {
                      fm::EffectImage picture = std::move(it->picture);
                      // Those before it are past.
                      drawn.titles.erase(drawn.titles.begin(), it + 1);
                      return picture;
                  }
              }
              // None near: those before are past all the same.
              drawn.titles.erase(std::remove_if(drawn.titles.begin(), drawn.titles.end(),
                                     [&](const DrawnTitle& title) { return title.seconds < t; }),
                  drawn.titles.end());
              return std::nullopt;
          });
    return taken ? *taken : getImageForTextAtTime(t);
}
