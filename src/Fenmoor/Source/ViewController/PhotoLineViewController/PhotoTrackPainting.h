#pragma once
// PhotoTrackPainting: how the photo track's cells, transition marks and blocks are drawn,
// shared by their widgets and by the drag images their logic classes build. Each
// function paints in the painter's (Qt, y-down) coordinates; the rules are y-up and
// converted here against the view's height.
//
// Threads: GUI thread only (the look's images are made there).

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

class PhotoItemView;
class PhotoTemplateView;
class QPainter;
class TransitionViewItem;

namespace photopaint {

// The cell's picture: tiles of the thumbnail with their seams, rounded at the corners
// (photo), or the thumbnail in a film strip (video); null for a null thumbnail, empty
// bounds or a video picture area under one point.
QImage cellImage(
    const QImage& thumbnail, const QSizeF& bounds, bool video, int tiles, float zoom, qreal devicePixelRatio);

// The cell's picture with its shadow, inset by 2 in `rect`.
void drawCellImageInRect(QPainter& p, const PhotoItemView& cell, const QRectF& rect);

// A drawing and its shadow, as they are laid at `at` (the shadow a little to the right).
struct ShadowedLayer {
    QImage layer;
    QImage shadow;
    QPointF at;
};

// All a cell's finished picture depends on (its missing mark is drawn over it apart).
struct CellPictureKey {
    qint64 thumbnail = 0; // the thumbnail's cacheKey: a new or edited picture is another
    double width = 0, height = 0;
    qreal devicePixelRatio = 1;
    float zoom = 0;
    int32_t tiles = 0;
    bool video = false, chosen = false, accepting = false;

    static CellPictureKey of(const PhotoItemView& cell, qreal devicePixelRatio);
    bool operator==(const CellPictureKey&) const = default;
};

// One cell's finished picture with its shadow, kept while what it shows is unchanged, so
// a repaint of the cell (the play head passing over it) only lays it down again.
class CellPictureCache {
public:
    const ShadowedLayer* find(const CellPictureKey& key) const;
    void keep(const CellPictureKey& key, ShadowedLayer picture);
    void clear();
    bool holdsPicture() const { return key_.has_value(); }

private:
    std::optional<CellPictureKey> key_;
    ShadowedLayer picture_;
};

// A whole cell at its bounds: picture, shadow, chosen and accept frames. With a cache,
// the picture kept there for the same key is laid down instead of made again.
void paintCell(QPainter& p, const PhotoItemView& cell, CellPictureCache* cache = nullptr);
// A mark at its bounds.
void paintMark(QPainter& p, const TransitionViewItem& mark);
// A block's own drawing at its bounds (its cells are widgets of their own).
void paintBlock(QPainter& p, const PhotoTemplateView& block);
// The block as the track's drag image shows it, with its cells, into `rect`.
void drawBlockInRect(QPainter& p, const PhotoTemplateView& block, const QRectF& rect);

// The red frame around the blocks a slideshow template would merge: `rect` (Qt
// coordinates) stroked 3 points wide with radius 8, over the cells' shadow.
void drawMergeFrame(QPainter& p, const QRectF& rect);

// `image` drawn at `opacity` into a new image of its size (drag images).
QImage withOpacity(const QImage& image, double opacity);

} // namespace photopaint
