/*
 * Connects clips and tracks to Qt in both directions. Mouse and drag events are translated into
 * calls on the clip, with y flipped to y-up, and the clip's answer decides what Qt is told. The
 * other way, clip and track call back through their host pointer, which the constructors here set
 * and the destructors clear, to repaint, move or rebuild widgets. ClipTrackView keeps a map from
 * clip to widget and brings it into line with the track on every itemsDidChange.
 */
#include "ClipTrackWidgets.h"

#include "ClipPainting.h"

#include "Fenmoor/Source/Control/DragPayload.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <set>

// --- one clip ---

ClipItemWidget::ClipItemWidget(std::shared_ptr<ClipItemView> clip, QWidget* track)
    : QWidget(track)
    , clip_(std::move(clip))
{
    clip_->setHost(this);
    setMouseTracking(true);
    setAcceptDrops(clip_->takesTemplateDrops());
    setFocusPolicy(Qt::ClickFocus);
    const QString type = clip_->dragType();
    setAccessibleName(type == fm::drag::kTextItemPasteboard ? QStringLiteral("Text clip")
            : type == fm::drag::kAudioItemPasteboard        ? QStringLiteral("Voice-over clip")
                                                            : QStringLiteral("Music clip"));
    frameDidChange();
}

ClipItemWidget::~ClipItemWidget()
{
    // Another widget may have become the clip's host since; clearing the pointer then would cut
    // that one off from its clip.
    if (clip_->host() == this) {
        clip_->setHost(nullptr);
    }
}

// Places the widget from the clip's drawn frame, flipped with the track's height and rounded to
// whole pixels. It reads the parent's current height, so it has to run again when that height
// changes, as ClipTrackView::eventFilter makes it do.
void ClipItemWidget::frameDidChange()
{
    const double trackHeight = parentWidget() ? parentWidget()->height() : clip_->frame().maxY();
    const fm::YRect drawn = clip_->drawnFrame();
    setGeometry(fm::toQt(drawn, trackHeight).toRect());
    // A clip that starts past its track's show end is not drawn (it is not played).
    setVisible(drawn.width > 0);
    const ClipLook look = clip_->look();
    setToolTip(look.toolTip.isEmpty() ? look.title : look.toolTip);
    update();
}

QMenu* ClipItemWidget::makeContextMenu()
{
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function.
    return ::makeContextMenu(clip_->contextMenu(), this);
}

void ClipItemWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    clippaint::paintClip(p, *clip_, QSizeF(size()));
}

void ClipItemWidget::updateCursor(double xInClip)
{
    if (clip_->zoneAt(xInClip) == ClipItemView::Zone::Body) {
        unsetCursor();
    } else {
        setCursor(Qt::SizeHorCursor);
    }
}

void ClipItemWidget::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (event->button() == Qt::RightButton) {
        // The clip handles the press first and hands back the menu to show.
        const ContextMenuSpec spec = clip_->rightMouseDown(event->modifiers());
        QMenu* menu = ::makeContextMenu(spec, this);
        // popup() returns while the menu is still open, so nothing here can delete it afterwards;
        // it deletes itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Passes x and y-up y within the clip, then x within the track. A press at (10, 5) on a
    // 32-high widget whose left edge is at 100 arrives as 10, 27 and 110.
    clip_->mouseDown(at.x(), height() - at.y(), mapToParent(at).x(), event->modifiers());
}

void ClipItemWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking delivers moves without a button too. Those only update the cursor; a move
    // with the left button held but no gesture under way does nothing.
    if (!clip_->isTracking()) {
        if (!(event->buttons() & Qt::LeftButton)) {
            updateCursor(event->position().x());
        }
        return;
    }
    // x in the track: the widget moves with the clip while the mouse drags it.
    const double xInTrack = mapToParent(event->position()).x();
    if (std::optional<DragStart> drag = clip_->mouseDragged(xInTrack)) {
        // The widget may be gone by the time startDrag returns, for instance when the drop rebuilt
        // the track. The guarded pointer is null then, and no member may be touched.
        const QPointer<ClipItemWidget> self(this);
        startDrag(this, *drag);
        if (self) {
            update();
        }
    }
}

void ClipItemWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        clip_->mouseUp();
        // The cursor is left alone during a gesture, and the clip's ends may have moved under the
        // mouse meanwhile.
        updateCursor(event->position().x());
    }
}

// Template drops (text clips): a template is the clip's to answer; anything else goes on
// to the track under it.
void ClipItemWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Decided once on entering; the move and drop handlers rely on this flag to know whether the
    // drag is the clip's or the track's.
    templateDrag_ = event->mimeData() && fm::drag::hasTemplate(*event->mimeData());
    if (!templateDrag_) {
        event->ignore();
        return;
    }
    if (clip_->draggingEntered(fm::drag::templateOf(*event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        // Refused here, and not offered to the track either.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void ClipItemWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (!templateDrag_) {
        event->ignore();
        return;
    }
    // Uses the clip's accept state as it stands instead of putting the template to it again on
    // every move.
    if (clip_->isAccept_()) {
        event->acceptProposedAction();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void ClipItemWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    clip_->draggingExited();
    templateDrag_ = false;
}

void ClipItemWidget::dropEvent(QDropEvent* event)
{
    if (!templateDrag_ || !event->mimeData()) {
        event->ignore();
        return;
    }
    // Qt sends no leave event after a drop, so the flag is reset here as well.
    templateDrag_ = false;
    if (clip_->performDragOperation(fm::drag::templateOf(*event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

// --- a track's clips in a view ---

ClipTrackView::ClipTrackView(ClipLineController& track, QWidget& view)
    : QObject(&view)
    , track_(track)
    , view_(view)
{
    // The height is handed over before itemsDidChange builds the widgets, so they are first placed
    // from frames centred in the real view.
    track_.setHost(this);
    track_.setViewHeight(view_.height());
    view_.installEventFilter(this);
    itemsDidChange();
}

ClipTrackView::~ClipTrackView()
{
    if (track_.host() == this) {
        track_.setHost(nullptr);
    }
    // The clips' widgets go with it: the track may go before the view.
    for (auto& [clip, widget] : widgets_) {
        // A widget already destroyed along with the view has left a null pointer here, and
        // deleting null does nothing. Deleting a widget does not alter the map, so the loop stays
        // valid.
        delete widget.data();
    }
}

ClipItemWidget* ClipTrackView::widgetOf(const ClipItemView* clip) const
{
    // find() rather than [], which would add an empty entry for an unknown clip.
    const auto it = widgets_.find(clip);
    return it == widgets_.end() ? nullptr : it->second.data();
}

// Adds widgets for new clips, then drops those whose clip has left the track; widgets of clips
// that stay are kept. The keys are plain addresses, but a widget shares its clip, so an address
// cannot pass to another clip while its widget lives.
void ClipTrackView::itemsDidChange()
{
    std::set<const ClipItemView*> present;
    for (const auto& clip : track_.items()) {
        present.insert(clip.get());
        QPointer<ClipItemWidget>& widget = widgets_[clip.get()];
        // Null for a clip seen for the first time, since [] has just made the entry, and also for
        // one whose widget was destroyed elsewhere.
        if (!widget) {
            widget = new ClipItemWidget(clip, &view_);
            widget->show();
        }
    }
    for (auto it = widgets_.begin(); it != widgets_.end();) {
        if (present.count(it->first) == 0) {
            if (it->second) {
                // The removal may have been set off from this widget's own event handler, so it
                // disappears now and is deleted once control is back in the event loop.
                it->second->hide();
                it->second->deleteLater();
            }
            it = widgets_.erase(it);
        } else {
            ++it;
        }
    }
}

void ClipTrackView::makeFirstResponder()
{
    view_.setFocus(Qt::OtherFocusReason);
}

bool ClipTrackView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &view_ && event->type() == QEvent::Resize) {
        // The track recentres its clips first; the widgets placed below then read the new frames.
        track_.setViewHeight(view_.height());
        // The clips' frames are y-up: a new height moves their widgets.
        for (const auto& [clip, widget] : widgets_) {
            if (widget) {
                widget->frameDidChange();
            }
        }
    }
    // The event is only observed: the base class returns false, so the view still handles its own
    // resize.
    return QObject::eventFilter(watched, event);
}
