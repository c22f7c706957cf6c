#include "Fenmoor/Source/Play/TextPlayControl.h"

#include "platform/foundation/SharedState.h"

#include <cmath>

namespace {

// The preview clock's tick, in seconds.
constexpr float kTick = 1.0f / 30.0f;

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

void TextPlayControl::drawFramesAfter(float t)
{
    const QSizeF size = fm::SharedState::instance().renderSize();
    DrawnAhead drawn {size, {}};
    for (int k = 0; k < kFramesDrawnAhead; ++k) {
        const float at = t + static_cast<float>(k) * kTick;
        // The title's picture is a raster already: laying it over is all a tick does.
        drawn.titles.push_back({at, getImageForTextAtTime(at)});
    }
    drawnAhead_.set(std::move(drawn));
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
              return std::nullopt;
          });
    return taken ? *taken : getImageForTextAtTime(t);
}
