// The zoom slider (at its ends, in between, while dragged) and the template strip
// (each button pressed, none pressed).
#include "gallery/Gallery.h"

#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/Input/TemplateButtonBackView.h"
#include "Fenmoor/Source/View/Input/ZoomBackView.h"

#include <QTest>

namespace {

// Each case has its own backdrop and slider, so no value or drag carries over into the next shot.
void zoom(fm::gallery::Shots& shots)
{
    struct Case {
        const char* name;
        float value;
        bool dragging;
    };
    for (const Case& c : {Case {"min", 0.4f, false}, Case {"max", 1.0f, false}, Case {"middle", 0.7f, false},
             Case {"dragging", 0.55f, true}}) {
        BottomBackView back;
        back.resize(163, 30);
        ZoomBackView slider(&back);
        slider.move(10, 5);
        // The lower end equals the "min" case's value. In the span from 0.4 to 1.0, 0.7 lies
        // halfway and 0.55 a quarter of the way up.
        slider.setMinValue_(0.4f);
        slider.setFloatValue_(c.value);
        if (c.dragging) {
            // Press on the knob's place on the track and hold.
            const float x = slider.logic().knobCentreX();
            QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(int(x), slider.height() / 2));
        }
        shots.shot(QStringLiteral("look-input-zoom-%1").arg(QLatin1String(c.name)), &back);
        // The button stays down until the shot is taken. The knob's centre is read again here, as
        // the press may have moved it.
        if (c.dragging) {
            QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(int(slider.logic().knobCentreX()), 10));
        }
    }
}

void strip(fm::gallery::Shots& shots)
{
    const char* names[] = {"none", "slideshows", "transitions", "texts"};
    // Indexes names as well, so the bound must match that array; 0 skips the click.
    for (int pressed = 0; pressed < 4; ++pressed) {
        MidControlBackView back;
        back.resize(140, 36);
        TemplateButtonBackView s(&back);
        s.setGeometry(10, 3, 120, 30);
        if (pressed > 0) {
            // Aims at the middle of a 40-pixel third of the 120-pixel strip: x is 20, 60 or 100
            // for pressed 1, 2 or 3.
            QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(40 * (pressed - 1) + 20, 15));
        }
        shots.shot(QStringLiteral("look-input-strip-%1").arg(QLatin1String(names[pressed])), &back);
    }
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("look-inputs-zoom"), zoom);
FM_GALLERY_PAGE(QStringLiteral("look-inputs-strip"), strip);
