// The clip tracks: music, voice-over and text clips in their states (plain, chosen, a
// narrow one, a text clip taking a template), and the three tracks with clips, on the
// timeline's ground.
#include "gallery/Gallery.h"

#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/BackgroundView/MusicLineBackView.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicLineViewController.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextLineBackView.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextLineViewController.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipTrackWidgets.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"

namespace {

// The time axis of the shots: 10 px a second.
class Axis : public TimelineTrackDelegate {
public:
    // Must stay the exact inverse of getTimeForScalePixel: 30 seconds gives 300 px, and 300 px
    // gives 30 seconds back.
    float getScalePixelForTime(float seconds) override { return seconds * 10; }
    float getTimeForScalePixel(float x) override { return x / 10; }
    float allSlideshowLength() override { return 2000; }
};

struct Audio {
    double x;
    double width;
    QString file;
    // Does not set the drawn width, which comes from width alone. clipTracks keeps the two in step
    // with the axis (30.0f with 300 px), while clipStates does not (75.9f with 210 px).
    float trim; // seconds
};

std::shared_ptr<MusicItemView> audioClip(const Audio& a, bool voiceOver)
{
    auto clip = std::make_shared<MusicItemView>(fm::YRect {a.x, 4, a.width, ClipItemView::kClipHeight});
    clip->setIsRecordViewControl(voiceOver);
    clip->setAudioPath(QStringLiteral("/Music/") + a.file);
    clip->setTrimEnd_(a.trim);
    return clip;
}

// Fills the track through readAllDateFromDic, from a one-entry map under the track's own save key.
// The clips take their voice-over flag from the track, so that flag must be set before this call.
void placeAudio(MusicLineViewController& track, const std::vector<Audio>& clips)
{
    QVariantList list;
    for (const Audio& a : clips) {
        // The explicit ArchivablePtr decides the type the variant holds. Left to deduction it
        // would hold a shared_ptr to MusicItemView, which QVariant treats as a different type.
        list << QVariant::fromValue<fm::ArchivablePtr>(audioClip(a, track.isRecordViewControl_()));
    }
    track.readAllDateFromDic({{track.saveKey(), list}});
}

// Each frame is an x and a width, and texts are matched to frames by index. A clip whose text is
// empty or absent from the list is still placed, but no text is loaded into it.
void placeTexts(TextLineViewController& track, const std::vector<std::pair<double, double>>& frames,
    const QStringList& texts)
{
    QVariantList list;
    for (size_t i = 0; i < frames.size(); ++i) {
        auto clip = std::make_shared<TextItemView>(
            fm::YRect {frames[i].first, 4, frames[i].second, ClipItemView::kClipHeight});
        // The bounds test comes first, so a list of texts shorter than the frames is never read
        // past its end.
        if (i < size_t(texts.size()) && !texts[qsizetype(i)].isEmpty()) {
            clip->loadTextFromString(texts[qsizetype(i)]);
        }
        list << QVariant::fromValue<fm::ArchivablePtr>(clip);
    }
    track.readAllDateFromDic({{kTextAryTextViewItemsKey, list}});
}

// One music-type track in its background view over the ground, 40 high.
class AudioRow {
public:
    // The view is a child of ground, which deletes it; view_ is just a plain pointer to it.
    AudioRow(QWidget& ground, int y, bool voiceOver)
        : view_(new MusicLineBackView(&ground))
    {
        track_.setDelegate(&axis_);
        track_.setIsRecordViewControl_(voiceOver);
        view_->setGeometry(0, y, ground.width(), 40);
        view_->showTrack(track_);
    }
    MusicLineViewController& track() { return track_; }

private:
    // Declared before track_, so it is destroyed after it and the track's delegate pointer stays
    // valid for the track's whole life.
    Axis axis_;
    MusicLineViewController track_;
    MusicLineBackView* view_;
};

class TextRow {
public:
    // The view is given track_ while the members are being initialised, so track_ has to stay
    // declared above view_.
    TextRow(QWidget& ground, int y)
        : view_(new TextLineBackView(track_, &ground))
    {
        track_.setDelegate(&axis_);
        view_->setGeometry(0, y, ground.width(), 40);
    }
    // The view goes before its track.
    ~TextRow() { delete view_; }
    TextLineViewController& track() { return track_; }

private:
    Axis axis_;
    TextLineViewController track_;
    // Deleted by the destructor, which also takes it off ground's list of children, so ground does
    // not delete it a second time. This needs the row to end before ground, as it does when
    // declared after it.
    TextLineBackView* view_;
};

// Each kind of clip: plain, chosen and narrow (the least a resize leaves); a text clip
// also without text and taking a template.
void clipStates(fm::gallery::Shots& shots)
{
    for (const bool voiceOver : {false, true}) {
        TimeLineBackView ground;
        ground.resize(520, 40);
        AudioRow row(ground, 0, voiceOver);
        // The clips span 4 to 214, 230 to 440 and 460 to 495, which leaves gaps between them and
        // fits the 520 px ground.
        placeAudio(row.track(),
            {{4, 210, voiceOver ? "Narration.m4a" : "Morning Walk.mp3", 75.9f},
                {230, 210, voiceOver ? "Take 2.m4a" : "Harbour.mp3", 184.2f}, {460, 35, "Short.mp3", 3.5f}});
        row.track().items()[1]->chooseTheItem();
        shots.shot(voiceOver ? QStringLiteral("clip-voiceover") : QStringLiteral("clip-music"), &ground);
        row.track().clearAllData();
    }
    TimeLineBackView ground;
    ground.resize(560, 40);
    TextRow row(ground, 0);
    // The third clip gets an empty string and so has no text; it is also the one put in the
    // accepting state below. The last is the narrow one, from 500 to 520.
    placeTexts(row.track(), {{4, 150}, {170, 150}, {336, 150}, {500, 20}},
        {QStringLiteral("Summer by the Sea"), QStringLiteral("Day One"), QString(), QStringLiteral("End")});
    row.track().items()[1]->chooseTheItem();
    // items() hands out the base clip type. The unchecked cast holds because placeTexts puts
    // nothing but TextItemView objects in this track.
    std::static_pointer_cast<TextItemView>(row.track().items()[2])->setIsAccept_(true);
    shots.shot(QStringLiteral("clip-text"), &ground);
    row.track().clearAllData();
}

// The three tracks as the timeline shows them, with a few clips each.
void clipTracks(fm::gallery::Shots& shots)
{
    TimeLineBackView ground;
    ground.resize(640, 130);
    // Rows are 40 high and start at 0, 45 and 90, so 5 px of ground shows between them and the
    // last ends at 130, the ground's height.
    TextRow text(ground, 0);
    AudioRow music(ground, 45, false);
    AudioRow voice(ground, 90, true);
    placeTexts(text.track(), {{4, 150}, {240, 180}}, {QStringLiteral("Our Trip"), QString()});
    // Widths follow the 10 px a second axis: 30 seconds is 300 px and 25 seconds is 250 px. The
    // second clip starts at 4 + 300 = 304, so the two touch.
    placeAudio(music.track(), {{4, 300, "Morning Walk.mp3", 30.0f}, {304, 250, "Harbour.mp3", 25.0f}});
    placeAudio(voice.track(), {{120, 90, "2026-12-13 05:40:12.m4a", 9.0f}, {400, 60, "Take 2.m4a", 6.0f}});
    shots.shot(QStringLiteral("clip-tracks"), &ground);
    // The casts give the list one element type; the three pointers differ in type and the loop
    // could not deduce one without them.
    for (ClipLineController* track :
        {static_cast<ClipLineController*>(&text.track()), static_cast<ClipLineController*>(&music.track()),
            static_cast<ClipLineController*>(&voice.track())}) {
        track->clearAllData();
    }
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("clip-states"), clipStates);
FM_GALLERY_PAGE(QStringLiteral("clip-tracks"), clipTracks);
