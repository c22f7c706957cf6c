/*
 * Paints the cells, transition marks and blocks of the photo/video track, and the pictures used
 * when they are dragged. A cell's thumbnail is first composed into a picture, then painted with
 * its frames into a transparent layer, whose blurred alpha becomes the shadow drawn beneath it.
 * paintCell can reuse the finished layer through a cache that the caller owns, as long as the key
 * built from the cell's state still matches. Marks and block backgrounds go straight to the
 * painter. Drawing is in y-down points, with y-up frames converted first, while image buffers are
 * sized in device pixels.
 */
#include "PhotoTrackPainting.h"

#include "PhotoItemView.h"
#include "PhotoTemplateView.h"
#include "TransitionViewItem.h"

#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipPainting.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineLook.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace photopaint {

namespace {

using fm::look::grey;

const QString kVideoBackImage = QStringLiteral("VideoBack.png");
// The film-strip band of video cells: at least as wide as the widest video cell.
constexpr double kVideoBandWidth = 1024;
constexpr double kVideoBandHeight = 8;

// The band is drawn by code and registered under its name during static initialisation. Light
// marks 5 wide start at x 3 and repeat every 10; the last one that fits in 1024 starts at 1013.
const bool kImagesRegistered = fm::look::registerImage(
    kVideoBackImage, QSizeF(kVideoBandWidth, kVideoBandHeight), [](QPainter& p, const QSizeF& s) {
        p.fillRect(QRectF(QPointF(0, 0), s), grey(0.08));
        p.setPen(Qt::NoPen);
        p.setBrush(grey(0.72));
        for (double x = 3; x + 5 <= s.width(); x += 10) {
            p.drawRoundedRect(QRectF(x, 2, 5, s.height() - 4), 1, 1);
        }
    });

// The cells' shadow: offset (0.5, 0), blur radius 4, opaque black.
constexpr double kShadowBlur = 4.0;
// Room around the layer for the blur to fade out. At ratio 1 the radius is 2 pixels and three
// passes spread it by 6; at ratio 2 it is 4 pixels and 12, again 6 points. A larger kShadowBlur
// needs a larger margin, or the shadow is cut off.
constexpr double kShadowMargin = 7.0;
const QPointF kShadowOffset(0.5, 0.0);

// Three box passes over one line of alpha values (stride `step`), in place; `scratch`
// holds the line. Three passes of radius r are close to a Gaussian of deviation r.
void boxBlurLine(uint8_t* line, int n, int step, int radius, std::vector<int>& scratch)
{
    scratch.resize(static_cast<size_t>(n));
    const int window = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass works from a copy, because the running sum still has to subtract old values
        // that the loop has already overwritten in the line.
        for (int i = 0; i < n; ++i) {
            scratch[static_cast<size_t>(i)] = line[i * step];
        }
        // The sum starts with the right half of the window around sample 0. Samples beyond the
        // ends count as zero, as the divisor stays the full window: with radius 2, a lone 255 at
        // index 0 becomes 51 at indexes 0, 1 and 2.
        int sum = 0;
        for (int i = 0; i <= radius && i < n; ++i) {
            sum += scratch[static_cast<size_t>(i)];
        }
        for (int i = 0; i < n; ++i) {
            line[i * step] = static_cast<uint8_t>(sum / window);
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) {
                sum -= scratch[static_cast<size_t>(out)];
            }
            if (in < n) {
                sum += scratch[static_cast<size_t>(in)];
            }
        }
    }
}

// The alpha of a premultiplied layer, blurred, as a black shadow (Alpha8).
QImage shadowOf(const QImage& layer, int radius)
{
    QImage shadow = layer.convertToFormat(QImage::Format_Alpha8);
    shadow.setDevicePixelRatio(layer.devicePixelRatio());
    if (radius < 1) {
        return shadow;
    }
    const int w = shadow.width(), h = shadow.height();
    // Rows are padded to a multiple of four bytes, so 10 pixels of Alpha8 take 12. The column pass
    // must step by this value and not by the width.
    const int stride = static_cast<int>(shadow.bytesPerLine());
    uint8_t* bits = shadow.bits();
    std::vector<int> scratch;
    for (int y = 0; y < h; ++y) {
        boxBlurLine(bits + static_cast<ptrdiff_t>(y) * stride, w, 1, radius, scratch);
    }
    // Blurring the rows and then the columns gives the two-dimensional blur at a cost that does
    // not grow with the radius.
    for (int x = 0; x < w; ++x) {
        boxBlurLine(bits + x, h, stride, radius, scratch);
    }
    return shadow;
}

// What `draw` paints inside `area` (painter coordinates at `dpr`) as a layer, with the
// cells' shadow of everything in it: the cell's drawing keeps its shadow on.
template <class Draw> ShadowedLayer makeShadowedLayer(qreal dpr, const QRectF& area, Draw&& draw)
{
    // An area of 110 by 66 at (0, 0) becomes 124 by 80 at (-7, -7), which is 248 by 160 pixels at
    // ratio 2. `at` keeps that corner so the layer can be put back in place.
    const QRectF outer = area.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin);
    ShadowedLayer out;
    out.at = outer.topLeft();
    out.layer = QImage(QSize(int(std::ceil(outer.width() * dpr)), int(std::ceil(outer.height() * dpr))),
        QImage::Format_ARGB32_Premultiplied);
    out.layer.setDevicePixelRatio(dpr);
    out.layer.fill(Qt::transparent);
    {
        QPainter lp(&out.layer);
        lp.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Lets `draw` use the same coordinates as the target painter, although the layer has its
        // own origin.
        lp.translate(-outer.topLeft());
        draw(lp);
    }
    // Runs after the layer's painter has gone out of scope, so the pixels are complete. The radius
    // is half the blur in device pixels: 2 at ratio 1, 4 at ratio 2.
    out.shadow = shadowOf(out.layer, int(std::lround(kShadowBlur * dpr / 2.0)));
    return out;
}

void drawShadowedLayer(QPainter& p, const ShadowedLayer& made)
{
    // The shadow goes first so that the picture covers it; where the layer is half transparent,
    // the shadow shows through.
    p.drawImage(made.at + kShadowOffset, made.shadow);
    p.drawImage(made.at, made.layer);
}

qreal deviceRatio(const QPainter& p)
{
    return std::max<qreal>(1.0, p.device() ? p.device()->devicePixelRatioF() : 1.0);
}

// Draws what `draw` paints inside `area` (painter coordinates), with the cells' shadow
// under it.
template <class Draw> void withCellShadow(QPainter& p, const QRectF& area, Draw&& draw)
{
    drawShadowedLayer(p, makeShadowedLayer(deviceRatio(p), area, std::forward<Draw>(draw)));
}

// The crop of the image with the proportions of `shape`, centred (pixels of the image).
QRectF centredCrop(const QImage& image, const QSizeF& shape)
{
    return ToolControl::sizeMaxInSourceRect(QRectF(QPointF(0, 0), QSizeF(image.size())), shape);
}

QImage newCanvas(const QSizeF& size, qreal dpr)
{
    // Rounded up, so a fractional size such as 110.5 points at ratio 1 gets 111 pixels and its
    // last column is not lost.
    QImage canvas(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
        QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    return canvas;
}

QImage photoCellImage(const QImage& thumbnail, const QSizeF& bounds, int tiles, float zoom, qreal dpr)
{
    const float tileWidth = static_cast<float>(PhotoItemView::kTileWidth) * zoom;
    QImage strip = newCanvas(bounds, dpr);
    {
        QPainter p(&strip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // One crop serves all tiles, so the cell repeats the same part of the thumbnail, scaled
        // without distortion to a tile's proportions.
        const QRectF crop = centredCrop(thumbnail, QSizeF(tileWidth, bounds.height()));
        for (int i = 0; i < tiles; ++i) {
            const float x = static_cast<float>(i * PhotoItemView::kTileWidth) * zoom;
            p.drawImage(QRectF(x, 0, tileWidth, bounds.height()), thumbnail, crop);
        }
        // A dark and a light line at each seam, on whole points.
        for (int i = 1; i < tiles; ++i) {
            // Cutting to a whole point keeps the one-point lines sharp at ratio 1: a seam at 82.5
            // is drawn dark from 81 to 82 and light from 82 to 83.
            const double x = std::trunc(static_cast<float>(i * PhotoItemView::kTileWidth) * zoom);
            p.fillRect(QRectF(x - 1, 0, 1, bounds.height()), grey(0.1));
            p.fillRect(QRectF(x, 0, 1, bounds.height()), grey(0.4));
        }
    }
    // Cut to rounded corners: the strip drawn source-in over a rounded fill.
    QImage rounded = newCanvas(bounds, dpr);
    {
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), bounds), 8, 8);
        // The red never shows. SourceIn keeps the strip's colours and takes just the coverage of
        // this fill, so any opaque colour would do, and the antialiased corners come out smooth.
        p.fillPath(shape, Qt::red);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.drawImage(QPointF(0, 0), strip);
    }
    return rounded;
}

QImage videoCellImage(const QImage& thumbnail, const QSizeF& bounds, qreal dpr)
{
    // The picture area (4, 8, W - 8, H - 16), the same y-up and y-down.
    const QRectF picture(4, 8, bounds.width() - 8, bounds.height() - 16);
    // Cells narrower than 9 or lower than 17 points have no room for a picture and give a null
    // image.
    if (picture.width() < 1 || picture.height() < 1) {
        return {};
    }
    QImage canvas = newCanvas(bounds, dpr);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(picture, thumbnail, centredCrop(thumbnail, picture.size()));
    // The band's left part, unscaled, along the top and the bottom.
    const QImage band = fm::look::image(kVideoBackImage, dpr);
    if (!band.isNull()) {
        const double b = fm::look::pointSize(band).height();
        // The source rectangle is in pixels and the target in points: a 200-point cell with a band
        // at ratio 2 reads 400 pixels and draws them 200 wide. Beyond 1024 points the band simply
        // ends.
        const QRectF part(
            0, 0, std::min(bounds.width(), kVideoBandWidth) * band.devicePixelRatio(), band.height());
        const double w = part.width() / band.devicePixelRatio();
        p.drawImage(QRectF(0, 0, w, b), band, part);
        p.drawImage(QRectF(0, bounds.height() - b, w, b), band, part);
    }
    return canvas;
}

void strokeRounded(QPainter& p, const QRectF& rect, double radius, double width, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width));
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

void drawCellFrames(QPainter& p, const PhotoItemView& cell, const QSizeF& bounds)
{
    // The frame sits one point inside the bounds, but half of the 4-point pen is 2, so the accept
    // frame reaches one point outside. The layer's margin has room for it. Accept is drawn last
    // and covers the chosen frame.
    const QRectF frame(1, 1, bounds.width() - 2, bounds.height() - 2);
    if (cell.isChoose_()) {
        strokeRounded(p, frame, 8, 3, fm::timeline::chosenColour());
    }
    if (cell.isAccept_()) {
        strokeRounded(p, frame, 8, 4, fm::timeline::acceptColour());
    }
}

QFont captionFont()
{
    return fm::look::uiFont(fm::look::kStoredTitleFamily, 11);
}

// The caption line and text of a template block: the line at y 77.5 and the text from
// y 78 (y-up), in a view `h` high.
void drawCaption(QPainter& p, const QString& text, double width, double h)
{
    fm::look::lineYUp(p, h, {0, 77.5}, {width, 77.5}, Qt::black);
    const QFont font = captionFont();
    // Places the text so that its lower edge is 78 above the view's bottom: in a view 94 high,
    // text 14 high runs from y 2 to 16 in painter coordinates.
    const double textHeight = QFontMetricsF(font).height();
    // A shadow 0.5 up (y-up), blur 3.
    fm::look::drawShadowedText(
        p, QPointF(6, h - 78 - textHeight), text, font, grey(0.8), QPointF(0, -0.5), 3.0);
}

QPainterPath blockBasePath(const QSizeF& bounds)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, bounds.width() - 2, bounds.height() - 2), 8, 8);
    return path;
}

void fillBlockGradient(QPainter& p, const QPainterPath& path, const QColor& bottom, const QColor& top)
{
    const QRectF r = path.boundingRect();
    // Painter coordinates run downwards, so bottomLeft is the lower edge on screen and position 0
    // of the gradient takes the bottom colour.
    QLinearGradient g(r.bottomLeft(), r.topLeft());
    g.setColorAt(0, bottom);
    g.setColorAt(1, top);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, g);
    p.restore();
}

} // namespace

// Null means there is nothing to draw: no thumbnail, or bounds too small. The drawing code has to
// test for it. `tiles` and `zoom` matter for photos; a video cell shows one picture between its
// bands.
QImage cellImage(const QImage& thumbnail, const QSizeF& bounds, bool video, int tiles, float zoom, qreal dpr)
{
    (void)kImagesRegistered;
    if (thumbnail.isNull()) {
        return {};
    }
    if (video) {
        return videoCellImage(thumbnail, bounds, dpr);
    }
    if (bounds.width() <= 0 || bounds.height() <= 0) {
        return {};
    }
    return photoCellImage(thumbnail, bounds, tiles, zoom, dpr);
}

void drawCellImageInRect(QPainter& p, const PhotoItemView& cell, const QRectF& rect)
{
    const QImage image = cell.getDrawImage(deviceRatio(p));
    if (image.isNull()) {
        return;
    }
    // The picture is stretched to the rectangle less 2 points on each side. Neither the selection
    // frames nor the missing mark is drawn here, unlike in paintCell.
    withCellShadow(p, rect, [&](QPainter& lp) { lp.drawImage(rect.adjusted(2, 2, -2, -2), image); });
}

// The missing mark over a cell whose clip's file is missing.
static void paintMissing(QPainter& p, const PhotoItemView& cell, const QSizeF& bounds)
{
    const std::shared_ptr<PhotoLineItem> clip = cell.photoLineItem();
    if (clip && clip->isMediaMissing()) {
        clippaint::paintMissingMark(p, QRectF(2, 2, bounds.width() - 4, bounds.height() - 4));
    }
}

// Holds what the cached layer depends on. Any new state that changes the layer's look must be
// added, or paintCell keeps drawing the old picture. The missing state is left out because its
// mark is painted over the layer each time. cacheKey identifies the thumbnail's contents without
// comparing pixels.
CellPictureKey CellPictureKey::of(const PhotoItemView& cell, qreal dpr)
{
    return {cell.thumbnailImage_().cacheKey(), cell.frame().width, cell.frame().height, dpr, cell.drawZoom(),
        cell.showImageCount_(), cell.isVideoItem(), cell.isChoose_(), cell.isAccept_()};
}

// Keeps one picture, the latest. The returned pointer refers into the cache and is good until the
// next keep or clear.
const ShadowedLayer* CellPictureCache::find(const CellPictureKey& key) const
{
    return key_ && *key_ == key ? &picture_ : nullptr;
}

void CellPictureCache::keep(const CellPictureKey& key, ShadowedLayer picture)
{
    key_ = key;
    picture_ = std::move(picture);
}

void CellPictureCache::clear()
{
    key_.reset();
    picture_ = {};
}

void paintCell(QPainter& p, const PhotoItemView& cell, CellPictureCache* cache)
{
    const QSizeF bounds(cell.frame().width, cell.frame().height);
    const qreal dpr = deviceRatio(p);
    const CellPictureKey key = CellPictureKey::of(cell, dpr);
    // A hit skips composing the picture and blurring the shadow, the costly steps. A null cache
    // works too: everything is then made anew.
    if (const ShadowedLayer* kept = cache ? cache->find(key) : nullptr) {
        drawShadowedLayer(p, *kept);
        paintMissing(p, cell, bounds);
        return;
    }
    const QImage image = cell.getDrawImage(dpr);
    if (image.isNull()) {
        // Without a picture there is no shadow; the frames alone.
        if (cache) {
            cache->clear();
        }
        p.setRenderHint(QPainter::Antialiasing);
        drawCellFrames(p, cell, bounds);
        paintMissing(p, cell, bounds);
        return;
    }
    // The frames are painted into the layer together with the picture, so they cast a shadow as
    // well. That is why the chosen and accept flags belong to the key.
    ShadowedLayer made = makeShadowedLayer(dpr, QRectF(QPointF(0, 0), bounds), [&](QPainter& lp) {
        lp.drawImage(QRectF(2, 2, bounds.width() - 4, bounds.height() - 4), image);
        drawCellFrames(lp, cell, bounds);
    });
    drawShadowedLayer(p, made);
    if (cache) {
        // The layer is moved into the cache, so this has to follow the drawing above.
        cache->keep(key, std::move(made));
    }
    paintMissing(p, cell, bounds);
}

void paintMark(QPainter& p, const TransitionViewItem& mark)
{
    const double w = mark.frame().width, h = mark.frame().height;
    // A mark squeezed to a point or less in either direction is not drawn at all.
    if (w <= 1 || h <= 1) {
        return;
    }
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath back;
    back.addRoundedRect(QRectF(0, 0, w, h), 4, 4);
    fillBlockGradient(p, back, grey(0.2), grey(0.5));
    const QImage thumbnail = mark.showThumbnailImage_();
    if (!thumbnail.isNull()) {
        p.drawImage(QRectF(3, 3, w - 6, h - 6), thumbnail);
    }
    if (mark.isChoose_()) {
        strokeRounded(p, QRectF(0, 0, w, h), 2, 2, fm::timeline::chosenColour());
    }
    if (mark.isAccept_()) {
        strokeRounded(p, QRectF(1, 1, w - 2, h - 2), 2, 2, fm::timeline::acceptColour());
    }
    p.restore();
}

void paintBlock(QPainter& p, const PhotoTemplateView& block)
{
    const QSizeF bounds(block.frame().width, block.frame().height);
    const double h = bounds.height();
    const QPainterPath base = blockBasePath(bounds);
    const bool single = block.isSinglePhotoTemplate_();
    // A single block has no background or caption of its own. Cells are not painted here for
    // either kind.
    if (!single) {
        fillBlockGradient(p, base, QColor(42, 79, 51), QColor(48, 91, 59));
        drawCaption(p, block.caption(), bounds.width(), h);
    }
    const int line = block.insertLineNum_();
    const auto& cells = block.aryPhotoItems();
    if (line >= 0) {
        // The line's middle. Before the first cell, or in an empty block, it stays at 3. Between
        // cells ending at 112 and starting at 114 it is 113, drawn from 112 to 114. After a last
        // cell ending at 334 it is 336.
        double x = 3;
        if (line >= 1 && line < static_cast<int>(cells.size())) {
            x = (cells[static_cast<size_t>(line - 1)]->frame().maxX()
                    + cells[static_cast<size_t>(line)]->frame().x)
                / 2;
        } else if (line >= 1 && line == static_cast<int>(cells.size())) {
            x = cells.back()->frame().maxX() + 2;
        }
        p.fillRect(QRectF(x - 1, 0, 2, h), Qt::red);
    }
    // In a single block the frame covers a band 72 high, starting 3 above the bottom; in a block
    // 94 high that is y 19 to 91 in painter coordinates. A template block is framed along its
    // whole base.
    if (block.isChoose_()) {
        const QRectF around
            = single ? fm::toQt(fm::YRect {1, 3, bounds.width() - 2, 72}, h) : base.boundingRect();
        strokeRounded(p, around, 8, 3, fm::timeline::chosenColour());
    }
    // Template blocks only: setIsAccept_ hands a single block's highlight to its cells.
    if (!single && block.isAccept_()) {
        strokeRounded(p, base.boundingRect(), 8, 4, fm::timeline::acceptColour());
    }
}

void drawBlockInRect(QPainter& p, const PhotoTemplateView& block, const QRectF& rect)
{
    // The block is copied at its own scale, not fitted: cells keep their size and are shifted to
    // the inset corner. With `rect` starting at x 100, a cell at x 2 in the block lands at 103.
    const QRectF r = rect.adjusted(1, 1, -1, -1);
    if (r.width() <= 1 || r.height() <= 1) {
        return;
    }
    p.save();
    if (!block.isSinglePhotoTemplate_()) {
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        fillBlockGradient(p, path, QColor(245, 145, 15), QColor(250, 210, 20));
        // The line and the block's own caption, in the block's coordinates.
        p.save();
        p.translate(rect.topLeft());
        drawCaption(p, block.caption(), block.frame().width, rect.height());
        p.restore();
    }
    for (const auto& cell : block.aryPhotoItems()) {
        const QRectF cellRect = fm::toQt(cell->frame(), block.frame().height).translated(r.topLeft());
        cell->drawImageInRect(p, cellRect);
    }
    p.restore();
}

void drawMergeFrame(QPainter& p, const QRectF& rect)
{
    // The pen is 3 wide, so 1.5 points fall outside `rect`; growing the area by 2 keeps the
    // outline clear of the shadow's margin.
    withCellShadow(p, rect.adjusted(-2, -2, 2, 2), [&rect](QPainter& lp) {
        lp.setPen(QPen(Qt::red, 3));
        lp.setBrush(Qt::NoBrush);
        lp.drawRoundedRect(rect, 8, 8);
    });
}

// Fades the finished picture as a whole, so overlapping cells and their shadows do not show
// through one another as they would if each were drawn faded. The source image is not changed, and
// an opaque pixel at 0.7 ends with about 70 percent alpha.
QImage withOpacity(const QImage& image, double opacity)
{
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(opacity);
    p.drawImage(QPointF(0, 0), image);
    return out;
}

} // namespace photopaint
