/*
 * Builds a pop-up of templates beside one preview tile and keeps the two showing the same item.
 * setupWithQuartzType() fills the list and the pop-up in the same order, so a pop-up index is also
 * an index into mtAryQuartzItems_. A pick and updateWithTitle() both lead to
 * updateInterfaceWithQuartItem(), which ends a running preview, reloads the tile and moves the
 * selection; a name not found goes to showNothing() instead. The panel must be set before
 * setupWithQuartzType(), since the items come from it.
 */
#include "Fenmoor/Library/SinglePreviewController.h"

#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Timeline/Quartz/QuartzItem.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetricsF>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

constexpr int kTilePadding = 10;
constexpr int kRowPadding = 2;

QFont menuTitleFont()
{
    return fm::look::uiFont(fm::look::kStoredTitleFamily, 12);
}

// The open list's rows: the thumbnail, then the title beside it. The closed box draws
// only the entry's plain text, so it shows no thumbnail.
class ChooserMenuDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const QString title = index.data(SinglePreviewController::kMenuTitleRole).toString();
        const double textWidth = QFontMetricsF(menuTitleFont()).horizontalAdvance(title);
        const QSize thumb = SinglePreviewController::kMenuThumbnailSize;
        // Rounding up leaves room for the last fraction of the text: a title 50.3 wide gives 68 +
        // 51 + 8 = 127 by 51 + 4 = 55.
        return {thumb.width() + static_cast<int>(std::ceil(textWidth)) + 4 * kRowPadding,
            thumb.height() + 2 * kRowPadding};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const bool chosen = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        p->fillRect(option.rect, chosen ? option.palette.highlight() : option.palette.base());
        const QSize thumbSize = SinglePreviewController::kMenuThumbnailSize;
        const QRect thumb(option.rect.x() + kRowPadding,
            option.rect.y() + (option.rect.height() - thumbSize.height()) / 2, thumbSize.width(),
            thumbSize.height());
        const QImage image = index.data(SinglePreviewController::kMenuThumbnailRole).value<QImage>();
        if (!image.isNull()) {
            p->drawImage(thumb, image);
        }
        p->setFont(menuTitleFont());
        p->setPen(chosen ? option.palette.highlightedText().color() : option.palette.text().color());
        // QRect::right() is the last column inside, so the text starts one past it: in a row at x
        // 0 and 127 wide, the thumbnail covers 2 to 69 and the text gets 57 columns from 70.
        const QRect text(
            thumb.right() + 1, option.rect.y(), option.rect.right() - thumb.right(), option.rect.height());
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            index.data(SinglePreviewController::kMenuTitleRole).toString());
        p->restore();
    }
};

} // namespace

SinglePreviewController::SinglePreviewController(QWidget* parent)
    : QWidget(parent)
{
    vQuartzPreviewView_ = new QuartzPreviewView(this);
    vQuartzPreviewView_->setBCanBeDragged(false);
    vQuartzPreviewView_->resize(QuartzPreviewView::viewSizeWithTitleOrNot(false).toSize());
    // The tile has no y-up frame here, so its layout is taken from the widget size; the resize
    // must come first.
    vQuartzPreviewView_->initInterfaceWithoutTitle();
    ppBtnQuartzItems_ = new QComboBox(this);
    ppBtnQuartzItems_->setAccessibleName(QStringLiteral("Template"));
    ppBtnQuartzItems_->setItemDelegate(new ChooserMenuDelegate(ppBtnQuartzItems_));
    // The closed box does not widen with its entries; setupWithQuartzType() widens the open list
    // separately.
    ppBtnQuartzItems_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fm::look::setVariant(ppBtnQuartzItems_, fm::look::SheerVariant::PopUp);
    // activated comes from the user's choice, also of the current entry, and not from
    // setCurrentIndex(), so showing a template from code is not reported.
    connect(ppBtnQuartzItems_, &QComboBox::activated, this, &SinglePreviewController::quartzItemDidChange);
    setTabOrder(ppBtnQuartzItems_, vQuartzPreviewView_);
    resize(sizeHint());
    // A hidden widget gets its resize event when it is shown, so the children are placed here
    // directly.
    layoutChildren();
}

void SinglePreviewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void SinglePreviewController::layoutChildren()
{
    // The tile on the left at its own size, the pop-up beside its top.
    const QSize tile = QuartzPreviewView::viewSizeWithTitleOrNot(false).toSize();
    vQuartzPreviewView_->setGeometry(QRect(QPoint(0, 0), tile));
    const int x = tile.width() + kTilePadding;
    // At the hinted width of 240 the box starts at 110 and is 130 wide; below 190 it stays at 80
    // and runs past the edge.
    ppBtnQuartzItems_->setGeometry(x, 0, std::max(80, width() - x), 24);
}

void SinglePreviewController::setOQuartzPreviewController(QuartzPreviewController* panel)
{
    // Without this, the end of a former panel would switch off a tile that now serves another.
    if (oQuartzPreviewController_) {
        disconnect(oQuartzPreviewController_, nullptr, this, nullptr);
    }
    oQuartzPreviewController_ = panel;
    vQuartzPreviewView_->setODelegate(panel);
    if (panel) {
        // The tile must not call a panel that has gone.
        connect(panel, &QObject::destroyed, this, [this] {
            // endTilePreview() would call the panel, whose own part is already destroyed when this
            // signal comes, so the tile is stopped directly.
            vQuartzPreviewView_->stopPreviewing();
            vQuartzPreviewView_->setODelegate(nullptr);
            vQuartzPreviewView_->setBCanPreview(false);
        });
    }
}

QImage SinglePreviewController::menuItemImageOfQuartzItem(const QuartzItem& item, qreal devicePixelRatio)
{
    const QSize pixels = (QSizeF(kMenuThumbnailSize) * devicePixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!item.imgThumbnailImage().isNull()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), pixels), item.imgThumbnailImage());
    }
    // Set after drawing, so that the painter above works in pixels: at a ratio of 2 it fills 136 x
    // 102, which then counts as 68 x 51.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QString SinglePreviewController::menuItemTitleOfQuartzItem(const QuartzItem& item)
{
    return QStringLiteral("  %1").arg(QuartzItem::displayName(item.strQuartzName()));
}

void SinglePreviewController::setupWithQuartzType(int32_t type)
{
    if (!oQuartzPreviewController_ || !oQuartzPreviewController_->oRenderController()) {
        return;
    }
    mtAryQuartzItems_ = oQuartzPreviewController_->oRenderController()->quartzItemsOfQuartzType(type);
    const QSignalBlocker block(ppBtnQuartzItems_);
    ppBtnQuartzItems_->clear();
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < mtAryQuartzItems_.size(); ++i) {
        const QuartzItem& item = *mtAryQuartzItems_[i];
        ppBtnQuartzItems_->addItem(QuartzItem::displayName(item.strQuartzName()));
        ppBtnQuartzItems_->setItemData(i, menuItemImageOfQuartzItem(item, dpr), kMenuThumbnailRole);
        ppBtnQuartzItems_->setItemData(i, menuItemTitleOfQuartzItem(item), kMenuTitleRole);
    }
    // The open list is as wide as its widest row, whatever the closed box's width.
    QAbstractItemView* list = ppBtnQuartzItems_->view();
    int widest = 0;
    for (int i = 0; i < ppBtnQuartzItems_->count(); ++i) {
        // The size hint comes from ChooserMenuDelegate, so it counts the thumbnail and the padded
        // title, not the plain entry text.
        widest = std::max(widest, list->sizeHintForIndex(ppBtnQuartzItems_->model()->index(i, 0)).width());
    }
    list->setMinimumWidth(
        widest + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * list->frameWidth());
    if (!mtAryQuartzItems_.isEmpty()) {
        updateInterfaceWithQuartItem(mtAryQuartzItems_.first());
    }
}

void SinglePreviewController::updateWithTitle(const QString& name)
{
    for (const auto& item : mtAryQuartzItems_) {
        if (item->strQuartzName() == name) {
            updateInterfaceWithQuartItem(item);
            return;
        }
    }
    // Not the previous item's template: nothing at all.
    showNothing();
}

void SinglePreviewController::quartzItemDidChange(int index)
{
    if (index < 0 || index >= mtAryQuartzItems_.size()) {
        return;
    }
    // A copy of the pointer keeps the item alive even if the delegate's answer refills the list.
    const std::shared_ptr<const QuartzItem> item = mtAryQuartzItems_[index];
    updateInterfaceWithQuartItem(item);
    if (oDelegate_) {
        oDelegate_->previewItemDidChangedToNewTitle(item->strQuartzName());
    }
}

void SinglePreviewController::updateInterfaceWithQuartItem(const std::shared_ptr<const QuartzItem>& item)
{
    if (!item) {
        return;
    }
    QuartzPreviewView* tile = vQuartzPreviewView_;
    // Comes first, so that the panel ends the old preview before the tile takes the new item's
    // type, pictures and duration.
    endTilePreview();
    tile->setEnumQuartzType(item->enumQuartzType());
    tile->setImgThumbnailImage(item->imgThumbnailImage());
    tile->setImgRenderingImage({});
    tile->setStrTitle(item->strQuartzName());
    // Set before the switch so that the 2.0 of a type 0 item does not stay for the next one.
    tile->setDTimeRatio(1.0);
    switch (item->enumQuartzType()) {
    case 0:
        // A missing entry reads as 0.0.
        tile->setDBestDuration(item->dicInformation().value(QStringLiteral("BestDuration")).toDouble());
        tile->setDTimeRatio(2.0);
        break;
    case 1:
    case 2:
    case 3:
        tile->setDBestDuration(3.0);
        break;
    case 4:
        tile->setDBestDuration(6.0);
        break;
    default:
        break;
    }
    tile->setBCanPreview(oQuartzPreviewController_ != nullptr);
    tile->setODelegate(oQuartzPreviewController_);
    tile->initInterfaceWithoutTitle();
    tile->setAccessibleName(QuartzItem::displayName(item->strQuartzName()));
    tile->update();
    const QSignalBlocker block(ppBtnQuartzItems_);
    // Compares pointers, not names, so the item must be one from the list; another would give -1
    // and clear the selection.
    ppBtnQuartzItems_->setCurrentIndex(static_cast<int>(mtAryQuartzItems_.indexOf(item)));
}

void SinglePreviewController::endTilePreview()
{
    // Through the panel, so that its renderer goes too.
    QuartzPreviewView* tile = vQuartzPreviewView_;
    if (tile->isPreviewing() && tile->oDelegate()) {
        tile->oDelegate()->didExitQuartzPreview(tile);
    }
    // Needed even after the exit report: the delegate's default does nothing, and a tile may have
    // no delegate.
    tile->stopPreviewing();
}

void SinglePreviewController::showNothing()
{
    QuartzPreviewView* tile = vQuartzPreviewView_;
    endTilePreview();
    // With previewing off the tile reports no hover, so the panel is not asked to play an empty
    // tile; the next item shown sets it again.
    tile->setBCanPreview(false);
    tile->setImgThumbnailImage({});
    tile->setImgRenderingImage({});
    tile->setStrTitle({});
    tile->setAccessibleName(QStringLiteral("No template"));
    tile->update();
    const QSignalBlocker block(ppBtnQuartzItems_);
    ppBtnQuartzItems_->setCurrentIndex(-1);
}
