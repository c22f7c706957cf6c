// Blocks of the photo track: durations, cell layout, time and x, the model's photo list
// (one-photo rule, loads, moves), captions and the archive.
#include "photo_track_support.h"

#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/widgets/timeline_fakes.h"

#include <atomic>
#include <cmath>

using phototest::SharedScope;

namespace {

using Cells = PhotoTemplateView::Cells;

// The catalogue, counting the transition thumbnails it is asked for.
class CountingCatalogue : public RenderController {
public:
    explicit CountingCatalogue(const QString& folder)
        : RenderController(folder)
    { }
    QImage thumbnailWithInformation(const QVariantMap&) const override
    {
        // The override is const, so the counter is mutable; it is atomic so that a thumbnail asked
        // for on another thread is still counted correctly.
        ++made;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        return image;
    }
    mutable std::atomic<int> made {0};
};

// Puts a counting catalogue in the shared state for as long as the scope lives. The destructor
// puts the earlier one back, so a test that leaves early through a failed ASSERT does not pass its
// catalogue on to the next test.
class CatalogueScope {
public:
    explicit CatalogueScope(const QString& folder)
        : catalogue(std::make_shared<CountingCatalogue>(folder))
        , old_(fm::SharedState::instance().g_renderController.get())
    {
        fm::SharedState::instance().g_renderController.set(catalogue);
    }
    ~CatalogueScope() { fm::SharedState::instance().g_renderController.set(old_); }
    std::shared_ptr<CountingCatalogue> catalogue;

private:
    // Read in the initialiser list, before the constructor's body replaces the shared value.
    // Holding it here also keeps the earlier catalogue alive in the meantime.
    std::shared_ptr<RenderController> old_;
};

// The clip files of the model's photo list, once the work queue has run.
QStringList modelList(const PhotoTemplateView& block)
{
    // EXPECT rather than ASSERT, because an ASSERT can only return from a void function. If the
    // drain fails, the list is still read and may be out of date.
    EXPECT_TRUE(fmtest::drainWorkQueue());
    QStringList names;
    for (const auto& clip : block.slideLineItem()->mtAryPhotoLineItems()) {
        if (const auto* photo = dynamic_cast<const PhotoLineItemImage*>(clip.get())) {
            names << QFileInfo(photo->strSourceImagePath()).completeBaseName();
        } else {
            // Whatever is not a PhotoLineItemImage counts as a video here, since the cast gives
            // null for any other type.
            names << QStringLiteral("video");
        }
    }
    return names;
}

// Reads the cells, not the model's list, and does not wait for the work queue. The two can differ:
// a block with the one photo "a" has one cell but gives "a", "a" from modelList.
QStringList cellNames(const PhotoTemplateView& block)
{
    QStringList names;
    for (const auto& cell : block.aryPhotoItems()) {
        const auto* photo = dynamic_cast<const PhotoLineItemImage*>(cell->photoLineItem().get());
        names << (photo ? QFileInfo(photo->strSourceImagePath()).completeBaseName()
                        : QStringLiteral("video"));
    }
    return names;
}

// Makes cells from named pictures in the scope's input folder. It keeps only a reference to the
// scope, so it must be declared after it and not outlive it.
struct Pictures {
    explicit Pictures(const SharedScope& shared)
        : shared(shared)
    { }
    std::shared_ptr<PhotoItemView> cell(const QString& name, double motion = 5.0)
    {
        const QString path = shared.input(name + ".jpg");
        // The file is written once per name, so asking for the same name again gives a new cell
        // over the same file.
        if (!QFile::exists(path)) {
            phototest::writePicture(path, QSize(160, 120));
        }
        return phototest::photoCell(path, motion);
    }
    const SharedScope& shared;
};

} // namespace

TEST(PhotoBlock, TimeAndXMapBothWays)
{
    SharedScope shared;
    Pictures pictures(shared);
    // Three photos of 3 s: cells 70 wide at 4, 76, 148; the block 222 wide, at x 100.
    auto block = phototest::templateBlock({pictures.cell("a"), pictures.cell("b"), pictures.cell("c")}, 3.0);
    ASSERT_TRUE(fmtest::drainWorkQueue());
    block->setFrameOrigin(100, 28);
    ASSERT_EQ(block->frame().width, 222);
    EXPECT_EQ(block->aryPhotoItems()[2]->frame().x, 148);
    struct TimeCase {
        float seconds;
        float x;
    };
    // The last photo's span runs from its left edge at 248 to the block's edge at 322, so 7.5 s,
    // halfway through it, falls at 248 + 37 = 285 and not at the cell's own middle, 283. A time a
    // hair past a photo's end (3.00005 s) gives the block's left edge; 3.001 s is already in the
    // second cell, which starts at 176. Times beyond 9 s stay at 322.
    for (const TimeCase c : {TimeCase {0.0f, 100.0f}, {1.5f, 139.0f}, {3.00005f, 100.0f},
             {3.001f, 176.0f + 0.001f / 3.0f * 70.0f}, {7.5f, 285.0f}, {9.0f, 322.0f}, {20.0f, 322.0f}}) {
        EXPECT_NEAR(block->getXPointForTime(c.seconds), c.x, 1e-3) << c.seconds;
    }
    struct XCase {
        float x;
        float seconds;
    };
    // Left of the block, inside cell 1, and the strip between the last cell and the edge.
    for (const XCase c :
        {XCase {90.0f, 0.0f}, {104.0f, 0.0f}, {139.0f, 1.5f}, {321.0f, 9.0f}, {400.0f, 9.0f}}) {
        // The way back is not an exact inverse at the ends: 90 and 104 both give 0 s, and 321,
        // past the last cell's edge at 318, already gives the full 9 s.
        EXPECT_NEAR(block->getTimeForXPoint(c.x), c.seconds, 1e-4) << c.x;
    }

    // A transition of 1 s falls on the mark.
    block->slideLineItem()->oTransitionItem()->setDDuration(1.0);
    // With the transition on, the block's time starts at the mark. 0.5 s is the mark's left edge
    // 60 plus 14, and 1 s is the block's own left edge, 100. Times inside the photos move on by
    // the transition's second, so x 139, which gave 1.5 s before, now gives 2.5 s.
    block->setIsContainTransition_(true);
    block->transitionViewItem()->setFrameOrigin(60, 33);
    EXPECT_NEAR(block->getXPointForTime(0.5f), 74.0f, 1e-4);
    EXPECT_NEAR(block->getXPointForTime(1.0f), 100.0f, 1e-4);
    EXPECT_NEAR(block->getTimeForXPoint(74.0f), 0.5f, 1e-4);
    EXPECT_NEAR(block->getTimeForXPoint(40.0f), 0.0f, 1e-4);
    EXPECT_NEAR(block->getTimeForXPoint(139.0f), 2.5f, 1e-4);

    // A single block: linear over its width (the cell's + 4), clamped.
    auto single = phototest::singleBlock(pictures.cell("s", 5.0));
    single->setFrameOrigin(100, 28);
    ASSERT_EQ(single->frame().width, 144); // two tiles of 70 for 5 s
    // Half of the 5 s falls at half of the 144: 100 + 72 = 172. There is no 4 wide margin to step
    // over first, as there is in a block with several photos.
    EXPECT_NEAR(single->getXPointForTime(2.5f), 172.0f, 1e-4);
    EXPECT_NEAR(single->getTimeForXPoint(172.0f), 2.5f, 1e-4);
    EXPECT_NEAR(single->getTimeForXPoint(1000.0f), 5.0f, 1e-4);

    // One photo in a template block: linear over the doubled list (6 s).
    auto onePhoto = phototest::templateBlock({pictures.cell("o")}, 3.0);
    ASSERT_EQ(modelList(*onePhoto), (QStringList {"o", "o"}));
    onePhoto->setFrameOrigin(100, 28);
    ASSERT_EQ(onePhoto->frame().width, 78);
    // The block is 4 + 72 + 2 = 78 wide, and 3 s of the doubled 6 s is its middle, 100 + 39 = 139.
    EXPECT_NEAR(onePhoto->getXPointForTime(3.0f), 139.0f, 1e-4);
    EXPECT_NEAR(onePhoto->getTimeForXPoint(139.0f), 3.0f, 1e-4);
}

// Takes the mappings through a length of 0 s, cells 0 wide and a block with no cells at all, where
// scaling a time to a width or back could divide by zero. NaN is passed in as well: it compares
// false with every bound, so a plain clamp can let it through.
TEST(PhotoBlock, ZeroLengthsAndWidthsGiveNoNaN)
{
    SharedScope shared;
    Pictures pictures(shared);
    auto still = phototest::singleBlock(pictures.cell("still", 0.0)); // a motion of 0 s
    auto thin = phototest::templateBlock({pictures.cell("t1"), pictures.cell("t2")}, 0.05); // 0 tiles: 0 wide
    auto empty = std::make_shared<PhotoTemplateView>();
    empty->setIsSinglePhotoTemplate_(false);
    ASSERT_TRUE(fmtest::drainWorkQueue());
    ASSERT_EQ(thin->aryPhotoItems()[0]->frame().width, 0);
    for (const auto& block : {still, thin, empty}) {
        for (const float t : {0.0f, 0.02f, 1.0f, -1.0f, NAN}) {
            EXPECT_TRUE(std::isfinite(block->getXPointForTime(t))) << t;
        }
        for (const float x : {-5.0f, 0.0f, 2.0f, 3.0f, 50.0f, NAN}) {
            EXPECT_TRUE(std::isfinite(block->getTimeForXPoint(x))) << x;
        }
    }
    EXPECT_EQ(still->getXPointForTime(0.0f), 0.0f);
    EXPECT_EQ(empty->getDuration(), 0.0f);
    EXPECT_EQ(empty->playData_(), nullptr);
}

TEST(PhotoBlock, CellsAreLaidOutInARowTheBlockFits)
{
    SharedScope shared(1.0f);
    Pictures pictures(shared);
    auto block = phototest::templateBlock(
        {pictures.cell("a"), phototest::videoCell(phototest::engineMovie(shared.input("v.mov"))),
            pictures.cell("b")},
        7.0); // photos of 3 tiles (210), the video 80
    std::vector<double> widths, xs;
    for (const auto& cell : block->aryPhotoItems()) {
        widths.push_back(cell->frame().width);
        xs.push_back(cell->frame().x);
    }
    EXPECT_EQ(widths, (std::vector<double> {210, 80, 210}));
    EXPECT_EQ(xs, (std::vector<double> {4, 216, 298}));
    // A margin of 4, a gap of 2 after each cell and 2 more at the end make 512. The same sums
    // place the cells: 4 + 210 + 2 = 216, then 216 + 80 + 2 = 298.
    EXPECT_EQ(block->frame().width, 4 + (210 + 2) + (80 + 2) + (210 + 2) + 2);
    // The caption counts cells of either kind, so the video is one of the three photos.
    EXPECT_EQ(block->caption(), "Cube / 3 Photos");

    std::vector<std::shared_ptr<PhotoItemView>> many;
    for (int i = 0; i < 18; ++i) {
        many.push_back(pictures.cell("many"));
    }
    // Cells are counted, not files: all 18 show the same picture.
    EXPECT_EQ(phototest::templateBlock(many)->caption(), "Cube / 18 Photos");
}

// A template block with a single photo lists that clip twice in its model, though it has only one
// cell. The test goes from one photo to two and back, and the second entry must go and return with
// each step.
TEST(PhotoBlock, OnePhotoRuleKeepsTheModelListInStep)
{
    SharedScope shared;
    Pictures pictures(shared);
    auto a = pictures.cell("a");
    auto block = phototest::templateBlock({a});
    EXPECT_TRUE(block->slideOnlyOnePhoto_());
    EXPECT_EQ(modelList(*block), (QStringList {"a", "a"}));

    auto b = pictures.cell("b");
    block->insertPhotoItems({b}, 0);
    EXPECT_FALSE(block->slideOnlyOnePhoto_());
    EXPECT_EQ(modelList(*block), (QStringList {"b", "a"}));

    block->choosePhotoItem(b.get());
    EXPECT_TRUE(block->deleteChosenItem());
    // The first delete leaves nothing chosen, so a repeated call must return false and not take
    // the remaining cell.
    EXPECT_FALSE(block->deleteChosenItem()) << "nothing chosen any more";
    EXPECT_EQ(modelList(*block), (QStringList {"a", "a"}));
    // A lone photo leaves the block a template block, unlike the lone video below.
    EXPECT_FALSE(block->isSinglePhotoTemplate_());

    // A lone video makes the block a single block, with the video as its model.
    auto video = phototest::videoCell(phototest::engineMovie(shared.input("v.mov")));
    auto mixed = phototest::templateBlock({video, pictures.cell("c")});
    mixed->choosePhotoItem(mixed->aryPhotoItems()[1].get());
    ASSERT_TRUE(mixed->deleteChosenItem());
    EXPECT_TRUE(mixed->isSinglePhotoTemplate_());
    EXPECT_TRUE(video->isSinglePhoto_());
    // The block must hold the very clip its cell holds, and the list has it once: the doubling is
    // for photos only.
    EXPECT_EQ(mixed->photoLineItem(), video->photoLineItem());
    EXPECT_EQ(modelList(*mixed), (QStringList {"video"}));
}

TEST(PhotoBlock, FilesLoadedIntoABlockKeepTheirOrder)
{
    SharedScope shared;
    Pictures pictures(shared);
    fmtest::FakePhotoTrack track;
    auto block = phototest::templateBlock({pictures.cell("X"), pictures.cell("Y")});
    track.addBlock(block);
    QStringList files;
    for (const char* name : {"P", "Q", "R"}) {
        files << phototest::writePicture(shared.input(QString::fromLatin1(name) + ".jpg"), QSize(200, 150));
    }
    // The text file goes between P and Q, so a skipped file must neither leave a gap nor upset the
    // order of those after it.
    files.insert(1, shared.input("notes.txt"));
    QFile notes(files[1]);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("words");
    notes.close();

    // The lambda holds its own copies of the block pointer and the list, so both last until the
    // queue has run it.
    OperationThreadQueue::share().addOperationWithBlock(
        [block, files] { block->loadPhotosFromPathsOnThread(files, 1); });
    ASSERT_TRUE(fmtest::drainWorkQueue());
    EXPECT_EQ(cellNames(*block), (QStringList {"X", "P", "Q", "R", "Y"}));
    EXPECT_EQ(modelList(*block), (QStringList {"X", "P", "Q", "R", "Y"}));
    EXPECT_TRUE(track.messages.contains("startLoadPhoto 4"));
    EXPECT_EQ(track.loadSteps, 4) << "the skipped file counts too";
    EXPECT_EQ(track.loadsEnded, 1);
    ASSERT_EQ(track.skipped.size(), 1);
    // The report for a skipped file starts with its path, a colon and a space.
    EXPECT_TRUE(track.skipped[0].startsWith(files[1] + ": "));
    EXPECT_EQ(block->frame().width, 4 + 5 * 72 + 2) << "laid out again";

    // Existing cells moved in keep their order too.
    block->insertPhotoItems({pictures.cell("S"), pictures.cell("T")}, 1);
    EXPECT_EQ(cellNames(*block), (QStringList {"X", "S", "T", "P", "Q", "R", "Y"}));
}

// Saves and restores a single block and a block with one photo. Passing states such as chosen and
// accepting are set on the originals first, so that finding them clear on the copies means
// something.
TEST(PhotoBlock, ArchiveRoundTrip)
{
    SharedScope shared;
    Pictures pictures(shared);
    fmtest::TempDir empty;
    CatalogueScope catalogue(empty.path());

    auto single = phototest::singleBlock(pictures.cell("s"));
    single->photoLineItem()->oTransitionItem()->setDDuration(1.0);
    single->setIsContainTransition_(true);
    single->setFrameOrigin(35, 28);
    single->chooseTheItem();
    auto onePhoto = phototest::templateBlock({pictures.cell("o")});
    onePhoto->setIsAccept_(true);

    for (const auto& original : {single, onePhoto}) {
        QString error;
        const QByteArray bytes = fm::KeyedArchiver::archivedDataWithRootObject(original, &error);
        ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
        // Counted after archiving, so that only thumbnails made while unarchiving show up in the
        // difference.
        const int before = catalogue.catalogue->made.load();
        auto copy = std::dynamic_pointer_cast<PhotoTemplateView>(
            fm::KeyedUnarchiver::unarchiveRootObject(bytes, &error));
        ASSERT_TRUE(copy) << error.toStdString();
        EXPECT_EQ(copy->isSinglePhotoTemplate_(), original->isSinglePhotoTemplate_());
        EXPECT_EQ(copy->frame(), original->frame());
        EXPECT_EQ(copy->aryPhotoItems().size(), 1u);
        // The delegates must point at the copy; one still pointing at the original would send the
        // cell's calls to the wrong block.
        EXPECT_EQ(copy->aryPhotoItems()[0]->delegate(), copy.get());
        EXPECT_EQ(copy->transitionViewItem()->delegate(), copy.get());
        EXPECT_FALSE(copy->isChoose_() || copy->isAccept_() || copy->transitionViewItem()->isChoose_());
        EXPECT_FALSE(copy->aryPhotoItems()[0]->isChoose_());
        EXPECT_EQ(copy->insertLineNum_(), -1);
        if (original == single) {
            EXPECT_EQ(catalogue.catalogue->made.load(), before + 1) << "a single block remakes its thumbnail";
            // The single block and its cell must share one clip after loading, as they did before,
            // or a change made through one would not show in the other.
            EXPECT_EQ(copy->photoLineItem(), copy->aryPhotoItems()[0]->photoLineItem());
            EXPECT_TRUE(copy->isContainTransition_());
            EXPECT_FLOAT_EQ(copy->fTransDuration_(), 1.0f);
            EXPECT_FALSE(copy->transThumbnailImage().isNull());
        } else {
            EXPECT_EQ(catalogue.catalogue->made.load(), before);
            EXPECT_TRUE(copy->slideOnlyOnePhoto_());
            const SlideLineItem::ClipList list = copy->slideLineItem()->mtAryPhotoLineItems();
            ASSERT_EQ(list.size(), 2u) << "doubled again";
            EXPECT_EQ(list[0], copy->aryPhotoItems()[0]->photoLineItem());
            // The same clip object twice, not two equal clips.
            EXPECT_EQ(list[1], list[0]);
        }
    }
    single->chooseDidChange();
}
