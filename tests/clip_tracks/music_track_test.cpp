// The music-type tracks: importing sound files (lengths probed through the engine, own
// copies in the temporary folder), the placement rules against the photo track, the
// repeat count, zoom, the reorder drop, the kind reports, delete, the drop target, and
// the hidden track that carries the sound of video clips.
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/View/BackgroundView/MusicLineBackView.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/AudioImport.h"
#include "clip_tracks/clip_tracks_support.h"
#include "platform/foundation/FileClone.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <vector>

using namespace cliptest;

namespace {

// Gives bare names sorted by name, so a test can compare them with a fixed list whatever order the
// copies were made in. Subfolders are left out, and a folder that does not exist gives an empty
// list too.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(MusicImport, ShortAndSilentFilesAreLeftOutAndTheOthersFollowEachOther)
{
    SharedScope shared;
    // 30 s at 10 px/s puts the end of the photo track at x 300. The two usable clips need 4 + 100
    // + 50 = 154 px, so neither is cut and their widths show the probed lengths.
    MusicTrack t(30.0f);
    const QString ten = writeWav(shared.input("ten.wav"), 10);
    const QString tiny = writeWav(shared.input("tiny.wav"), 0.3);
    const QString five = writeAac(shared.input("five.m4a"), 5);
    QFile text(shared.input("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no sound here");
    // Closing flushes the text to disk before the import opens the file.
    text.close();

    // True means that the import has begun, not that each file is accepted: two of these four are
    // refused later. Clips, copies and reasons can be checked only after waitForImports() has run
    // the event loop.
    ASSERT_TRUE(t.track.loadAudioItemFromPaths({ten, tiny, text.fileName(), five}, -1));
    ASSERT_TRUE(t.waitForImports());

    const auto clips = t.track.musicItems();
    ASSERT_EQ(clips.size(), 2u);
    // 10 s at 10 px/s makes 100 px, and the first clip on an empty track starts at x 4. The times
    // below come from the same frame: 4 / 10 = 0.4 s, and 0.4 + 10 = 10.4 s.
    EXPECT_EQ(clips[0]->frame(), (fm::YRect {4, 9, 100, 32}));
    EXPECT_DOUBLE_EQ(clips[1]->frame().x, clips[0]->frame().maxX());
    EXPECT_NEAR(clips[0]->trimEnd_(), 10.0, 0.05);
    // The AAC length gets a wider margin than the WAV one, as an encoder works in whole blocks of
    // samples and may pad the sound. 0.1 s is 1 px here, hence the margin of 1 on the width below.
    EXPECT_NEAR(clips[1]->trimEnd_(), 5.0, 0.1);
    EXPECT_NEAR(clips[1]->frame().width, 50.0, 1.0);
    EXPECT_FLOAT_EQ(clips[0]->itemStartTime_(), 0.4f);
    EXPECT_FLOAT_EQ(clips[0]->itemEndTime_(), 10.4f);
    for (const auto& clip : clips) {
        // A clip must point at the copy in the temporary folder and not at the user's file.
        EXPECT_EQ(QFileInfo(clip->audioPath()).absolutePath(), QFileInfo(shared.temp()).absoluteFilePath());
        EXPECT_TRUE(QFile::exists(clip->audioPath()));
        EXPECT_FALSE(clip->isRecordViewControl());
        EXPECT_FLOAT_EQ(clip->volumeValue(), 1.0f);
    }
    // The refused files must leave no copy behind. The list is sorted by name, so five.m4a comes
    // first although it was given last.
    EXPECT_EQ(filesIn(shared.temp()), (QStringList {"five.m4a", "ten.wav"}));
    // There is one reason for each refused file, in the order in which the files were given.
    ASSERT_EQ(t.main.skippedAudio.size(), 2);
    EXPECT_TRUE(t.main.skippedAudio[0].startsWith(tiny + ": shorter than half a second"));
    EXPECT_TRUE(t.main.skippedAudio[1].startsWith(text.fileName() + ": no sound"));
    EXPECT_TRUE(t.main.messages.contains("changeTheProject"));
}

// A DVD's title file is left out by its name, with the reason, though its sound reads:
// neither the preview nor the export would open it. The same bytes as ".mpg" are music.
TEST(MusicImport, ADVDsTitleFileIsLeftOutWithTheReason)
{
    SharedScope shared;
    MusicTrack t(30.0f);
    const QString stream = fmtest::dvdTitleStream();
    ASSERT_FALSE(stream.isEmpty());
    const QString title = shared.input("VTS_01_1.VOB");
    const QString mpeg = shared.input("VTS_01_1.mpg");
    // Both copies hold the same bytes, so only the file name can explain why one is taken and the
    // other refused.
    ASSERT_TRUE(QFile::copy(stream, title) && QFile::copy(stream, mpeg));
    ASSERT_TRUE(t.track.loadAudioItemFromPaths({title, mpeg}, -1));
    ASSERT_TRUE(t.waitForImports());
    ASSERT_EQ(t.track.musicItems().size(), 1u);
    EXPECT_NEAR(t.track.musicItems()[0]->trimEnd_(), 1.0, 0.1);
    EXPECT_EQ(filesIn(shared.temp()), QStringList {"VTS_01_1.mpg"});
    EXPECT_EQ(t.main.skippedAudio, QStringList {title + QStringLiteral(": ") + fm::kDVDTitleFile});
}

// The drop at x 100 leaves 300 - 100 = 200 px, or 20 s, for a 60 s file. Only the frame and the
// end time are cut to that room; trimEnd_ stays at 60, so the rest of the sound is still there
// when the clip gets more room.
TEST(MusicImport, AClipEndsAtThePhotoTracksEndWithItsWholeTrim)
{
    SharedScope shared;
    MusicTrack t(30.0f);
    const QString sixty = writeWav(shared.input("sixty.wav"), 60);
    ASSERT_TRUE(t.track.loadAudioItemFromPaths({sixty}, 100));
    ASSERT_TRUE(t.waitForImports());
    ASSERT_EQ(t.track.items().size(), 1u);
    const auto clip = t.track.musicItems()[0];
    EXPECT_EQ(clip->frame(), (fm::YRect {100, 9, 200, 32}));
    EXPECT_FLOAT_EQ(clip->itemEndTime_(), 30.0f);
    EXPECT_NEAR(clip->trimEnd_(), 60.0, 0.05);
}

// Here the refusal comes at once: the call returns false, nothing is pending and no copy is made,
// so there is no wait. The reason is still reported for the file.
TEST(MusicImport, NothingIsCopiedOntoAnEmptyPhotoTrackOrAtItsEnd)
{
    SharedScope shared;
    const QString ten = writeWav(shared.input("ten.wav"), 10);
    struct Case {
        const char* name;
        float photoSeconds;
        int x;
    };
    // 0.05 s gives a photo track of half a pixel, which must count as empty. x 300 is exactly the
    // end of a 30 s track, so the end itself is already outside.
    for (const Case& c : {Case {"empty photo track", 0.05f, 0}, Case {"at the end", 30.0f, 300},
             Case {"past the end", 30.0f, 420}}) {
        SCOPED_TRACE(c.name);
        MusicTrack t(c.photoSeconds);
        EXPECT_FALSE(t.track.loadAudioItemFromPaths({ten}, c.x));
        EXPECT_EQ(t.track.pendingImports(), 0);
        EXPECT_TRUE(t.track.items().empty());
        EXPECT_TRUE(filesIn(shared.temp()).isEmpty());
        ASSERT_EQ(t.main.skippedAudio.size(), 1);
        EXPECT_TRUE(t.main.skippedAudio[0].startsWith(ten + ": "));
    }
    // Appending (x < 0) after a clip that already reaches the end adds nothing either.
    MusicTrack t(30.0f);
    // The clip runs from 200 to 300, which is the whole length of the track, so an append finds no
    // room after it.
    placeMusic(t.track, {musicClip(200, 100)});
    EXPECT_FALSE(t.track.loadAudioItemFromPaths({ten}, -1));
    EXPECT_EQ(t.track.items().size(), 1u);
    EXPECT_TRUE(filesIn(shared.temp()).isEmpty());
}

TEST(MusicImport, AFileThatCannotBeCopiedIsLeftOutWithItsReason)
{
    SharedScope shared;
    MusicTrack t(30.0f);
    const QString ten = writeWav(shared.input("ten.wav"), 10);
    // The temporary folder is a plain file: neither a link nor a copy can go into it.
    const QString blocked = shared.input("blocked");
    // Opening for writing creates the empty file, and the temporary QFile closes it again at the
    // end of the statement.
    QFile(blocked).open(QIODevice::WriteOnly);
    fm::SharedState::instance().g_TempPath.set(blocked);
    // Still true, because there is room on the track; the failure shows only when the copy is
    // tried, so it arrives through skippedAudio after the wait.
    ASSERT_TRUE(t.track.loadAudioItemFromPaths({ten}, -1));
    ASSERT_TRUE(t.waitForImports());
    EXPECT_TRUE(t.track.items().empty()) << "no clip without sound";
    ASSERT_EQ(t.main.skippedAudio.size(), 1);
    EXPECT_TRUE(t.main.skippedAudio[0].contains("copy failed")) << t.main.skippedAudio[0].toStdString();
}

// The old clip covers 4 to 104, so its middle is 54. A drop at 60 lies past the middle and goes
// behind it, at 104 and not at 60. A drop at 40 lies before the middle and stays at 40; its 2 s
// take 20 px, which pushes the old clip to 60.
TEST(MusicImport, AnImportGoesBeforeOrAfterAClipByItsMiddle)
{
    SharedScope shared;
    const QString two = writeWav(shared.input("two.wav"), 2);
    {
        MusicTrack t(30.0f);
        placeMusic(t.track, {musicClip(4, 100)});
        const auto old = t.track.items()[0];
        ASSERT_TRUE(t.track.loadAudioItemFromPaths({two}, 60));
        ASSERT_TRUE(t.waitForImports());
        ASSERT_EQ(t.track.items().size(), 2u);
        EXPECT_EQ(t.track.items()[0], old);
        EXPECT_EQ(xs(t.track), (std::vector<double> {4, 104}));
    }
    {
        MusicTrack t(30.0f);
        placeMusic(t.track, {musicClip(4, 100)});
        const auto old = t.track.items()[0];
        ASSERT_TRUE(t.track.loadAudioItemFromPaths({two}, 40));
        ASSERT_TRUE(t.waitForImports());
        ASSERT_EQ(t.track.items().size(), 2u);
        EXPECT_EQ(t.track.items()[1], old);
        EXPECT_EQ(xs(t.track), (std::vector<double> {40, 60}));
    }
}

TEST(MusicImport, ClearingTheTrackDropsAnImportStillRunning)
{
    SharedScope shared;
    MusicTrack t(30.0f);
    const QString ten = writeWav(shared.input("ten.wav"), 10);
    ASSERT_TRUE(t.track.loadAudioItemFromPaths({ten, ten, ten}, -1));
    // No event loop runs between the load and this call, so none of the imports can have been
    // placed yet. The pending count must still fall to 0 after the clear, or the wait below would
    // time out, and late results must add neither a clip nor a file.
    t.track.clearAllData();
    ASSERT_TRUE(t.waitForImports());
    EXPECT_TRUE(t.track.items().empty());
    EXPECT_TRUE(filesIn(shared.temp()).isEmpty());
}

// A song's own copy stops on the import's cancel between its chunks, leaving nothing,
// and else tells its progress by its bytes up to its end.
TEST(MusicImport, AnOwnCopyStopsOnCancelAndLeavesNothing)
{
    SharedScope shared;
    // A reflink is made in one step, so there would be no chunk after which a cancel could take
    // effect.
    if (fm::folderCanReflink(shared.temp())) {
        GTEST_SKIP() << "a copy here is a reflink, made at once";
    }
    // 1300 s of 8000 samples at 2 bytes each is 20.8 MB, long enough for the copy to need more
    // than one chunk.
    const QString song = writeWav(shared.input("long.wav"), 1300); // 21 MB
    // The cancelled run has to come first: it expects an empty temporary folder, and the run left
    // to its end leaves its copy there.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "left to end");
        std::vector<double> told;
        LMMeasureControl control;
        // Becomes true only after the first progress report, so the cancel falls between two
        // chunks. That is why exactly one report, below 1.0, is expected in the cancelled run.
        control.interrupted = [&] { return cancel && !told.empty(); };
        control.progress = [&](double fraction) { told.push_back(fraction); };
        QString why;
        const QString own = audioimport::makeOwnCopy(song, shared.temp(), &why, control);
        ASSERT_FALSE(told.empty());
        if (cancel) {
            EXPECT_TRUE(own.isEmpty());
            EXPECT_EQ(told.size(), 1u) << "the copy went on after the cancel";
            EXPECT_LT(told.back(), 1.0);
            EXPECT_TRUE(filesIn(shared.temp()).isEmpty());
            continue;
        }
        ASSERT_FALSE(own.isEmpty()) << why.toStdString();
        EXPECT_EQ(QFileInfo(own).size(), QFileInfo(song).size());
        EXPECT_DOUBLE_EQ(told.back(), 1.0);
    }
}

TEST(MusicTrack, TheRepeatCountStopsAtTheNextClip)
{
    MusicTrack t(60.0f);
    // A clip at 0.4 s with an 8 s trim, the next clip 20 s after it.
    auto clip = musicClip(4, 80);
    clip->setTrimStart_(1);
    clip->setTrimEnd_(9);
    placeMusic(t.track, {clip, musicClip(204, 50)});
    // Three times the 8 s trim would be 24 s, ending at 24.4 s, but the next clip starts at x 204,
    // or 20.4 s. The repeat is cut to 20.4 - 0.4 = 20 s, which is 200 px.
    clip->flushAudioLengthCount(3);
    EXPECT_FLOAT_EQ(clip->itemEndTime_() - clip->itemStartTime_(), 20.0f);
    EXPECT_DOUBLE_EQ(clip->frame().width, 200);
    // The last clip repeats the whole count; a count of 0 changes nothing.
    auto last = t.track.musicItems()[1];
    // The length comes from the trim of 10 s that musicClip() sets, not from the 50 px frame: 3 x
    // 10 = 30 s, from 20.4 to 50.4 s, which fits in the 60 s show.
    last->flushAudioLengthCount(3);
    EXPECT_FLOAT_EQ(last->itemEndTime_() - last->itemStartTime_(), 30.0f);
    last->flushAudioLengthCount(0);
    EXPECT_FLOAT_EQ(last->itemEndTime_() - last->itemStartTime_(), 30.0f);
}

TEST(ClipTracks, AZoomPlacesClipsByTheirTimesWithALeastWidth)
{
    MusicTrack music(60.0f);
    auto second = musicClip(14, 10); // 1 s
    placeMusic(music.track, {musicClip(4, 10), second});
    TextTrack text;
    placeText(text.track, {textClip(4, 5)}); // 0.5 s
    for (auto* main : {&music.main, &text.main}) {
        // Only the scale changes here; the frames keep their old pixels until flushZoomValue()
        // places them anew from their times.
        main->pixelsPerSecond = 12;
    }
    music.track.flushZoomValue();
    text.track.flushZoomValue();
    // The start of 1.4 s goes to 1.4 x 12 = 16.8 px. The length of 1 s would give 12 px, so the
    // least width of 30 applies. The neighbour is not pushed away, and the two frames may overlap.
    EXPECT_FLOAT_EQ(float(second->frame().x), 1.4f * 12);
    EXPECT_DOUBLE_EQ(second->frame().width, 30);
    EXPECT_FLOAT_EQ(second->itemStartTime_(), 1.4f);
    // The widened frame must not be read back into the times: 30 px at 12 px/s would make this
    // clip 2.5 s long instead of 1 s.
    EXPECT_FLOAT_EQ(second->itemEndTime_(), 2.4f);
    const auto clip = text.track.textItems()[0];
    // Text clips have a least width of their own, 20 px: 0.5 s at 12 px/s would be only 6 px.
    // Their times stay as they were too.
    EXPECT_DOUBLE_EQ(clip->frame().width, 20);
    EXPECT_FLOAT_EQ(clip->startTime_(), 0.4f);
    EXPECT_FLOAT_EQ(clip->endTime_(), 0.9f);
    // The widgets follow the frames.
    EXPECT_EQ(music.widget(1)->geometry(), QRect(17, 9, 30, 32));
}

TEST(ClipTracks, AReorderDropMovesTheChosenClipsInTheirTrackOrder)
{
    MusicTrack music(60.0f);
    placeMusic(music.track, {musicClip(4, 50), musicClip(60, 50), musicClip(120, 50), musicClip(180, 50)});
    TextTrack text;
    placeText(text.track, {textClip(4, 50), textClip(60, 50), textClip(120, 50), textClip(180, 50)});
    for (ClipLineController* track :
        {static_cast<ClipLineController*>(&music.track), static_cast<ClipLineController*>(&text.track)}) {
        // A copy, so that the indices below still mean the original order after the drop has
        // reordered the track.
        const ClipLineController::Items before = track->items();
        // Chosen 3, then 1.
        before[3]->commandChooseTheItem();
        before[1]->commandChooseTheItem();
        ASSERT_EQ(track->chosenItems(), (ClipLineController::Items {before[3], before[1]}));
        if (track == &music.track) {
            music.track.dragMusicItemsInsrtPointX(400);
        } else {
            text.track.dragTextItemsInsrtPointX(400);
        }
        // The clips were chosen as 3, then 1, but land as 1, then 3. The first goes to the drop
        // point at 400 and the next follows at 400 + 50 = 450, while clips 0 and 2 keep their x
        // and the gaps stay open.
        EXPECT_EQ(track->items(), (ClipLineController::Items {before[0], before[2], before[1], before[3]}));
        EXPECT_EQ(xs(*track), (std::vector<double> {4, 120, 400, 450}));
    }
}

TEST(ClipTracks, TheKindOfTheChoiceReachesTheMainWindow)
{
    MusicTrack music(60.0f);
    placeMusic(music.track, {musicClip(4, 50), musicClip(60, 50)});
    MusicTrack voice(60.0f, true);
    placeMusic(voice.track, {musicClip(4, 50, 9, true)});
    TextTrack text;
    placeText(text.track, {textClip(4, 50)});
    for (auto* main : {&music.main, &voice.main, &text.main}) {
        // Cleared after the clips are placed, so that the lists below hold only what the choices
        // themselves report.
        main->messages.clear();
    }
    music.track.items()[0]->chooseTheItem();
    music.track.items()[1]->commandChooseTheItem();
    voice.track.items()[0]->chooseTheItem();
    text.track.items()[0]->chooseTheItem();
    // The order of the reports matters, since the last one stands. A single music or voice-over
    // choice reports 4 and then -1, a second chosen clip adds two more -1, and a text choice
    // reports 3 alone.
    EXPECT_EQ(music.main.messages,
        (QStringList {"chooseItemType 4", "chooseItemType -1", "chooseItemType -1", "chooseItemType -1"}));
    EXPECT_EQ(voice.main.messages, (QStringList {"chooseItemType 4", "chooseItemType -1"}));
    EXPECT_EQ(text.main.messages, (QStringList {"chooseItemType 3"}));
}

TEST(ClipTracks, DeleteTakesTheChosenClipsAndNothingWhenNoneIsChosen)
{
    MusicTrack music(60.0f);
    placeMusic(music.track, {musicClip(4, 50), musicClip(60, 50), musicClip(120, 50)});
    TextTrack text;
    placeText(text.track, {textClip(4, 50), textClip(60, 50)});
    music.main.messages.clear();
    text.main.messages.clear();
    EXPECT_FALSE(music.track.deleteChosenItem());
    EXPECT_FALSE(text.track.deleteChosenItem());
    // A music delete finishes in a later event, so the queue is run here to catch a report that
    // was wrongly put off instead of left out.
    QCoreApplication::processEvents();
    EXPECT_TRUE(music.main.messages.isEmpty());
    EXPECT_TRUE(text.main.messages.isEmpty());

    const auto kept = music.track.items()[1];
    music.track.items()[0]->chooseTheItem();
    music.track.items()[2]->commandChooseTheItem();
    music.main.messages.clear();
    EXPECT_TRUE(music.track.deleteChosenItem());
    EXPECT_EQ(music.track.items(), ClipLineController::Items {kept});
    // The widgets must follow the new indices: the first one now shows the clip that used to be
    // second.
    EXPECT_EQ(music.widget(0)->clip(), kept);
    // The rest of a music delete runs after the current event.
    EXPECT_TRUE(music.main.messages.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(music.main.messages,
        (QStringList {"chooseItemType -1", "flushTimeLineBackViewSize", "changeTheProject"}));
    EXPECT_DOUBLE_EQ(kept->frame().x, 60) << "nothing moves left";

    text.track.items()[1]->chooseTheItem();
    text.main.messages.clear();
    EXPECT_TRUE(text.track.deleteChosenItem());
    EXPECT_EQ(text.track.items().size(), 1u);
    // Unlike the music track, the text track sends these reports before deleteChosenItem()
    // returns, so no events are run first.
    EXPECT_EQ(text.main.messages,
        (QStringList {"chooseItemType -1", "flushTimeLineBackViewSize", "changeTheProject"}));
}

TEST(MusicTrack, TheDropTargetMovesClipsAndImportsFiles)
{
    SharedScope shared;
    fmtest::FakeTimelineTrackDelegate main;
    main.trackLength = 600;
    MusicLineViewController track;
    track.setDelegate(&main);
    // The real background view is used in place of the MusicTrack fixture, whose plain QWidget has
    // no drop handling.
    MusicLineBackView view;
    view.resize(1200, 50);
    view.showTrack(track);
    placeMusic(track, {musicClip(4, 50), musicClip(60, 50), musicClip(120, 50)});
    const ClipLineController::Items before = track.items();
    // The drag data below does not say which clip is meant; the drop moves the clips that are
    // chosen on the track.
    before[0]->chooseTheItem();

    // As a drag ends: the drop goes to the widget that took the drag's entry.
    auto drop = [&](QMimeData& data, double x) {
        QDragEnterEvent enter(QPoint(int(x), 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent event(QPointF(x, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    };
    QMimeData clipDrag;
    // The payload carries how far into the clip the mouse went down. The drop at 330 less these 30
    // px puts the clip's left edge at 300, behind the other two.
    fm::drag::setOwnPayload(clipDrag, fm::drag::kMusicItemPasteboard, {{kClipDragMouseDownXValueKey, 30.0}});
    EXPECT_TRUE(drop(clipDrag, 330));
    EXPECT_EQ(track.items(), (ClipLineController::Items {before[1], before[2], before[0]}));
    EXPECT_DOUBLE_EQ(before[0]->frame().x, 300);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(writeWav(shared.input("three.wav"), 3))});
    EXPECT_TRUE(drop(files, 500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return track.pendingImports() == 0; }, 20000));
    ASSERT_EQ(track.items().size(), 4u);
    // The drop at 500 lies past the end of the last clip, 300 + 50 = 350, so the import stays
    // where it was dropped. Its 3 s make 30 px.
    EXPECT_EQ(track.items()[3]->frame(), (fm::YRect {500, 9, 30, 32}));
    EXPECT_NE(view.clipTrackView()->widgetOf(track.items()[3].get()), nullptr);
}

TEST(MusicTrack, TheBackgroundViewTakesTheFlagAndEitherMayGoFirst)
{
    {
        // Held by a pointer so that it can be destroyed while the view still lives; the second
        // half of the test does the reverse. No delegate is set, so the clips are also placed
        // without a main window.
        auto track = std::make_unique<MusicLineViewController>();
        MusicLineBackView view;
        view.showTrack(*track);
        EXPECT_EQ(view.strDragKey_(), fm::drag::kMusicItemPasteboard);
        // Set after showTrack(), so the view has to follow a later change of the flag and not only
        // read it once.
        track->setIsRecordViewControl_(true);
        EXPECT_EQ(view.strDragKey_(), fm::drag::kAudioItemPasteboard);
        placeMusic(*track, {musicClip(4, 50)});
        ASSERT_EQ(view.findChildren<ClipItemWidget*>().size(), 1);
        track.reset();
        // The clips left with the track; the view loads nothing now.
        EXPECT_TRUE(view.findChildren<ClipItemWidget*>().isEmpty());
        EXPECT_FALSE(view.loadAudioItemFromPaths({QStringLiteral("/tmp/a.wav")}, 10));
    }
    MusicLineViewController track;
    {
        MusicLineBackView view;
        view.showTrack(track);
        EXPECT_EQ(track.musicLineBackView(), &view);
    }
    // The track must forget a view that has gone, or placing clips below would reach a destroyed
    // widget.
    EXPECT_EQ(track.musicLineBackView(), nullptr);
    placeMusic(track, {musicClip(4, 50)}); // nothing shows it, nothing breaks
    EXPECT_EQ(track.items().size(), 1u);
}

TEST(MusicTrack, TheHiddenTrackKeepsTheClipsAndTimesItIsGiven)
{
    fmtest::FakeTimelineTrackDelegate main;
    MusicLineViewController hidden;
    main.hiddenMusicTrack = &hidden;
    // The arguments are the path, the length of the sound, and the start and end on the timeline.
    // The length becomes a trim from 0 to 12.5, and the times are kept as given: the second clip
    // starts at 20 and is not moved up to 15.5.
    main.addPhotoLineMusicItem("/videos/a.mov", 12.5f, 3.0f, 15.5f);
    main.addPhotoLineMusicItem("/videos/b.mov", 4.0f, 20.0f, 24.0f);
    const auto clips = static_cast<const IMusicLineViewController&>(hidden).aryMusicItems();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0]->audioPath(), "/videos/a.mov");
    EXPECT_FLOAT_EQ(clips[0]->trimStart_(), 0.0f);
    EXPECT_FLOAT_EQ(clips[0]->trimEnd_(), 12.5f);
    EXPECT_FLOAT_EQ(clips[0]->itemStartTime_(), 3.0f);
    EXPECT_FLOAT_EQ(clips[0]->itemEndTime_(), 15.5f);
    EXPECT_FLOAT_EQ(clips[0]->volumeValue(), 1.0f);
    EXPECT_FLOAT_EQ(clips[0]->fadeInTime_() + clips[0]->fadeOutTime_(), 0.0f);
    EXPECT_EQ(clips[1]->audioPath(), "/videos/b.mov");
    EXPECT_FLOAT_EQ(clips[1]->itemStartTime_(), 20.0f);
    EXPECT_FLOAT_EQ(clips[1]->itemEndTime_(), 24.0f);
    main.flushPhotoAudioPlay();
    EXPECT_TRUE(hidden.aryMusicItems().empty());
}

TEST(MusicTrack, ClipsAreDrawnCutAtTheShowsEndAndWholeAgainWhenItGrows)
{
    MusicTrack music(30.0f); // the show ends at x 300
    const std::vector<std::shared_ptr<MusicItemView>> clips {
        musicClip(4, 100), musicClip(150, 200), musicClip(360, 40)};
    placeMusic(music.track, clips);
    // Taken after placing, as the reference for each length below: only the widgets may change,
    // never these frames.
    std::vector<fm::YRect> frames;
    for (const auto& clip : clips) {
        frames.push_back(clip->frame());
    }
    // After each change of the show's length (a theme, a delete), the times pass runs.
    for (const float seconds : {30.0f, 20.0f, 50.0f, 0.0f, 12.0f}) {
        SCOPED_TRACE(seconds);
        music.main.trackLength = seconds * music.main.pixelsPerSecond;
        music.track.refreshMusicItemTime();
        const double end = seconds > 0 ? music.main.trackLength : 1e9; // an empty show cuts nothing
        for (size_t i = 0; i < clips.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(clips[i]->frame(), frames[i]) << "the clip itself is kept";
            const ClipItemWidget* widget = music.widget(i);
            // A clip that starts exactly at the end counts as hidden, since nothing of it would be
            // left to draw.
            const bool shown = frames[i].x < end;
            EXPECT_EQ(!widget->isHidden(), shown);
            if (shown) {
                EXPECT_EQ(widget->x(), int(frames[i].x));
                EXPECT_NEAR(widget->x() + widget->width(), std::min(frames[i].maxX(), end), 1.0);
            }
        }
    }
    // A zoom moves the show's end with the clips.
    music.main.trackLength = 30.0f * music.main.pixelsPerSecond;
    music.track.refreshMusicItemTime();
    music.main.pixelsPerSecond *= 2;
    // The length is held in pixels, so it has to grow with the scale, and both must be set before
    // the zoom is flushed. The second clip then covers 300 to 700 and is cut at 600, and the third
    // starts at 720, past the end.
    music.main.trackLength *= 2;
    music.track.flushZoomValue();
    EXPECT_NEAR(music.widget(1)->x() + music.widget(1)->width(), 600, 1.0);
    EXPECT_TRUE(music.widget(2)->isHidden());
}

TEST(ClipTracks, AMovedClipStaysTheOneEditAndDeleteActOn)
{
    // Moved by the mouse along the track, then by a reorder drop: the clip drawn chosen is
    // the one Edit opens (the track hands it out) and Delete deletes.
    MusicTrack music(60.0f);
    placeMusic(music.track, {musicClip(4, 50), musicClip(60, 50), musicClip(120, 50)});
    MusicTrack voice(60.0f, true);
    placeMusic(
        voice.track, {musicClip(4, 50, 9, true), musicClip(60, 50, 9, true), musicClip(120, 50, 9, true)});
    TextTrack text;
    placeText(text.track, {textClip(4, 50), textClip(60, 50), textClip(120, 50)});
    music.view.show();
    voice.view.show();
    struct Case {
        const char* what;
        ClipLineController& track;
        // Looks the widget up by index at each call, because a drop changes which clip stands at
        // an index. The lambdas refer to the tracks above, which outlive the cases.
        std::function<ClipItemWidget*(size_t)> widget;
        std::function<void(float)> drop;
        std::function<bool(const std::shared_ptr<ClipItemView>&)> handedOut;
    };
    const Case cases[] = {
        {"music", music.track, [&](size_t i) { return music.widget(i); },
            [&](float x) { music.track.dragMusicItemsInsrtPointX(x); },
            [&](const auto& clip) { return music.track.chooseMusicItem() == clip; }},
        {"voice-over", voice.track, [&](size_t i) { return voice.widget(i); },
            [&](float x) { voice.track.dragMusicItemsInsrtPointX(x); },
            [&](const auto& clip) { return voice.track.chooseMusicItem() == clip; }},
        {"text", text.track, [&](size_t i) { return text.widget(i); },
            [&](float x) { text.track.dragTextItemsInsrtPointX(x); },
            [&](const auto& clip) {
                // The text track hands out the clip's data object and not the clip, so the two
                // items are compared. The cast holds because this case gets only clips of the text
                // track.
                return text.track.chooseTextItemData()
                    == std::static_pointer_cast<TextItemView>(clip)->item();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An owning pointer, so the clip can still be compared after the track has deleted it.
        const std::shared_ptr<ClipItemView> moved = c.track.items()[0];
        QTest::mouseClick(c.widget(0), Qt::LeftButton, {}, QPoint(20, 16));
        ASSERT_TRUE(moved->isChoose_());
        // Along the track by the mouse, into the gap before the next clip.
        pressAt(c.widget(0), 20);
        moveTo(c.widget(0), 23);
        releaseAt(c.widget(0), 23);
        // The mouse went from 20 to 23, so the clip moves from 4 to 7. It ends at 57 then, still
        // short of the next clip at 60.
        EXPECT_DOUBLE_EQ(moved->frame().x, 7);
        EXPECT_TRUE(c.handedOut(moved));
        // Past the others by a drop.
        c.drop(400);
        ASSERT_EQ(c.track.items().back(), moved);
        EXPECT_TRUE(moved->isChoose_());
        EXPECT_EQ(c.track.chosenItems(), ClipLineController::Items {moved});
        EXPECT_TRUE(c.handedOut(moved));
        EXPECT_TRUE(c.track.deleteChosenItem());
        // Looks for the moved clip itself, as a shorter list alone would not tell whether the
        // right one was deleted.
        EXPECT_EQ(std::find(c.track.items().begin(), c.track.items().end(), moved), c.track.items().end());
    }
}
