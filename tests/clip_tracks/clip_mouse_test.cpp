// The clip gesture on the music, voice-over and text tracks, driven with QTest events on
// the clip widgets: resizing by the 7-px ends, group moves between the neighbours, the
// reorder drag with its payload, the cursor zones, plain clicks on chosen groups and the
// item menus.
#include "Fenmoor/Source/Control/DragPayload.h"
#include "clip_tracks/clip_tracks_support.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

using namespace cliptest;

namespace {

// Either kind of track, seen the same way by the gesture tests.
struct AnyTrack {
    // Exactly one of the two pointers is set, by of(), and the accessors below choose by testing
    // `music`, so a default-made AnyTrack must not be used before that.
    std::unique_ptr<MusicTrack> music;
    std::unique_ptr<TextTrack> text;

    static AnyTrack of(const QString& kind)
    {
        AnyTrack t;
        if (kind == "text") {
            t.text = std::make_unique<TextTrack>();
        } else {
            // Any kind other than "text" and "voice-over" gives a music track, so a misspelt name
            // would run as music without an error.
            t.music = std::make_unique<MusicTrack>(60.0f, kind == "voice-over");
        }
        return t;
    }
    ClipLineController& track()
    {
        // The cast gives both branches of the conditional one common type; the two track classes
        // differ, and the reference then binds to their shared base.
        return music ? static_cast<ClipLineController&>(music->track) : text->track;
    }
    fmtest::FakeTimelineTrackDelegate& main() { return music ? music->main : text->main; }
    ClipItemWidget* widget(size_t i) const { return music ? music->widget(i) : text->widget(i); }
    // Clips at these x, each `width` wide.
    void place(const std::vector<std::pair<double, double>>& frames)
    {
        if (music) {
            std::vector<std::shared_ptr<MusicItemView>> clips;
            for (auto [x, w] : frames) {
                // The clip takes the track's own recording flag, so music and voice-over clips
                // match the track they are placed on.
                clips.push_back(musicClip(x, w, 9, music->track.isRecordViewControl_()));
            }
            placeMusic(music->track, clips);
        } else {
            std::vector<std::shared_ptr<TextItemView>> clips;
            for (auto [x, w] : frames) {
                clips.push_back(textClip(x, w));
            }
            placeText(text->track, clips);
        }
    }
};

const QStringList kKinds {"music", "voice-over", "text"};

// In pixels: the width at which a resize from either end has to stop.
double leastWidthOf(const QString& kind)
{
    return kind == "text" ? 20 : 35;
}

} // namespace

TEST(ClipGesture, TheLeftEndResizesToTheLeastWidthKeepingTheRightEdge)
{
    for (const QString& kind : kKinds) {
        SCOPED_TRACE(kind.toStdString());
        AnyTrack t = AnyTrack::of(kind);
        t.place({{4, 50}, {100, 100}});
        ClipItemWidget* w = t.widget(1);
        // The x is measured along the track: 103 is 3 px into a clip that starts at 100, so the
        // press falls on the 7-px left end and starts a resize, not a move.
        pressAt(w, 103);
        // 90 px to the right would leave a width of 10 px, under the least width of every kind, so
        // the left edge stops early while the right edge stays at 200.
        moveTo(w, 193);
        const fm::YRect dragged = t.track().items()[1]->frame();
        EXPECT_DOUBLE_EQ(dragged.width, leastWidthOf(kind));
        EXPECT_DOUBLE_EQ(dragged.maxX(), 200);
        // Back to the left: stops at the clip before.
        moveTo(w, 20);
        // The pointer asks for 100 - 83 = 17, but the clip before ends at 4 + 50 = 54.
        EXPECT_DOUBLE_EQ(t.track().items()[1]->frame().x, 54);
        EXPECT_DOUBLE_EQ(t.track().items()[1]->frame().maxX(), 200);
        // Cleared so that the report checked next can only come from the release.
        t.main().messages.clear();
        releaseAt(w, 20);
        // The release lays the track out and reports the change.
        EXPECT_TRUE(t.main().messages.contains("changeTheProject"));
        // 54 px at 10 px a second is 5.4 s: the new left edge has become the clip's start time.
        EXPECT_FLOAT_EQ(t.track().items()[1]->clipStartTime(), 5.4f);
    }
}

TEST(ClipGesture, TheRightEndStopsAtTheNextClipAndKeepsTheLeastWidth)
{
    for (const QString& kind : kKinds) {
        SCOPED_TRACE(kind.toStdString());
        AnyTrack t = AnyTrack::of(kind);
        t.place({{10, 100}, {150, 100}});
        ClipItemWidget* w = t.widget(0);
        // The clip ends at 110, so 107 is 3 px inside its right end.
        pressAt(w, 107);
        moveTo(w, 300);
        // The pointer asks for 193 px more, but the next clip starts at 150, which leaves a width
        // of 140.
        EXPECT_EQ(t.track().items()[0]->frame(), (fm::YRect {10, 9, 140, 32}));
        moveTo(w, 0);
        EXPECT_EQ(t.track().items()[0]->frame(), (fm::YRect {10, 9, leastWidthOf(kind), 32}));
        releaseAt(w, 0);
    }
}

TEST(ClipGesture, AGroupStopsAtItsNeighbourAndTwentyPixelsPastItStartsTheReorderDrag)
{
    // Keyed by the names in kKinds; at() throws for a kind without an entry, so a new kind needs
    // one here too.
    const std::map<QString, QString> types {{"music", fm::drag::kMusicItemPasteboard},
        {"voice-over", fm::drag::kAudioItemPasteboard}, {"text", fm::drag::kTextItemPasteboard}};
    for (const QString& kind : kKinds) {
        SCOPED_TRACE(kind.toStdString());
        AnyTrack t = AnyTrack::of(kind);
        t.place({{4, 100}, {120, 100}, {300, 100}});
        fmtest::DragStartRecorder drags;
        ClipItemWidget* w = t.widget(1);
        // Press 50 px into the middle clip and push it 19 px past the first clip's edge.
        pressAt(w, 170);
        // The gap to the first clip is 120 - 104 = 16 px, and the last 19 px are one short of the
        // 20 that start a reorder.
        moveTo(w, 170 - 16 - 19);
        EXPECT_DOUBLE_EQ(t.track().items()[1]->frame().x, 104);
        EXPECT_TRUE(drags.started.empty());
        // The move goes on.
        moveTo(w, 180);
        // Moves count from the press and not from the last position: 180 - 170 = 10 px, so x is
        // 130 even after the stop at the first clip.
        EXPECT_DOUBLE_EQ(t.track().items()[1]->frame().x, 130);
        // And against the next clip the same.
        moveTo(w, 170 + 80 + 19);
        // The gap on this side is 300 - 220 = 80 px, so the same 19 px past the edge only hold the
        // clip against its neighbour.
        EXPECT_DOUBLE_EQ(t.track().items()[1]->frame().maxX(), 300);
        EXPECT_TRUE(drags.started.empty());
        moveTo(w, 170 + 80 + 20);
        ASSERT_EQ(drags.started.size(), 1u);
        const DragStart& drag = drags.started[0].drag;
        EXPECT_EQ(drag.type, types.at(kind));
        // The press at 170 was 50 px into the clip at 120. The payload carries that offset so the
        // drop can place the clip under the pointer, and the hot spot below agrees with it.
        EXPECT_DOUBLE_EQ(drag.payload.value(kClipDragMouseDownXValueKey).toDouble(), 50);
        EXPECT_EQ(drag.hotSpot.x(), 50);
        EXPECT_FALSE(drag.image.isNull());
        // The drag ended the gesture: no layout on the release.
        t.main().messages.clear();
        releaseAt(w, 300);
        EXPECT_FALSE(t.main().messages.contains("changeTheProject"));
        // Pushed left 20 px past the first clip: a reorder as well.
        pressAt(w, 230);
        // The clip was left at 200, against the last one, so the way back to the first clip's edge
        // is 200 - 104 = 96 px. The recorder counts both gestures, hence two drags.
        moveTo(w, 230 - 96 - 20);
        EXPECT_EQ(drags.started.size(), 2u);
        releaseAt(w, 100);
    }
}

TEST(ClipGesture, TheFirstClipStopsAtZeroWithoutAReorder)
{
    AnyTrack t = AnyTrack::of("music");
    t.place({{30, 100}, {200, 100}});
    fmtest::DragStartRecorder drags;
    ClipItemWidget* w = t.widget(0);
    pressAt(w, 80);
    // The pointer asks for x -50, far more than 20 px past zero, yet no drag starts: with no clip
    // before it there is nothing to change places with.
    moveTo(w, 0);
    EXPECT_DOUBLE_EQ(t.track().items()[0]->frame().x, 0);
    EXPECT_TRUE(drags.started.empty());
    releaseAt(w, 0);
    // The layout puts it back at the margin.
    EXPECT_DOUBLE_EQ(t.track().items()[0]->frame().x, 4);
}

TEST(ClipGesture, GrabbingTheSecondOfTwoChosenClipsCarriesItsPlaceInTheGroup)
{
    for (const QString& kind : kKinds) {
        SCOPED_TRACE(kind.toStdString());
        AnyTrack t = AnyTrack::of(kind);
        t.place({{4, 36}, {100, 40}, {150, 40}, {400, 100}});
        // The plain click chooses the second clip and the Ctrl click adds the third, which gives a
        // group from 100 to 190 with a 10-px gap inside.
        QTest::mouseClick(t.widget(1), Qt::LeftButton, {}, QPoint(20, 16));
        QTest::mouseClick(t.widget(2), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 16));
        ASSERT_EQ(t.track().chosenItems().size(), 2u);
        fmtest::DragStartRecorder drags;
        ClipItemWidget* second = t.widget(2);
        pressAt(second, 160); // 10 px into the second clip
        // Both move together until the group's right edge is 20 px past the last clip.
        moveTo(second, 250);
        EXPECT_DOUBLE_EQ(t.track().items()[1]->frame().x, 190);
        EXPECT_DOUBLE_EQ(t.track().items()[2]->frame().x, 240);
        // From the group's right edge at 190 to the last clip at 400 are 210 px, and 20 more start
        // the reorder.
        moveTo(second, 160 + 210 + 20);
        ASSERT_EQ(drags.started.size(), 1u);
        // Measured from the group's left edge and not from the grabbed clip: 160 - 100 = 60,
        // though the press was only 10 px into the second clip.
        EXPECT_DOUBLE_EQ(drags.started[0].drag.payload.value(kClipDragMouseDownXValueKey).toDouble(), 60);
        // The image is the group's: from the first clip's left edge to the second's right.
        const QImage& image = drags.started[0].drag.image;
        // The image is drawn in device pixels, so its width is divided by the pixel ratio before
        // it is compared with 190 - 100 = 90, the inner gap included.
        EXPECT_EQ(qRound(image.width() / image.devicePixelRatio()), 90);
        releaseAt(second, 300);
    }
}

TEST(ClipGesture, TheResizeCursorShowsOverTheSevenPixelEndsOnly)
{
    AnyTrack t = AnyTrack::of("music");
    t.place({{20, 100}});
    ClipItemWidget* w = t.widget(0);
    // These x count from the clip's own left edge, unlike those of pressAt. With a width of 100
    // the ends are 0 to 6 and 93 to 99, and the cases stand on both sides of each border.
    const std::vector<std::pair<int, bool>> cases {
        {0, true}, {6, true}, {7, false}, {50, false}, {92, false}, {93, true}, {99, true}};
    for (auto [x, resize] : cases) {
        // A hover move (no button held).
        QMouseEvent hover(QEvent::MouseMove, QPointF(x, 16), w->mapToGlobal(QPointF(x, 16)), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the move before it returns, so the cursor can be read in the next
        // line.
        QApplication::sendEvent(w, &hover);
        EXPECT_EQ(w->cursor().shape(), resize ? Qt::SizeHorCursor : Qt::ArrowCursor) << "x " << x;
    }
}

TEST(ClipGesture, APlainClickKeepsAChosenGroupAndOnAnotherClipDeselectsEveryTrack)
{
    AnyTrack music = AnyTrack::of("music");
    music.place({{4, 60}, {80, 60}, {160, 60}});
    AnyTrack text = AnyTrack::of("text");
    text.place({{4, 60}});
    QTest::mouseClick(text.widget(0), Qt::LeftButton, {}, QPoint(30, 16));
    ASSERT_TRUE(text.track().items()[0]->isChoose_());

    QTest::mouseClick(music.widget(0), Qt::LeftButton, {}, QPoint(30, 16));
    EXPECT_FALSE(text.track().items()[0]->isChoose_()) << "a choice on another track ends this one";
    QTest::mouseClick(music.widget(1), Qt::LeftButton, Qt::ControlModifier, QPoint(30, 16));
    // The clip under this plain click is already chosen, so the group of two has to survive it;
    // otherwise a press on a group could never start to move it as a whole.
    QTest::mouseClick(music.widget(1), Qt::LeftButton, {}, QPoint(30, 16));
    EXPECT_TRUE(music.track().items()[0]->isChoose_());
    EXPECT_TRUE(music.track().items()[1]->isChoose_());
    EXPECT_EQ(music.track().chosenItems().size(), 2u);

    QTest::mouseClick(text.widget(0), Qt::LeftButton, Qt::ControlModifier, QPoint(30, 16));
    // This clip is not in the choice, so the plain click drops the choice on both tracks and
    // leaves it as the only one.
    QTest::mouseClick(music.widget(2), Qt::LeftButton, {}, QPoint(30, 16));
    EXPECT_FALSE(music.track().items()[0]->isChoose_());
    EXPECT_FALSE(music.track().items()[1]->isChoose_());
    EXPECT_FALSE(text.track().items()[0]->isChoose_());
    EXPECT_TRUE(text.track().chosenItems().empty());
    EXPECT_EQ(music.track().chosenItems(), ClipLineController::Items {music.track().items()[2]});
}

TEST(ClipGesture, ShiftChoosesTheRangeAndAgainOnTheFirstChangesNothing)
{
    AnyTrack t = AnyTrack::of("text");
    t.place({{4, 40}, {50, 40}, {100, 40}, {150, 40}});
    QTest::mouseClick(t.widget(1), Qt::LeftButton, {}, QPoint(20, 16));
    // The range runs from the clip chosen before to the one clicked, both included, so the clip
    // between them is chosen without a click of its own.
    QTest::mouseClick(t.widget(3), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 16));
    const auto& items = t.track().items();
    EXPECT_EQ(t.track().chosenItems(), (ClipLineController::Items {items[1], items[2], items[3]}));
    // The first clip of the range is already chosen, so the Shift click neither shrinks the range
    // to it nor lets in the clip before.
    QTest::mouseClick(t.widget(1), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 16));
    EXPECT_EQ(t.track().chosenItems(), (ClipLineController::Items {items[1], items[2], items[3]}));
    EXPECT_FALSE(items[0]->isChoose_());
}

TEST(ClipGesture, TheItemMenusNameTheirTrackAndReachTheMainWindow)
{
    for (const QString& kind : kKinds) {
        SCOPED_TRACE(kind.toStdString());
        AnyTrack t = AnyTrack::of(kind);
        t.place({{4, 60}});
        for (bool editing : {false, true}) {
            // Set before the menu is made, since the first entry's text depends on it; a new menu
            // is built for each of the two states.
            t.main().editing = editing;
            // The caller owns the menu, so it is held here and deleted at the end of each pass.
            std::unique_ptr<QMenu> menu(t.widget(0)->makeContextMenu());
            EXPECT_EQ(menu->title(), kind == "text" ? "Text Item Menu" : "Music Item Menu");
            const QList<QAction*> actions = menu->actions();
            // Fatal, because the lines below index both actions.
            ASSERT_EQ(actions.size(), 2);
            EXPECT_EQ(actions[0]->text(), editing ? "Finish Edit" : "Edit");
            EXPECT_EQ(actions[1]->text(), "Delete Selection Item");
            t.main().messages.clear();
            actions[0]->trigger();
            actions[1]->trigger();
            // The first entry sends the same message whether it reads Edit or Finish Edit; only
            // its text follows the state.
            EXPECT_EQ(t.main().messages, (QStringList {"editISelectItem", "deleteSelectItem"}));
        }
    }
}
