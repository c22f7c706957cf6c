/*
 * Builds three pages of tiles, lays them out, slides between them and runs one hover preview at a
 * time. A hover ends the old session, queues the new one's set-up and starts the tile, whose frame
 * requests come back through makeQuartzRendererImageOf. Each accepted request becomes a block on
 * the work thread, and its image returns to deliverFrame on the GUI thread. currentSession_ and
 * currentTile_ decide which requests and images still count. A session's set-up, frames and
 * release must be queued in that order, because the renderer exists only between the first and the
 * last.
 */
#include "Fenmoor/Library/QuartzPreviewController.h"

#include "Fenmoor/Library/QuartzBackView.h"
#include "Fenmoor/Library/QuartzGridLayout.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/Dispatch.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

using fm::library::QuartzGridLayout;

namespace {

constexpr int kSlideMs = 300;
constexpr std::array<int32_t, 3> kPageTypes {0, 3, 4};

// Types 1 and 2 have no page here but still resolve, because getQuartzItemFor also serves chooser
// tiles that lie outside the panel's pages.
const QuartzController* catalogueOfType(const RenderController* rc, int32_t type)
{
    if (!rc) {
        return nullptr;
    }
    switch (type) {
    case 0:
        return rc->oSlideshowQuartzController();
    case 1:
        return rc->oMotionQuartzController();
    case 2:
        return rc->oSubtitleQuartzController();
    case 3:
        return rc->oTransitionQuartzController();
    case 4:
        return rc->oTextQuartzController();
    default:
        return nullptr;
    }
}

// A widget that lets the library's drawn ground show through.
void makeSeeThrough(QWidget* w)
{
    w->setAutoFillBackground(false);
    w->setAttribute(Qt::WA_NoSystemBackground);
}

} // namespace

// The default factory is built from the member oRenderController_, since the parameter has already
// been moved from; this relies on the member being declared before factory_.
QuartzPreviewController::QuartzPreviewController(std::shared_ptr<const RenderController> renderController,
    QWidget* parent, fm::library::PreviewRendererFactory factory)
    : QWidget(parent)
    , oRenderController_(std::move(renderController))
    , factory_(factory ? std::move(factory) : fm::library::catalogueRendererFactory(oRenderController_))
    , samples_(std::make_shared<fm::library::SamplePictures>())
    , sink_(std::make_shared<FrameSink>(FrameSink {this}))
{
    setAccessibleName(QStringLiteral("Template library"));
    resize(330, 420);
    vBackgroundView_ = new QuartzBackView(this);
    vQuartzSettingSubview_ = new QWidget(this);
    makeSeeThrough(vQuartzSettingSubview_);
    static const char* const kNames[] = {"Slideshow templates", "Transition templates", "Text templates"};
    // Added in the order themes, texts, transitions, each hidden.
    for (const int i : {0, 2, 1}) {
        Page& pg = pages_[i];
        pg.view = new QWidget(vQuartzSettingSubview_);
        makeSeeThrough(pg.view);
        pg.view->setAccessibleName(QString::fromLatin1(kNames[i]));
        pg.scroll = new QScrollArea(pg.view);
        pg.scroll->setFrameShape(QFrame::NoFrame);
        // Only a panel narrower than one tile scrolls sideways.
        pg.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        pg.scroll->setWidgetResizable(false);
        pg.scroll->viewport()->setAutoFillBackground(false);
        makeSeeThrough(pg.scroll);
        pg.document = new QWidget;
        makeSeeThrough(pg.document);
        pg.scroll->setWidget(pg.document);
        pg.view->hide();
    }
    vBackgroundView_->setGeometry(rect());
    vQuartzSettingSubview_->setGeometry(rect());
    // Every page takes the panel's bounds; the themes' page is the one shown.
    enumQuartzType_ = -1;
    // The last type in this list stays shown. Starting from -1, which names no page, the first
    // switch has nothing to hide.
    for (const int32_t type : {3, 4, 0}) {
        switchToQuartzType(type, false);
    }
    for (const int32_t type : kPageTypes) {
        initCurrentTypeQuartzPreviews(type);
        currentTypePreviewsScrollToTop(type);
    }
}

QuartzPreviewController::~QuartzPreviewController()
{
    // Cleared first, so that an image already queued for the GUI thread finds no panel to deliver
    // to. Blocks still waiting on the work thread hold their own shares of the session and samples
    // and can run after the panel is gone.
    sink_->panel = nullptr;
    if (oViewsAnimation_) {
        oViewsAnimation_->stop();
    }
    if (currentTile_) {
        currentTile_->stopPreviewing();
    }
    releaseSession();
}

int QuartzPreviewController::pageIndex(int32_t type)
{
    switch (type) {
    case 0:
        return 0;
    case 3:
        return 1;
    case 4:
        return 2;
    default:
        return -1;
    }
}

QuartzPreviewController::Page* QuartzPreviewController::page(int32_t type)
{
    const int i = pageIndex(type);
    return i < 0 ? nullptr : &pages_[i];
}

const QuartzPreviewController::Page* QuartzPreviewController::page(int32_t type) const
{
    const int i = pageIndex(type);
    return i < 0 ? nullptr : &pages_[i];
}

QWidget* QuartzPreviewController::pageOfType(int32_t type) const
{
    const Page* pg = page(type);
    return pg ? pg->view : nullptr;
}

QScrollArea* QuartzPreviewController::scrollViewOfType(int32_t type) const
{
    const Page* pg = page(type);
    return pg ? pg->scroll : nullptr;
}

const QList<QuartzPreviewView*>& QuartzPreviewController::tilesOfType(int32_t type) const
{
    static const QList<QuartzPreviewView*> none;
    const Page* pg = page(type);
    return pg ? pg->tiles : none;
}

// Creates all the tiles before filling any in, because the layout needs the full count to settle
// rows and scrolling. Call it once per type: it appends, so a second call would add duplicates.
void QuartzPreviewController::initCurrentTypeQuartzPreviews(int32_t type)
{
    Page* pg = page(type);
    const QuartzController* catalogue = catalogueOfType(oRenderController_.get(), type);
    if (!pg || !catalogue) {
        return;
    }
    const auto& items = catalogue->mtAryQuartzItems();
    for (int i = 0; i < items.size(); ++i) {
        auto* tile = new QuartzPreviewView(pg->document);
        tile->setODelegate(this);
        tile->setEnumQuartzType(type);
        pg->tiles.push_back(tile);
    }
    adjustQuartzPreviews(type);
    for (int i = 0; i < items.size(); ++i) {
        QuartzPreviewView* tile = pg->tiles[i];
        const QuartzItem& item = *items[i];
        tile->setImgThumbnailImage(item.imgThumbnailImage());
        tile->makeDraggedImageOfAlpha(0.5);
        tile->setImgRenderingImage({});
        tile->setDTimeRatio(1.0);
        if (type == 0) {
            // A missing or non-numeric "BestDuration" reads as 0. With the ratio of 2 set below, a
            // 10 s theme loops in about 5 s of real time.
            tile->setDBestDuration(item.dicInformation().value(QStringLiteral("BestDuration")).toDouble());
            tile->setDTimeRatio(2.0);
        } else if (type == 4) {
            tile->setDBestDuration(6.0);
        } else {
            tile->setDBestDuration(3.0);
        }
        tile->setBCanPreview(true);
        // The title is also the catalogue key: getQuartzItemFor finds the template by strTitle(),
        // so a title altered for display would break hovering and dragging.
        tile->initInterfaceWithTitle(item.strQuartzName());
        tile->show();
    }
}

void QuartzPreviewController::adjustQuartzPreviews(int32_t type)
{
    Page* pg = page(type);
    if (!pg) {
        return;
    }
    pg->scroll->setGeometry(pg->view->rect());
    const QSizeF panel = size();
    const int n = static_cast<int>(pg->tiles.size());
    // The document is as wide as the scroll view shows it: less the scroll bar's width
    // when the tiles need more height than the panel has.
    const int cols = QuartzGridLayout::columns(panel.width());
    // Judged at the full panel width. With 13 tiles at 330 x 420 there are 3 columns and 5 rows,
    // 525 high, so the bar's width is taken off.
    const bool scrolls = QuartzGridLayout::rows(n, cols) * QuartzGridLayout::kSlotHeight > panel.height();
    const double bar
        = scrolls ? pg->scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pg->scroll) : 0;
    const double documentWidth = std::max(0.0, panel.width() - bar);
    // The columns are counted again at the reduced width: a panel 310 wide that loses 15 to the
    // bar has 295 left and drops from 3 columns to 2.
    const QSizeF document
        = QuartzGridLayout::documentSize(n, documentWidth, QSizeF(documentWidth, panel.height()));
    pg->document->resize(document.toSize());
    for (int i = 0; i < n; ++i) {
        const fm::YRect frame = QuartzGridLayout::tileFrame(QuartzGridLayout::slot(i, document));
        pg->tiles[i]->setFrameYUp(frame, document.height());
    }
}

void QuartzPreviewController::currentTypePreviewsScrollToTop(int32_t type)
{
    if (Page* pg = page(type)) {
        pg->scroll->verticalScrollBar()->setValue(0);
    }
}

void QuartzPreviewController::superDisplayViewDidResize()
{
    vBackgroundView_->setGeometry(rect());
    vQuartzSettingSubview_->setGeometry(rect());
    // During a slide the animation owns the position of the moving pages, so only sizes are
    // changed below; animationDidEnd puts the shown page back on the panel's bounds.
    if (!oViewsAnimation_) {
        if (Page* pg = page(enumQuartzType_)) {
            pg->view->setGeometry(rect());
        }
    }
    for (const int32_t type : kPageTypes) {
        Page* pg = page(type);
        if (pg->view->size() != size()) {
            pg->view->resize(size());
        }
        adjustQuartzPreviews(type);
    }
}

void QuartzPreviewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    superDisplayViewDidResize();
}

void QuartzPreviewController::showPageOfPreviewType(int enumQuartzPreviewType, bool animate)
{
    switch (enumQuartzPreviewType) {
    case 0:
        quartzSlideshowWithAnimation(animate);
        break;
    case 2:
        quartzTransitionWithAnimation(animate);
        break;
    case 3:
        quartzTextWithAnimation(animate);
        break;
    default: // 1 (motions) has no page
        break;
    }
}

void QuartzPreviewController::switchToQuartzType(int32_t type, bool animate)
{
    Page* next = page(type);
    if (!next || type == enumQuartzType_) {
        return;
    }
    Page* current = page(enumQuartzType_);
    const QRect bounds = rect();
    if (!animate || !current) {
        if (current) {
            current->view->hide();
        }
        enumQuartzType_ = type;
        next->view->setGeometry(bounds);
        next->view->show();
        return;
    }
    // Stopping a slide before its end does not emit finished, so animationDidEnd will not run for
    // it and the group has to be disposed of here.
    if (oViewsAnimation_) {
        // The stopped slide's pages stay where it left them until the new one ends.
        oViewsAnimation_->stop();
        oViewsAnimation_->deleteLater();
        oViewsAnimation_ = nullptr;
    }
    const int w = bounds.width(), h = bounds.height();
    // At width 330, going from type 0 to 3 moves the old page to x -330 while the new one comes in
    // from x 330; going back mirrors this.
    const QRect left(-w, 0, w, h), right(w, 0, w, h);
    // The pages stand in the order themes, transitions, texts from left to right.
    const bool forward = enumQuartzType_ < type;
    next->view->show();
    auto* group = new QParallelAnimationGroup(this);
    auto* out = new QPropertyAnimation(current->view, "geometry", group);
    out->setDuration(kSlideMs);
    // Starts from where the page stands now, which may be part way across after an interrupted
    // slide, so that it does not jump.
    out->setStartValue(current->view->geometry());
    out->setEndValue(forward ? left : right);
    auto* in = new QPropertyAnimation(next->view, "geometry", group);
    in->setDuration(kSlideMs);
    in->setStartValue(forward ? right : left);
    in->setEndValue(bounds);
    group->addAnimation(out);
    group->addAnimation(in);
    connect(group, &QAbstractAnimation::finished, this, &QuartzPreviewController::animationDidEnd);
    oViewsAnimation_ = group;
    enumQuartzType_ = type;
    group->start();
}

// Hides all three pages, not just the outgoing one, because an interrupted slide can leave a third
// page visible. enumQuartzType_ already names the new page, as it was set before the slide began.
void QuartzPreviewController::animationDidEnd()
{
    for (const int32_t type : kPageTypes) {
        page(type)->view->hide();
    }
    if (Page* pg = page(enumQuartzType_)) {
        pg->view->setGeometry(rect());
        pg->view->show();
    }
    if (oViewsAnimation_) {
        // Deletion is deferred because this runs inside a signal that the group itself is
        // emitting.
        oViewsAnimation_->deleteLater();
        oViewsAnimation_ = nullptr;
    }
}

void QuartzPreviewController::previewsEnableOrNot(bool enable)
{
    for (const int32_t type : kPageTypes) {
        for (QuartzPreviewView* tile : page(type)->tiles) {
            tile->stopPreviewing();
            tile->setBCanPreview(enable);
        }
    }
    // A chooser's tile is not among the pages, so the loop may have left it playing; its session
    // is then kept.
    if (currentTile_ && !currentTile_->isPreviewing()) {
        releaseSession();
    }
}

std::shared_ptr<const QuartzItem> QuartzPreviewController::getQuartzItemFor(
    const QuartzPreviewView* tile) const
{
    const QuartzController* catalogue
        = tile ? catalogueOfType(oRenderController_.get(), tile->enumQuartzType()) : nullptr;
    return catalogue ? catalogue->getQuartzItemByName(tile->strTitle()) : nullptr;
}

void QuartzPreviewController::stopAllPreviewings()
{
    if (Page* pg = page(enumQuartzType_)) {
        for (QuartzPreviewView* tile : pg->tiles) {
            tile->stopPreviewing();
        }
    }
    // One preview in the whole panel: also a chooser's tile, or one of a page not shown.
    if (currentTile_) {
        currentTile_->stopPreviewing();
    }
}

void QuartzPreviewController::releaseSession()
{
    currentTile_ = nullptr;
    if (!currentSession_) {
        return;
    }
    // The renderer goes on the work thread, after any frame of it still queued.
    OperationThreadQueue::share().addOperationWithBlock(
        [session = std::move(currentSession_)] { session->release(); });
    currentSession_.reset();
}

// The old session's release is queued before the new set-up, so on the serial queue the old
// renderer is gone before the next one is made. A tile without a template stops at the item check,
// with nothing playing.
void QuartzPreviewController::didEnterQuartzPreview(QuartzPreviewView* tile)
{
    stopAllPreviewings();
    releaseSession();
    const std::shared_ptr<const QuartzItem> item = getQuartzItemFor(tile);
    if (!item) {
        return;
    }
    auto session = std::make_shared<fm::library::QuartzHoverSession>(++sessionSerial_, tile->enumQuartzType(),
        fm::library::hoverRenderInformation(item->dicInformation()));
    // The block takes its own copies of the factory and the samples pointer, so it does not reach
    // through the panel, which may be destroyed first.
    OperationThreadQueue::share().addOperationWithBlock(
        [session, factory = factory_, samples = samples_] { session->setUp(factory, *samples); });
    // Session and tile must both be set before startPreviewing, or a request made at once would be
    // refused as not coming from the current tile.
    currentSession_ = std::move(session);
    currentTile_ = tile;
    tile->setImgRenderingImage({});
    tile->startPreviewing();
}

void QuartzPreviewController::didExitQuartzPreview(QuartzPreviewView* tile)
{
    tile->stopPreviewing();
    // Leaving a tile that is no longer current must not end the session another tile has started
    // since.
    if (tile == currentTile_) {
        releaseSession();
    }
}

void QuartzPreviewController::makeQuartzRendererImageOf(QuartzPreviewView* tile, double time)
{
    // The tile asks for nothing more until its gate opens, so the refusal below has to open it
    // too. The shared pointer lets the queued block do so even if the tile has been deleted.
    std::shared_ptr<std::atomic<bool>> gate = tile->renderGate();
    if (tile != currentTile_ || !currentSession_) {
        gate->store(true);
        return;
    }
    // The sink is held weakly and locked only on the GUI thread, where the panel is also
    // destroyed, so the destructor cannot run between the check and the delivery.
    OperationThreadQueue::share().addOperationWithBlock(
        [session = currentSession_, gate = std::move(gate), sink = std::weak_ptr<FrameSink>(sink_), time] {
            QImage frame = session->frame(time);
            fm::dispatch::mainQueue([sink, serial = session->serial(), frame = std::move(frame)] {
                if (const std::shared_ptr<FrameSink> s = sink.lock(); s && s->panel) {
                    s->panel->deliverFrame(serial, frame);
                }
            });
            gate->store(true);
        });
}

void QuartzPreviewController::deliverFrame(uint64_t serial, const QImage& frame)
{
    // If a tile with serial 4 is left and hovered again, the new session has serial 5, and a late
    // image of 4 is dropped although the tile is the same.
    if (!currentSession_ || currentSession_->serial() != serial || !currentTile_
        || !currentTile_->isPreviewing()) {
        return;
    }
    currentTile_->setImgRenderingImage(frame);
    currentTile_->update();
}

// Encodes the catalogue's own dictionary, without the 100 x 75 preview size a hover adds; the
// result is empty when the tile has no template.
QByteArray QuartzPreviewController::getQuartzInformationOf(QuartzPreviewView* tile)
{
    const std::shared_ptr<const QuartzItem> item = getQuartzItemFor(tile);
    return item ? fm::drag::encodeTemplate(item->dicInformation()) : QByteArray();
}
