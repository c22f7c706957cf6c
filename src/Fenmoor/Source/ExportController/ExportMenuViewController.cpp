/*
 * Shows the export menu and turns a click on a tile into a call on the delegate. The menu builds
 * its tiles once, from the shared target table, and hands the delegate on to them; from then on
 * each tile handles its own mouse, light and painting. A tile's title is more than its label:
 * performClick looks the action up by it, so it must stay equal to a menu title of the table. The
 * icons are registered by name here, and the export window shows the same ones.
 */
#include "Fenmoor/Source/ExportController/ExportMenuViewController.h"

#include "Fenmoor/Source/ExportController/ExportTargets.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace {

// The targets' icons, drawn as plain badges (28 x 28), and the lit tile's ground.
void badge(QPainter& p, const QSizeF& size, const QColor& ground, const QString& glyph)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(r, 6, 6);
    QFont f = fm::look::uiFont(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // An empty glyph leaves the ground bare; the YouTube and Local icons pass one and draw their
    // own figure on top.
    p.drawText(r, Qt::AlignCenter, glyph);
}

// Set up with the file's globals, so the names are registered without a call from outside. They
// must match the menuImage strings of the target table letter for letter, "Youtube.png" with its
// small t included.
const bool kImagesRegistered = [] {
    const QSizeF icon(28, 28);
    fm::look::registerImage(QStringLiteral("Youtube.png"), icon, [](QPainter& p, const QSizeF& s) {
        badge(p, s, QColor(205, 32, 31), QString());
        QPainterPath play;
        play.moveTo(s.width() * 0.40, s.height() * 0.30);
        play.lineTo(s.width() * 0.72, s.height() * 0.50);
        play.lineTo(s.width() * 0.40, s.height() * 0.70);
        play.closeSubpath();
        p.fillPath(play, Qt::white);
    });
    fm::look::registerImage(QStringLiteral("Facebook.png"), icon,
        [](QPainter& p, const QSizeF& s) { badge(p, s, QColor(59, 89, 152), QStringLiteral("f")); });
    fm::look::registerImage(QStringLiteral("Local.png"), icon, [](QPainter& p, const QSizeF& s) {
        badge(p, s, QColor(70, 70, 78), QString());
        // A film frame.
        p.setPen(QPen(Qt::white, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(s.width() * 0.22, s.height() * 0.28, s.width() * 0.56, s.height() * 0.44));
        for (int i = 0; i < 3; ++i) {
            // At 28 wide the dots stand at x 8.4, 13.44 and 18.48, one row above the frame and one
            // below it.
            const double x = s.width() * (0.30 + 0.18 * i);
            p.drawPoint(QPointF(x, s.height() * 0.22));
            p.drawPoint(QPointF(x, s.height() * 0.78));
        }
    });
    fm::look::registerImage(QStringLiteral("iTunes.png"), icon,
        [](QPainter& p, const QSizeF& s) { badge(p, s, QColor(200, 60, 170), QStringLiteral("\u266b")); });
    fm::look::registerImage(QStringLiteral("DVD.png"), icon, [](QPainter& p, const QSizeF& s) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(2, 2, s.width() - 4, s.height() - 4);
        QRadialGradient g(r.center(), r.width() / 2);
        g.setColorAt(0.0, QColor(235, 235, 240));
        g.setColorAt(0.6, QColor(170, 190, 220));
        g.setColorAt(1.0, QColor(210, 170, 210));
        p.setPen(QPen(fm::look::grey(0.3), 1));
        p.setBrush(g);
        p.drawEllipse(r);
        p.setBrush(fm::look::grey(0.15));
        p.drawEllipse(r.center(), s.width() * 0.12, s.height() * 0.12);
    });
    fm::look::registerImage(
        QStringLiteral("MenuBack.png"), QSizeF(180, 40), [](QPainter& p, const QSizeF& s) {
            fm::look::fillVerticalGradient(
                p, QRectF(QPointF(0, 0), s), fm::look::grey(0.36, 0.9), fm::look::grey(0.22, 0.9));
        });
    return true;
}();

} // namespace

SingleExportItemView::SingleExportItemView(QString title, QString imageName, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , imageName_(std::move(imageName))
{
    (void)kImagesRegistered;
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);
    setAccessibleName(title_);
    setCursor(Qt::PointingHandCursor);
}

void SingleExportItemView::setTitle(const QString& title)
{
    title_ = title;
    setAccessibleName(title);
    update();
}

// Also called by the menu before it opens, to put out a light left on.
void SingleExportItemView::setMouseEntered(bool entered)
{
    isMouseEntered_ = entered;
    update();
}

QRect SingleExportItemView::imageRect() const
{
    // A square of the tile's height, inset by 6 and moved down by 3 (y-up), which in
    // Qt's y-down is 3 further from the top.
    const int side = height() - 12;
    // At the height of 40 the side is 28 and the top 40 - 6 - 28 + 3 = 9, which leaves 3 below the
    // icon.
    return QRect(6, height() - 6 - side + 3, side, side);
}

QRect SingleExportItemView::titleRect() const
{
    // The square at the left, as wide as the tile is high, belongs to the icon: of 180 the title
    // gets the 140 from x = 40 on.
    return QRect(height(), 0, width() - height(), height());
}

QString SingleExportItemView::shownTitle() const
{
    // The font must be the one paintEvent draws with, or the title would be cut for a width it
    // does not have on the screen.
    const QFontMetrics metrics(fm::look::uiFont(15));
    return metrics.elidedText(title_, Qt::ElideMiddle, titleRect().width());
}

void SingleExportItemView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor text = fm::look::grey(0.6);
    if (isMouseEntered_) {
        const QImage back = fm::look::image(QStringLiteral("MenuBack.png"), devicePixelRatioF());
        p.drawImage(QRectF(rect()), back);
        text = fm::look::grey(0.9);
    }
    const QImage icon = fm::look::image(imageName_, devicePixelRatioF());
    if (!icon.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(imageRect()), icon);
    }
    p.setFont(fm::look::uiFont(15));
    p.setPen(text);
    p.drawText(titleRect(), Qt::AlignCenter, shownTitle());
}

void SingleExportItemView::enterEvent(QEnterEvent*)
{
    setMouseEntered(true);
}

void SingleExportItemView::leaveEvent(QEvent*)
{
    setMouseEntered(false);
}

void SingleExportItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the tile that got the press, even with the mouse elsewhere by then,
    // so the position is checked: dragging off the tile before letting go does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        performClick();
    }
}

void SingleExportItemView::performClick()
{
    // The pointer is copied first, so closeExportMenu below goes to the same delegate even if the
    // action sets another one on this tile.
    ExportMenuDelegate* delegate = delegate_;
    if (!delegate) {
        return;
    }
    switch (fm::exporting::shareTypeForMenuTitle(title_)) {
    case kExportShareDVD:
        delegate->ExportBurnDVD();
        break;
    case kExportShareMediaLibrary:
        delegate->ExportiTunes();
        break;
    case kExportShareMovie:
        delegate->ExportMovie();
        break;
    case kExportShareFacebook:
        delegate->ExportFacebook();
        break;
    case kExportShareYouTube:
        delegate->ExportYouTube();
        break;
    // A title that is not in the table gives -1 and lands here: no action is sent, but the menu is
    // still closed.
    default:
        break;
    }
    delegate->closeExportMenu();
}

ExportMenuViewController::ExportMenuViewController(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // Lets the desktop show through the ground's translucent black and outside its rounded
    // corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Export menu"));
    const auto& order = fm::exporting::menuOrder();
    const int count = static_cast<int>(order.size());
    // Five tiles make a menu of 184 x 204. The first tile then sits at y = 204 - 2 - 40 = 162 and
    // the fifth at y = 2.
    setFixedSize(
        SingleExportItemView::kWidth + 2 * kMargin, count * SingleExportItemView::kHeight + 2 * kMargin);
    for (int i = 0; i < count; ++i) {
        // Used without a null check, so menuOrder() may hold nothing but share types the table
        // knows.
        const fm::exporting::ExportTarget* t = fm::exporting::target(order[static_cast<size_t>(i)]);
        auto* tile = new SingleExportItemView(t->menuTitle, t->menuImage, this);
        // Tile i at y-up 40 * i + 2: the first made is the lowest.
        tile->move(kMargin, height() - kMargin - (i + 1) * SingleExportItemView::kHeight);
        tiles_.push_back(tile);
    }
}

void ExportMenuViewController::setDelegate(ExportMenuDelegate* delegate)
{
    // The tiles are all made in the constructor, so one pass reaches every one; nullptr makes
    // their clicks do nothing.
    for (SingleExportItemView* tile : tiles_) {
        tile->setDelegate(delegate);
    }
}

SingleExportItemView* ExportMenuViewController::tileWithTitle(const QString& title) const
{
    for (SingleExportItemView* tile : tiles_) {
        // Compares the full title, not the shortened one that is drawn.
        if (tile->title() == title) {
            return tile;
        }
    }
    return nullptr;
}

void ExportMenuViewController::popUpBy(QWidget* anchor)
{
    for (SingleExportItemView* tile : tiles_) {
        tile->setMouseEntered(false);
    }
    if (anchor) {
        // Centred under the anchor: one 100 wide gives (100 - 184) / 2 = -42, so the menu sticks
        // out by 42 on both sides. Without an anchor the menu shows where it last was.
        QPoint at = anchor->mapToGlobal(QPoint((anchor->width() - width()) / 2, anchor->height()));
        if (const QScreen* screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            if (at.y() + height() > area.bottom()) {
                // Without room below, the menu's lower edge goes to the anchor's top.
                at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height());
            }
            // The inner max keeps the upper bound from falling below the lower one on a screen
            // narrower than the menu, where std::clamp would be undefined.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        }
        move(at);
    }
    show();
    raise();
}

void ExportMenuViewController::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fm::look::grey(0.0, 0.6));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
}
