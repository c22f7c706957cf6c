// The photo track's pieces: cells (photo tiles, video strip), transition marks and blocks
// in their states (chosen, accepting a template, the insert line of a drop) and the drag
// images of cells and blocks, on the timeline's ground; and the whole track with its
// controller: empty, with blocks, a chosen block, the insert line of a file dragged over
// it and the merge frame of a slideshow template over single blocks.
#include "gallery/Gallery.h"

#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineBackView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineViewController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackPainting.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {

using Cells = PhotoTemplateView::Cells;

// An 80 x 70 thumbnail of a landscape: sky, sun and hills in the scene's colours.
QImage scenery(int scene)
{
    // Colours repeat every four scenes, so scene 7 looks up the same ones as scene 3. The number
    // must not be negative, because % would then give a negative index.
    const QColor skies[]
        = {QColor(110, 170, 230), QColor(240, 160, 90), QColor(70, 90, 150), QColor(150, 200, 210)};
    const QColor hills[]
        = {QColor(60, 130, 60), QColor(120, 80, 50), QColor(40, 60, 70), QColor(200, 190, 140)};
    QImage image(160, 140, QImage::Format_RGB32);
    // With a ratio of 2 the 160 x 140 pixels are painted as 80 x 70 units, which is why the
    // coordinates below stop at 80 and 70. It is set before the painter is opened, so that the
    // painter works in those units.
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 70);
    sky.setColorAt(0, skies[scene % 4].darker(130));
    sky.setColorAt(1, skies[scene % 4].lighter(130));
    p.fillRect(QRectF(0, 0, 80, 70), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 180));
    // The sun moves 12 units to the right per scene: its centre is at x 20, 32, 44 and 56 for
    // scenes 0 to 3.
    p.drawEllipse(QPointF(20 + 12 * (scene % 4), 18), 7, 7);
    QPainterPath hill;
    hill.moveTo(0, 70);
    // * and % bind equally and from the left, so this is 30 + ((4 * scene) % 10): 30, 34, 38 and
    // 32 for scenes 0 to 3. That varies the shape of the hill a little along with its colour.
    hill.cubicTo(20, 30 + 4 * scene % 10, 50, 60, 80, 38);
    hill.lineTo(80, 70);
    p.setBrush(hills[scene % 4]);
    p.drawPath(hill);
    return image;
}

// Makes a cell around a fresh clip. The file name is only a label made from the scene number; the
// thumbnail is painted and set by hand, so these pages write no photo to disk.
std::shared_ptr<PhotoItemView> photo(int scene)
{
    auto clip = PhotoLineItem::itemWithSourceImagePath(QStringLiteral("photo%1.jpg").arg(scene), QString());
    clip->setImgPhotoLineThumb(scenery(scene));
    clip->oMotionItem()->setDDuration(5);
    auto cell = std::make_shared<PhotoItemView>();
    cell->setPhotoLineItem(clip);
    return cell;
}

// Like photo(), but for a video clip, and the cell is also told a video length of 4 beside the
// motion's duration of 5.
std::shared_ptr<PhotoItemView> video(int scene)
{
    auto clip = PhotoLineItem::itemWithVideoPath(QStringLiteral("clip%1.mov").arg(scene));
    clip->setImgPhotoLineThumb(scenery(scene));
    clip->oMotionItem()->setDDuration(5);
    auto cell = std::make_shared<PhotoItemView>();
    cell->setPhotoLineItem(clip);
    cell->setVideoLength(4);
    return cell;
}

// The block is marked as not single before the cells go in, and they are inserted from index 0 in
// the order given. It has no transition, so TrackPiece puts it after the wider gap.
std::shared_ptr<PhotoTemplateView> slideshow(
    const Cells& cells, const QString& name = QStringLiteral("Carousel.qtz"))
{
    auto block = std::make_shared<PhotoTemplateView>();
    block->setIsSinglePhotoTemplate_(false);
    block->slideLineItem()->oSlideshowItem()->setDDuration(3);
    block->slideLineItem()->oSlideshowItem()->setStrSlideshowName(name);
    block->setIsContainTransition_(false);
    block->insertPhotoItems(cells, 0);
    return block;
}

// Unlike slideshow(), this leaves the single flag as the block was constructed and puts in one
// cell. A thumbnail for the transition is set only when there is one; scenery(7) has the colours
// of scene 3.
std::shared_ptr<PhotoTemplateView> single(const std::shared_ptr<PhotoItemView>& cell, bool transition)
{
    auto block = std::make_shared<PhotoTemplateView>();
    block->insertPhotoItems({cell}, 0);
    block->setIsContainTransition_(transition);
    if (transition) {
        cell->photoLineItem()->updateTransitionThumbnail(scenery(7));
    }
    return block;
}

// A piece of track: blocks (each after its mark when it has a transition) from x 4.
class TrackPiece {
public:
    explicit TrackPiece(int width) { ground_.resize(width, 130); }
    // Places the block to the right of those added before, so the order of the calls is the order
    // on the track. The returned widget is a child of the ground and is deleted with it; the
    // caller must not delete it.
    PhotoBlockWidget* add(const std::shared_ptr<PhotoTemplateView>& block)
    {
        const bool mark = block->isContainTransition_();
        // The first block gets no gap, a block with a transition gets 3 before its mark, and any
        // other gets 10.
        x_ += blocks_.empty() ? 0 : (mark ? 3 : 10);
        auto markItem = block->transitionViewItem();
        markItem->setHidden(!mark);
        if (mark) {
            // The mark is 28 high on a ground of 130, so its top is at 51. The block of 94 below
            // is centred the same way, with its top at 18.
            markItem->setFrameOrigin(x_, (130 - 28) / 2.0);
            // Another 3 separates mark and block. Truncating keeps the next left edge on a whole
            // number: from x 107 with a mark 20.5 wide, the block starts at 130.
            x_ = std::trunc(x_ + 3 + markItem->frame().width);
        }
        block->setFrame({x_, (130 - 94) / 2.0, block->frame().width, 94});
        x_ = std::trunc(x_ + block->frame().width);
        // The mark's widget is made even when the block has no transition; its item was set hidden
        // above, which keeps the track's structure the same for both.
        new TransitionMarkWidget(markItem, &ground_);
        blocks_.push_back(block);
        return new PhotoBlockWidget(block, &ground_);
    }
    QWidget* widget() { return &ground_; }

private:
    TimeLineBackView ground_;
    double x_ = 4;
    // Keeps the blocks alive while the track is on show, and being empty tells add() that the next
    // block is the first.
    std::vector<std::shared_ptr<PhotoTemplateView>> blocks_;
};

void cells(fm::gallery::Shots& shots)
{
    TimeLineBackView ground;
    ground.resize(760, 100);
    struct Case {
        std::shared_ptr<PhotoItemView> cell;
        float seconds;
        bool chosen, accepting;
    };
    // Only the second photo has another duration, 9 against 3. The last three cases show the
    // chosen state, the accepting state and both at once.
    const Case cases[]
        = {{photo(0), 3, false, false}, {photo(1), 9, false, false}, {video(2), 3, false, false},
            {photo(3), 3, true, false}, {photo(0), 3, false, true}, {video(1), 3, true, true}};
    double x = 10;
    for (const Case& c : cases) {
        // Done before the cell's width is read for the next x, so a width that changes with the
        // duration is already taken into account.
        c.cell->flushShowForDuration(c.seconds);
        c.cell->setFrameOrigin(x, 15);
        c.cell->setIsChoose_(c.chosen);
        c.cell->setIsAccept_(c.accepting);
        // The ground owns the widget as its parent and deletes it at the end of the function, so
        // the pointer is not kept.
        new PhotoCellWidget(c.cell, &ground);
        x += c.cell->frame().width + 14;
    }
    shots.shot(QStringLiteral("photo-track-cells"), &ground);
}

void marks(fm::gallery::Shots& shots)
{
    TimeLineBackView ground;
    ground.resize(200, 48);
    // Holds the blocks until the shot is taken, since each one made in the loop would otherwise
    // lose its local owner at the end of its round.
    std::vector<std::shared_ptr<PhotoTemplateView>> blocks;
    const bool chosen[] = {false, false, true, false};
    const bool accepting[] = {false, false, false, true};
    for (int i = 0; i < 4; ++i) {
        // The first block has no transition and the other three do. The mark is unhidden for all
        // four, so the first picture is that of a mark without a transition.
        auto block = single(photo(i), i > 0);
        block->setIsChoose_(chosen[i]);
        block->setIsAccept_(accepting[i]);
        auto mark = block->transitionViewItem();
        mark->setHidden(false);
        // The marks stand 46 apart, at x 12, 58, 104 and 150.
        mark->setFrameOrigin(12 + 46 * i, 10);
        new TransitionMarkWidget(mark, &ground);
        blocks.push_back(block);
    }
    shots.shot(QStringLiteral("photo-track-marks"), &ground);
}

void blocks(fm::gallery::Shots& shots)
{
    {
        TrackPiece track(900);
        track.add(single(photo(0), false));
        track.add(single(video(1), true));
        track.add(slideshow({photo(2), photo(3), video(0), photo(1)}));
        // A slideshow block with a single cell, to set beside the blocks built by single(), which
        // also hold one.
        track.add(slideshow({photo(3)}, QStringLiteral("Classic.qtz")));
        shots.shot(QStringLiteral("photo-track-blocks"), track.widget());
    }
    {
        TrackPiece track(900);
        auto chosenSingle = single(photo(0), true);
        auto chosenBlock = slideshow({photo(1), photo(2), photo(3)});
        auto cellsChosen = slideshow({photo(2), photo(3), photo(0), photo(1)}, QStringLiteral("Cinema.qtz"));
        track.add(chosenSingle);
        track.add(chosenBlock);
        track.add(cellsChosen);
        // Cells first: choosing cells ends every other choice.
        cellsChosen->photoItemCommandChoose(cellsChosen->aryPhotoItems()[1].get());
        // Indexes 1 and 2 are the middle two of the four cells, so the picture has unchosen cells
        // on both sides of the chosen ones.
        cellsChosen->photoItemCommandChoose(cellsChosen->aryPhotoItems()[2].get());
        chosenSingle->onlyChooseTheItem(true);
        chosenBlock->onlyChooseTheItem(true);
        shots.shot(QStringLiteral("photo-track-blocks-chosen"), track.widget());
        // The two block choices are taken back after the shot, while the blocks still exist and
        // before the next scene is built.
        chosenSingle->onlyChooseTheItem(false);
        chosenBlock->onlyChooseTheItem(false);
    }
    {
        TrackPiece track(700);
        auto accepting = slideshow({photo(1), photo(2), photo(3)});
        auto acceptingSingle = single(photo(0), true);
        track.add(acceptingSingle);
        track.add(accepting);
        accepting->setIsAccept_(true);
        acceptingSingle->setIsAccept_(true);
        shots.shot(QStringLiteral("photo-track-blocks-accepting"), track.widget());
    }
    {
        // The insert line of a drop: before the first cell, between cells, after the last.
        TrackPiece track(900);
        BlockDragContents files;
        files.files = {QStringLiteral("new.jpg")};
        // The positions are counted from the block's own left edge, so the same three values work
        // wherever add() put the block. 1000 is more than the whole track's width of 900 and so
        // lies past the last cell.
        for (const double at : {0.0, 80.0, 1000.0}) {
            auto block = slideshow({photo(0), photo(1), photo(2)});
            track.add(block);
            // The block is told of the drag directly, without a drag event. The call comes after
            // add(), when the block already has its frame.
            block->draggingUpdated(files, at);
        }
        shots.shot(QStringLiteral("photo-track-blocks-insert-line"), track.widget());
    }
}

void dragImages(fm::gallery::Shots& shots)
{
    auto block = slideshow({photo(0), photo(1), photo(2), photo(3)}, QStringLiteral("Cinema.qtz"));
    // The cells have to be chosen before getDragImage() is called below. The whole-block image
    // further down is drawn from this same block, with the two cells still chosen.
    block->photoItemCommandChoose(block->aryPhotoItems()[1].get());
    block->photoItemCommandChoose(block->aryPhotoItems()[2].get());
    const double scale = shots.scale();
    {
        TimeLineBackView ground;
        const QImage image = block->getDragImage();
        // The image's width is in pixels, so it is divided by the pixel ratio first; 300 pixels at
        // a ratio of 2 need a ground of 150 + 20. The 20 leaves a margin of 10 on either side of
        // the label.
        ground.resize(int(image.width() / image.devicePixelRatio()) + 20, 114);
        auto* label = new QLabel(&ground);
        QPixmap pixmap = QPixmap::fromImage(image);
        label->setPixmap(pixmap);
        label->move(10, 10);
        shots.shot(QStringLiteral("photo-track-drag-cells"), &ground);
    }
    {
        TimeLineBackView ground;
        const QSizeF size(block->frame().width, 94);
        // Allocated in device pixels and then given the same ratio, so the painter still works in
        // block units: at a scale of 2, a block 200 wide gets an image of 400 x 188.
        QImage image(QSize(int(size.width() * scale), int(size.height() * scale)),
            QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // A new QImage holds undefined pixels, so it has to be cleared; what the block does not
        // paint then stays transparent over the ground.
        image.fill(Qt::transparent);
        {
            // The painter has a scope of its own, so it has finished with the image before
            // withOpacity reads it.
            QPainter p(&image);
            block->drawImageInRect(p, QRectF(QPointF(0, 0), size));
        }
        ground.resize(int(size.width()) + 20, 114);
        auto* label = new QLabel(&ground);
        label->setPixmap(QPixmap::fromImage(photopaint::withOpacity(image, 0.7)));
        label->move(10, 10);
        shots.shot(QStringLiteral("photo-track-drag-block"), &ground);
    }
}

// The track as the timeline shows it: its controller's view over the ground, 900 wide.
class WholeTrack {
public:
    WholeTrack()
        : track_(&ground_)
    {
        // The ground is sized first, because the view then takes its geometry from the ground's
        // rectangle.
        ground_.resize(900, PhotoLineBackView::kDefaultHeight);
        track_.view()->setGeometry(ground_.rect());
    }
    // The track's data is cleared while the controller and the ground both still exist, as members
    // are destroyed only after this body has run.
    ~WholeTrack() { track_.clearAllData(); }
    PhotoLineViewController& track() { return track_; }
    QWidget* widget() { return &ground_; }
    // A few blocks: a photo, a clip after its transition, a slideshow block, a photo.
    PhotoLineViewController::Blocks addShow()
    {
        // Callers pick blocks by their index in this list: 2 is the slideshow block, and 3 and 4
        // are the two single photos at the end. Changing the order or the number means changing
        // the scenes in wholeTrack too.
        PhotoLineViewController::Blocks blocks {single(photo(0), false), single(video(1), true),
            slideshow({photo(2), photo(3), video(0)}), single(photo(3), true), single(photo(1), true)};
        // Where blocks made by the track stand: centred in its height.
        for (const auto& block : blocks) {
            block->setFrameOrigin(
                0, (PhotoLineBackView::kDefaultHeight - PhotoTemplateView::kBlockHeight) / 2.0);
        }
        track_.loadTemplateFromTemplateItems(blocks, -1);
        return blocks;
    }

private:
    // Declared before track_, whose constructor is given its address. The order also means the
    // controller is destroyed before the ground it stands on.
    TimeLineBackView ground_;
    PhotoLineViewController track_;
};

void wholeTrack(fm::gallery::Shots& shots)
{
    {
        // Each scene has a track of its own, so a choice, an insert line or a drag frame is not
        // carried from one picture to the next.
        WholeTrack empty;
        shots.shot(QStringLiteral("photo-track-empty"), empty.widget());
    }
    {
        WholeTrack show;
        show.addShow();
        shots.shot(QStringLiteral("photo-track"), show.widget());
    }
    {
        WholeTrack show;
        const auto blocks = show.addShow();
        // Calls the block's own handler with a default event, so no mouse position on the view is
        // involved.
        blocks[2]->mouseDown({});
        shots.shot(QStringLiteral("photo-track-chosen"), show.widget());
    }
    {
        // A photo file dragged over the track, between the slideshow block and the next.
        WholeTrack show;
        const auto blocks = show.addShow();
        // The drag events below hold only a pointer to this data, so it has to outlive both of
        // them.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/Pictures/beach.jpg"))});
        QWidget* view = show.track().view();
        // Midway between the right edge of the slideshow block and the left edge of the next: with
        // edges at 400 and 440 the drag is at x 420. The frames are read after addShow() has
        // loaded the blocks into the track.
        const QPointF at((blocks[2]->frame().maxX() + blocks[3]->frame().x) / 2, view->height() / 2.0);
        // An enter event comes before the move, as in a real Qt drag, so the view has met the drag
        // before it is asked about a position.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &move);
        shots.shot(QStringLiteral("photo-track-insert-line"), show.widget());
        // No leave or drop event is sent to end this drag, so the insert line is reset by a direct
        // call before the track goes away.
        show.track().drawInsertLineAtNum(-1);
    }
    {
        // A slideshow template over the last single blocks: the frame around the range.
        WholeTrack show;
        show.addShow();
        // Blocks 3 and 4 are the two neighbouring single photos that end the show. Both calls are
        // made before the shot, so the range reaches over the two of them.
        show.track().dragIntoTemplateNum(3);
        show.track().dragIntoTemplateNum(4);
        shots.shot(QStringLiteral("photo-track-merge-frame"), show.widget());
        // The range marked by the two calls is given up after the shot, while the blocks are still
        // loaded.
        show.track().clearAllDragChoose();
    }
}

} // namespace

// The shots of all five pages have names that begin with "photo-track", so a new shot needs a name
// that none of the other pages uses.
FM_GALLERY_PAGE(QStringLiteral("photo-track"), wholeTrack);
FM_GALLERY_PAGE(QStringLiteral("photo-track-cells"), cells);
FM_GALLERY_PAGE(QStringLiteral("photo-track-marks"), marks);
FM_GALLERY_PAGE(QStringLiteral("photo-track-blocks"), blocks);
FM_GALLERY_PAGE(QStringLiteral("photo-track-drag"), dragImages);
