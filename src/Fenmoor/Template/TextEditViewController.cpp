/*
 * Lays a text box over a picture of the output frame and stores the box's place in the clip as
 * fractions of the view. A new clip, a new display size and a resize all lead to layOutBox, which
 * scales the text, copies the clip's text and look into the box and puts it at the stored
 * position. In the other direction, the box's moved signal makes textEditViewDidMove write the
 * fractions and emit frameChanged.
 */
#include "Fenmoor/Template/TextEditViewController.h"

#include "Fenmoor/Template/EditTextView.h"
#include "Fenmoor/Template/TextPlacement.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"

#include <QEvent>

namespace tp = fm::text_placement;

TextEditViewController::TextEditViewController(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Text editor"));
    vBackgroundView_ = new NormalDisplayView(this);
    vBackgroundView_->enumContentType = 1;
    vBackgroundView_->enumDisplayType = 0;
    vBackgroundView_->clDisplayColor = Qt::black;
    vEditTextView_ = new EditTextView(this);
    connect(vEditTextView_, &EditTextView::moved, this, &TextEditViewController::textEditViewDidMove);
    // A child widget is not told when its parent is resized, so the parent's events are watched
    // through eventFilter.
    if (parent) {
        parent->installEventFilter(this);
    }
    hide();
}

TextEditViewController::~TextEditViewController()
{
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
    }
}

void TextEditViewController::startEdittingTextLineItem(const std::shared_ptr<TextLineItem>& clip)
{
    oTextLineItem_ = clip;
    // Laid out before show, so the view does not come up with the previous clip's text.
    superviewDidReisze();
    show();
    raise();
}

void TextEditViewController::endEditting()
{
    // With the clip gone, textEditViewDidMove returns early and a later move writes nothing.
    oTextLineItem_.reset();
    vBackgroundView_->imgDisplayImage = QImage();
    vBackgroundView_->update();
    hide();
}

void TextEditViewController::updateBackgroundImage(const QImage& frame)
{
    // A frame one pixel wide or high counts as no picture, and the earlier picture is cleared
    // rather than kept.
    const bool usable = !frame.isNull() && frame.width() > 1 && frame.height() > 1;
    vBackgroundView_->imgDisplayImage = usable ? frame : QImage();
    vBackgroundView_->update();
}

void TextEditViewController::updateDisplaySize(const QSizeF& size)
{
    szDisplaySize_ = size;
    superviewDidReisze();
}

fm::YRect TextEditViewController::viewBounds() const
{
    return {0, 0, static_cast<double>(width()), static_cast<double>(height())};
}

void TextEditViewController::superviewDidReisze()
{
    if (parentWidget()) {
        const QWidget* area = parentWidget();
        const fm::YRect s {0, 0, static_cast<double>(area->width()), static_cast<double>(area->height())};
        const fm::YRect v = tp::fittedView(s, szDisplaySize_);
        // The view is centred, so its y-down place is the same rectangle mirrored.
        setGeometry(fm::toQt(v, s.height).toRect());
    }
    // Needed besides resizeEvent: a new clip or display size can leave the geometry unchanged, and
    // then Qt sends no resize event.
    layOutBox();
}

void TextEditViewController::layOutBox()
{
    // The order matters: the ratio set here decides the box's size in updateTextContent. The limit
    // is set again at the end because updateTextContent returns early when there is no clip.
    adjustBackground();
    updateTextContent();
    vEditTextView_->setLimitedRect(tp::limitRect(viewBounds()));
}

void TextEditViewController::adjustBackground()
{
    vBackgroundView_->setGeometry(rect());
    const QSizeF frame = tp::layoutFrame(szDisplaySize_, QSizeF(size()));
    vEditTextView_->szLayoutFrame = frame;
    // A view 640 wide over a layout frame 1280 wide gives 0.5.
    vEditTextView_->dResizeRatio = tp::resizeRatio(width(), frame.width());
    vEditTextView_->makeNewDisplayTexts();
}

void TextEditViewController::updateTextContent()
{
    if (!oTextLineItem_) {
        return;
    }
    EditTextView* box = vEditTextView_;
    if (const std::shared_ptr<TextItem> text = oTextLineItem_->oTextItem()) {
        box->strTexts = text->strContent();
        box->strFontName = text->strFontName();
        box->clFontColor = text->clFontColor();
        box->dFontSize = text->dFontSize();
    } else {
        // An empty text makes makeNewDisplayTexts shrink the box to 0 × 0.
        box->strTexts.clear();
    }
    // The size has to come first: the outer limit is derived from it, and originFor needs it to
    // turn the stored fractions into an origin.
    box->makeNewDisplayTexts();
    box->setLimitedRect(tp::limitRect(viewBounds()));
    const QSizeF size(box->width(), box->height());
    box->setYFrameOrigin(
        tp::originFor(oTextLineItem_->dPositionX(), oTextLineItem_->dPositionY(), viewBounds(), size));
}

void TextEditViewController::textEditViewDidMove()
{
    if (!oTextLineItem_) {
        return;
    }
    // A view too small to hold the limit has no position to write.
    const auto fractions = tp::fractionsOf(vEditTextView_->yFrame(), viewBounds());
    if (!fractions) {
        return;
    }
    oTextLineItem_->setDPositionX(fractions->x);
    oTextLineItem_->setDPositionY(fractions->y);
    emit frameChanged();
}

bool TextEditViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The parent already has its new size when this event arrives, so superviewDidReisze can read
    // it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        superviewDidReisze();
    }
    return QWidget::eventFilter(watched, event);
}

void TextEditViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // This also runs when superviewDidReisze changes the size, so one change may lay the box out
    // twice; the work starts from the current sizes and clip each time.
    layOutBox();
}
