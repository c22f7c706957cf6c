// Cells of the photo track: the width rule, the picture (tiles, seams, rounded corners,
// the video strip), what the widget paints and the picture it keeps between paints.
#include "photo_track_support.h"

#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackPainting.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "platform/foundation/SharedState.h"

#include <QPainter>

#include <functional>
#include <vector>

using phototest::SharedScope;

namespace {

// A delegate giving the block's display duration.
struct Duration : PhotoCellDelegate {
    float seconds = 0;
    float showDuration() override { return seconds; }
};

// What the widget itself paints, over a clear background (grab() would lay the window's
// background under it).
QImage painted(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A photo's cell, shown for 3 s, at y-up (4, 4) of its block.
std::shared_ptr<PhotoItemView> placedPhotoCell(SharedScope& shared)
{
    auto cell = phototest::photoCell(phototest::writePicture(shared.input("p.jpg"), QSize(160, 120)));
    cell->flushShowForDuration(3.0f);
    cell->setFrameOrigin(4, 4);
    return cell;
}

} // namespace

TEST(PhotoCell, TilesAndWidthFollowTheDisplayDuration)
{
    SharedScope shared(1.5f);
    const QString picture = phototest::writePicture(shared.input("p.jpg"), QSize(160, 120));
    auto photo = phototest::photoCell(picture);
    auto video = phototest::videoCell(phototest::engineMovie(shared.input("m.mov")));
    Duration d;
    photo->setDelegate(&d);
    video->setDelegate(&d);
    struct Case {
        float seconds;
        int tiles;
    };
    // 3.1 s is held as 3.0999999: still one tile.
    for (const Case c :
        {Case {3.0f, 1}, {3.1f, 1}, {3.2f, 2}, {0.0f, 0}, {0.1f, 1}, {0.09f, 0}, {6.1f, 2}, {-8.0f, 0}}) {
        EXPECT_EQ(PhotoItemView::tileCountForDuration(c.seconds), c.tiles) << c.seconds;
        d.seconds = c.seconds;
        photo->flushZoomValue();
        video->flushZoomValue();
        EXPECT_EQ(photo->showImageCount_(), c.tiles);
        EXPECT_FLOAT_EQ(static_cast<float>(photo->frame().width), 105.0f * static_cast<float>(c.tiles))
            << c.seconds;
        EXPECT_FLOAT_EQ(static_cast<float>(video->frame().width), 120.0f) << c.seconds;
        EXPECT_EQ(photo->frame().height, 70);
    }
}

TEST(PhotoCell, PictureHasSeamsAndRoundedCorners)
{
    SharedScope shared(1.5f);
    auto cell = phototest::photoCell(phototest::writePicture(shared.input("p.jpg"), QSize(160, 120)));
    cell->flushShowForDuration(7.0f); // three tiles of 105
    ASSERT_EQ(cell->showImageCount_(), 3);
    ASSERT_EQ(cell->frame().width, 315);

    const QImage image = cell->getDrawImage(1.0).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(315, 70));
    for (const int seam : {105, 210}) {
        for (const int y : {10, 35, 60}) {
            EXPECT_EQ(qRed(image.pixel(seam - 1, y)), 26) << seam; // grey 0.1
            EXPECT_EQ(qRed(image.pixel(seam, y)), 102) << seam; // grey 0.4
            EXPECT_EQ(qAlpha(image.pixel(seam, y)), 255);
        }
    }
    // Rounded corners: the corner pixels are clear, the middle opaque.
    for (const QPoint corner : {QPoint(0, 0), QPoint(314, 0), QPoint(0, 69), QPoint(314, 69)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(qAlpha(image.pixel(157, 35)), 255);
    // At twice the pixels, the same seams cover two pixel columns each.
    const QImage twice = cell->getDrawImage(2.0).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(twice.size(), QSize(630, 140));
    EXPECT_EQ(qRed(twice.pixel(208, 70)), 26);
    EXPECT_EQ(qRed(twice.pixel(209, 70)), 26);
    EXPECT_EQ(qRed(twice.pixel(210, 70)), 102);
    EXPECT_EQ(qRed(twice.pixel(211, 70)), 102);
}

TEST(PhotoCell, WidgetPaintsThePictureInsideItsShadowAndNothingWithoutOne)
{
    SharedScope shared(1.0f);
    QWidget block;
    block.resize(400, 94);
    const auto cell = placedPhotoCell(shared);
    PhotoCellWidget widget(cell, &block);
    EXPECT_EQ(widget.geometry(), QRect(4, 20, 70, 70)); // y-up (4, 4) in a block 94 high
    const QImage shown = painted(widget);
    EXPECT_LE(qAlpha(shown.pixel(0, 0)), 8) << "a corner shows through, but for a trace of shadow";
    EXPECT_EQ(qAlpha(shown.pixel(35, 35)), 255);

    // A video cell 10 high has no picture area: nothing at all is painted.
    auto video = phototest::videoCell(phototest::engineMovie(shared.input("m.mov")));
    video->setFrame({0, 0, 80, 10});
    EXPECT_TRUE(video->getDrawImage(1.0).isNull());
    PhotoCellWidget flat(video, &block);
    const QImage none = painted(flat);
    for (int y = 0; y < none.height(); ++y) {
        for (int x = 0; x < none.width(); ++x) {
            ASSERT_EQ(qAlpha(none.pixel(x, y)), 0) << x << "," << y;
        }
    }
    // At full height the movie frame sits between the film strips.
    video->setFrame({0, 0, 80, 70});
    const QImage strip = video->getDrawImage(1.0).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(strip.isNull());
    EXPECT_EQ(qAlpha(strip.pixel(40, 35)), 255);
    EXPECT_LT(qRed(strip.pixel(1, 4)), 40) << "the strip's dark band";
    EXPECT_EQ(qAlpha(strip.pixel(1, 35)), 0) << "left of the picture";
}

TEST(PhotoCell, ChosenAndAcceptFramesDrawWithoutAPicture)
{
    SharedScope shared;
    QWidget block;
    block.resize(200, 94);
    auto cell = std::make_shared<PhotoItemView>(fm::YRect {0, 4, 70, 70});
    PhotoCellWidget widget(cell, &block);
    EXPECT_EQ(qAlpha(painted(widget).pixel(35, 2)), 0);
    cell->setIsChoose_(true);
    const QImage chosen = painted(widget);
    EXPECT_EQ(chosen.pixel(35, 1), QColor(251, 207, 15).rgb());
    cell->setIsAccept_(true); // drawn over the chosen frame
    EXPECT_EQ(painted(widget).pixel(35, 1), QColor(204, 0, 0).rgb());
}

TEST(PhotoCell, KeptPictureIsLaidDownUntilWhatItShowsChanges)
{
    SharedScope shared(1.0f);
    QWidget block;
    block.resize(400, 94);
    const auto cell = placedPhotoCell(shared);
    PhotoCellWidget widget(cell, &block);
    // The cell as it is drawn from scratch, at the widget's size then.
    const auto fresh = [&] {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            photopaint::paintCell(p, *cell);
        }
        return image.convertToFormat(QImage::Format_ARGB32);
    };

    const QImage first = painted(widget);
    ASSERT_TRUE(widget.pictureCache().holdsPicture());
    EXPECT_TRUE(first == fresh());
    EXPECT_TRUE(painted(widget) == first) << "the kept picture laid down again";

    // Each change shows at the next paint, as a fresh drawing of the cell shows it.
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::vector<std::pair<const char*, std::function<void()>>> edits {
        {"a new thumbnail", [&] { cell->photoLineItem()->setImgPhotoLineThumb(red); }},
        {"the thumbnail edited in place",
            [&] {
                QImage thumb = cell->photoLineItem()->imgPhotoLineThumb();
                thumb.fill(Qt::blue);
                cell->photoLineItem()->setImgPhotoLineThumb(thumb);
            }},
        {"chosen", [&] { cell->setIsChoose_(true); }},
        {"accepting", [&] { cell->setIsAccept_(true); }},
        {"a longer display", [&] { cell->flushShowForDuration(7.0f); }},
        {"zoomed in",
            [&] {
                fm::SharedState::instance().g_TimeLineRate.store(1.5f);
                cell->flushShowForDuration(7.0f);
            }},
    };
    QImage before = first;
    for (const auto& [name, edit] : edits) {
        edit();
        const QImage after = painted(widget);
        EXPECT_TRUE(after != before) << name;
        EXPECT_TRUE(after == fresh()) << name;
        before = after;
    }
}
