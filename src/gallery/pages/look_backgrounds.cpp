// The window background views at the sizes the main window gives them.
#include "gallery/Gallery.h"

#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"

#include <memory>

namespace {

void backgrounds(fm::gallery::Shots& shots)
{
    // Returns the widget it resized, so the size can be given inside the shot call and is in place
    // before the picture is taken.
    auto sized = [](QWidget* w, int width, int height) {
        w->resize(width, height);
        return w;
    };
    {
        WndTitleBackView v;
        v.setWndTitle(QStringLiteral("Fenmoor - Summer by the Sea"));
        shots.shot(QStringLiteral("look-background-wndtitle"), sized(&v, 480, 25));
        // The same view is reused for all three titles, so each one, the empty one included,
        // replaces the title before it.
        v.setWndTitle(QString());
        shots.shot(QStringLiteral("look-background-wndtitle-untitled"), sized(&v, 480, 25));
        v.setWndTitle(QStringLiteral("A title much wider than the strip that shows it"));
        shots.shot(QStringLiteral("look-background-wndtitle-wide-tall"), sized(&v, 220, 40));
    }
    {
        MediaSourceBackView v;
        shots.shot(QStringLiteral("look-background-mediasource"), sized(&v, 300, 200));
    }
    {
        PlayAreaBackView v;
        shots.shot(QStringLiteral("look-background-playarea"), sized(&v, 400, 225));
    }
    {
        TimeLineBackView v;
        shots.shot(QStringLiteral("look-background-timeline"), sized(&v, 480, 250));
        // Resizes the same view from 250 to 100 high, to show its drawing in a low window.
        shots.shot(QStringLiteral("look-background-timeline-low"), sized(&v, 480, 100));
    }
    {
        MidControlBackView v;
        shots.shot(QStringLiteral("look-background-midcontrol"), sized(&v, 480, 36));
    }
    {
        BottomBackView v;
        shots.shot(QStringLiteral("look-background-bottom"), sized(&v, 480, 30));
    }
    {
        TopMediaBackView v;
        shots.shot(QStringLiteral("look-background-topmedia"), sized(&v, 300, 32));
    }
    {
        // Four tab plates on the media panel's strip, the second chosen.
        TopMediaBackView strip;
        strip.resize(200, 32);
        // Each plate has two owners, this array and its parent strip. The array is declared after
        // the strip and goes first, and each plate then leaves the strip's children, so none is
        // deleted twice.
        std::unique_ptr<TopItemBackView> items[4];
        for (int i = 0; i < 4; ++i) {
            items[i] = std::make_unique<TopItemBackView>(&strip);
            // The plates start at 8, 56, 104 and 152. Each is 40 wide, which leaves gaps of 8, and
            // the last ends at 192, 8 short of the strip's edge.
            items[i]->setGeometry(8 + i * 48, 4, 40, 24);
            items[i]->setIsChoose_(i == 1);
        }
        shots.shot(QStringLiteral("look-background-topitems"), &strip);
    }
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("look-backgrounds"), backgrounds);
