// Editing a title: the text placement editor over a still frame (centred, moved low and
// left, a long text, at the edge of its range), the text panels of a text clip and a
// text card and the text template panel, open and collapsed, with the font menu open,
// and the main window editing a show's title.
#include "gallery/Gallery.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Library/SinglePreviewController.h"
#include "Fenmoor/Shell/TimelinePorts.h"
#include "Fenmoor/Template/TextEditViewController.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Edit/Panel/TopTitleView.h"
#include "Fenmoor/Timeline/Edit/TemplateItem.h"
#include "Fenmoor/Timeline/Edit/TemplateViewController.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A still frame of a movie: a harbour at dusk.
QImage stillFrame()
{
    // 640 x 360 has the same 16:9 shape as the 1280 x 720 display size that textEditor sets. The
    // gradient fill covers the whole image, which matters because a new QImage starts with
    // undefined pixels.
    QImage img(640, 360, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(40, 60, 120));
    sky.setColorAt(0.6, QColor(210, 130, 90));
    // The two stops lie 0.01 apart, which is under 4 px of 360, so sky turns to water in a nearly
    // hard horizon at about y = 216.
    sky.setColorAt(0.61, QColor(30, 50, 80));
    sky.setColorAt(1, QColor(10, 20, 40));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 30));
    // Both blocks end at y = 220 (170 + 50 and 160 + 60), just below the horizon. The disc has its
    // centre at 205 and a radius of 30, so it straddles the horizon.
    p.drawRect(60, 170, 120, 50);
    p.drawRect(420, 160, 160, 60);
    p.setBrush(QColor(250, 200, 120));
    p.drawEllipse(QPointF(320, 205), 30, 30);
    return img;
}

// Makes a clip with the look and place of one state. The positions are fractions of the frame with
// y counted upwards: 0.5, 0.5 is the centre and 0.2, 0.15 is low and to the left.
std::shared_ptr<TextLineItem> title(const QString& text, double x, double y, double size, const QColor& color)
{
    auto clip = TextLineItem::itemWithText(text);
    clip->oTextItem()->setDFontSize(size);
    clip->oTextItem()->setClFontColor(color);
    clip->setDPositionX(x);
    clip->setDPositionY(y);
    return clip;
}

void textEditor(fm::gallery::Shots& shots)
{
    // The table holds the clips, so they outlive the editors made in the loop. The wide area is
    // the one that is not 16:9: a 1280 x 720 picture fits 760 x 360 at 640 x 360, with 120 px of
    // width left over. The edge state uses 1.0, 0.0, the bottom right end of the range.
    struct State {
        const char* name;
        QSize area;
        std::shared_ptr<TextLineItem> clip;
    } states[] = {
        {"editors-text-editor", QSize(640, 360),
            title(QStringLiteral("Harbour Lights"), 0.5, 0.5, 60, Qt::white)},
        {"editors-text-editor-moved", QSize(640, 360),
            title(QStringLiteral("Harbour Lights"), 0.2, 0.15, 40, QColor(255, 60, 50))},
        {"editors-text-editor-wide-area", QSize(760, 360),
            title(QStringLiteral("A long evening by the water"), 0.5, 0.8, 36, QColor(255, 230, 120))},
        {"editors-text-editor-edge", QSize(640, 360), title(QStringLiteral("Edge"), 1.0, 0.0, 48, Qt::white)},
    };
    for (State& s : states) {
        QWidget area;
        // Whatever the editor leaves bare shows this dark grey instead of the style's own window
        // colour.
        area.setAutoFillBackground(true);
        QPalette pal = area.palette();
        pal.setColor(QPalette::Window, QColor(31, 31, 31));
        area.setPalette(pal);
        area.resize(s.area);
        // The area is the editor's parent and deletes it at the end of each pass, so no state
        // carries over into the next shot.
        auto* editor = new TextEditViewController(&area);
        editor->updateDisplaySize(QSizeF(1280, 720));
        editor->startEdittingTextLineItem(s.clip);
        editor->updateBackgroundImage(stillFrame());
        shots.shot(QString::fromLatin1(s.name), &area);
    }
}

// Makes a text item with no clip around it, which is enough for the panels that edit nothing but
// the text.
std::shared_ptr<TextItem> textItem(const QString& text, const QString& font)
{
    auto item = std::make_shared<TextItem>();
    item->setStrContent(text);
    item->setStrFontName(font);
    item->setClFontColor(QColor(255, 210, 80));
    return item;
}

// Leaves the panel closed and 20 px high and does not open it again, so this has to be the last
// shot taken of a panel.
void collapsed(fm::gallery::Shots& shots, const QString& name, OptionPanel& panel)
{
    panel.vTopTitleView()->setBIsExpansion(false);
    panel.resize(panel.width(), 20);
    shots.shot(name, &panel);
}

void textPanels(fm::gallery::Shots& shots)
{
    {
        // Each block has its own panel, gone before the next one is made.
        NormalTextViewController panel;
        panel.resize(260, 219);
        panel.startEdittingTextItem(
            textItem(QStringLiteral("Harbour Lights"), QStringLiteral("DejaVu Serif")));
        shots.shot(QStringLiteral("editors-panel-text-clip"), &panel);
        panel.ppBtnFontName()->showPopup();
        QWidget* popup = panel.ppBtnFontName()->view()->window();
        // The list lays its scroll bar out once it shows, when the fonts outnumber its rows.
        QComboBox* fonts = panel.ppBtnFontName();
        QAbstractItemView* list = fonts->view();
        // A scroll bar is expected only when the fonts outnumber the rows: with 40 fonts and 10
        // rows the wait below also checks the layout, with 6 fonts a visible popup is enough.
        const bool scrolls = fonts->count() > fonts->maxVisibleItems();
        if (QTest::qWaitFor(
                [&] {
                    // Until the bar is laid out the viewport still takes the full width, so the
                    // sum is too large. With 200 px of contents and a 14 px bar it is 200 + 14 =
                    // 214 before and 186 + 14 = 200 after.
                    return popup->isVisible()
                        && (!scrolls
                            || list->viewport()->width() + list->verticalScrollBar()->width()
                                <= list->contentsRect().width());
                },
                2000)) {
            shots.shot(QStringLiteral("editors-panel-text-font-menu-open"), popup);
        } else {
            // The failure goes under the name the shot would have had, and the page carries on
            // with its other panels.
            shots.fail(
                QStringLiteral("editors-panel-text-font-menu-open"), QStringLiteral("the menu did not open"));
        }
        // Reached whether or not the menu opened, so the panel is free of its popup before it gets
        // another item.
        panel.ppBtnFontName()->hidePopup();
        panel.endEditting();
        // A second session on the same panel, begun only after the first has ended. It asks for
        // the default text font, which the shot's name takes to be absent.
        panel.startEdittingTextItem(textItem(QStringLiteral("Lucida title"), kDefaultTextFontName));
        shots.shot(QStringLiteral("editors-panel-text-clip-absent-font"), &panel);
        collapsed(shots, QStringLiteral("editors-panel-text-clip-collapsed"), panel);
    }
    {
        PhotoTextViewController panel;
        panel.resize(260, 200);
        panel.startEdittingTextItem(textItem(QStringLiteral("Text Here"), QStringLiteral("DejaVu Sans")));
        shots.shot(QStringLiteral("editors-panel-text-card"), &panel);
        collapsed(shots, QStringLiteral("editors-panel-text-card-collapsed"), panel);
    }
    {
        auto catalogue = std::make_shared<RenderController>();
        // The panel below is given this library's address, so the library is declared first and
        // destroyed last.
        QuartzPreviewController library(catalogue);
        TemplateViewController panel;
        panel.setOQuartzPreviewController(&library);
        panel.resize(260, 176);
        auto clip = TextLineItem::itemWithText(QStringLiteral("Title"));
        clip->updateTheInfoDic(catalogue->informationOfQuartzType(4, 1));
        // Set after the template's information has been applied, so that 2.5 is the value the
        // panel receives.
        clip->oTemplateItem()->setDMoveOutDuration(2.5);
        panel.startEdittingTemplateItem(clip->oTemplateItem());
        shots.shot(QStringLiteral("editors-panel-template"), &panel);
        collapsed(shots, QStringLiteral("editors-panel-template-collapsed"), panel);
    }
}

// The launched application editing the title of a show: the text editor over the play
// area, the text panels in the media panel's place.
void inTheWindow(fm::gallery::Shots& shots)
{
    // The shot and every failure use this one name, so the page reports under it whichever way it
    // ends.
    const QString name = QStringLiteral("main-window-text-editing");
    QTemporaryDir scratch;
    const QStringList photos
        = fmtest::makePhotos(scratch.filePath(QStringLiteral("media")), 2, QSize(640, 480));
    // The scratch directory is declared before the show that works in it, so it is removed only
    // after the window is gone.
    fmtest::ShowWindow show(scratch.path());
    // The steps build on each other and stop at the first that fails: photos on disk, the launched
    // window, the photos in the show, then the text.
    if (photos.isEmpty() || !show.launch() || !show.importPhotos(photos) || !show.addText()) {
        shots.fail(name, QStringLiteral("the show could not be made"));
        return;
    }
    MainWndController& window = show.window();
    window.resize(MainWndController::kLargeWidth, MainWndController::kLargeHeight);
    QWidget* track = window.tracks().text->view();
    QWidget* clip = nullptr;
    // The clip's place is not assumed. The track is probed at half its height, every 10 px from x
    // = 10, until a child widget is hit; a clip narrower than the step could be passed over.
    for (int x = 10; x < track->width() && !clip; x += 10) {
        if (QWidget* c = track->childAt(x, track->height() / 2); c && c != track) {
            clip = c;
        }
    }
    if (!clip) {
        shots.fail(name, QStringLiteral("no text clip"));
        return;
    }
    QTest::mouseClick(clip, Qt::LeftButton, {}, QPoint(clip->width() / 2, clip->height() / 2));
    // The choice is waited for with events running, because the editing below works on the chosen
    // item.
    if (!QTest::qWaitFor([&] { return window.chooseTextItemData() != nullptr; }, 5000)) {
        shots.fail(name, QStringLiteral("the clip was not chosen"));
        return;
    }
    fmtest::spinFor(500);
    // This call opens the editor for the chosen clip; the same call after the shot ends the
    // editing.
    window.editISelectItem();
    auto* editor = window.findChild<TextEditViewController*>();
    // The null check comes first because the wait uses the pointer. The work thread is drained
    // last, so that work still queued there is done before the window is shot.
    if (!editor || !QTest::qWaitFor([&] { return editor->isVisible(); }, 5000)
        || !fmtest::drainWorkThread()) {
        shots.fail(name, QStringLiteral("the text editor did not open"));
        return;
    }
    shots.shot(name, &window);
    window.editISelectItem();
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("editors-text-editor"), textEditor);
FM_GALLERY_PAGE(QStringLiteral("editors-text-panels"), textPanels);
// The page's name differs from that of its shot, main-window-text-editing.
FM_GALLERY_PAGE(QStringLiteral("text-editing-main-window"), inTheWindow);
