// The clip tracks on the photo track's own time axis, as in the main window: the text and
// music tracks stacked under the photo track in the harness, their delegate forwarding
// the axis and the photo track's length to the real photo track.
#include "clip_tracks/clip_tracks_support.h"
#include "photo_track/track_support.h"

#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineBackView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineViewController.h"
#include "platform/foundation/SharedState.h"

using namespace cliptest;

namespace {

// The fake main window, with the axis taken from the photo track as the main window does.
class PhotoAxisMain : public fmtest::FakeTimelineTrackDelegate {
public:
    PhotoLineViewController* photo = nullptr;
    float getScalePixelForTime(float seconds) override { return photo->getScalePixelForTime(seconds); }
    float getTimeForScalePixel(float x) override { return photo->getTimeForScalePixel(x); }
    float allSlideshowLength() override { return photo->getPhotoLinePixelLength(); }
};

struct Timeline {
    SharedScope shared;
    PhotoAxisMain main;
    // The clip tracks outlive their views, which the harness owns.
    TextLineViewController text;
    MusicLineViewController music;
    fmtest::TimelineHarness harness;
    std::unique_ptr<PhotoLineViewController> photo = std::make_unique<PhotoLineViewController>();

    Timeline()
    {
        photo->setDelegate(&main);
        main.photo = photo.get();
        harness.addTrack(photo->view());
        auto* textView = new TextLineBackView(text);
        textView->resize(1400, 40);
        harness.addTrack(textView);
        auto* musicView = new MusicLineBackView;
        musicView->resize(1400, 40);
        musicView->showTrack(music);
        harness.addTrack(musicView);
        text.setDelegate(&main);
        music.setDelegate(&main);
        harness.resize(1400, PhotoLineBackView::kDefaultHeight + 80);
        harness.show();
        // Photos of 5 and 8 seconds.
        const QString picture = phototest::writePicture(shared.input("p.jpg"), QSize(160, 120));
        photo->loadTemplateFromTemplateItems({phototest::singleBlock(phototest::photoCell(picture, 5)),
                                                 phototest::singleBlock(phototest::photoCell(picture, 8))},
            -1);
    }
    ~Timeline() { photo.reset(); }
};

} // namespace

TEST(ClipTracksOnThePhotoAxis, ClipsTakeTheirTimesFromThePhotoTrackAndKeepThemThroughAZoom)
{
    Timeline t;
    const float photoSeconds = t.photo->getPhotoLineTimeLength();
    ASSERT_GT(photoSeconds, 12.9f);
    const float photoLength = t.photo->getPhotoLinePixelLength();

    // A minute of music ends with the photo track, its whole sound kept as its trim.
    ASSERT_TRUE(t.music.loadAudioItemFromPaths({writeWav(t.shared.input("long.wav"), 60)}, -1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.music.pendingImports() == 0; }, 20000));
    ASSERT_EQ(t.music.items().size(), 1u);
    const auto song = t.music.musicItems()[0];
    EXPECT_DOUBLE_EQ(song->frame().x, 4);
    EXPECT_NEAR(song->itemStartTime_(), t.photo->getTimeForScalePixel(4), 0.001);
    EXPECT_NEAR(song->itemEndTime_(), photoSeconds, 0.05);
    EXPECT_NEAR(song->trimEnd_(), 60.0, 0.05);

    // A text at the play head, 6 s into the slideshow.
    t.main.playHeadX = t.photo->getScalePixelForTime(6.0f);
    t.text.addTextHere();
    ASSERT_EQ(t.text.items().size(), 1u);
    const auto title = t.text.textItems()[0];
    EXPECT_NEAR(title->startTime_(), 6.0f, 0.1f);
    const float titleStart = title->startTime_();
    const float titleEnd = title->endTime_();
    const float songStart = song->itemStartTime_();

    // Twice the zoom: the photo track first, then the clip tracks from their times.
    const float oldZoom = fm::SharedState::instance().g_TimeLineRate.load();
    fm::SharedState::instance().g_TimeLineRate.store(oldZoom * 2);
    t.photo->flushZoomValue();
    t.text.flushZoomValue();
    t.music.flushZoomValue();
    EXPECT_GT(t.photo->getPhotoLinePixelLength(), photoLength * 1.5f);
    EXPECT_FLOAT_EQ(title->startTime_(), titleStart);
    EXPECT_FLOAT_EQ(title->endTime_(), titleEnd);
    EXPECT_NEAR(title->frame().x, t.photo->getScalePixelForTime(titleStart), 0.5);
    EXPECT_NEAR(title->frame().maxX(), t.photo->getScalePixelForTime(titleEnd), 0.5);
    EXPECT_FLOAT_EQ(song->itemStartTime_(), songStart);
    EXPECT_NEAR(song->frame().maxX(), t.photo->getPhotoLinePixelLength(), 1.0);
}
