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
// Titles drawn ahead for the preview: while the play head stands, the titles of the
// frames at and just after it (drawFramesAfter, on the work thread after the frame shown
// there), so the first ticks of play only lay them over; while it plays, those of the
// next ticks, on the ahead queue (drawNextFramesAhead) beside the frame the work thread
// renders. A title drawn ahead keeps only its painted part (where it is not wholly
// transparent), so laying it over touches only that. A tick takes the title drawn for
// the frame time nearest its own (at most half a frame away, and each once); one with
// none near draws its own. clearPlay() (an edit) and a new frame shown while the play
// head stands drop what was drawn ahead; the export never uses it.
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
#include <vector>

class TextPlayControl {
public:
    explicit TextPlayControl(std::shared_ptr<const RenderController> renderController = {});

    void setTextTimeLineViewController(std::shared_ptr<const TextTrackItems> track)
    {
        textTimeLineViewController_.set(std::move(track));
    }
    // The text track's picture at t (timeline seconds); null where no clip is.
    fm::EffectImage getImageForTextAtTime(float t);
    // The next picture sets its clip up afresh; titles drawn ahead are dropped.
    void clearPlay()
    {
        forgetItem_.store(true);
        drawnGeneration_.fetch_add(1);
        drawnAhead_.set({});
    }
    // Titles of the preview frames from t on, 1/30 s apart (the clock's tick), the first
    // kFramesDrawnAhead of them, drawn here and kept for previewImageForTextAtTime() in
    // place of any held; an edit (clearPlay()) while they are drawn drops them.
    void drawFramesAfter(float t);
    // While playing: the titles of the frames from t on not held yet, the first
    // kFramesDrawnWhilePlaying, drawn on the ahead queue (one job at a time; none is
    // started while one runs) and added to those held. The job holds the control.
    static void drawNextFramesAhead(const std::shared_ptr<TextPlayControl>& text, float t);
    static constexpr int kFramesDrawnWhilePlaying = 2;
    // The preview's title at t while playing: one drawn ahead for a frame time within
    // half a frame of t (taken once), else drawn now.
    fm::EffectImage previewImageForTextAtTime(float t);
    static constexpr int kFramesDrawnAhead = 4;
    // How many titles drawn ahead are still to be taken.
    int titlesDrawnAhead() const { return static_cast<int>(drawnAhead_.get().titles.size()); }
    // A new current clip, set up at the output size.
    void setPlayPhotoData(const std::shared_ptr<TextLineItem>& item);
    // The current clip's picture at seconds into it.
    fm::EffectImage getImageForTime(float seconds);

    // The "playDataInitForText" section: one for the whole process.
    static std::recursive_mutex& playDataInitForText();

    TextRenderController& textRenderController() { return textRenderController_; }

private:
    struct DrawnTitle {
        float seconds = 0.0f;
        fm::EffectImage picture;
    };
    struct DrawnAhead {
        QSizeF size;
        std::vector<DrawnTitle> titles; // in time order
    };

    // The title at `at`, cut to its painted part.
    DrawnTitle drawTitle(float at);

    const std::shared_ptr<const RenderController> renderController_;
    fm::Guarded<DrawnAhead> drawnAhead_;
    std::atomic<uint64_t> drawnGeneration_ {0}; // bumped by clearPlay()
    std::atomic<bool> drawingAhead_ {false}; // a drawNextFramesAhead job runs
    fm::Guarded<std::shared_ptr<const TextTrackItems>> textTimeLineViewController_;
    // Guarded by playDataInitForText(): the controller and the current clip view.
    TextRenderController textRenderController_;
    std::weak_ptr<ITextItemView> textViewItem_;
    std::atomic<bool> forgetItem_ {false};
};
