/*
 * Draws and measures controls by looking up the widget's variant first and passing whatever no
 * branch claims to Fusion through QProxyStyle. The variant lives in a dynamic property on the
 * widget, so the style object holds no state and answers from the widget and the option alone.
 * Painting, size hints and hit rectangles are separate calls from Qt that must agree: they share
 * kBezelHeight, kBoxSize, variantFont() and the side paddings 8 and 22, and a change to one of
 * these has to reach all three. The end of the file sets the palette and puts the whole look on
 * the application.
 */
#include "SheerStyle.h"

#include "FocusRing.h"
#include "LookFonts.h"
#include "LookImages.h"
#include "LookPaint.h"
#include "SheerTransparentTableView.h"

#include "Fenmoor/Source/View/Input/WheelFocusGuard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>

namespace fm::look {

namespace {

constexpr double kBezelHeight = 20.0; // the fill images' height
constexpr double kBoxSize = 14.0; // the check box images' size

// Picks the resolution at which images are asked for, so a painter on a 2x screen gets 2x artwork.
// Without a painter or a device the scale falls back to 1.
qreal dprOf(const QPainter* p)
{
    return p && p->device() ? p->device()->devicePixelRatioF() : 1.0;
}

bool isButtonVariant(SheerVariant v)
{
    return v == SheerVariant::Button || v == SheerVariant::Button2 || v == SheerVariant::CustomButton;
}
bool isPopUpVariant(SheerVariant v)
{
    return v == SheerVariant::PopUp || v == SheerVariant::PopUp2;
}

// Drawing and sizeFromContents() both take the font from here, so a title is drawn in the font it
// was measured in. A null widget is allowed: the custom button then gets the 12.5-point font and
// None the application font.
QFont variantFont(SheerVariant v, const QWidget* w)
{
    switch (v) {
    case SheerVariant::Button:
        return uiFont(12.5);
    case SheerVariant::Button2:
        return uiFont(11);
    case SheerVariant::CustomButton:
        return w ? w->font() : uiFont(12.5);
    case SheerVariant::PopUp:
        return uiFont(13);
    case SheerVariant::PopUp2:
        return uiFont(11.5);
    case SheerVariant::Checkbox: {
        QFont f = uiFont(12.5, true);
        f.setStyleStrategy(QFont::NoAntialias);
        return f;
    }
    case SheerVariant::None:
        break;
    }
    return w ? w->font() : QApplication::font();
}

// For a push button the menu alone decides and the property is not read; any other widget is asked
// for the property. Null gives false.
bool pullsDown(const QWidget* w)
{
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        return b->menu() != nullptr;
    }
    return w && w->property("sheerPullDown").toBool();
}

// Builds a file name from the stem, a state letter and the extension: "TransparentButtonLeft" held
// gives "TransparentButtonLeftP.tiff", released "TransparentButtonLeftN.tiff". The extension is a
// parameter because the pull-down right cap is stored as .tif.
QString imageName(const char* stem, bool pressed, const char* ext = ".tiff")
{
    return QString::fromLatin1(stem) + (pressed ? QLatin1Char('P') : QLatin1Char('N'))
        + QString::fromLatin1(ext);
}

// Draws the icon into `rect`, given in points. The tint is used only for a template icon; other
// icons keep their own colours.
void drawIcon(QPainter* p, const QIcon& icon, const QRectF& rect, const QColor& tint, bool templateIcon)
{
    if (icon.isNull() || rect.isEmpty()) {
        return;
    }
    const qreal dpr = dprOf(p);
    // The size is in points and the ratio multiplies it: a 16 by 16 icon at ratio 2 is requested
    // as 32 by 32 pixels. QIcon may return fewer pixels than requested, and drawImage() then
    // stretches them to the rectangle.
    QImage img = icon.pixmap(rect.size().toSize(), dpr).toImage();
    img.setDevicePixelRatio(dpr);
    if (templateIcon) {
        img = tinted(img, tint);
    }
    p->drawImage(rect, img);
}

} // namespace

// The property is written before the style is asked again, because polish() reads it to choose the
// font. A widget that is not yet polished needs no second round: Qt polishes it before it is first
// shown and the variant is found then.
void setVariant(QWidget* widget, SheerVariant variant)
{
    if (!widget) {
        return;
    }
    widget->setProperty(kVariantProperty, static_cast<int>(variant));
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
    // The size hint depends on the variant, so the layout has to ask for it again as well as the
    // widget being repainted.
    widget->updateGeometry();
    widget->update();
}

// A widget that never had a variant set has an invalid property value, which toInt() turns into 0,
// that is None. None must therefore keep the value 0 in the enum.
SheerVariant variantOf(const QWidget* widget)
{
    return widget ? static_cast<SheerVariant>(widget->property(kVariantProperty).toInt())
                  : SheerVariant::None;
}

QColor interiorColor(SheerVariant variant, bool enabled)
{
    if (enabled || variant == SheerVariant::CustomButton) {
        return Qt::white;
    }
    return grey(0.6);
}

// QProxyStyle takes ownership of the Fusion style created here, so it needs no delete.
SheerStyle::SheerStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{ }

void SheerStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    const SheerVariant v = variantOf(widget);
    // These two keep the widget's own font. For the custom button variantFont() reads that font
    // back, so a size set by the caller survives polishing.
    if (v == SheerVariant::None || v == SheerVariant::CustomButton) {
        return;
    }
    // The font is also set on the widget itself, since Qt measures contents, such as a combo box's
    // entries, with the widget's font before it calls sizeFromContents().
    widget->setFont(variantFont(v, widget));
    if (isPopUpVariant(v) || isButtonVariant(v)) {
        widget->setAttribute(Qt::WA_TranslucentBackground, false);
    }
}

// The incoming palette is replaced, not adjusted, so what the caller had set in it is lost.
void SheerStyle::polish(QPalette& palette)
{
    palette = darkPalette();
}

void SheerStyle::drawPrimitive(
    PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const SheerVariant v = variantOf(w);
    // The focus ring (FocusRing) shows a control's focus; only a view's current item keeps
    // the style's own mark.
    if (pe == PE_FrameFocusRect && !qobject_cast<const QAbstractItemView*>(w)) {
        return;
    }
    // The test is for the exact class: a subclass with its own Q_OBJECT has another meta-object
    // and is drawn by Fusion. pixelMetric() makes the same test, so the size of the box and its
    // drawing switch together.
    const bool inTable = w && w->metaObject() == &SheerTransparentTableView::staticMetaObject;
    if (pe == PE_PanelItemViewRow && inTable) {
        return; // the table draws its rows and selection itself, with no highlight colour
    }
    const bool tableBox = pe == PE_IndicatorItemViewItemCheck && inTable;
    if ((pe == PE_IndicatorCheckBox && v == SheerVariant::Checkbox) || tableBox) {
        // Mixed shows the on box; the pressed images while the mouse holds the box.
        const bool on = opt->state & (State_On | State_NoChange);
        const bool pressed = opt->state & State_Sunken;
        const QImage box
            = image(imageName(on ? "TransparentCheckboxOn" : "TransparentCheckboxOff", pressed), dprOf(p));
        // With no image the box is left out; Fusion's own box is not drawn in its place.
        if (box.isNull()) {
            return;
        }
        p->save();
        p->setOpacity((opt->state & State_Enabled) ? 1.0 : 0.6);
        // The image keeps its natural size from the top left of the rectangle and is not stretched
        // to it, so the rectangle should have the image's size, as subElementRect() and
        // pixelMetric() arrange through kBoxSize.
        const QSizeF s = pointSize(box);
        p->drawImage(QRectF(QPointF(opt->rect.x(), opt->rect.y()), s), box);
        p->restore();
        return;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
}

// Qt asks for a push button in two steps, first the bevel and then the label, so the images and
// the title are painted by separate branches below. Each branch that changes the painter saves and
// restores it.
void SheerStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    // Tested before the variant, because the widget here is the focus frame and not the control it
    // surrounds. Its rectangle already includes the margins that pixelMetric() reports, which is
    // the grown rectangle drawFocusRing() expects.
    if (ce == CE_FocusFrame) {
        drawFocusRing(*p, opt->rect);
        return;
    }
    const SheerVariant v = variantOf(w);
    const bool enabled = opt->state & State_Enabled;
    // State_On counts too, so a checked button looks the same as one held down.
    const bool pressed = opt->state & (State_Sunken | State_On);

    if (ce == CE_PushButtonBevel && (isButtonVariant(v) || isPopUpVariant(v))) {
        const QRectF r = opt->rect;
        if (isPopUpVariant(v)) {
            // A push button of a pop-up variant is a pull-down: the bezel hangs from the top.
            drawThreePart(*p, QRectF(r.x(), r.y(), r.width(), kBezelHeight),
                image(imageName("TransparentPopUpLeft", pressed), dprOf(p)),
                image(imageName("TransparentPopUpFill", pressed), dprOf(p)),
                image(imageName("TransparentPopUpPullDownRight", pressed, ".tif"), dprOf(p)));
            return;
        }
        // Centres the bezel: in the 22-point height from sizeFromContents() it starts one point
        // down and leaves one point below.
        const double y = r.y() + (r.height() - kBezelHeight) * 0.5;
        drawThreePart(*p, QRectF(r.x(), y, r.width(), kBezelHeight),
            image(imageName("TransparentButtonLeft", pressed), dprOf(p)),
            image(imageName("TransparentButtonFill", pressed), dprOf(p)),
            image(imageName("TransparentButtonRight", pressed), dprOf(p)));
        return;
    }
    if (ce == CE_PushButtonLabel && (isButtonVariant(v) || isPopUpVariant(v))) {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
        if (!b) {
            return;
        }
        const QColor colour = interiorColor(v, enabled);
        const QFont font = variantFont(v, w);
        const bool templateIcon = w && w->property("sheerTemplateIcon").toBool();
        p->save();
        p->setFont(font);
        p->setPen(colour);
        if (isPopUpVariant(v)) {
            const QRectF bezel(b->rect.x(), b->rect.y(), b->rect.width(), kBezelHeight);
            // Leaves 8 points on the left and 22 on the right for the cap with the arrow: a
            // 100-point rectangle has 70 for icon and title. The same two numbers stand in
            // subControlRect() and sizeFromContents().
            QRectF text = bezel.adjusted(8, 0, -22, 0);
            if (!b->icon.isNull()) {
                const QSizeF is = b->iconSize;
                drawIcon(p, b->icon,
                    QRectF(text.left() + 1, bezel.center().y() - is.height() / 2, is.width(), is.height()),
                    colour, templateIcon);
                // The icon starts one point in, so a 16-point icon covers 1 to 17 and the title
                // begins at 20, three points clear of it.
                text.setLeft(text.left() + is.width() + 4);
            }
            text.translate(0, v == SheerVariant::PopUp2 ? 1.0 : 0.0);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(font).elidedText(b->text, Qt::ElideRight, text.width()));
        } else {
            const QRectF r = b->rect;
            const QFontMetricsF fm(font);
            const double tw = b->text.isEmpty() ? 0.0 : fm.horizontalAdvance(b->text);
            const QSizeF is = b->icon.isNull() ? QSizeF() : QSizeF(b->iconSize);
            // The gap counts only when there is both a title and an icon, so that an icon alone
            // sits in the middle.
            const double gap = (tw > 0 && !is.isEmpty()) ? 4.0 : 0.0;
            // Icon, gap and title are centred as one group. In 100 points, a 16-point icon and a
            // 40-point title make 60, so the icon starts at 20 and the title at 40. The title is
            // not elided: a group wider than the rectangle runs over equally on both sides.
            double x = r.x() + (r.width() - (tw + is.width() + gap)) / 2;
            if (!is.isEmpty()) {
                drawIcon(p, b->icon, QRectF(x, r.center().y() - is.height() / 2, is.width(), is.height()),
                    colour, templateIcon);
                x += is.width() + gap;
            }
            // The same centring as the bevel's, so the title keeps to the bezel when the button is
            // taller than it.
            const double y = r.y() + (r.height() - kBezelHeight) * 0.5;
            p->drawText(QRectF(x, y, tw + 1, kBezelHeight - 1), Qt::AlignLeft | Qt::AlignVCenter, b->text);
        }
        p->restore();
        return;
    }
    if (ce == CE_ComboBoxLabel && isPopUpVariant(v)) {
        const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
        if (!cb) {
            return;
        }
        // This rectangle already leaves out the 8 and 22 points at the sides and is only as high
        // as the bezel, so the title needs no further inset and lines up with the images from
        // drawComplexControl().
        const QRect field = subControlRect(CC_ComboBox, cb, SC_ComboBoxEditField, w);
        const QFont font = variantFont(v, w);
        p->save();
        p->setFont(font);
        p->setPen(interiorColor(v, enabled));
        QRectF text = field;
        if (!cb->currentIcon.isNull()) {
            const QSizeF is = cb->iconSize;
            drawIcon(p, cb->currentIcon,
                QRectF(text.left(), text.center().y() - is.height() / 2, is.width(), is.height()),
                interiorColor(v, enabled), w && w->property("sheerTemplateIcon").toBool());
            // The icon stands on the field's left edge here, so a 16-point icon leaves four clear
            // points before the title, one more than on a push button.
            text.setLeft(text.left() + is.width() + 4);
        }
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font).elidedText(cb->currentText, Qt::ElideRight, text.width()));
        p->restore();
        return;
    }
    if (ce == CE_CheckBoxLabel && v == SheerVariant::Checkbox) {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
        if (!b) {
            return;
        }
        const QFont font = variantFont(v, w);
        const QFontMetricsF fm(font);
        const QRectF r = b->rect;
        const QPointF topLeft(r.x(), r.y() + (r.height() - fm.height()) / 2);
        p->save();
        p->setFont(font);
        // A hard shadow one point below, a third black, as the look's bold labels have.
        p->setPen(grey(0.0, 1.0 / 3.0));
        // drawText() at a point places the baseline there, so the ascent is added to the top of
        // the line. The shadow goes first and the title is painted over it.
        p->drawText(topLeft + QPointF(0, 1 + fm.ascent()), b->text);
        p->setPen(interiorColor(v, enabled));
        p->drawText(topLeft + QPointF(0, fm.ascent()), b->text);
        p->restore();
        return;
    }
    QProxyStyle::drawControl(ce, opt, p, w);
}

// Paints only the bezel of a pop-up combo box, at the top of its rectangle; the title and icon
// follow in a separate CE_ComboBoxLabel call to drawControl().
void SheerStyle::drawComplexControl(
    ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const SheerVariant v = variantOf(w);
    if (cc == CC_ComboBox && isPopUpVariant(v)) {
        // Held, or with its menu open.
        const bool pressed = opt->state & (State_Sunken | State_On);
        const QRectF r = opt->rect;
        drawThreePart(*p, QRectF(r.x(), r.y(), r.width(), kBezelHeight),
            image(imageName("TransparentPopUpLeft", pressed), dprOf(p)),
            image(imageName("TransparentPopUpFill", pressed), dprOf(p)),
            pullsDown(w) ? image(imageName("TransparentPopUpPullDownRight", pressed, ".tif"), dprOf(p))
                         : image(imageName("TransparentPopUpRight", pressed), dprOf(p)));
        return;
    }
    QProxyStyle::drawComplexControl(cc, opt, p, w);
}

QRect SheerStyle::subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const
{
    if (variantOf(w) == SheerVariant::Checkbox) {
        const QRect r = opt->rect;
        if (se == SE_CheckBoxIndicator) {
            // One point in from the left; vertically round(top + (h + H) / 2 - 15) for the
            // box of height H, halves away from zero.
            const int y = static_cast<int>(std::lround(r.y() + (r.height() + kBoxSize) / 2.0 - 15.0));
            // At height 18 the box starts 1 point down, at height 20 it starts 2 down. At height
            // 15 the sum is -0.5, which rounds to -1, and the maximum holds the box at the top
            // edge.
            return QRect(r.x() + 1, std::max(r.y(), y), int(kBoxSize), int(kBoxSize));
        }
        if (se == SE_CheckBoxContents) {
            const int left = r.x() + 1 + int(kBoxSize) + 4;
            // QRect::right() is the last column inside, hence the + 1: in a rectangle of width 100
            // at x 0 the label starts at 19 and is 81 wide. A rectangle too narrow for the box
            // gives width 0, not a negative one.
            return QRect(left, r.y(), std::max(0, r.right() - left + 1), r.height());
        }
        // The whole widget takes the click, not only the box and its title.
        if (se == SE_CheckBoxFocusRect || se == SE_CheckBoxClickRect) {
            return r;
        }
    }
    return QProxyStyle::subElementRect(se, opt, w);
}

QRect SheerStyle::subControlRect(
    ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc, const QWidget* w) const
{
    if (cc == CC_ComboBox && isPopUpVariant(variantOf(w))) {
        const QRect r = opt->rect;
        switch (sc) {
        case SC_ComboBoxFrame:
            return r;
        case SC_ComboBoxArrow:
            // The last 20 columns: for width 100 at x 0 the arrow covers 80 to 99, while the edit
            // field covers 8 to 77.
            return QRect(r.right() - 19, r.y(), 20, int(kBezelHeight));
        case SC_ComboBoxEditField:
            return QRect(r.x() + 8, r.y(), std::max(0, r.width() - 8 - 22), int(kBezelHeight));
        case SC_ComboBoxListBoxPopup:
            return r;
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(cc, opt, sc, w);
}

QSize SheerStyle::sizeFromContents(
    ContentsType ct, const QStyleOption* opt, const QSize& size, const QWidget* w) const
{
    const SheerVariant v = variantOf(w);
    if (ct == CT_PushButton && isButtonVariant(v)) {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
        const QFontMetrics fm(variantFont(v, w));
        const int text = b ? fm.horizontalAdvance(b->text) : size.width();
        const int icon = (b && !b->icon.isNull()) ? b->iconSize.width() + 4 : 0;
        // The 24 points are shared by the two sides of the centred title: a 50-point title without
        // an icon asks for 74 by 22. The height is the bezel plus one point above and below.
        return QSize(std::max(40, text + icon + 24), int(kBezelHeight) + 2);
    }
    if ((ct == CT_PushButton || ct == CT_ComboBox) && isPopUpVariant(v)) {
        // `size` is the content width Qt measured, to which the left and right paddings are added.
        // A content of 20 gives 50 and is raised to the minimum of 60.
        return QSize(std::max(size.width() + 8 + 22, 60), int(kBezelHeight) + 2);
    }
    if (ct == CT_CheckBox && v == SheerVariant::Checkbox) {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
        const QFontMetrics fm(variantFont(v, w));
        const int text = b ? fm.horizontalAdvance(b->text) : 0;
        // 1, the box and 4 are the offsets subElementRect() uses to place the label, so they must
        // change together; 2 points are spare at the end. A 60-point title asks for 81.
        return QSize(1 + int(kBoxSize) + 4 + text + 2, std::max(18, fm.height() + 2));
    }
    return QProxyStyle::sizeFromContents(ct, opt, size, w);
}

int SheerStyle::pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const
{
    // The focus frame grows the control's rectangle by these margins, so they must equal the
    // margin drawFocusRing() counts on, or the ring would cover the control or stand off from it.
    if (pm == PM_FocusFrameHMargin || pm == PM_FocusFrameVMargin) {
        return kFocusRingMargin;
    }
    const bool box = variantOf(w) == SheerVariant::Checkbox
        || (w && w->metaObject() == &SheerTransparentTableView::staticMetaObject);
    // The table's delegate reads this width to place its check boxes, so they get the same 14
    // points as the check box control.
    if (box && (pm == PM_IndicatorWidth || pm == PM_IndicatorHeight)) {
        return int(kBoxSize);
    }
    return QProxyStyle::pixelMetric(pm, opt, w);
}

int SheerStyle::styleHint(
    StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* returned) const
{
    // Answering 0 makes the combo box open as a list limited to its maxVisibleItems. Without the
    // property the question goes on to Fusion.
    if (hint == SH_ComboBox_Popup && w && w->property(kScrollingListProperty).toBool()) {
        return 0;
    }
    // The focus ring lies over the controls round it and is drawn whole (no mask).
    if (hint == SH_FocusFrame_AboveWidget) {
        return 1;
    }
    if (hint == SH_FocusFrame_Mask) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, opt, w, returned);
}

QPalette darkPalette()
{
    QPalette pal;
    pal.setColor(QPalette::Window, grey(0.16));
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Base, grey(0.12));
    pal.setColor(QPalette::AlternateBase, grey(0.16));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Button, grey(0.26));
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::BrightText, Qt::white);
    // 85 of 255 is one third, the same level as the top of the gradient on a chosen row in the
    // transparent table.
    pal.setColor(QPalette::Highlight, grey255(85));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::ToolTipBase, grey(0.1));
    pal.setColor(QPalette::ToolTipText, grey(0.9));
    pal.setColor(QPalette::PlaceholderText, grey(0.5));
    pal.setColor(QPalette::Light, grey(0.35));
    pal.setColor(QPalette::Midlight, grey(0.3));
    pal.setColor(QPalette::Mid, grey(0.2));
    pal.setColor(QPalette::Dark, grey(0.08));
    pal.setColor(QPalette::Shadow, Qt::black);
    pal.setColor(QPalette::Link, QColor(120, 170, 255));
    // The calls above set a role for all colour groups at once, so the disabled greys have to come
    // after them or they would be overwritten with white.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Disabled, role, grey(0.6));
    }
    return pal;
}

void install(QApplication& app)
{
    // The substitutions come before the first font is made, so that font lookups from here on take
    // them into account.
    installFontSubstitutions();
    QApplication::setFont(uiFont(13));
    // QApplication takes ownership of the style.
    QApplication::setStyle(new SheerStyle);
    app.setPalette(darkPalette());
    FocusRing::install(app);
    WheelFocusGuard::install(app);
}

} // namespace fm::look
