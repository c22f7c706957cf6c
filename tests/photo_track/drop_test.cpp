// Drops on blocks, built by the test as a drag would carry them: cells moved inside a
// block and between blocks, whole blocks, templates, files, and payloads that must change
// nothing.
#include "photo_track_support.h"
#include "track_support.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/PlainArchive.h"
#include "support/widgets/timeline_fakes.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

using phototest::SharedScope;

namespace {

using Cells = PhotoTemplateView::Cells;

// Enter, move and drop at a point of the widget; the drop's answer.
struct DropResult {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Sends the three events straight to the widget, without a real drag, so the whole exchange is
// over when it returns. Enter comes first because a widget may settle there whether it takes the
// data. The data stays the caller's and is not freed here.
DropResult dropOn(QWidget& target, const QMimeData& data, const QPoint& at)
{
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&target, &move);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&target, &drop);
    // Both parts are needed: an event can be marked accepted while its action is still
    // IgnoreAction, and that is no drop.
    return {drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction, drop.dropAction()};
}

// Makes the payload of dragged cells: the number of their block in the track and their indexes in
// it, in the order they were chosen. The list takes any variant, so a test can also pass an entry
// of the wrong type. The caller owns the result.
QMimeData* cellsPayload(int block, const QVariantList& cells)
{
    auto* data = new QMimeData;
    fm::drag::setOwnPayload(*data, fm::drag::kPhotoItemPasteboard,
        {{fm::drag::kTemplateLocalNumKey, block}, {fm::drag::kPhotosGragInfoKey, cells}});
    return data;
}

// Makes the payload of a template dragged from the library, told apart by its type and name. The
// caller owns the result.
QMimeData* templatePayload(const QString& type, const QString& name)
{
    auto* data = new QMimeData;
    fm::drag::setTemplate(*data,
        {{QStringLiteral("QuartzType"), type}, {QStringLiteral("QuartzName"), name},
            {QStringLiteral("BestDuration"), 2.0}, {QStringLiteral("NormalDuration"), 4.0}});
    return data;
}

// A point of the block widget just right of cell i's middle (insert index i + 1), or at
// the block's left end for -1 (index 0).
QPoint afterCell(const PhotoTemplateView& block, int i)
{
    // For a cell 70 wide at x 4, the middle is 39 and the point 40, which is past the middle and
    // so means the index after it. For -1 the point is 2, left of the first cell.
    const double x = i < 0 ? 2 : block.aryPhotoItems()[static_cast<size_t>(i)]->frame().midX() + 1;
    return QPoint(int(x), 40);
}

// Gives a plain magenta picture for every template, so a widget showing a thumbnail can be
// recognised by its colour without any template files.
class Catalogue : public RenderController {
public:
    using RenderController::RenderController;
    QImage thumbnailWithInformation(const QVariantMap&) const override
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        return image;
    }
};

// A visible track with room for several blocks and one picture for all cells. The shared scope is
// declared first, so it is there before the picture is written into its folder and goes last,
// after the harness.
struct Scene {
    Scene()
    {
        picture = phototest::writePicture(shared.input("p.jpg"), QSize(160, 120));
        track = harness.addTrack(new fmtest::FakePhotoTrack);
        harness.resize(1400, 150);
        harness.show();
    }
    // Every call gives a new cell over the same picture, so the tests tell cells apart by pointer
    // and not by what they show.
    std::shared_ptr<PhotoItemView> cell() const { return phototest::photoCell(picture); }
    PhotoBlockWidget* add(const std::shared_ptr<PhotoTemplateView>& block) const
    {
        return track->addBlock(block);
    }

    SharedScope shared;
    QString picture;
    fmtest::TimelineHarness harness;
    fmtest::FakePhotoTrack* track = nullptr;
};

} // namespace

TEST(PhotoDrop, CellsMoveInsideABlock)
{
    Scene scene;
    const Cells abcd {scene.cell(), scene.cell(), scene.cell(), scene.cell()};
    auto block = phototest::templateBlock(abcd);
    PhotoBlockWidget* widget = scene.add(block);

    // b, dropped at insert index 3 of its own block.
    block->choosePhotoItem(abcd[1].get());
    std::unique_ptr<QMimeData> data(cellsPayload(0, {1}));
    EXPECT_TRUE(dropOn(*widget, *data, afterCell(*block, 2)).accepted);
    // The insert index counts the row as it was before the move. Index 3 lies between c and d;
    // once b has left its old place, it stands at 2.
    EXPECT_EQ(block->aryPhotoItems(), (Cells {abcd[0], abcd[2], abcd[1], abcd[3]}));
    EXPECT_TRUE(abcd[1]->isChoose_());
    EXPECT_EQ(block->insertLineNum_(), -1);
    // The cells have moved already, but the model's list follows through the work queue, so it is
    // read only after a drain.
    ASSERT_TRUE(fmtest::drainWorkQueue());
    const SlideLineItem::ClipList list = block->slideLineItem()->mtAryPhotoLineItems();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2], abcd[1]->photoLineItem());

    // [video, photo]: the photo moved to the front; the lone video never makes the block
    // a single block half way.
    auto video = phototest::videoCell(phototest::engineMovie(scene.shared.input("v.mov")));
    auto photo = scene.cell();
    auto mixed = phototest::templateBlock({video, photo});
    PhotoBlockWidget* mixedWidget = scene.add(mixed);
    mixed->choosePhotoItem(photo.get());
    // This block was added second, so it is number 1 in the track.
    std::unique_ptr<QMimeData> move(cellsPayload(1, {1}));
    EXPECT_TRUE(dropOn(*mixedWidget, *move, afterCell(*mixed, -1)).accepted);
    EXPECT_EQ(mixed->aryPhotoItems(), (Cells {photo, video}));
    // Taking the photo out before putting it back would leave the video alone for a moment, and a
    // lone video turns its block into a single block. The move must not pass through that state.
    EXPECT_FALSE(mixed->isSinglePhotoTemplate_());
    EXPECT_FALSE(video->isSinglePhoto_());
}

TEST(PhotoDrop, CellsMoveBetweenBlocksInOrderAndChosen)
{
    Scene scene;
    const Cells source {scene.cell(), scene.cell(), scene.cell(), scene.cell()};
    const Cells target {scene.cell(), scene.cell()};
    auto from = phototest::templateBlock(source);
    auto to = phototest::templateBlock(target);
    scene.add(from);
    PhotoBlockWidget* toWidget = scene.add(to);
    // choosePhotoItem starts the choice and photoItemCommandChoose adds to it, which leaves two
    // cells chosen.
    from->choosePhotoItem(source[3].get());
    from->photoItemCommandChoose(source[1].get()); // chosen in the order 3, 1

    std::unique_ptr<QMimeData> data(cellsPayload(0, {3, 1}));
    EXPECT_TRUE(dropOn(*toWidget, *data, afterCell(*to, -1)).accepted);
    // The payload says 3, 1, the order of choosing, but the cells arrive as 1, 3, the order they
    // had in their row.
    EXPECT_EQ(to->aryPhotoItems(), (Cells {source[1], source[3], target[0], target[1]}));
    EXPECT_EQ(from->aryPhotoItems(), (Cells {source[0], source[2]}));
    EXPECT_EQ(to->aryChoosePhotoItems(), (Cells {source[1], source[3]}));
    EXPECT_TRUE(source[1]->isChoose_() && source[3]->isChoose_());
    // A moved cell has to answer to its new block, or its calls would still go to the one it left.
    EXPECT_EQ(source[1]->delegate(), to.get());
    EXPECT_TRUE(from->aryChoosePhotoItems().empty());
    // Each block is laid out again.
    EXPECT_EQ(from->frame().width, 4 + 2 * 72 + 2);
    // Four cells of 70 with a gap of 2 each: 4 + 288 + 2 = 294. The source block has shrunk to
    // 150.
    EXPECT_EQ(to->frame().width, 4 + 4 * 72 + 2);
}

TEST(PhotoDrop, WholeBlocksMoveIntoATemplateBlockButNotIntoThemselves)
{
    Scene scene;
    const Cells targetCells {scene.cell(), scene.cell()};
    auto target = phototest::templateBlock(targetCells);
    auto single = phototest::singleBlock(scene.cell());
    auto other = phototest::templateBlock({scene.cell(), scene.cell()});
    PhotoBlockWidget* targetWidget = scene.add(target);
    scene.add(single);
    scene.add(other);

    // Over a chosen block (one of those dragged): refused, and not passed on to the track.
    target->chooseTheItem();
    std::unique_ptr<QMimeData> self(new QMimeData);
    fm::drag::setOwnPayload(*self, fm::drag::kTemplatePhotoItemPasteboard,
        {{fm::drag::kTemplatePhotosGragInfoKey, QVariantList {0}}});
    EXPECT_FALSE(dropOn(*targetWidget, *self, afterCell(*target, 0)).accepted);
    EXPECT_EQ(scene.track->blocks.size(), 3u);
    // Had the refused drop gone on to the track, the track could have acted on the same blocks.
    EXPECT_EQ(scene.track->passedOnDrops, 0);
    // Takes the choice off again, because a chosen block refuses blocks and the next drop would
    // fail too.
    target->chooseDidChange();

    // Blocks 1 and 2 into block 0 after its first cell.
    const Cells moved {single->aryPhotoItems()[0], other->aryPhotoItems()[0], other->aryPhotoItems()[1]};
    std::unique_ptr<QMimeData> data(new QMimeData);
    fm::drag::setOwnPayload(*data, fm::drag::kTemplatePhotoItemPasteboard,
        {{fm::drag::kTemplatePhotosGragInfoKey, QVariantList {2, 1}}});
    // The blocks are listed as 2, 1 but join in track order: the single block's cell first, then
    // the two of the other.
    EXPECT_TRUE(dropOn(*targetWidget, *data, afterCell(*target, 0)).accepted);
    // Blocks whose cells have gone leave the track. The test's own pointers keep them alive, so
    // that they can still be looked at below.
    EXPECT_EQ(scene.track->blocks, (std::vector<std::shared_ptr<PhotoTemplateView>> {target}));
    EXPECT_TRUE(scene.track->messages.contains("clearTemplateViewFromNumberAry 1,2"));
    EXPECT_EQ(
        target->aryPhotoItems(), (Cells {targetCells[0], moved[0], moved[1], moved[2], targetCells[1]}));
    EXPECT_FALSE(moved[0]->isSinglePhoto_()) << "a single block's cell joins as a cell of the row";
    EXPECT_TRUE(single->aryPhotoItems().empty());
}

TEST(PhotoDrop, TemplatesGoToTheBlockOrTheTrack)
{
    Scene scene;
    fmtest::TempDir resources;
    // The earlier catalogue is kept to be put back at the end, because the shared state outlasts
    // this test.
    auto old = fm::SharedState::instance().g_renderController.get();
    fm::SharedState::instance().g_renderController.set(std::make_shared<Catalogue>(resources.path()));

    auto slideshow = phototest::templateBlock({scene.cell(), scene.cell()});
    auto single = phototest::singleBlock(scene.cell());
    PhotoBlockWidget* slideshowWidget = scene.add(slideshow);
    PhotoBlockWidget* singleWidget = scene.add(single);

    // A text template fits no block: refused where it is, not handed to the track.
    std::unique_ptr<QMimeData> text(templatePayload(fm::drag::kQuartzTypeText, "Fade.qtz"));
    EXPECT_FALSE(dropOn(*slideshowWidget, *text, QPoint(20, 40)).accepted);
    EXPECT_EQ(scene.track->passedOnDrops, 0);

    // A transition: the block's model takes it, and the mark shows the new thumbnail.
    std::unique_ptr<QMimeData> transition(templatePayload(fm::drag::kQuartzTypeTransition, "Blinds.qtz"));
    // An enter on its own, so that the highlight can be seen while the drag is still over the
    // block; the full drop below must take it off.
    QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, transition.get(), Qt::LeftButton, {});
    QApplication::sendEvent(slideshowWidget, &enter);
    EXPECT_TRUE(slideshow->isAccept_());
    EXPECT_TRUE(dropOn(*slideshowWidget, *transition, QPoint(20, 40)).accepted);
    EXPECT_FALSE(slideshow->isAccept_());
    EXPECT_TRUE(slideshow->isContainTransition_());
    EXPECT_EQ(slideshow->slideLineItem()->oTransitionItem()->strTransitionName(), "Blinds.qtz");
    EXPECT_TRUE(scene.track->messages.contains("changeTheProject"));
    // The mark is looked for only after the track has laid out its widgets again, so that its
    // place and visibility are up to date.
    scene.track->layOut();
    TransitionMarkWidget* mark = nullptr;
    for (auto* w : scene.track->findChildren<TransitionMarkWidget*>()) {
        // Each block has its own mark, so the widget is matched by the mark it shows and not by
        // its place in the list.
        if (w->mark() == slideshow->transitionViewItem()) {
            mark = w;
        }
    }
    ASSERT_TRUE(mark && mark->isVisible());
    const QImage shown = mark->grab().toImage();
    // Magenta is what the test's catalogue draws, so finding it on the mark shows that the
    // thumbnail was made anew for the dropped transition.
    EXPECT_EQ(QColor(shown.pixel(14, 14)), QColor(Qt::magenta));

    // A slideshow template over a single block is the track's: it marks the range and
    // makes the block of it.
    std::unique_ptr<QMimeData> theme(templatePayload(fm::drag::kQuartzTypeSlideshow, "Carousel.qtz"));
    EXPECT_TRUE(dropOn(*singleWidget, *theme, QPoint(20, 40)).accepted);
    // The single block was added second, hence number 1.
    EXPECT_TRUE(scene.track->messages.contains("dragIntoTemplateNum 1"));
    EXPECT_EQ(
        scene.track->messages.filter("finishTemplateDraged").value(0), "finishTemplateDraged Carousel.qtz");
    EXPECT_FALSE(single->isAccept_());

    fm::SharedState::instance().g_renderController.set(old);
}

TEST(PhotoDrop, AMarkTakesDropsForItsBlockAndShowsItsHighlight)
{
    fmtest::TempDir resources;
    auto old = fm::SharedState::instance().g_renderController.get();
    fm::SharedState::instance().g_renderController.set(std::make_shared<Catalogue>(resources.path()));
    {
        phototest::TrackScene scene;
        const auto blocks = scene.addSingles({3, 3, 3}, {true, true, true});
        // The middle block is used, so that a neighbour on either side can show whether the drop
        // went to the wrong block.
        TransitionMarkWidget* mark = scene.track->markWidgetOf(blocks[1].get());
        ASSERT_TRUE(mark && mark->isVisible());
        // In the mark's own coordinates, as the events are sent to the mark and not to the track.
        const QPoint centre = mark->rect().center();
        const auto transitionOf = [](const auto& block) {
            return block->photoLineItem()->oTransitionItem()->strTransitionName();
        };

        // A transition over the mark: the block would take it, and both show it.
        std::unique_ptr<QMimeData> transition(templatePayload(fm::drag::kQuartzTypeTransition, "Blinds.qtz"));
        QDragEnterEvent enter(centre, Qt::CopyAction, transition.get(), Qt::LeftButton, {});
        QApplication::sendEvent(mark, &enter);
        EXPECT_TRUE(enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction);
        EXPECT_TRUE(blocks[1]->isAccept_());
        EXPECT_TRUE(blocks[1]->transitionViewItem()->isAccept_());
        // Only the block that would take the drop may light up.
        EXPECT_FALSE(blocks[0]->isAccept_() || blocks[2]->isAccept_());
        // Leaving takes the highlight off both.
        QDragLeaveEvent leave;
        QApplication::sendEvent(mark, &leave);
        EXPECT_FALSE(blocks[1]->isAccept_() || blocks[1]->transitionViewItem()->isAccept_());

        // Dropped: the mark's block has the transition, its neighbours keep theirs.
        const QString before0 = transitionOf(blocks[0]);
        const QString before2 = transitionOf(blocks[2]);
        // Without this, the check after the drop could pass on a block that had the transition
        // from the start.
        ASSERT_NE(transitionOf(blocks[1]), "Blinds.qtz");
        EXPECT_TRUE(dropOn(*mark, *transition, centre).accepted);
        EXPECT_EQ(transitionOf(blocks[1]), "Blinds.qtz");
        EXPECT_EQ(transitionOf(blocks[0]), before0);
        EXPECT_EQ(transitionOf(blocks[2]), before2);
        EXPECT_FALSE(blocks[1]->isAccept_() || blocks[1]->transitionViewItem()->isAccept_());
        EXPECT_TRUE(scene.main.messages.contains("changeTheProject"));

        // What the block refuses, the mark refuses: a text template changes nothing.
        std::unique_ptr<QMimeData> text(templatePayload(fm::drag::kQuartzTypeText, "Fade.qtz"));
        // The mark asks the same of a drop as its block does, so the block keeps the transition it
        // has just been given.
        EXPECT_FALSE(dropOn(*mark, *text, centre).accepted);
        EXPECT_EQ(transitionOf(blocks[1]), "Blinds.qtz");
    }
    fm::SharedState::instance().g_renderController.set(old);
}

TEST(PhotoDrop, FilesJoinATemplateBlockAndPassOverASingleOne)
{
    Scene scene;
    const Cells cells {scene.cell(), scene.cell()};
    auto slideshow = phototest::templateBlock(cells);
    auto single = phototest::singleBlock(scene.cell());
    PhotoBlockWidget* slideshowWidget = scene.add(slideshow);
    PhotoBlockWidget* singleWidget = scene.add(single);
    QMimeData files;
    files.setUrls(
        {QUrl::fromLocalFile(phototest::writePicture(scene.shared.input("new.jpg"), QSize(200, 150)))});

    // The point is just past the first cell, so the file goes in at index 1, between the two cells
    // that were there.
    EXPECT_TRUE(dropOn(*slideshowWidget, files, afterCell(*slideshow, 0)).accepted);
    // Files are loaded on the work queue; until it has run, the block still has two cells.
    ASSERT_TRUE(fmtest::drainWorkQueue());
    ASSERT_EQ(slideshow->aryPhotoItems().size(), 3u);
    EXPECT_EQ(slideshow->aryPhotoItems()[0], cells[0]);
    EXPECT_EQ(slideshow->aryPhotoItems()[2], cells[1]);
    EXPECT_EQ(QFileInfo(slideshow->aryPhotoItems()[1]->videoPath_()).fileName(), QString()) << "a photo";
    // The block's widget must have made a child for the new cell as well, not just the block its
    // entry.
    EXPECT_EQ(slideshowWidget->findChildren<PhotoCellWidget*>().size(), 3);

    EXPECT_TRUE(dropOn(*singleWidget, files, QPoint(20, 40)).accepted);
    EXPECT_EQ(scene.track->passedOnDrops, 1) << "the track takes files over a single block";
    // The single block keeps its one cell: the files were handed on and not added here as well.
    EXPECT_EQ(single->aryPhotoItems().size(), 1u);
}

// Sends one bad payload after another to the same block. After each, the drop must be refused and
// the cells, the number of blocks and the insert line must be as before, so one case cannot
// disturb the next.
TEST(PhotoDrop, BadOrForeignPayloadsChangeNothing)
{
    Scene scene;
    const Cells cells {scene.cell(), scene.cell(), scene.cell()};
    auto block = phototest::templateBlock(cells);
    PhotoBlockWidget* widget = scene.add(block);
    block->choosePhotoItem(cells[0].get());

    // The indexes are good ones, so only the way the data was put in differs: it is encoded
    // directly and does not go through setOwnPayload.
    QVariantMap foreign {
        {fm::drag::kTemplateLocalNumKey, 0}, {fm::drag::kPhotosGragInfoKey, QVariantList {0}}};
    std::vector<std::pair<const char*, QMimeData*>> cases;
    cases.emplace_back("another process's cells", new QMimeData);
    cases.back().second->setData(fm::drag::kPhotoItemPasteboard, fm::PlainArchive::encode(foreign));
    // The cells are 0 to 2, so 3 is the first index outside.
    cases.emplace_back("an index past the end", cellsPayload(0, {3}));
    // Taken at its word, this would move one cell twice and leave it in the row two times.
    cases.emplace_back("an index twice", cellsPayload(0, {0, 0}));
    cases.emplace_back("no such block", cellsPayload(7, {0}));
    // A QVariant holding the text "0" converts to the number 0, so the type has to be looked at
    // and not just the converted value.
    cases.emplace_back("a text for an index", cellsPayload(0, {QStringLiteral("0")}));
    cases.emplace_back("garbage cells", new QMimeData);
    cases.back().second->setData(fm::drag::kPhotoItemPasteboard, QByteArray("bplist00 not really"));
    cases.emplace_back("garbage template", new QMimeData);
    cases.back().second->setData(fm::drag::kTemplateMimeType, QByteArray(200, 'x'));
    cases.emplace_back("blocks past the end", new QMimeData);
    // Block 0 exists and block 5 does not. One bad entry has to refuse the whole payload, not just
    // be passed over.
    fm::drag::setOwnPayload(*cases.back().second, fm::drag::kTemplatePhotoItemPasteboard,
        {{fm::drag::kTemplatePhotosGragInfoKey, QVariantList {0, 5}}});
    for (const auto& [what, data] : cases) {
        // Takes over the raw pointer from the list, so each payload is freed at the end of its own
        // round.
        std::unique_ptr<QMimeData> owned(data);
        EXPECT_FALSE(dropOn(*widget, *data, afterCell(*block, 1)).accepted) << what;
        EXPECT_EQ(block->aryPhotoItems(), cells) << what;
        EXPECT_EQ(scene.track->blocks.size(), 1u) << what;
        // -1 means no insert line is shown; a refused drag must not leave one behind.
        EXPECT_EQ(block->insertLineNum_(), -1) << what;
    }
    // The choice made before the first case has to outlast them all.
    EXPECT_EQ(block->aryChoosePhotoItems(), Cells {cells[0]});
}
