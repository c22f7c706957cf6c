// The template library and the option panels: the three library pages, a tile playing
// its preview, the one-type chooser closed and open, and the option panel host with the
// panel set of each edit type.
#include "gallery/Gallery.h"

#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Library/SinglePreviewController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

namespace {

// One controller is built on the first call and kept for the rest of the process, so the pages
// below all draw their items from the same catalogue.
std::shared_ptr<RenderController> catalogue()
{
    static auto shared = std::make_shared<RenderController>();
    return shared;
}

// Plays a tile's preview until its clock reaches `ticks` ticks, each frame rendered.
void playTile(QuartzPreviewController& panel, QuartzPreviewView* tile, int ticks)
{
    // The tile is entered through the panel, as the mouse would do it. The callers pair this with
    // didExitQuartzPreview, which they reach even when this function returns early.
    panel.didEnterQuartzPreview(tile);
    for (int i = 0; i < ticks; ++i) {
        // Frames are asked for one at a time: each pass waits up to 5 s until the tile can take a
        // request. A tile that stays busy ends the playing, and the caller then shoots whatever
        // the tile shows.
        if (!QTest::qWaitFor([&] { return tile->bCanRender(); }, 5000)) {
            return;
        }
        tile->updateRenderingImage();
    }
    // The loop waits before a request, not after it, so the last frame is still outstanding here.
    // The image is checked as well, so that the shot does not catch an empty tile.
    if (!QTest::qWaitFor([&] { return tile->bCanRender() && !tile->imgRenderingImage().isNull(); }, 5000)) {
        return;
    }
    QCoreApplication::processEvents();
}

void libraryPages(fm::gallery::Shots& shots)
{
    // One panel serves all six shots, so their order matters. The first is taken before any page
    // is switched and relies on the page the panel opens with; the later switches pass false so
    // that no animation is caught half-way.
    QuartzPreviewController panel(catalogue());
    panel.resize(330, 420);
    shots.shot(QStringLiteral("library-page-slideshow"), &panel);
    panel.quartzTransitionWithAnimation(false);
    shots.shot(QStringLiteral("library-page-transition"), &panel);
    panel.quartzTextWithAnimation(false);
    shots.shot(QStringLiteral("library-page-text"), &panel);

    // A transition half-way through and a title, each in its own tile.
    panel.quartzTransitionWithAnimation(false);
    // Type 3 goes with the transition page and type 4 with the text page. Index 1 is the second
    // tile, so each type needs at least two.
    playTile(panel, panel.tilesOfType(3)[1], 45);
    shots.shot(QStringLiteral("library-page-transition-hovered"), &panel);
    panel.didExitQuartzPreview(panel.tilesOfType(3)[1]);
    panel.quartzTextWithAnimation(false);
    playTile(panel, panel.tilesOfType(4)[1], 60);
    shots.shot(QStringLiteral("library-page-text-hovered"), &panel);
    panel.didExitQuartzPreview(panel.tilesOfType(4)[1]);
    // Still the text page, squeezed from 330 px wide to 90 at the same height.
    panel.resize(90, 420);
    shots.shot(QStringLiteral("library-page-text-narrow"), &panel);
}

void chooser(fm::gallery::Shots& shots)
{
    // Declared before the chooser, which is handed its address, so that it is destroyed after it.
    QuartzPreviewController panel(catalogue());
    SinglePreviewController chooser;
    chooser.setOQuartzPreviewController(&panel);
    chooser.setupWithQuartzType(3);
    chooser.updateWithTitle(QStringLiteral("Dissolve.qtz"));
    chooser.resize(260, 75);
    shots.shot(QStringLiteral("library-chooser-closed"), &chooser);
    chooser.updateWithTitle(QStringLiteral("Unknown.qtz"));
    shots.shot(QStringLiteral("library-chooser-unknown"), &chooser);
    chooser.updateWithTitle(QStringLiteral("Dissolve.qtz"));
    chooser.show();
    chooser.ppBtnQuartzItems()->showPopup();
    // The combo box keeps its list in a separate top-level window, reached through the view, so
    // the open list is shot on its own and not as part of the chooser.
    QWidget* popup = chooser.ppBtnQuartzItems()->view()->window();
    if (!QTest::qWaitFor([&] { return popup->isVisible(); }, 2000)) {
        return;
    }
    // The list is as tall as the screen lets it be; the shot shows its first eight rows,
    // so that 1x and 2x show the same.
    popup->resize(popup->width(), 8 * 55 + 20);
    // The height is now 8 * 55 + 20 = 460 px, whatever the screen allowed.
    shots.shot(QStringLiteral("library-chooser-open"), popup);
    chooser.ppBtnQuartzItems()->hidePopup();
}

void optionHost(fm::gallery::Shots& shots)
{
    // One host goes through five editing sessions. Each start is matched by endEditting before the
    // next item is handed over, so a new page state belongs between such a pair.
    QuartzPreviewController library(catalogue());
    ItemEditViewController host(&library);
    host.resize(270, 800);
    auto photo = PhotoLineItem::itemWithSourceImagePath({}, {});
    photo->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    auto card = PhotoLineItem::itemWithText(QStringLiteral("Card"));
    auto block = std::make_shared<SlideLineItem>();
    // Takes the first template of type 0, so the catalogue has to hold at least one.
    block->oSlideshowItem()->setStrSlideshowName(
        catalogue()->quartzItemsOfQuartzType(0).first()->strQuartzName());
    auto title = TextLineItem::itemWithText(QStringLiteral("Title"));
    title->updateTheInfoDic(catalogue()->informationOfQuartzType(4, 1));

    host.startEdittingPhotoLineItem(photo);
    shots.shot(QStringLiteral("editors-host-photo"), &host);
    host.panel(fm::editors::PanelKind::Transition)->vTopTitleView()->setBIsExpansion(false);
    // Lays the panels out at once, so the shot shows the closed panel in its final place.
    host.flushDisplayFrameWithAnimation(false);
    shots.shot(QStringLiteral("editors-host-photo-transition-closed"), &host);
    // Opened again before the session ends, which confines the closed state to the shot above.
    host.panel(fm::editors::PanelKind::Transition)->vTopTitleView()->setBIsExpansion(true);
    host.endEditting();
    host.startEdittingPhotoLineItem(card);
    shots.shot(QStringLiteral("editors-host-text-card"), &host);
    host.endEditting();
    host.startEdittingSlideLineItem(block);
    shots.shot(QStringLiteral("editors-host-block"), &host);
    host.endEditting();
    // The same photo as in the first session, now through the entry for a photo inside a block, so
    // the two shots differ by the panel set and not by the item.
    host.startEdittingSlideshowPhoto(photo);
    shots.shot(QStringLiteral("editors-host-photo-in-block"), &host);
    host.endEditting();
    host.startEdittingTextLineItem(title);
    shots.shot(QStringLiteral("editors-host-text-clip"), &host);
    host.endEditting();
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("library"), libraryPages);
FM_GALLERY_PAGE(QStringLiteral("library-chooser"), chooser);
FM_GALLERY_PAGE(QStringLiteral("editors"), optionHost);
