// The text track: texts added at the play head and where a text template is dropped,
// the text showing at a time, the drop target's refusals, and text templates dropped on a
// text clip.
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/View/InsertLineDrawView.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "clip_tracks/clip_tracks_support.h"

#include <QMimeData>

using namespace cliptest;

namespace {

// Builds a drag payload through the same fm::drag helper for any template type, so a test can vary
// the type alone. The caller owns the result and must keep it alive through the whole drag,
// because the events built from it hold a bare pointer.
std::unique_ptr<QMimeData> templateDrag(const QString& type, const QString& name)
{
    auto data = std::make_unique<QMimeData>();
    fm::drag::setTemplate(*data,
        {{QStringLiteral("QuartzType"), type}, {QStringLiteral("QuartzName"), name},
            {QStringLiteral("BestDuration"), 2.0}, {QStringLiteral("NormalDuration"), 4.0}});
    return data;
}

// Enter, move and (when entered) drop at x in `target`; whether the drop was taken.
bool dragAndDrop(QWidget& target, const QMimeData& data, QPoint at, bool* entered = nullptr,
    const std::function<void()>& whileOver = {})
{
    // The three events go straight to the widget with sendEvent, so each handler has finished
    // before the next line reads the result and no real drag loop is started.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&target, &enter);
    // Qt reports acceptance and the drop action separately, so an enter accepted with IgnoreAction
    // counts as refused here.
    const bool in = enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
    if (entered) {
        *entered = in;
    }
    // This looks at acceptance alone: an enter accepted with IgnoreAction still goes on to the
    // move and the drop, while one not accepted ends here and whileOver is never called.
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&target, &move);
    if (whileOver) {
        whileOver();
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
}

} // namespace

TEST(TextTrack, ATextAtThePlayHeadGoesBeforeOrAfterAClipByItsMiddle)
{
    {
        TextTrack t;
        // An empty track has length zero; after the add, the length is the clip's right edge, 4 +
        // 150 = 154.
        EXPECT_FLOAT_EQ(t.track.getTextLinePixelLength(), 0.0f);
        t.track.addTextHere();
        ASSERT_EQ(t.track.items().size(), 1u);
        const auto clip = t.track.textItems()[0];
        EXPECT_EQ(clip->frame(), (fm::YRect {4, 9, 150, 32}));
        EXPECT_FLOAT_EQ(t.track.getTextLinePixelLength(), 154.0f);
        EXPECT_EQ(clip->strText_(), kAddTextHere);
        // The fake delegate's axis is 10 pixels to a second, so the edges at 4 and 154 become 0.4
        // s and 15.4 s.
        EXPECT_FLOAT_EQ(clip->startTime_(), 0.4f);
        EXPECT_FLOAT_EQ(clip->endTime_(), 15.4f);
        EXPECT_FALSE(clip->isChoose_());
        EXPECT_TRUE(t.main.messages.contains("changeTheProject"));
        ASSERT_NE(t.widget(0), nullptr);
    }
    struct Case {
        float playHead;
        std::vector<double> xs; // in track order
        size_t newIndex;
    };
    // The old clip covers 4 to 184, so its middle is 94. A play head at 100 is past it, and the
    // new text starts at the old clip's end, 184. One at 50 is before it: the new text takes 50 to
    // 200 and pushes the old clip to 200.
    for (const Case& c : {Case {100, {4, 184}, 1}, Case {50, {50, 200}, 0}}) {
        SCOPED_TRACE(c.playHead);
        TextTrack t;
        placeText(t.track, {textClip(4, 180)});
        const auto old = t.track.items()[0];
        t.main.playHeadX = c.playHead;
        t.track.addTextHere();
        ASSERT_EQ(t.track.items().size(), 2u);
        EXPECT_EQ(xs(t.track), c.xs);
        // The positions alone don't say which clip is the new one, so identity is checked as well.
        EXPECT_NE(t.track.items()[c.newIndex], old);
        EXPECT_DOUBLE_EQ(t.track.items()[c.newIndex]->frame().width, 150);
    }
}

TEST(TextTrack, TheTextAtATimeIsTheEarlierAtASharedBoundary)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> clips; // seconds
        float at;
        int expected; // index, -1 for none
    };
    // At 5.0 both clips touch the time and the first one wins.
    const Case cases[] = {
        {"shared boundary", {{2, 5}, {5, 8}}, 5.0f, 0},
        {"inside the second", {{2, 5}, {5, 8}}, 6.0f, 1},
        {"in a gap", {{2, 5}, {10, 12}}, 9.0f, -1},
        {"before the first", {{2, 5}}, 1.0f, -1},
        {"after the last", {{2, 5}}, 5.5f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextTrack t;
        std::vector<std::shared_ptr<TextItemView>> clips;
        for (const auto& [start, end] : c.clips) {
            // Seconds become pixels at ten to one: 2 to 5 s is a clip at x 20, 30 wide.
            clips.push_back(textClip(start * 10, (end - start) * 10));
        }
        placeText(t.track, clips);
        const auto found = t.track.getTextItemForAtTime(c.at);
        // The preview's copy, read off the GUI thread, answers alike.
        const auto published = t.track.textTrackItems()->getTextItemForAtTime(c.at);
        if (c.expected < 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(published, nullptr);
        } else {
            EXPECT_EQ(found, clips[size_t(c.expected)]);
            // Comparing pointers requires the published list to hand out the very same clip
            // object, here seen through its interface type.
            EXPECT_EQ(published, std::static_pointer_cast<ITextItemView>(clips[size_t(c.expected)]));
        }
    }
}

TEST(TextTrack, TheTrackTakesTextTemplatesAndRefusesOtherDrags)
{
    TextTrack t;
    t.view.show();
    placeText(t.track, {textClip(4, 50)});
    InsertLineDrawView* line = t.view.insertLineDrawView();

    const auto slideshow = templateDrag(fm::drag::kQuartzTypeSlideshow, "Album.qtz");
    // Starts as true so that the false expected below has to come from the helper.
    bool entered = true;
    EXPECT_FALSE(dragAndDrop(t.view, *slideshow, {300, 25}, &entered,
        [&] { EXPECT_FALSE(line->isVisible()) << "no insert line for a refused drag"; }));
    EXPECT_FALSE(entered);
    // This payload is of another kind altogether, a music clip's own drag, whereas the slideshow
    // one is a template of the wrong type.
    QMimeData musicClipDrag;
    fm::drag::setOwnPayload(
        musicClipDrag, fm::drag::kMusicItemPasteboard, {{fm::drag::kMouseDownXValueKey, 0.0}});
    EXPECT_FALSE(dragAndDrop(t.view, musicClipDrag, {300, 25}));
    EXPECT_EQ(t.track.items().size(), 1u);

    const auto text = templateDrag(fm::drag::kQuartzTypeText, "Typewriter.qtz");
    EXPECT_TRUE(dragAndDrop(t.view, *text, {300, 25}, &entered, [&] {
        EXPECT_TRUE(line->isVisible());
        // The insert line stands one pixel left of the drag position, and the drop must hide it
        // again.
        EXPECT_EQ(line->x(), 299);
    }));
    EXPECT_FALSE(line->isVisible());
    ASSERT_EQ(t.track.items().size(), 2u);
    const auto added = t.track.textItems()[1];
    // The existing clip ends at 54, so the text dropped at 300 lands in free space and keeps the
    // drop position as its left edge.
    EXPECT_DOUBLE_EQ(added->frame().x, 300);
    EXPECT_EQ(added->strText_(), kAddTextHere);
    EXPECT_EQ(added->item()->templateName(), "Typewriter.qtz");
}

TEST(TextTrack, ATextTemplateDroppedOnAClipChangesItsTemplate)
{
    TextTrack t;
    t.view.show();
    placeText(t.track, {textClip(4, 100)});
    const auto clip = t.track.textItems()[0];
    const QString before = clip->item()->templateName();
    // The events go to the clip's own widget, not the track view, so the drop point is in the
    // clip's coordinates.
    ClipItemWidget* w = t.widget(0);
    ASSERT_NE(w, nullptr);

    for (const QString& type : {fm::drag::kQuartzTypeTransition, fm::drag::kQuartzTypeSlideshow}) {
        SCOPED_TRACE(type.toStdString());
        // Cleared on every round so that a message from placing the clip or from the round before
        // can't be taken for this drop's.
        t.main.messages.clear();
        const auto other = templateDrag(type, "Other.qtz");
        EXPECT_FALSE(dragAndDrop(*w, *other, {20, 16}, nullptr, [&] { EXPECT_FALSE(clip->isAccept_()); }));
        EXPECT_EQ(clip->item()->templateName(), before);
        EXPECT_FALSE(t.main.messages.contains("changeTheProject"));
    }

    t.main.messages.clear();
    const auto text = templateDrag(fm::drag::kQuartzTypeText, "Neon.qtz");
    // The accept mark is up while the template hovers over the clip, and the drop takes it down.
    EXPECT_TRUE(dragAndDrop(*w, *text, {20, 16}, nullptr, [&] { EXPECT_TRUE(clip->isAccept_()); }));
    EXPECT_FALSE(clip->isAccept_());
    EXPECT_EQ(clip->item()->templateName(), "Neon.qtz");
    // Comparing the whole list proves that one drop reports exactly one change and sends nothing
    // else.
    EXPECT_EQ(t.main.messages, QStringList {"changeTheProject"});
    EXPECT_EQ(t.track.items().size(), 1u) << "the track adds nothing";
}
