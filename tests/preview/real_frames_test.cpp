// The play controls over the real clips, blocks, templates and render controllers: the
// export's frame equals the preview's, transitions start from the block before (black
// before the first), a long seek inside a slideshow block sets it up again, the motion
// preview ends once, the text track's pictures, and the preview view's drawing.

#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/Play/PlayShowView.h"
#include "Fenmoor/Source/Play/PreviewMotionControl.h"
#include "Fenmoor/Source/Play/TextPlayControl.h"
#include "Fenmoor/Source/Play/VideoPlayControl.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "preview/play_fakes.h"
#include "preview/real_project.h"
#include "support/log_catcher.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <thread>

namespace {

using namespace previewtest;

const QSizeF kOutput(320, 180);

struct ThreeClips {
    explicit ThreeClips(QSizeF output = kOutput)
        : project(output)
    {
        play.setPhotoLineViewController(trackOf(blocks));
        play.setDelegate(&window);
    }
    RealProject project;
    std::vector<std::shared_ptr<IPhotoTemplateView>> blocks {
        std::make_shared<ModelBlock>(project.clip(0, 3.0, "Dissolve.qtz", 1.0)),
        std::make_shared<ModelBlock>(project.clip(1, 3.0, "Dissolve.qtz", 1.0)),
        std::make_shared<ModelBlock>(project.clip(2, 3.0))};
    FakeMainWindow window;
    PlayControl play;

    QImage preview(float t)
    {
        play.seekPlayTime(t);
        EXPECT_TRUE(drainWorkQueue());
        const auto shown = window.shownCopy();
        return shown.empty() ? QImage() : shown.back();
    }
    // Frames 1/30 s apart from t, as playing asks for them; the last one.
    QImage playFrames(float t, int frames)
    {
        QImage last;
        for (int i = 0; i < frames; ++i) {
            last = preview(t + static_cast<float>(i) / 30.0f);
        }
        return last;
    }
    QImage exported(float t)
    {
        auto frame = std::make_shared<QImage>();
        OperationThreadQueue::share().addOperationWithBlock(
            [this, frame, t] { *frame = play.getVideoImageAtTime(t); });
        EXPECT_TRUE(drainWorkQueue());
        return *frame;
    }
    // The export's frame as its drawing stage makes it: described on the work thread,
    // drawn on a thread of its own.
    QImage drawnApart(float t)
    {
        auto frame = std::make_shared<DeferredFrame>();
        OperationThreadQueue::share().addOperationWithBlock(
            [this, frame, t] { *frame = play.getVideoFrameAtTime(t); });
        EXPECT_TRUE(drainWorkQueue());
        QImage drawn;
        std::thread([&] { drawn = (*frame)(); }).join();
        return drawn;
    }
};

TEST(RealFrames, ExportFrameEqualsThePreviewFramePixelForPixel)
{
    ThreeClips f;
    ASSERT_FLOAT_EQ(f.blocks[0]->fSlideDuration_(), 4.0f);
    // Transition from black, motion, the next clip's transition, motion, the last clip.
    const std::vector<float> times {0.5f, 2.0f, 4.5f, 6.0f, 9.5f};
    std::vector<QImage> previews;
    for (const float t : times) {
        previews.push_back(f.preview(t));
        ASSERT_EQ(previews.back().size(), kOutput.toSize()) << "at " << t;
    }
    // Asked in another order, so each export frame sets its block up afresh.
    for (size_t i = times.size(); i-- > 0;) {
        EXPECT_EQ(f.exported(times[i]), previews[i]) << "at " << times[i];
    }
    // Frames differ over time: the comparison above is not between blank pictures.
    EXPECT_GT(maxDifference(previews[1], previews[3]), 20);
}

// At the movie sizes and the DVD's: the frame the export describes on the work thread
// and draws on another is the preview's, pixel for pixel, also when frames of later
// times were described (and their blocks set up) before it was drawn.
TEST(RealFrames, ExportFrameDrawnApartEqualsThePreviewAtEverySize)
{
    for (const QSizeF size : {QSizeF(1280, 720), QSizeF(1920, 1080), QSizeF(720, 480)}) {
        ThreeClips f(size);
        const std::vector<float> times {0.5f, 4.5f, 9.5f};
        std::vector<QImage> previews;
        for (const float t : times) {
            previews.push_back(f.preview(t));
            ASSERT_EQ(previews.back().size(), size.toSize()) << "at " << t;
        }
        std::vector<DeferredFrame> described;
        OperationThreadQueue::share().addOperationWithBlock([&] {
            for (const float t : times) {
                described.push_back(f.play.getVideoFrameAtTime(t));
            }
        });
        ASSERT_TRUE(drainWorkQueue());
        ASSERT_EQ(described.size(), times.size());
        std::vector<QImage> drawn(times.size());
        std::vector<std::thread> threads;
        for (size_t i = times.size(); i-- > 0;) {
            threads.emplace_back([&, i] { drawn[i] = described[i](); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_EQ(drawn[i], previews[i]) << size.width() << "x" << size.height() << " at " << times[i];
        }
        EXPECT_EQ(f.drawnApart(4.5f), previews[1]);
        EXPECT_GT(maxDifference(previews[0], previews[1]), 20);
    }
}

TEST(RealFrames, TransitionsStartFromBlackThenFromTheBlockBefore)
{
    ThreeClips f;
    const QImage first = f.preview(0.0f);
    EXPECT_LT(meanLuma(first), 2.0) << "the first block's transition starts from black";
    EXPECT_GT(meanLuma(f.preview(1.5f)), 40.0);

    const QImage lastOfFirst = f.preview(4.0f);
    const QImage startOfSecond = f.preview(4.001f);
    EXPECT_LE(maxDifference(lastOfFirst, startOfSecond), 8)
        << "the second clip's transition starts from the first clip's last frame";
    EXPECT_GT(maxDifference(startOfSecond, f.preview(5.5f)), 20);
}

// An export walks the first clip frame by frame, then enters the second clip's
// transition, which starts from the first clip's last frame: taken from the set-up in
// place, it must be the frame a fresh set-up gives.
TEST(RealFrames, ExportTransitionStartsFromTheSameLastFrameAsAFreshSetUp)
{
    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_isConverting = true;
    ThreeClips walked;
    for (int frame = 0; frame < 120; frame += 7) {
        ASSERT_FALSE(walked.exported(float(frame) / 30.0f).isNull());
    }
    const QImage walkedStart = walked.exported(4.3f);
    ThreeClips fresh;
    const QImage freshStart = fresh.exported(4.3f);
    shared.g_isConverting = false;
    ASSERT_FALSE(freshStart.isNull());
    EXPECT_EQ(walkedStart, freshStart);
    // The transition shows the first clip: the frame is not the second clip alone.
    EXPECT_GT(maxDifference(freshStart, fresh.exported(6.0f)), 20);
}

VideoPlayControl& blockPlayer(PlayControl& play)
{
    return dynamic_cast<VideoPlayControl&>(*play.frameRoad()->player());
}

// The clip after the one under the play head is set up ahead, off the clock's path; the
// play head's arrival takes that set-up as it is (no set-up on the clock's path), and the
// frame is the one a fresh set-up of both clips gives.
TEST(RealFrames, NextClipIsSetUpAheadAndTheChangeTakesIt)
{
    ThreeClips f;
    VideoPlayControl& player = blockPlayer(f.play);
    ASSERT_FALSE(f.preview(2.0f).isNull());
    EXPECT_EQ(player.clockSetUps(), 1);
    EXPECT_EQ(player.setUpsAhead(), 0) << "a seek passing through set the next clip up";
    ASSERT_FALSE(f.playFrames(2.0f, VideoPlayControl::kFramesBeforeSetUpAhead).isNull());
    ASSERT_TRUE(spinUntil([&] { return player.setUpsAhead() == 1; }));
    const QImage change = f.preview(4.3f);
    EXPECT_EQ(player.clockSetUps(), 1) << "the block change set a clip up on the clock's path";
    const QImage motion = f.preview(6.0f);

    ThreeClips fresh;
    EXPECT_EQ(fresh.preview(4.3f), change);
    EXPECT_EQ(blockPlayer(fresh.play).clockSetUps(), 2) << "the fresh frame set up both clips itself";
    EXPECT_EQ(fresh.preview(6.0f), motion);
    // The transition shows the first clip: the frame is not the second clip alone.
    EXPECT_GT(maxDifference(change, motion), 20);
}

// What was set up ahead is taken only while it still matches. After an edit (the window
// clears the play caches after every one) the frame shows it, whether the clip edited is
// the one set up ahead or the one just played, whose last frame starts the next clip's
// transition; a seek past the clip set up ahead shows the block sought.
TEST(RealFrames, ASetUpAheadThatNoLongerMatchesIsDropped)
{
    const auto turn = [](ThreeClips& show, size_t clip) {
        std::dynamic_pointer_cast<PhotoLineItem>(show.blocks[clip]->playData_())
            ->oMotionStatusItem()
            ->setEnumRotationDegree(2);
    };
    ThreeClips unedited;
    struct Case {
        size_t clip;
        float at;
    };
    for (const Case c : {Case {1, 6.0f}, Case {0, 4.3f}}) {
        ThreeClips turned;
        turn(turned, c.clip);
        const QImage expected = turned.preview(c.at);
        ASSERT_GT(maxDifference(unedited.preview(c.at), expected), 20)
            << "the edit does not show at " << c.at;

        ThreeClips edited;
        VideoPlayControl& player = blockPlayer(edited.play);
        edited.playFrames(2.0f, VideoPlayControl::kFramesBeforeSetUpAhead);
        ASSERT_TRUE(spinUntil([&] { return player.setUpsAhead() == 1; }));
        turn(edited, c.clip);
        edited.play.clearPlay();
        EXPECT_EQ(edited.preview(c.at), expected) << "clip " << c.clip << " edited, at " << c.at;
    }

    ThreeClips sought;
    VideoPlayControl& seeker = blockPlayer(sought.play);
    sought.playFrames(2.0f, VideoPlayControl::kFramesBeforeSetUpAhead);
    ASSERT_TRUE(spinUntil([&] { return seeker.setUpsAhead() == 1; }));
    EXPECT_EQ(sought.preview(9.5f), unedited.preview(9.5f));
}

using fmtest::LogCatcher;

TEST(RealFrames, SeekAcrossEightSlotsOrMoreFlushesTheSlideshowBlock)
{
    RealProject project(kOutput);
    const auto slides = project.slideshow(20, "Classic.qtz");
    ASSERT_DOUBLE_EQ(slides->slideshowMetaDuration(), 4.0);
    const auto player = std::make_shared<VideoPlayControl>();
    FakeMainWindow window;
    PlayControl play(player);
    play.setPhotoLineViewController(trackOf<ModelBlock>({std::make_shared<ModelBlock>(slides)}));
    play.setDelegate(&window);

    LogCatcher log;
    play.seekPlayTime(1.0f);
    ASSERT_TRUE(drainWorkQueue());
    EXPECT_EQ(player->flushRenderTime(), 0);
    // Small moves (slot marks 2 and 7) refresh slot pictures only.
    play.seekPlayTime(9.0f);
    play.seekPlayTime(29.0f);
    ASSERT_TRUE(drainWorkQueue());
    EXPECT_EQ(log.count("flush"), 0);
    EXPECT_EQ(player->flushRenderTime(), 0);
    EXPECT_GE(player->flushImageTime(), 6);

    // Slot mark 12: a full set-up.
    play.seekPlayTime(49.0f);
    ASSERT_TRUE(drainWorkQueue());
    EXPECT_EQ(log.count("flush"), 1);
    EXPECT_EQ(player->flushRenderTime(), 12);
    // And back to the start: another.
    play.seekPlayTime(0.5f);
    ASSERT_TRUE(drainWorkQueue());
    EXPECT_EQ(log.count("flush"), 2);
    EXPECT_EQ(player->flushRenderTime(), 0);
    const auto shown = window.shownCopy();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().size(), kOutput.toSize());
}

// A block set-up reads the shared state: source pictures while an export runs, and the
// slideshow's photos keep their ratio unless auto-crop is on.
TEST(RealFrames, BlockSetUpFollowsTheConvertingAndAutoCropFlags)
{
    RealProject project(kOutput);
    const auto slides = std::make_shared<ModelBlock>(project.slideshow(3, "Classic.qtz"));
    fm::SharedState& shared = fm::SharedState::instance();
    struct Case {
        bool converting, autoCrop;
        int32_t type;
        bool keep;
    };
    for (const Case c : {Case {false, true, 0, false}, Case {true, false, 1, true}}) {
        shared.g_isConverting = c.converting;
        shared.g_AutoCrop = c.autoCrop;
        VideoPlayControl player;
        player.setDataSource(slides, nullptr, 1.0f);
        EXPECT_EQ(player.renderType(), c.type);
        EXPECT_EQ(player.slideshowRenderController().enumRenderType(), c.type);
        EXPECT_EQ(player.slideshowRenderController().bKeepStandardRatio(), c.keep);
        EXPECT_EQ(player.slideshowRenderController().szDisplaySize(), kOutput);
    }
    shared.g_isConverting = false;
    shared.g_AutoCrop = true;
}

TEST(RealFrames, ThemeWithoutSlotDurationKeepsTheMarksFinite)
{
    EXPECT_FLOAT_EQ(VideoPlayControl::slotMark(10.0f, 2.0, 0.0), 8.0f);
    EXPECT_FLOAT_EQ(VideoPlayControl::slotMark(10.0f, 2.0, std::nan("")), 8.0f);
    EXPECT_FLOAT_EQ(VideoPlayControl::slotMark(1.0f, 2.0, 4.0), 0.0f);
    EXPECT_EQ(VideoPlayControl::wholeMark(std::numeric_limits<float>::infinity()), INT32_MAX);
    EXPECT_EQ(VideoPlayControl::wholeMark(std::nanf("")), 0);
    EXPECT_EQ(VideoPlayControl::wholeMark(7.9f), 7);
}

class MotionEditor : public PreviewMotionControlDelegate {
public:
    void showPlayImage(const QImage& frame) override
    {
        ++frames;
        nullFrames += frame.isNull() ? 1 : 0;
    }
    void previewTheMotionEnd() override
    {
        ++ends;
        endedAfter = clock.nsecsElapsed() / 1e9;
    }
    QElapsedTimer clock;
    int frames = 0;
    int nullFrames = 0;
    int ends = 0;
    double endedAfter = 0.0;
};

TEST(RealFrames, MotionPreviewEndsOncePointOneSecondBeforeTheEnd)
{
    RealProject project(kOutput);
    const auto clip = project.clip(3, 0.6, "Dissolve.qtz", 1.0);
    MotionEditor editor;
    PreviewMotionControl preview;
    preview.setDelegate(&editor);
    preview.setPlayData(clip);
    EXPECT_FLOAT_EQ(preview.playStartTime(), 1.0f);
    EXPECT_FLOAT_EQ(preview.playEndTime(), 1.6f);
    editor.clock.start();
    preview.play();
    ASSERT_TRUE(spinUntil([&] { return editor.ends > 0; }));
    EXPECT_GE(editor.endedAfter, 0.5 - 0.005);
    EXPECT_FALSE(preview.isPlaying());
    const int frames = editor.frames;
    spinFor(150);
    EXPECT_EQ(editor.ends, 1);
    EXPECT_EQ(editor.frames, frames);
    EXPECT_GT(frames, 0);
    EXPECT_EQ(editor.nullFrames, 0);

    // Stopped early, it ends without a word. The clip lasts long enough that its end is
    // still far off when the first frame has come, however slowly it came.
    const auto longer = project.clip(3, 60.0, "Dissolve.qtz", 1.0);
    MotionEditor early;
    PreviewMotionControl second;
    second.setDelegate(&early);
    second.setPlayData(longer);
    second.play();
    ASSERT_TRUE(spinUntil([&] { return early.frames > 0; }));
    second.stop();
    spinFor(700);
    EXPECT_EQ(early.ends, 0);
}

// The mean channel difference between two pictures of one size, 0..255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull()) {
        return 255.0;
    }
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

// An export whose output is smaller than the export size (a DVD) draws the timeline at
// the render size: the same picture, smaller. The preview then comes back at full size.
TEST(RealFrames, AnExportDrawnSmallerShowsTheSameFrameAndThePreviewComesBack)
{
    fm::SharedState& shared = fm::SharedState::instance();
    const QSize small(160, 90);
    // Transition from black, motion, the next clip's transition, the last clip.
    const std::vector<float> times {0.5f, 2.0f, 4.5f, 9.5f};
    ThreeClips f;
    const QImage preview = f.preview(2.0f);
    shared.g_isConverting = true;
    std::vector<QImage> full;
    for (const float t : times) {
        full.push_back(f.exported(t));
    }
    shared.g_exportRenderSize.set(QSizeF(small));
    for (size_t i = 0; i < times.size(); ++i) {
        const QImage drawn = f.exported(times[i]);
        ASSERT_EQ(drawn.size(), small) << "at " << times[i];
        const QImage expected = full[i].scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(meanDifference(drawn, expected), 6.0) << "at " << times[i];
        EXPECT_GT(meanDifference(drawn, f.exported(times[(i + 1) % times.size()]).scaled(small)), 6.0)
            << "frames of other times differ more than that, at " << times[i];
    }

    // A title, drawn at both sizes over the whole frame.
    RealProject& project = f.project;
    auto title = TextLineItem::itemWithText("Fenmoor");
    title->updateTheInfoDic(
        project.catalogue->informationOfQuartzType(4, "Fade.qtz").value_or(QVariantMap()));
    title->setRenderDuration(3.0);
    auto track = std::make_shared<TextTrackItems>();
    track->publish({{std::make_shared<TextClipView>(title, 0.0f, 3.0f), 0.0f, 3.0f}});
    TextPlayControl text;
    text.setTextTimeLineViewController(track);
    const auto whole = [&](const QSize& size) {
        const fm::EffectImage overlay = text.getImageForTextAtTime(1.5f);
        return overlay.render(QRectF(QPointF(0, 0), QSizeF(size)), size);
    };
    const QImage smallTitle = whole(small);
    shared.g_exportRenderSize.set(QSizeF());
    const QImage fullTitle = whole(kOutput.toSize());
    shared.g_isConverting = false;
    ASSERT_EQ(smallTitle.size(), small);
    QImage black(fullTitle.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_GT(meanDifference(fullTitle, black), 1.0) << "a title shows";
    EXPECT_LT(
        meanDifference(smallTitle, fullTitle.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
        6.0);

    // Not converting, the render size is ignored: the preview is full size again, as before.
    shared.g_exportRenderSize.set(QSizeF(small));
    EXPECT_EQ(f.preview(2.0f), preview);
    shared.g_exportRenderSize.set(QSizeF());
}

TEST(RealFrames, TextTrackPicturesFromTheGuiAndTheWorkThreadAtOnce)
{
    RealProject project(kOutput);
    auto title = TextLineItem::itemWithText("Hello");
    title->updateTheInfoDic(
        project.catalogue->informationOfQuartzType(4, "Fade.qtz").value_or(QVariantMap()));
    title->setRenderDuration(3.0);
    auto other = TextLineItem::itemWithText("World");
    other->updateTheInfoDic(
        project.catalogue->informationOfQuartzType(4, "Fade.qtz").value_or(QVariantMap()));
    other->setRenderDuration(2.0);
    auto track = std::make_shared<TextTrackItems>();
    track->publish({{std::make_shared<TextClipView>(title, 2.0f, 5.0f), 2.0f, 5.0f},
        {std::make_shared<TextClipView>(other, 6.0f, 8.0f), 6.0f, 8.0f}});
    TextPlayControl text;
    text.setTextTimeLineViewController(track);

    EXPECT_TRUE(text.getImageForTextAtTime(1.0f).isNull());
    EXPECT_TRUE(text.getImageForTextAtTime(5.5f).isNull());
    const QImage middle = TimelineFrameRoad::rasterise(text.getImageForTextAtTime(3.5f), kOutput);
    ASSERT_FALSE(middle.isNull());

    // The export's thread and the GUI thread take turns on the one lock; each gets the
    // picture of its own time.
    std::atomic<int> workNulls {0};
    std::thread work([&] {
        for (int i = 0; i < 40; ++i) {
            workNulls += text.getImageForTextAtTime(i % 2 ? 3.5f : 7.0f).isNull() ? 1 : 0;
        }
    });
    int guiNulls = 0;
    for (int i = 0; i < 40; ++i) {
        guiNulls += text.getImageForTextAtTime(i % 2 ? 7.0f : 3.5f).isNull() ? 1 : 0;
    }
    work.join();
    EXPECT_EQ(workNulls.load(), 0);
    EXPECT_EQ(guiNulls, 0);
    text.clearPlay();
    EXPECT_EQ(TimelineFrameRoad::rasterise(text.getImageForTextAtTime(3.5f), kOutput), middle);
}

TEST(PlayShowView, BlackThenTheFrameStretchedOverTheBounds)
{
    QImage canvas(100, 50, QImage::Format_RGB32);
    canvas.fill(Qt::green);
    PlayShowView view;
    {
        QPainter painter(&canvas);
        view.drawRect(painter, QRectF(0, 0, 100, 50));
    }
    EXPECT_EQ(canvas.pixel(50, 25), qRgb(0, 0, 0));

    QImage frame(2, 1, QImage::Format_RGB32);
    frame.setPixel(0, 0, qRgb(255, 0, 0));
    frame.setPixel(1, 0, qRgb(0, 0, 255));
    view.setImageShow(frame);
    {
        QPainter painter(&canvas);
        view.drawRect(painter, QRectF(0, 0, 100, 50));
    }
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(95, 45), qRgb(0, 0, 255));
}

} // namespace
