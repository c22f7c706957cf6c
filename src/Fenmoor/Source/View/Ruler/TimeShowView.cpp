/*
 * Paints the play-time readout, the timeline's scroll bar and a control bar's background. The
 * pictures are drawn by code and registered under names during static initialisation; the widgets
 * later fetch them by those names, so a name changed in one place must change in the other. The
 * readout stores seconds and splits them into digits again at each paint. The scroll bar gets its
 * own style, whose rectangles serve both the painting and the mouse handling, so the knob seen is
 * the knob that is grabbed.
 */
#include "TimeShowView.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace ruler {

namespace {

using fm::look::grey;

// Eight digits of 11 points and three marks of 5 make 8 * 11 + 3 * 5 = 103 points; started at x 24
// the time ends at 127, inside the 150-point field.
constexpr QSizeF kDigitSize(11, 16);

// The time display's pictures: light digits, the colon and the dot, and a dark field.
const bool kTimePicturesRegistered = [] {
    for (int d = 0; d <= 9; ++d) {
        fm::look::registerImage(
            QStringLiteral("Time_%1.png").arg(d), kDigitSize, [d](QPainter& p, const QSizeF& s) {
                p.setPen(QColor(150, 220, 255));
                p.setFont(fm::look::uiFont(13, true));
                p.drawText(QRectF(QPointF(0, 0), s), Qt::AlignCenter, QString::number(d));
            });
    }
    // Gives a drawing function for one round dot with its top at y, centred across the picture: at
    // 5 points wide it covers x 1.25 to 3.75. The colon is two such dots.
    const auto mark = [](double y) {
        return [y](QPainter& p, const QSizeF& s) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(150, 220, 255));
            p.drawEllipse(QRectF(s.width() / 2 - 1.25, y, 2.5, 2.5));
        };
    };
    fm::look::registerImage(
        QStringLiteral("Time_Sep.png"), QSizeF(5, 16), [mark](QPainter& p, const QSizeF& s) {
            mark(4.5)(p, s);
            mark(10.5)(p, s);
        });
    // The dot sits on the digits' baseline.
    fm::look::registerImage(QStringLiteral("Time_Dot.png"), QSizeF(5, 16), mark(10));
    fm::look::registerImage(
        QStringLiteral("TimeBack.png"), QSizeF(150, 34), [](QPainter& p, const QSizeF& s) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(grey(0.3), 1));
            p.setBrush(grey(0.06));
            // Inset by half a point so that the 1-point outline, centred on the edge, stays wholly
            // inside the picture.
            p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), s - QSizeF(1, 1)), 5, 5);
        });
    // The value carries nothing; the constant exists so that its initialiser runs the
    // registrations.
    return true;
}();

// The scroller's pictures: a faint slot and a light knob, both with round caps.
void registerScrollerPart(const QString& name, bool knob, bool vertical, int part)
{
    // Caps are 6 points long and the fill 1, as the fill gets stretched. All are 11 across, which
    // leaves a point clear on either side of the 9-point bar.
    const QSizeF size = vertical ? QSizeF(11, part == 1 ? 1 : 6) : QSizeF(part == 1 ? 1 : 6, 11);
    fm::look::registerImage(name, size, [knob, vertical, part](QPainter& p, const QSizeF& s) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(knob ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 60));
        // The whole rounded bar, of which this is the start cap, the fill or the end cap.
        const double thick = 9, length = 12;
        QRectF bar = vertical ? QRectF(1, 0, thick, length) : QRectF(0, 1, length, thick);
        // The fill is square-ended and covers the picture's full length, so stretching it leaves
        // no gap beside the caps.
        if (part == 1) {
            p.fillRect(
                vertical ? QRectF(1, 0, thick, s.height()) : QRectF(0, 1, s.width(), thick), p.brush());
            return;
        }
        // The bar is 12 long, twice a cap, so a cap picture shows half of it and cuts off the
        // rest. For the end cap the bar moves by 6 - 12 = -6, which brings its last 6 points into
        // view.
        if (part == 2) {
            bar.translate(vertical ? QPointF(0, s.height() - length) : QPointF(s.width() - length, 0));
        }
        p.drawRoundedRect(bar, thick / 2, thick / 2);
    });
}

// Parts 0, 1 and 2 are start cap, fill and end cap. The suffixes must match those
// drawThreePartAlong() appends to the base name.
const bool kScrollerRegistered = [] {
    for (const bool knob : {true, false}) {
        const QString kind = knob ? QStringLiteral("Knob") : QStringLiteral("Slot");
        const QString base = QStringLiteral("TransparentScroller") + kind;
        registerScrollerPart(base + QStringLiteral("Top.tif"), knob, true, 0);
        registerScrollerPart(base + QStringLiteral("VerticalFill.tif"), knob, true, 1);
        registerScrollerPart(base + QStringLiteral("Bottom.tif"), knob, true, 2);
        registerScrollerPart(base + QStringLiteral("Left.tif"), knob, false, 0);
        registerScrollerPart(base + QStringLiteral("HorizontalFill.tif"), knob, false, 1);
        registerScrollerPart(base + QStringLiteral("Right.tif"), knob, false, 2);
    }
    return true;
}();

// A three-part picture along either direction.
void drawThreePartAlong(QPainter& p, const QRectF& rect, const QString& base, bool vertical, qreal dpr)
{
    const auto image = [&](const char* part) { return fm::look::image(base + QLatin1String(part), dpr); };
    if (!vertical) {
        fm::look::drawThreePart(p, rect, image("Left.tif"), image("HorizontalFill.tif"), image("Right.tif"));
        return;
    }
    // Top cap, fill stretched between, bottom cap; all as wide as the rectangle.
    const QImage top = image("Top.tif"), fill = image("VerticalFill.tif"), bottom = image("Bottom.tif");
    // Caps keep their own length and only the fill gives way. In a rectangle 10 high with 6-point
    // caps the fill would be -2, so it is held at 0 and the bottom cap overlaps the top one by 2.
    const double topH = fm::look::pointSize(top).height(), bottomH = fm::look::pointSize(bottom).height();
    p.drawImage(QRectF(rect.x(), rect.y(), rect.width(), topH), top);
    p.drawImage(
        QRectF(rect.x(), rect.y() + topH, rect.width(), std::max(0.0, rect.height() - topH - bottomH)), fill);
    p.drawImage(QRectF(rect.x(), rect.bottom() - bottomH, rect.width(), bottomH), bottom);
}

// The scroller's geometry: no arrow buttons; the groove is the whole bar and the knob,
// as long as the page's share of the whole, runs along all of it.
class ScrollerStyle final : public QProxyStyle {
public:
    ScrollerStyle()
        : QProxyStyle(QStringLiteral("Fusion"))
    { }

    // The least knob length is reported here as well as applied in subControlRect(), so style code
    // that asks for the metric agrees with the rectangles.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarExtent) {
            return CustomScroller::kThickness;
        }
        if (metric == PM_ScrollBarSliderMin) {
            return CustomScroller::kLeastKnobLength;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // Sub-page, knob and add-page areas tile the bar without gap or overlap. With length 300,
    // range 0 to 200, page step 100 and position 50, the knob is 300 * 100 / 300 = 100 long and
    // starts at 50, so the areas are 0-50, 50-150 and 150-300.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
        const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
        const QRect r = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? r.width() : r.height();
        // Worked in 64 bits, since both the range and length * pageStep can exceed an int. With
        // nothing to scroll the knob takes the whole length.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        int knobLength = range > 0 ? int(qint64(length) * bar->pageStep / (range + bar->pageStep)) : length;
        // std::clamp needs its lower bound no greater than the upper, hence the inner min: a bar
        // 12 long gets a knob of 12, not 20.
        knobLength = std::clamp(knobLength, std::min(length, CustomScroller::kLeastKnobLength), length);
        const int knobAt = QStyle::sliderPositionFromValue(
            bar->minimum, bar->maximum, bar->sliderPosition, length - knobLength, bar->upsideDown);
        // A span along the bar, from `from` for `count` pixels.
        const auto along = [&](int from, int count) {
            return horizontal ? QRect(r.x() + from, r.y(), count, r.height())
                              : QRect(r.x(), r.y() + from, r.width(), count);
        };
        switch (part) {
        // Empty rectangles leave the arrows neither room nor a place to be pressed.
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine:
            return {};
        case SC_ScrollBarGroove:
            return r;
        case SC_ScrollBarSlider:
            return along(knobAt, knobLength);
        case SC_ScrollBarSubPage:
            return along(0, knobAt);
        case SC_ScrollBarAddPage:
            return along(knobAt + knobLength, length - knobAt - knobLength);
        default:
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }
};

} // namespace

// --- time display ---

TimeShowView::TimeShowView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Play time"));
    const qreal dpr = devicePixelRatioF();
    std::array<QImage, 10> digits;
    for (int d = 0; d <= 9; ++d) {
        digits[static_cast<size_t>(d)] = fm::look::image(QStringLiteral("Time_%1.png").arg(d), dpr);
    }
    setPictures(digits, fm::look::image(QStringLiteral("Time_Sep.png"), dpr),
        fm::look::image(QStringLiteral("Time_Dot.png"), dpr));
    backImage_ = fm::look::image(QStringLiteral("TimeBack.png"), dpr);
}

void TimeShowView::setPictures(
    const std::array<QImage, 10>& digits, const QImage& separator, const QImage& dot)
{
    aryDigitalImage_ = digits;
    timeSepImage_ = separator;
    timeDotImage_ = dot;
    // Digit 0 sets the size at which all ten digits are drawn; the marks are measured one by one
    // when painted.
    digitalSize_ = fm::look::pointSize(digits[0]);
    update();
}

void TimeShowView::setBackImage(const QImage& image)
{
    backImage_ = image;
    update();
}

void TimeShowView::setShowTime(float seconds)
{
    // Written so that NaN, for which the comparison is false, becomes 0 just as a negative time
    // does.
    showTime_value_ = seconds > 0.0f ? seconds : 0.0f;
    update();
}

// Truncates at each step and never rounds up. 3725.5 s gives 1 hour, 62 % 60 = 2 minutes, 3725 %
// 60 = 5 seconds and 50 hundredths, so positions 0 to 7 read 0 1 0 2 0 5 5 0.
int TimeShowView::digitForTime(float seconds, int position)
{
    const float t = seconds > 0.0f ? seconds : 0.0f;
    const auto whole = [](float v) { return static_cast<long long>(v); };
    const long long hours = whole(t / 60.0f / 60.0f);
    const long long minutes = whole(t / 60.0f) % 60;
    const long long secs = whole(t) % 60;
    const long long hundredths = whole((t - static_cast<float>(whole(t))) * 100.0f) % 100;
    switch (position) {
    case 0:
        // For 123 hours, 12 % 10 gives 2 and the next position 3, so every result stays a single
        // digit, as the picture lookup needs.
        return static_cast<int>(hours / 10 % 10);
    case 1:
        return static_cast<int>(hours % 10);
    case 2:
        return static_cast<int>(minutes / 10);
    case 3:
        return static_cast<int>(minutes % 10);
    case 4:
        return static_cast<int>(secs / 10);
    case 5:
        return static_cast<int>(secs % 10);
    case 6:
        return static_cast<int>(hundredths / 10);
    case 7:
        return static_cast<int>(hundredths % 10);
    default:
        return 0;
    }
}

QString TimeShowView::textForTime(float seconds)
{
    QString text;
    for (int i = 0; i < 8; ++i) {
        text += QChar('0' + digitForTime(seconds, i));
        if (i == 1 || i == 3) {
            text += QChar(':');
        } else if (i == 5) {
            text += QChar('.');
        }
    }
    return text;
}

QImage TimeShowView::getImageForPointNum(int position) const
{
    return aryDigitalImage_[static_cast<size_t>(digitForTime(showTime_value_, position))];
}

void TimeShowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!backImage_.isNull()) {
        p.drawImage(QRectF(rect()), backImage_);
    }
    // pointStart_ is y-up: the digits' bottom edge 9 above the view's bottom.
    float x = static_cast<float>(pointStart_.x());
    // Turned into a distance from the top: a view 34 high with digits 16 high gives 34 - 9 - 16 =
    // 9.
    const double top = height() - pointStart_.y() - digitalSize_.height();
    const auto put = [&](const QImage& image, const QSizeF& size) {
        if (!image.isNull()) {
            p.drawImage(QRectF(QPointF(x, top), size), image);
        }
        // Advances even when the picture is null, so a missing digit leaves a gap and those after
        // it keep their places.
        x += static_cast<float>(size.width());
    };
    for (int i = 0; i < 8; ++i) {
        put(getImageForPointNum(i), digitalSize_);
        if (i == 1 || i == 3) {
            put(timeSepImage_, fm::look::pointSize(timeSepImage_));
        } else if (i == 5) {
            put(timeDotImage_, fm::look::pointSize(timeDotImage_));
        }
    }
}

// --- scroller ---

CustomScroller::CustomScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    auto* style = new ScrollerStyle;
    // setStyle() does not take ownership, so the scroller is made the style's parent and deletes
    // it.
    style->setParent(this);
    setStyle(style);
    setValue(0);
}

bool CustomScroller::isVerticalFor(const QSize& size)
{
    // The height is tested first to avoid dividing by zero; a size without height counts as
    // horizontal.
    return size.height() > 0 && static_cast<double>(size.width()) / size.height() < 1.0;
}

void CustomScroller::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0.53, 0.53, 0.53, 0.555));
    const bool vertical = isVertical();
    const qreal dpr = devicePixelRatioF();
    drawThreePartAlong(p, QRectF(rect()), QStringLiteral("TransparentScrollerSlot"), vertical, dpr);
    QStyleOptionSlider option;
    // Copies the range, page step and slider position into the option; the style works out the
    // knob from these alone.
    initStyleOption(&option);
    const QRect knob
        = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // When there is nothing to scroll the knob would fill the bar, so only the slot is shown.
    if (knob.isValid() && maximum() > minimum()) {
        drawThreePartAlong(p, QRectF(knob), QStringLiteral("TransparentScrollerKnob"), vertical, dpr);
    }
}

// --- bar background ---

VideoRecordControlBackView::VideoRecordControlBackView(QWidget* parent)
    : QWidget(parent)
{ }

void VideoRecordControlBackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double w = width(), h = height();
    fm::look::fillVerticalGradient(p, QRectF(0, 0, w, h), grey(0.2), grey(0.12));
    // Line centres lie on half points so that each line covers one whole row: h - 0.5 is the top
    // row and h - 1.5 the one below it.
    fm::look::lineYUp(p, h, {0, h - 0.5}, {w, h - 0.5}, grey(0.2));
    fm::look::lineYUp(p, h, {0, h - 1.5}, {w, h - 1.5}, Qt::black);
}

} // namespace ruler
