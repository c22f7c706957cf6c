#pragma once
// TextLineViewController: the text track, a row of text clips (TextItemView) on the one
// time axis. It adds a default text at the play head (150 x 32, "Add Text Here", the
// text template at index 1 of the catalogue) or where a text template is dropped, moves
// the chosen clips on a reorder drop, lays the clips out (pushed right from x 4, times
// from x), re-lays them after a zoom (at least 20 px wide), keeps the selection (kind
// 3), deletes, saves and restores the track under "TextAryTextViewItems" (a restore
// keeps the archived frames and times until the next zoom), and tells the text preview
// which clip shows at a time.
//
// For the preview, which looks clips up on the work thread, the track publishes its
// clips and their times as a TextTrackItems after every change of the clips or their
// times (textTrackItems(), shared with TextPlayControl).
//
// The widget side: TextLineBackView shows the track (its clips through a ClipTrackView)
// and is its drop target.
//
// Threads: GUI thread only (readAllDateFromDic and clearAllData hop there); the
// published TextTrackItems is read on any thread. Ownership: owns its clips; the
// delegate and the host are not owned; the track must outlive its view.

#include "TextItemView.h"
#include "TextLineBackLogic.h"

#include "Fenmoor/Source/ViewController/TimelineCommon/ClipLineController.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QVariantMap>

#include <memory>
#include <vector>

inline const QString kTextAryTextViewItemsKey = QStringLiteral("TextAryTextViewItems");

class TextLineViewController : public ClipLineController, public TextLineBackViewDelegate {
public:
    static constexpr double kNewTextWidth = 150;
    // Clips are at least this wide after a zoom.
    static constexpr double kLeastZoomWidth = 20;
    // The template a text at the play head takes: text templates (type 4), index 1.
    static constexpr int kTextTemplateType = 4;
    static constexpr int kDefaultTemplateIndex = 1;

    TextLineViewController();
    ~TextLineViewController() override;

    std::vector<std::shared_ptr<TextItemView>> textItems() const;
    // The clips and their times as last published (for TextPlayControl).
    std::shared_ptr<const TextTrackItems> textTrackItems() const { return published_; }

    // --- adding and moving ---
    void addTextHere();
    void addTextItemInPoint(float x, const QVariantMap& textTemplateInfo) override;
    void dragTextItemsInsrtPointX(float x) override { dragItemsInsrtPointX(x); }

    // --- for the main window and the editors ---
    // The item of the chosen clip when exactly one is chosen.
    std::shared_ptr<TextLineItem> chooseTextItemData() const;
    // (start + end) / 2 of the chosen clip when exactly one is chosen, else 0.
    float getChooseTextItemMiddleTime() const;
    float getTextLinePixelLength() const { return getLinePixelLength(); }
    void refreshTextItemPoint() { refreshItemPoint(); }
    void refreshTextItemTime() { refreshItemTime(); }

    // --- for the preview ---
    // The first clip in track order with start <= t <= end (at a shared boundary the
    // earlier one); none past the first clip that starts after t.
    std::shared_ptr<TextItemView> getTextItemForAtTime(float seconds) const;

    // --- project ---
    void saveAllDateIntoDic(QVariantMap& dictionary) const;
    void readAllDateFromDic(const QVariantMap& dictionary);

protected:
    int chosenKind() const override { return kTimelineItemText; }
    double leastZoomWidth() const override { return kLeastZoomWidth; }
    void itemsOrTimesDidChange() override;

private:
    void addText(float x, const QVariantMap& textTemplateInfo);

    std::shared_ptr<TextTrackItems> published_ = std::make_shared<TextTrackItems>();
};
