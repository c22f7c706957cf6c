#pragma once
// SheerStyle: the application's dark look as one QProxyStyle over Fusion. Controls that
// sit on the drawn dark backgrounds take a transparent variant, chosen per widget with
// setVariant() (the dynamic property "sheerVariant"):
//
//   Button        push button from three-part images, 12.5-point white title, 0.6 disabled
//   Button2       the same with an 11-point title
//   CustomButton  the same images; title at the widget's own font size, white even disabled
//   PopUp         QComboBox (or a QPushButton with a menu: a pull-down) from three-part
//                 images, 13-point title
//   PopUp2        the same with an 11.5-point title, placed lower
//   Checkbox      QCheckBox from four box images; bold 12.5-point title with a shadow and
//                 no smoothing; the box at 0.6 opacity while disabled; mixed shows on
//
// A pop-up that pulls down (a QPushButton with a menu, or a QComboBox with the property
// "sheerPullDown" set) uses the pull-down right cap. A QComboBox with the property
// "sheerScrollingList" set opens as a list of its maxVisibleItems rows that scrolls, as
// wide as itself, below or above it, instead of a menu of all its entries as wide as the
// widest: a list of hundreds (the installed fonts) keeps one size on every machine. A push button whose
// property "sheerTemplateIcon" is set draws its icon tinted with the title colour. The transparent table is
// its own view (SheerTransparentTableView). Widgets without a variant are drawn by Fusion in the look's dark
// palette (install()). The keyboard focus of every control is the look's focus ring (FocusRing, drawn as the
// style's focus frame); the style draws no focus marks of its own but a view's current item.
//
// Threads: GUI thread only.

#include <QProxyStyle>

class QApplication;

namespace fm::look {

enum class SheerVariant { None = 0, Button, Button2, CustomButton, PopUp, PopUp2, Checkbox };

inline constexpr const char* kVariantProperty = "sheerVariant";
inline constexpr const char* kScrollingListProperty = "sheerScrollingList";

void setVariant(QWidget* widget, SheerVariant variant);
SheerVariant variantOf(const QWidget* widget);

// The title colour of a transparent control: white, or white level 0.6 when disabled
// (the custom button stays white).
QColor interiorColor(SheerVariant variant, bool enabled);

class SheerStyle : public QProxyStyle {
    Q_OBJECT
public:
    SheerStyle();

    void polish(QWidget* widget) override;
    void polish(QPalette& palette) override;
    void drawPrimitive(
        PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
    void drawControl(
        ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
    void drawComplexControl(
        ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const override;
    QRect subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const override;
    QRect subControlRect(
        ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc, const QWidget* w) const override;
    QSize sizeFromContents(
        ContentsType ct, const QStyleOption* opt, const QSize& size, const QWidget* w) const override;
    int pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const override;
    int styleHint(
        StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* returned) const override;
};

// The dark palette of the look.
QPalette darkPalette();

// Installs the look on the application: font substitutions, the system font, the style,
// the palette, the focus ring and the wheel's rule (WheelFocusGuard). Call once, after the
// QApplication is made and before any window.
void install(QApplication& app);

} // namespace fm::look
