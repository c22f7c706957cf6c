// The preview's set-up ahead of every kind of block after the one playing (a video clip,
// a text card, a slideshow block): the play head's arrival takes it with no set-up of its
// own and draws what a fresh set-up draws; an edit drops it. And the titles of the first
// frames of play, drawn while the play head stands.

#include "Fenmoor/Shell/FrameComposite.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/Play/TextPlayControl.h"
#include "Fenmoor/Source/Play/VideoPlayControl.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "preview/play_fakes.h"
#include "preview/real_project.h"

#include <gtest/gtest.h>

namespace {

using namespace previewtest;

const QSizeF kOutput(320, 180);
constexpr float kTick = 1.0f / 30.0f;

// A 3 s movie whose every frame differs (a moving test pattern).
QString movieFile()
{
    return fmtest::cachedFixture(QStringLiteral("preview-ahead-clip.mp4"),
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-c:v", "libx264", "-pix_fmt",
            "yuv420p"});
}

enum class Kind { Video, Card, Slideshow };

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Video:
        return "video clip";
    case Kind::Card:
        return "text card";
    case Kind::Slideshow:
        return "slideshow block";
    }
    return "";
}

// A photo clip (3 s), the block of the kind (a 1 s dissolve from the photo), a photo clip.
struct Show {
    explicit Show(Kind kind)
        : project(kOutput)
    {
        blocks.push_back(std::make_shared<ModelBlock>(project.clip(0, 2.0, "Dissolve.qtz", 1.0)));
        const QVariantMap dissolve = project.catalogue->informationOfQuartzType(3, "Dissolve.qtz").value();
        switch (kind) {
        case Kind::Video: {
            std::shared_ptr<PhotoLineItem> video = PhotoLineItem::itemWithVideoPath(movieFile());
            video->updateTheInfoDic(dissolve);
            video->oTransitionItem()->setDDuration(1.0);
            blocks.push_back(std::make_shared<ModelBlock>(video));
            break;
        }
        case Kind::Card: {
            std::shared_ptr<PhotoLineItem> card = PhotoLineItem::itemWithText(QStringLiteral("Card"));
            card->oMotionItem()->setDDuration(2.0);
            card->updateTheInfoDic(dissolve);
            card->oTransitionItem()->setDDuration(1.0);
            blocks.push_back(std::make_shared<ModelBlock>(card));
            break;
        }
        case Kind::Slideshow: {
            const auto slides = project.slideshow(3, "Classic.qtz");
            slides->updateTheInfoDic(dissolve);
            slides->useTransitionOrNot(true);
            slides->oTransitionItem()->setDDuration(1.0);
            blocks.push_back(std::make_shared<ModelBlock>(slides));
            break;
        }
        }
        blocks.push_back(std::make_shared<ModelBlock>(project.clip(2, 3.0, "Dissolve.qtz", 1.0)));
        play.setPhotoLineViewController(trackOf(blocks));
        play.setDelegate(&window);
    }

    float startOf(size_t block) const
    {
        float t = 0.0f;
        for (size_t i = 0; i < block; ++i) {
            t += blocks[i]->fSlideDuration_();
        }
        return t;
    }
    VideoPlayControl& player() { return dynamic_cast<VideoPlayControl&>(*play.frameRoad()->player()); }
    QImage preview(float t)
    {
        play.seekPlayTime(t);
        EXPECT_TRUE(drainWorkQueue());
        const auto shown = window.shownCopy();
        return shown.empty() ? QImage() : shown.back();
    }
    // Frames one tick apart from t, as playing asks for them; the last one.
    QImage playFrames(float t, int frames)
    {
        QImage last;
        for (int i = 0; i < frames; ++i) {
            last = preview(t + static_cast<float>(i) * kTick);
        }
        return last;
    }
    // Plays into block 0 until the block after it is set up ahead.
    bool setUpAhead()
    {
        playFrames(1.0f, VideoPlayControl::kFramesBeforeSetUpAhead);
        return spinUntil([&] { return player().setUpsAhead() == 1; });
    }

    RealProject project;
    std::vector<std::shared_ptr<IPhotoTemplateView>> blocks;
    FakeMainWindow window;
    PlayControl play;
};

TEST(AheadSetUp, EveryKindOfBlockIsSetUpAheadAndTheChangeDrawsWhatAFreshSetUpDraws)
{
    for (const Kind kind : {Kind::Video, Kind::Card, Kind::Slideshow}) {
        SCOPED_TRACE(nameOf(kind));
        Show played(kind);
        ASSERT_FALSE(played.preview(1.0f).isNull());
        EXPECT_EQ(played.player().setUpsAhead(), 0) << "a seek passing through set the next block up";
        ASSERT_TRUE(played.setUpAhead());
        const float start = played.startOf(1);
        // Into the transition from the photo, then past it.
        const QImage change = played.playFrames(start + 0.3f, 2);
        EXPECT_EQ(played.player().clockSetUps(), 1) << "the block change set a block up on the clock's path";
        const QImage after = played.preview(start + 1.5f);

        Show fresh(kind);
        EXPECT_EQ(fresh.playFrames(start + 0.3f, 2), change);
        EXPECT_EQ(fresh.player().clockSetUps(), 2) << "the fresh frame set up both blocks itself";
        EXPECT_EQ(fresh.preview(start + 1.5f), after);
        // The transition shows the photo: the frame is not the block alone.
        EXPECT_GT(maxDifference(change, after), 20);
    }
}

// An export of frames up to 1920x1080 sets the next blocks up ahead too, several at once
// while their levels are small, so its work thread sets up only the first; a larger one
// reads only the next photo ahead, and sets every block up itself. Either way each frame
// is the one a fresh set-up draws.
TEST(AheadSetUp, AnExportOfSmallFramesSetsTheNextBlocksUpAhead)
{
    fm::SharedState& shared = fm::SharedState::instance();
    const auto exported = [](Show& show, float t) {
        auto frame = std::make_shared<QImage>();
        OperationThreadQueue::share().addOperationWithBlock(
            [&show, frame, t] { *frame = show.play.getVideoImageAtTime(t); });
        EXPECT_TRUE(drainWorkQueue());
        return *frame;
    };
    struct Run {
        int clockSetUps = 0;
        int setUpsAhead = 0;
    };
    std::vector<Run> runs;
    for (const QSizeF size : {QSizeF(320, 180), QSizeF(2048, 1152)}) {
        SCOPED_TRACE(size.width());
        const bool small = VideoPlayControl::setsUpAheadInExport(size);
        Show played(Kind::Card);
        shared.g_isConverting = true;
        shared.g_exportRenderSize.set(size);
        std::vector<std::pair<float, QImage>> frames;
        for (int i = 0; float(i) * 0.1f < played.startOf(3); ++i) {
            const float t = float(i) * 0.1f;
            frames.emplace_back(t, exported(played, t));
            // Both blocks after the first are set up as soon as the first is.
            if (small && i == 0) {
                EXPECT_EQ(played.player().blocksAhead(), VideoPlayControl::kMostBlocksAhead);
                ASSERT_TRUE(spinUntil([&] { return played.player().setUpsAhead() == 2; }));
            }
        }
        runs.push_back({played.player().clockSetUps(), played.player().setUpsAhead()});
        Show fresh(Kind::Card);
        for (const size_t i : {size_t(23), size_t(45)}) {
            EXPECT_EQ(exported(fresh, frames[i].first), frames[i].second) << "at " << frames[i].first;
        }
        shared.g_exportRenderSize.set(QSizeF());
        shared.g_isConverting = false;
    }
    EXPECT_EQ(runs[0].setUpsAhead, 2);
    EXPECT_EQ(runs[0].clockSetUps, runs[1].clockSetUps - 2) << "the work thread set up blocks set up ahead";
    EXPECT_EQ(runs[1].setUpsAhead, 0) << "a large export set a block up ahead";
}

// After an edit (the window clears the play caches after every one) the frame shows it:
// what was set up ahead before it is dropped.
TEST(AheadSetUp, AnEditDropsTheBlockSetUpAheadAndTheFrameShowsTheEdit)
{
    // An edit kept in the set-up: a video clip's transition made a wipe (its renderer is
    // made at set-up); a card's or a slideshow's transition switched off (the frame is
    // then the block itself).
    const auto edit = [](Show& show) {
        const fm::ArchivablePtr model = show.blocks[1]->playData_();
        const auto clip = std::dynamic_pointer_cast<PhotoLineItem>(model);
        if (clip && clip->enumPhotoLineType() == PhotoLineItem::kPhotoLineVideo) {
            clip->updateTheInfoDic(
                show.project.catalogue->informationOfQuartzType(3, "Wipe Right.qtz").value());
            clip->oTransitionItem()->setDDuration(1.0);
        } else if (clip) {
            clip->useTransitionOrNot(false);
        } else {
            std::dynamic_pointer_cast<SlideLineItem>(model)->useTransitionOrNot(false);
        }
    };
    for (const Kind kind : {Kind::Video, Kind::Card, Kind::Slideshow}) {
        SCOPED_TRACE(nameOf(kind));
        Show edited(kind);
        edit(edited);
        const float at = edited.startOf(1) + 0.5f;
        const QImage expected = edited.preview(at);
        Show unedited(kind);
        ASSERT_GT(maxDifference(unedited.preview(at), expected), 20) << "the edit does not show";

        Show played(kind);
        ASSERT_TRUE(played.setUpAhead());
        edit(played);
        played.play.clearPlay();
        EXPECT_EQ(played.preview(at), expected);
        EXPECT_GT(played.player().clockSetUps(), 1) << "the block was not set up afresh";
    }
}

// The block after a video clip or a slideshow block starts its transition from that
// block's last frame, taken from its set-up in place when the play head comes from it:
// the same frame a fresh set-up of the block at its end gives.
TEST(AheadSetUp, TheBlockAfterAVideoOrASlideshowStartsFromItsLastFrameWithoutSettingItUpAgain)
{
    for (const Kind kind : {Kind::Video, Kind::Slideshow}) {
        SCOPED_TRACE(nameOf(kind));
        Show played(kind);
        ASSERT_TRUE(played.setUpAhead());
        // Into the block from its start (a slideshow sought past its first slot is set up
        // afresh), then on to its end.
        played.playFrames(played.startOf(1) + 0.1f, 2);
        const float end = played.startOf(2);
        ASSERT_FALSE(played.playFrames(end - 0.4f, 12).isNull());
        ASSERT_TRUE(spinUntil([&] { return played.player().setUpsAhead() == 2; }));
        const QImage change = played.preview(end + 0.3f);
        EXPECT_EQ(played.player().clockSetUps(), 1);

        Show fresh(kind);
        EXPECT_EQ(fresh.preview(end + 0.3f), change);
        EXPECT_EQ(fresh.player().clockSetUps(), 2) << "the fresh frame set the block up for its last frame";
    }
}

// A title fading in over the whole show, so that every frame's title differs.
std::shared_ptr<TextTrackItems> titleTrack(RealProject& project)
{
    auto title = TextLineItem::itemWithText(QStringLiteral("Fenmoor"));
    title->updateTheInfoDic(
        project.catalogue->informationOfQuartzType(4, "Fade.qtz").value_or(QVariantMap()));
    title->setRenderDuration(12.0);
    auto track = std::make_shared<TextTrackItems>();
    track->publish({{std::make_shared<TextClipView>(title, 0.0f, 12.0f), 0.0f, 12.0f}});
    return track;
}

// The title laid over a grey frame, as the preview lays it over its frames.
QImage over(const fm::EffectImage& title)
{
    QImage frame(kOutput.toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(90, 110, 130));
    return fm::compositeTextOverlay(frame, title);
}

TEST(AheadSetUp, TitlesDrawnAheadAreTakenByTheFramesNearestThemOnceAndDroppedByAnEdit)
{
    RealProject project(kOutput);
    TextPlayControl text;
    text.setTextTimeLineViewController(titleTrack(project));
    TextPlayControl reference;
    reference.setTextTimeLineViewController(titleTrack(project));

    // While the title fades in.
    const float t0 = 0.1f;
    text.drawFramesAfter(t0);
    ASSERT_EQ(text.titlesDrawnAhead(), TextPlayControl::kFramesDrawnAhead);
    // A tick a little late for the second frame takes the title drawn for it (only its
    // painted part, laid over as the whole title is); the one before is past.
    const fm::EffectImage second = text.previewImageForTextAtTime(t0 + kTick + 0.004f);
    const fm::EffectImage whole = reference.getImageForTextAtTime(t0 + kTick);
    ASSERT_FALSE(second.isNull());
    EXPECT_LT(
        second.extent().width() * second.extent().height(), whole.extent().width() * whole.extent().height());
    EXPECT_EQ(over(second), over(whole));
    EXPECT_NE(over(second), over(reference.getImageForTextAtTime(t0 + 2 * kTick)))
        << "the titles do not move";
    EXPECT_EQ(text.titlesDrawnAhead(), TextPlayControl::kFramesDrawnAhead - 2);
    // A frame with none near draws its own, and those before it are past.
    EXPECT_EQ(over(text.previewImageForTextAtTime(4.0f)), over(reference.getImageForTextAtTime(4.0f)));
    EXPECT_EQ(text.titlesDrawnAhead(), 0);

    text.drawFramesAfter(t0);
    text.clearPlay();
    EXPECT_EQ(text.titlesDrawnAhead(), 0);
    text.drawFramesAfter(t0);
    fm::SharedState::instance().g_exportSize.set(QSizeF(160, 90));
    const fm::EffectImage small = text.previewImageForTextAtTime(t0);
    fm::SharedState::instance().g_exportSize.set(kOutput);
    EXPECT_EQ(small.extent().toAlignedRect(), QRect(0, 0, 160, 90))
        << "a title drawn at another size was taken";
}

// The title clip of titleTrack() whose start is read once per title drawn: the edit
// given lands while the titles drawn after a frame are drawn, after the first of them.
class EditedWhileDrawn : public ITextItemView {
public:
    EditedWhileDrawn(fm::ArchivablePtr item, std::function<void()> edit)
        : item_(std::move(item))
        , edit_(std::move(edit))
    { }
    fm::ArchivablePtr textLineItem() const override { return item_; }
    float startTime_() const override
    {
        if (++reads_ == 2) {
            edit_();
        }
        return 0.0f;
    }
    float endTime_() const override { return 12.0f; }

private:
    fm::ArchivablePtr item_;
    std::function<void()> edit_;
    mutable std::atomic<int> reads_ {0};
};

// An edit that lands while the titles after a frame are drawn (the work thread draws them
// while the GUI thread edits the title): none of them is held, as the first shows the
// title before the edit, and the first ticks draw their own.
TEST(AheadSetUp, AnEditWhileTheTitlesAfterAFrameAreDrawnDropsThem)
{
    RealProject project(kOutput);
    auto title = TextLineItem::itemWithText(QStringLiteral("Fenmoor"));
    title->updateTheInfoDic(
        project.catalogue->informationOfQuartzType(4, "Fade.qtz").value_or(QVariantMap()));
    title->setRenderDuration(12.0);
    TextPlayControl text;
    auto track = std::make_shared<TextTrackItems>();
    track->publish({{std::make_shared<EditedWhileDrawn>(title,
                         [&] {
                             title->oTextItem()->setStrContent(QStringLiteral("Harbour"));
                             text.clearPlay();
                         }),
        0.0f, 12.0f}});
    text.setTextTimeLineViewController(track);
    TextPlayControl reference;
    reference.setTextTimeLineViewController(titleTrack(project));

    text.drawFramesAfter(0.1f);
    EXPECT_EQ(text.titlesDrawnAhead(), 0);
    EXPECT_NE(over(text.previewImageForTextAtTime(0.1f)), over(reference.getImageForTextAtTime(0.1f)))
        << "the first tick shows the title before the edit";
}

// While playing, the titles of the next ticks are drawn on the ahead queue and joined to
// those held; an edit meanwhile keeps them out.
TEST(AheadSetUp, WhilePlayingTheNextTicksTitlesAreDrawnBesideTheWorkThread)
{
    RealProject project(kOutput);
    auto text = std::make_shared<TextPlayControl>();
    text->setTextTimeLineViewController(titleTrack(project));
    TextPlayControl reference;
    reference.setTextTimeLineViewController(titleTrack(project));

    TextPlayControl::drawNextFramesAhead(text, 0.2f);
    ASSERT_TRUE(
        spinUntil([&] { return text->titlesDrawnAhead() == TextPlayControl::kFramesDrawnWhilePlaying; }));
    // Those held are not drawn again.
    ASSERT_TRUE(spinUntil([&] {
        TextPlayControl::drawNextFramesAhead(text, 0.2f + kTick);
        return text->titlesDrawnAhead() == TextPlayControl::kFramesDrawnWhilePlaying + 1;
    }));
    for (int k = 0; k <= TextPlayControl::kFramesDrawnWhilePlaying; ++k) {
        const float at = 0.2f + static_cast<float>(k) * kTick;
        EXPECT_EQ(
            over(text->previewImageForTextAtTime(at - 0.003f)), over(reference.getImageForTextAtTime(at)))
            << "frame " << k;
    }
    EXPECT_EQ(text->titlesDrawnAhead(), 0);

    // An edit while a drawing runs: what it drew is not held.
    TextPlayControl::drawNextFramesAhead(text, 1.0f);
    text->clearPlay();
    spinFor(200);
    EXPECT_EQ(text->titlesDrawnAhead(), 0);
}

// The window's overlay: the frame shown while the play head stands draws the titles of
// the first frames of play after it; the first ticks lay them over.
TEST(AheadSetUp, TheFirstFramesOfPlayHaveTheirTitlesDrawnBeforePlayStarts)
{
    Show show(Kind::Card);
    auto text = std::make_shared<TextPlayControl>();
    text->setTextTimeLineViewController(titleTrack(show.project));
    show.play.setFrameOverlay([text](const QImage& frame, float seconds, bool playing) {
        return fm::compositeTextOverlay(
            frame, playing ? text->previewImageForTextAtTime(seconds) : text->getImageForTextAtTime(seconds));
    });
    show.play.setOverlayAhead([text](float seconds, bool playing) {
        if (playing) {
            TextPlayControl::drawNextFramesAhead(text, seconds);
        } else {
            text->drawFramesAfter(seconds);
        }
    });
    QElapsedTimer clock;
    clock.start();
    show.window.clock = &clock;

    // The titles are drawn after the frame is on its way.
    const auto drawnAfterTheFrame
        = [&] { return drainWorkQueue() && text->titlesDrawnAhead() == TextPlayControl::kFramesDrawnAhead; };
    ASSERT_FALSE(show.preview(1.0f).isNull());
    EXPECT_TRUE(drawnAfterTheFrame()) << "nothing drawn before play";
    // Dragging the play head along draws ahead only after the last frame.
    show.play.seekPlayTime(1.5f);
    show.play.seekPlayTime(2.0f);
    EXPECT_TRUE(drawnAfterTheFrame());

    // The first frame of play is the photo at its tick's time under the title drawn ahead
    // for the frame time within half a frame of it. A frame that comes later than those
    // (a busy machine's clock or work thread fell behind) draws its own title, as the
    // product should: play is then tried again from the same place, until a first frame
    // falls among the titles drawn ahead.
    Show fresh(Kind::Card);
    TextPlayControl reference;
    reference.setTextTimeLineViewController(titleTrack(show.project));
    const auto shownWith = [&](float at, float titleAt) {
        return fm::compositeTextOverlay(fresh.preview(at), reference.getImageForTextAtTime(titleAt));
    };
    bool tookADrawnTitle = false;
    for (int attempt = 0; attempt < 10 && !tookADrawnTitle; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt > 0) {
            show.play.seekPlayTime(2.0f);
            ASSERT_TRUE(drawnAfterTheFrame());
        }
        const size_t shownBefore = show.window.shownCopy().size();
        const size_t ticksBefore = show.window.times.size();
        show.play.play();
        ASSERT_TRUE(spinUntil([&] { return show.window.shownCopy().size() >= shownBefore + 2; }));
        show.play.pause();
        ASSERT_TRUE(drainWorkQueue());
        const std::vector<QImage> shown = show.window.shownCopy();
        ASSERT_GT(shown.size(), shownBefore);
        const QImage first = shown[shownBefore];
        bool itsOwn = false;
        for (size_t i = ticksBefore; i < show.window.times.size(); ++i) {
            const float t = show.window.times[i].seconds;
            const float drawnAt = 2.0f + kTick * std::round((t - 2.0f) / kTick);
            const bool amongDrawn = drawnAt > 2.0f && drawnAt < 2.0f + 4.5f * kTick;
            if (amongDrawn && first == shownWith(t, drawnAt)) {
                tookADrawnTitle = true;
                break;
            }
            if (first == shownWith(t, t)) {
                EXPECT_FALSE(amongDrawn) << "a frame among the titles drawn ahead drew its own";
                itsOwn = true;
                break;
            }
        }
        ASSERT_TRUE(tookADrawnTitle || itsOwn) << "the first frame of play is not the photo under its title";
    }
    EXPECT_TRUE(tookADrawnTitle) << "no first frame of play came among the titles drawn ahead";
}

} // namespace
