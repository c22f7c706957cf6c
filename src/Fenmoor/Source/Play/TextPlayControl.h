#pragma once
// TextPlayControl: the text track's frame at a timeline time, which the main window lays
// over the photo track's frame. The main window asks for it on the GUI thread during
// preview and on the work thread during an export, so the clip set-up and the snapshots
// are serialised on one process-wide lock (the "playDataInitForText" section). The lock
// is never held while waiting for another thread, so the GUI thread waits at most for
// one text frame in progress.
//
// Text clips are rendered at the output size with render type 0, for preview and export.
//
// Threads: any thread; calls are serialised on the lock. clearPlay() never waits.
// Ownership: owns its text controller; shares the text track's lookups and the template
// catalogue (g_renderController when it was made); the clips are not kept alive.
// Failure: no track, no clip at the time or a missing template give a null picture.

#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TextRenderController.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/Guarded.h"
#include "platform/image/EffectImage.h"

#include <atomic>
#include <memory>
#include <mutex>

class TextPlayControl {
public:
    explicit TextPlayControl(std::shared_ptr<const RenderController> renderController = {});

    void setTextTimeLineViewController(std::shared_ptr<const TextTrackItems> track)
    {
        textTimeLineViewController_.set(std::move(track));
    }
    // The text track's picture at t (timeline seconds); null where no clip is.
    fm::EffectImage getImageForTextAtTime(float t);
    // The next picture sets its clip up afresh.
    void clearPlay() { forgetItem_.store(true); }
    // A new current clip, set up at the output size.
    void setPlayPhotoData(const std::shared_ptr<TextLineItem>& item);
    // The current clip's picture at seconds into it.
    fm::EffectImage getImageForTime(float seconds);

    // The "playDataInitForText" section: one for the whole process.
    static std::recursive_mutex& playDataInitForText();

    TextRenderController& textRenderController() { return textRenderController_; }

private:
    const std::shared_ptr<const RenderController> renderController_;
    fm::Guarded<std::shared_ptr<const TextTrackItems>> textTimeLineViewController_;
    // Guarded by playDataInitForText(): the controller and the current clip view.
    TextRenderController textRenderController_;
    std::weak_ptr<ITextItemView> textViewItem_;
    std::atomic<bool> forgetItem_ {false};
};
