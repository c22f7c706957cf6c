// The filter, mask, slideshow theme and background panels on fixture items, open and
// collapsed; the background in each colour kind and in image mode (with a picture and
// without).
#include "gallery/Gallery.h"

#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/FilterViewController.h"
#include "Fenmoor/Timeline/Edit/MaskItem.h"
#include "Fenmoor/Timeline/Edit/MaskViewController.h"
#include "Fenmoor/Timeline/Edit/Panel/TopTitleView.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGViewController.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowViewController.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace {

constexpr int kPanelWidth = 260;

std::shared_ptr<RenderController> catalogue()
{
    // Built on the first call and then kept until the program ends. Both the preview library and
    // the theme name in theme() draw on this one controller.
    static auto shared = std::make_shared<RenderController>();
    return shared;
}

// Shown with no field taking the focus (its text cursor would show in the picture).
void showUnfocused(OptionPanel& panel)
{
    panel.show();
    // The focus change that follows show() may arrive through the event loop, so pending events
    // are handled before asking who has the focus. focusWidget() is null when no widget has it,
    // and then there is nothing to clear.
    QApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
}

// Open at its full height, then collapsed to its header.
void openAndCollapsed(fm::gallery::Shots& shots, const QString& name, OptionPanel& panel)
{
    // Read once while the panel is expanded and used again at the end, when the flag and the
    // height are both put back. The caller can therefore go on shooting the same panel, as
    // background() does.
    const int open = panel.vTopTitleView()->iBackViewHight();
    panel.resize(kPanelWidth, open);
    showUnfocused(panel);
    shots.shot(QStringLiteral("option-panel-%1-open").arg(name), &panel);
    panel.vTopTitleView()->setBIsExpansion(false);
    panel.resize(kPanelWidth, 20);
    shots.shot(QStringLiteral("option-panel-%1-collapsed").arg(name), &panel);
    panel.vTopTitleView()->setBIsExpansion(true);
    panel.resize(kPanelWidth, open);
}

void pictureItems(fm::gallery::Shots& shots)
{
    {
        FilterViewController panel;
        auto item = std::make_shared<FilterItem>();
        // The item gets its values before editing starts, so the panel opens on them.
        item->setDSaturation(0.35);
        item->setDBrightness(0.12);
        item->setDContrast(2.5);
        panel.startEdittingFilterItem(item);
        openAndCollapsed(shots, QStringLiteral("filter"), panel);
    }
    {
        MaskViewController panel;
        // The display size is given to the panel before the mask item is, so it is already known
        // when editing starts.
        panel.updateDisplaySize(QSizeF(1280, 720));
        auto item = std::make_shared<MaskItem>();
        item->setDX(0.5);
        item->setDWidth(0.5);
        panel.startEdittingMaskItem(item);
        openAndCollapsed(shots, QStringLiteral("mask"), panel);
    }
}

void theme(fm::gallery::Shots& shots)
{
    // One library serves both rounds of the loop and, being declared outside it, outlives the
    // panels that hold a pointer to it.
    QuartzPreviewController library(catalogue());
    // The round with a border gives the open and collapsed pictures, and the round without gives a
    // single open one, so the page makes three shots.
    for (const bool border : {true, false}) {
        SlideshowViewController panel;
        panel.setOQuartzPreviewController(&library);
        auto item = std::make_shared<SlideshowItem>();
        // The name is looked up in the same catalogue that backs the library, not written out
        // here. Were the QuartzName entry absent, toString() would give an empty name.
        item->setStrSlideshowName(
            catalogue()->informationOfQuartzType(0, 1u).value(QStringLiteral("QuartzName")).toString());
        item->setDDuration(6.5);
        item->setBBorderEnable(border);
        // Colour and ratio are set in both rounds, so the two open pictures differ in the enable
        // flag alone.
        item->setClBorderColor(QColor(230, 200, 120));
        item->setDBorderRatio(0.3);
        panel.startEdittingSlideshowItem(item);
        if (border) {
            openAndCollapsed(shots, QStringLiteral("slideshow"), panel);
        } else {
            panel.resize(kPanelWidth, panel.vTopTitleView()->iBackViewHight());
            showUnfocused(panel);
            shots.shot(QStringLiteral("option-panel-slideshow-no-border"), &panel);
        }
    }
}

// Returns the path it was given, so the call can stand directly as the argument of
// setStrImagePath. The hill is centred at y 220, below the 200-pixel edge, with a vertical radius
// of 90, so its top is at y 130.
QString writePicture(const QString& path)
{
    QImage img(320, 200, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(230, 190, 140));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(40, 90, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(100, 220), 160, 90);
    // The painter is ended before the image is saved, so all its drawing is finished by then.
    p.end();
    img.save(path, "PNG");
    return path;
}

void background(fm::gallery::Shots& shots)
{
    // The position in this list is the number passed to setEnumColorType, so the names must stay
    // in the order of those numbers.
    const char* kinds[] = {"none", "single", "vertical", "horizontal"};
    for (int kind = 0; kind < 4; ++kind) {
        SlideshowBGViewController panel;
        auto item = std::make_shared<SlideshowBGItem>();
        item->setEnumColorType(kind);
        // Every kind gets all three colours, whichever of them it uses, so the items differ only
        // in colour type and in the enable flag below.
        item->setClSingleColor(QColor(40, 110, 170));
        item->setClGradientColorFrom(QColor(240, 200, 60));
        item->setClGradientColorTo(QColor(30, 140, 90));
        // Switched off for kind 2 alone, so the "vertical" picture also stands for a disabled
        // background.
        item->setBBackEnable(kind != 2);
        panel.startEdittingSlideshowBGItem(item);
        if (kind == 3) {
            openAndCollapsed(shots, QStringLiteral("background"), panel);
        }
        // Repeats the size for kind 3, which openAndCollapsed has already restored; for the other
        // kinds this is where the panel gets its height.
        panel.resize(kPanelWidth, panel.vTopTitleView()->iBackViewHight());
        showUnfocused(panel);
        shots.shot(QStringLiteral("option-panel-background-%1").arg(QLatin1String(kinds[kind])), &panel);
    }
    // Declared outside the loop, so the picture file is still there while the panel is shown and
    // shot.
    QTemporaryDir dir;
    for (const bool withPicture : {true, false}) {
        SlideshowBGViewController panel;
        auto item = std::make_shared<SlideshowBGItem>();
        item->setEnumBackgroundType(1);
        // Without a picture the path is simply left unset. The file from the first round still
        // exists then, but the new item does not refer to it.
        if (withPicture) {
            item->setStrImagePath(writePicture(dir.filePath(QStringLiteral("sky.png"))));
        }
        panel.startEdittingSlideshowBGItem(item);
        panel.resize(kPanelWidth, panel.vTopTitleView()->iBackViewHight());
        showUnfocused(panel);
        // Gives "option-panel-background-image" with a picture and
        // "option-panel-background-image-empty" without.
        shots.shot(QStringLiteral("option-panel-background-image%1")
                       .arg(withPicture ? QString() : QStringLiteral("-empty")),
            &panel);
    }
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("option-panels-picture"), pictureItems);
FM_GALLERY_PAGE(QStringLiteral("option-panels-theme"), theme);
FM_GALLERY_PAGE(QStringLiteral("option-panels-background"), background);
