// The keyboard focus as Tab gives it: the focus ring round each kind of control on the
// look's dark backgrounds and in an option panel (the main window's are on its page).
#include "gallery/Gallery.h"

#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/View/Look/SheerTransparentTableView.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndImages.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/FilterViewController.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/Panel/PanelControls.h"
#include "Fenmoor/Timeline/Edit/Panel/TopTitleView.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>

#include <functional>

namespace {

using fm::look::SheerVariant;

// Gives every kind of control a fresh MidControlBackView, moves the focus to it with focusByTab(),
// and shoots the whole backdrop rather than the control, so that a ring drawn round the control is
// in the picture. A control that does not take the focus is reported under its shot name, and the
// loop goes on to the next.
void controls(fm::gallery::Shots& shots)
{
    struct Kind {
        const char* name;
        QSize size;
        // Receives the backdrop as parent. Nobody deletes the returned pointer, so a new factory
        // must make its control a child of that widget.
        std::function<QWidget*(QWidget*)> make;
    };
    const Kind kinds[] = {
        {"button", {90, 22},
            [](QWidget* parent) {
                auto* b = new QPushButton(QStringLiteral("Add Text"), parent);
                fm::look::setVariant(b, SheerVariant::Button2);
                return b;
            }},
        {"icon-button", {40, 32},
            [](QWidget* parent) {
                fm::mainwnd::registerImages();
                auto* b = new QPushButton(parent);
                b->setFlat(true);
                const QString image = QStringLiteral("EditImage.png");
                // The pixmap is asked for at the parent's device pixel ratio, while the icon size
                // below takes no ratio.
                b->setIcon(QIcon(QPixmap::fromImage(fm::look::image(image, parent->devicePixelRatioF()))));
                b->setIconSize(fm::look::imageSize(image).toSize());
                return b;
            }},
        {"popup", {120, 22},
            [](QWidget* parent) {
                auto* c = new QComboBox(parent);
                fm::look::setVariant(c, SheerVariant::PopUp2);
                c->addItems({QStringLiteral("1280*720"), QStringLiteral("1920*1080")});
                return c;
            }},
        {"checkbox", {120, 18},
            [](QWidget* parent) { return panelCheckBox(QStringLiteral("Apply to All"), parent); }},
        {"field", {60, 20},
            [](QWidget* parent) {
                auto* f = new PanelField(parent);
                f->setText(QStringLiteral("3.0"));
                return f;
            }},
        {"slider", {140, 20},
            [](QWidget* parent) {
                auto* s = new PanelSlider(10, parent);
                s->setRangeF(0, 10);
                s->setValueF(4);
                return s;
            }},
        {"colour-well", {40, 22},
            [](QWidget* parent) {
                auto* w = new ColorWell(parent);
                w->setColor(QColor(200, 40, 40));
                return w;
            }},
        {"table", {160, 60},
            [](QWidget* parent) {
                auto* t = new fm::look::SheerTransparentTableView(parent);
                // The table is the model's parent because setModel() does not take ownership; the
                // model in turn owns its items.
                auto* model = new QStandardItemModel(2, 1, t);
                model->setItem(0, 0, new QStandardItem(QStringLiteral("Summer by the Sea")));
                model->setItem(1, 0, new QStandardItem(QStringLiteral("Winter Walk")));
                t->setModel(model);
                return t;
            }},
    };
    for (const Kind& k : kinds) {
        const QString name = QStringLiteral("look-focus-%1").arg(QLatin1String(k.name));
        MidControlBackView back;
        // Leaves 12 pixels at each side and 8 above and below once the control is placed at (12,
        // 8). The 90 x 22 button, for example, gets a 114 x 38 backdrop.
        back.resize(k.size + QSize(24, 16));
        QWidget* control = k.make(&back);
        control->setGeometry(QRect(QPoint(12, 8), k.size));
        if (!fm::gallery::focusByTab(back, control)) {
            shots.fail(name, QStringLiteral("the control did not take the focus"));
            continue;
        }
        shots.shot(name, &back);
    }
}

void optionPanel(fm::gallery::Shots& shots)
{
    FilterViewController panel;
    auto item = std::make_shared<FilterItem>();
    item->setDBrightness(0.12);
    item->setDContrast(1.5);
    // The item has its brightness and contrast before the panel gets it, so the shots do not
    // depend on the panel noticing later changes.
    panel.startEdittingFilterItem(item);
    panel.resize(260, panel.vTopTitleView()->iBackViewHight());
    // The casts give both pairs one type, which the braced list needs to be deduced.
    for (const auto& [name, control] :
        {std::pair {QStringLiteral("look-focus-panel-slider"), static_cast<QWidget*>(panel.slider(1))},
            std::pair {QStringLiteral("look-focus-panel-field"), static_cast<QWidget*>(panel.field(1))}}) {
        // One panel serves both passes, so the second starts with the focus where the first left
        // it.
        if (!fm::gallery::focusByTab(panel, control)) {
            shots.fail(name, QStringLiteral("the control did not take the focus"));
            continue;
        }
        shots.shot(name, &panel);
    }
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("look-focus"), controls);
FM_GALLERY_PAGE(QStringLiteral("look-focus-panel"), optionPanel);
