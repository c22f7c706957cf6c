// The voice-over track's own parts: the red region that grows from the play head while
// recording, and the music-type tracks' drop target with its insert line (files and the
// track's own clips, this process only).
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/View/BackgroundView/MusicLineBackView.h"
#include "Fenmoor/Source/View/BackgroundView/RecordingBackView.h"
#include "Fenmoor/Source/View/InsertLineDrawView.h"
#include "Fenmoor/Source/ViewController/RecordAudioLineViewController/RecordAudioLineViewController.h"
#include "clip_tracks/clip_tracks_support.h"
#include "support/widgets/timeline_fakes.h"
#include "support/widgets/widget_test_support.h"
#include "voiceover/voiceover_support.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Sends one drag event of `type` at x (y in the middle of the view); answers whether
// the view accepted it.
bool sendDrag(QWidget& view, QEvent::Type type, const QMimeData& data, double x)
{
    const QPointF at(x, view.height() / 2.0);
    // A leave event carries no position or data and the view has nothing to accept, so x is
    // ignored and the answer is true whatever the view does.
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&view, &leave);
        return true;
    }
    if (type == QEvent::Drop) {
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &drop);
        return drop.isAccepted();
    }
    if (type == QEvent::DragEnter) {
        QDragEnterEvent enter(
            at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        return enter.isAccepted();
    }
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    return move.isAccepted();
}

// The payload holds only the track type and the grab offset, not which clip is dragged. The offset
// is a QVariant so that a test can also pass NaN.
std::unique_ptr<QMimeData> clipDrag(const QString& type, QVariant grabOffset)
{
    auto data = std::make_unique<QMimeData>();
    fm::drag::setOwnPayload(*data, type, {{kMouseDownXValueKey, grabOffset}});
    return data;
}

// The strings are parsed as URLs, so a local path has to be turned into a file URL by the caller.
std::unique_ptr<QMimeData> fileDrag(const QStringList& urls)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& u : urls) {
        list << QUrl(u);
    }
    data->setUrls(list);
    return data;
}

} // namespace

TEST(VoiceoverTrack, RegionGrowsFromThePlayHeadAndGoesOnStop)
{
    fmtest::FakeTimelineTrackDelegate mainWindow;
    MusicLineBackView view;
    view.resize(800, 40);
    RecordAudioLineViewController track(view);
    track.setDelegate(&mainWindow);
    // A child widget counts as visible only while its parent is shown, so the view must be up
    // before the region's visibility means anything.
    view.show();
    EXPECT_TRUE(view.isRecordViewControl_());
    EXPECT_EQ(view.strDragKey_(), fm::drag::kAudioItemPasteboard);
    EXPECT_FALSE(track.recordingBackView()->isVisible());

    mainWindow.playHeadX = 100.6f;
    track.startRecordVoiceover();
    EXPECT_TRUE(track.isGrowing());
    EXPECT_TRUE(track.recordingBackView()->isVisible());
    // The start x 100.6 is cut to 100 and the width is still 0. In the 40 px high view the region
    // keeps 2 px free above and below, which leaves 36.
    EXPECT_EQ(track.recordingBackView()->geometry(), QRect(100, 2, 0, 36));

    mainWindow.playHeadX = 150.9f;
    track.timerShowRecordView();
    EXPECT_EQ(track.recordingBackView()->geometry(), QRect(100, 2, 50, 36));
    // The timer keeps it growing on its own.
    mainWindow.playHeadX = 260.2f;
    // The width counts from the whole start x: 260.2 less 100 gives 160, while 260.2 less 100.6
    // would be cut to 159. No call is made by hand here; waitFor turns the loop so that the timer
    // can fire.
    ASSERT_TRUE(voicetest::waitFor([&] { return track.recordingBackView()->width() == 160; }, 2000));

    const QImage shot = fmtest::grabImage(view);
    // The region now covers x 100 up to 260, so 180 is inside it and 300 is beyond its right end.
    const QColor inside = shot.pixelColor(180, 20);
    EXPECT_GT(inside.red(), 150);
    EXPECT_LT(inside.green(), 60);
    EXPECT_NE(shot.pixelColor(300, 20), inside) << "nothing right of the play head";

    track.stopRecordVoiceover();
    EXPECT_FALSE(track.isGrowing());
    EXPECT_FALSE(track.recordingBackView()->isVisible());
    // Stopping resets the frame as well as hiding the region, so no old x or width is left behind.
    EXPECT_EQ(track.region().frame().width, 0.0);
    EXPECT_EQ(track.region().frame().x, 0.0);
}

TEST(VoiceoverTrack, DropsLandAtTheDropXLessTheGrabOffset)
{
    cliptest::SharedScope shared;
    const QString file = cliptest::writeWav(shared.input("voice.wav"), 2);
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        bool accepted;
        double movedTo; // NaN: no move expected
        double loadedAt; // NaN: no new clip expected
    };
    // NaN cannot be mistaken for a real x, as 0 could. It equals nothing, not even itself, so the
    // checks below use std::isnan.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // All drops are made at x 260. A grab offset of 60 puts the clip's left edge at 260 - 60 =
    // 200; an offset of NaN counts as 0 and leaves it at 260. Files have no grab offset and land
    // at 260 too.
    Case cases[] = {
        {"own clips", clipDrag(fm::drag::kAudioItemPasteboard, 60.0), true, 200, none},
        {"own clips, offset not a number", clipDrag(fm::drag::kAudioItemPasteboard, std::nan("")), true, 260,
            none},
        {"files", fileDrag({QUrl::fromLocalFile(file).toString()}), true, none, 260},
        {"the music track's clips", clipDrag(fm::drag::kMusicItemPasteboard, 60.0), false, none, none},
        {"a remote file", fileDrag({QStringLiteral("https://example.org/a.mp3")}), false, none, none},
    };
    // Each case gets its own view and track, so a clip moved or added by one case cannot change
    // the positions the next one starts from.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        fmtest::FakeTimelineTrackDelegate mainWindow;
        mainWindow.trackLength = 600;
        MusicLineBackView view;
        view.resize(800, 40);
        RecordAudioLineViewController track(view);
        track.setDelegate(&mainWindow);
        cliptest::placeMusic(
            track, {cliptest::musicClip(4, 50, 4, true), cliptest::musicClip(60, 50, 4, true)});
        // A copy of the list, because the drop may reorder the track's own; the old entries are
        // needed to tell which clip moved.
        const ClipLineController::Items before = track.items();
        // The payload does not name a clip, so the chosen one is what an accepted clip drag moves.
        before[0]->chooseTheItem();

        EXPECT_EQ(sendDrag(view, QEvent::DragEnter, *c.data, 260), c.accepted);
        // A refused enter ends the case: Qt sends no moves or drop to a widget that did not accept
        // the drag.
        if (c.accepted) {
            sendDrag(view, QEvent::DragMove, *c.data, 260);
            EXPECT_TRUE(sendDrag(view, QEvent::Drop, *c.data, 260));
            // A dropped file is imported after the drop returns, so its clip can be looked for
            // only when no import is pending.
            ASSERT_TRUE(voicetest::waitFor([&] { return track.pendingImports() == 0; }));
        }
        if (std::isnan(c.movedTo)) {
            // Nothing moved; a file became a third clip at the drop x.
            std::vector<double> expected {4, 60};
            if (!std::isnan(c.loadedAt)) {
                expected.push_back(c.loadedAt);
            }
            // This branch also covers the refused drags, which must leave 4 and 60 as they were;
            // the file case expects 4, 60 and 260.
            EXPECT_EQ(cliptest::xs(track), expected);
        } else {
            // The items stay in order of x: the chosen clip went from 4 to 200, past the one at
            // 60, so the two have changed places.
            EXPECT_EQ(track.items(), (ClipLineController::Items {before[1], before[0]}));
            EXPECT_DOUBLE_EQ(before[0]->frame().x, c.movedTo);
        }
    }
}

TEST(VoiceoverTrack, InsertLineShowsDuringEachDragOnItsOwnTrack)
{
    MusicLineViewController musicTrack;
    MusicLineBackView music;
    music.showTrack(musicTrack);
    MusicLineBackView voice;
    RecordAudioLineViewController voiceTrack(voice);
    for (MusicLineBackView* v : {&music, &voice}) {
        v->resize(800, 40);
        v->show();
    }
    // The events keep only a pointer to the data, so this object has to outlive each drag that
    // uses it.
    const auto musicClip = clipDrag(fm::drag::kMusicItemPasteboard, 10.0);
    InsertLineDrawView* line = music.insertLineDrawView();
    EXPECT_FALSE(line->isVisible());

    ASSERT_TRUE(sendDrag(music, QEvent::DragEnter, *musicClip, 110));
    EXPECT_FALSE(line->isVisible()) << "entering draws nothing";
    sendDrag(music, QEvent::DragMove, *musicClip, 110);
    EXPECT_TRUE(line->isVisible());
    // The line marks where the clip's left edge would land, 110 - 10 = 100. It is 2 px wide and
    // centred there, so it starts at 99; a move to 150 puts it at 139 in the same way.
    EXPECT_EQ(line->geometry(), QRect(99, 0, 2, 40));
    sendDrag(music, QEvent::DragMove, *musicClip, 150);
    EXPECT_EQ(line->x(), 139);
    sendDrag(music, QEvent::DragLeave, *musicClip, 0);
    EXPECT_FALSE(line->isVisible());

    // Shown again on the next drag, and gone with its drop.
    ASSERT_TRUE(sendDrag(music, QEvent::DragEnter, *musicClip, 60));
    sendDrag(music, QEvent::DragMove, *musicClip, 60);
    EXPECT_TRUE(line->isVisible());
    sendDrag(music, QEvent::Drop, *musicClip, 60);
    EXPECT_FALSE(line->isVisible());

    // A drag whose exit from one track was never seen does not keep another track's
    // line from showing: each view keeps its own last x.
    const auto voiceClip = clipDrag(fm::drag::kAudioItemPasteboard, 0.0);
    ASSERT_TRUE(sendDrag(music, QEvent::DragEnter, *musicClip, 300));
    sendDrag(music, QEvent::DragMove, *musicClip, 300);
    // This drag gets neither a leave nor a drop, so the music track's line is still up when the
    // voice track's drag begins.
    ASSERT_TRUE(music.insertLineDrawView()->isVisible());
    ASSERT_TRUE(sendDrag(voice, QEvent::DragEnter, *voiceClip, 300));
    sendDrag(voice, QEvent::DragMove, *voiceClip, 300);
    EXPECT_TRUE(voice.insertLineDrawView()->isVisible());
}

// The view stands alone, with no track controller attached either. Loading has to answer false;
// the move has no result to check and only has to return.
TEST(VoiceoverTrack, WithoutADelegateNothingIsLoaded)
{
    MusicLineBackView view;
    view.resize(400, 40);
    EXPECT_FALSE(view.loadAudioItemFromPaths({QStringLiteral("/tmp/a.wav")}, 10));
    view.dragMusicItemsInsrtPointX(10); // nothing to move, nothing happens
}
