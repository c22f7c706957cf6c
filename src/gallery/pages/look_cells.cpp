// The transparent cells in every state, on the control strip's background as the
// windows place them: push buttons, pop-ups and pull-downs, check boxes, the table.
#include "gallery/Gallery.h"

#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/View/Look/SheerTransparentTableView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

using fm::look::SheerVariant;

// A pop-up held by the mouse: a real press opens its menu over it, so the held look is
// drawn here as the style draws it while the mouse is down.
class HeldComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // While false, painting is left to QComboBox; set it before the shot.
    bool held = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!held) {
            QComboBox::paintEvent(e);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // Added after initStyleOption, which fills in the state from the widget and knows nothing
        // of held.
        opt.state |= QStyle::State_Sunken;
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        // The label goes on after the frame, which would otherwise be painted over the text.
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }
};

// One row of the state list that the buttons, pop-ups and check boxes share. How pressed is
// applied depends on the widget: setDown for buttons and check boxes, held for pop-ups.
struct State {
    const char* name;
    bool enabled;
    bool pressed;
};
const State kStates[] = {{"enabled", true, false}, {"disabled", false, false}, {"pressed", true, true}};

// Takes nine shots, three variants in three states, and then the gear. Names join the two parts,
// as in look-cell-button2-pressed.
void buttons(fm::gallery::Shots& shots)
{
    struct Kind {
        const char* name;
        SheerVariant variant;
        const char* title;
    };
    const Kind kinds[] = {{"button", SheerVariant::Button, "Apply to All"},
        {"button2", SheerVariant::Button2, "Preview"}, {"custombutton", SheerVariant::CustomButton, "Reset"}};
    for (const Kind& k : kinds) {
        for (const State& s : kStates) {
            // Declared before the button, so the button is destroyed first and leaves its parent's
            // children. The other way round, the parent would try to delete an object on the
            // stack.
            MidControlBackView back;
            back.resize(140, 36);
            QPushButton b(QString::fromLatin1(k.title), &back);
            fm::look::setVariant(&b, k.variant);
            // Centred on the strip: 10 + 120 + 10 is its width of 140, and 7 + 22 + 7 its height
            // of 36.
            b.setGeometry(10, 7, 120, 22);
            b.setEnabled(s.enabled);
            // Gives the pressed look without a click; setDown emits no pressed or clicked signal.
            b.setDown(s.pressed);
            shots.shot(
                QStringLiteral("look-cell-%1-%2").arg(QLatin1String(k.name), QLatin1String(s.name)), &back);
        }
    }
    // A gear button drawn from the action template, tinted.
    MidControlBackView back;
    back.resize(60, 36);
    QPushButton gear(&back);
    fm::look::setVariant(&gear, SheerVariant::Button);
    // A dynamic property is found by its name at run time, so a misspelt name would still compile
    // and just have no effect.
    gear.setProperty("sheerTemplateIcon", true);
    gear.setIcon(QIcon(QPixmap::fromImage(fm::look::image(QStringLiteral("NSActionTemplate"), 2.0))));
    gear.setIconSize(QSize(10, 10));
    gear.setGeometry(10, 7, 40, 22);
    shots.shot(QStringLiteral("look-cell-button-action"), &back);
}

// Takes six shots of combo boxes, two variants in three states, then three of a pull-down, which
// is a push button with a menu.
void popups(fm::gallery::Shots& shots)
{
    struct Kind {
        const char* name;
        SheerVariant variant;
    };
    for (const Kind& k : {Kind {"popup", SheerVariant::PopUp}, Kind {"popup2", SheerVariant::PopUp2}}) {
        for (const State& s : kStates) {
            MidControlBackView back;
            back.resize(180, 36);
            HeldComboBox c(&back);
            fm::look::setVariant(&c, k.variant);
            // The first item added to an empty combo box becomes the current one, so 1280 x 720 is
            // the text shown.
            c.addItems({QStringLiteral("1280 x 720"), QStringLiteral("1920 x 1080")});
            c.setGeometry(10, 8, 160, 22);
            c.setEnabled(s.enabled);
            c.held = s.pressed;
            shots.shot(
                QStringLiteral("look-cell-%1-%2").arg(QLatin1String(k.name), QLatin1String(s.name)), &back);
        }
    }
    for (const State& s : kStates) {
        MidControlBackView back;
        back.resize(180, 36);
        QPushButton pull(QStringLiteral("Add Text"), &back);
        QMenu menu;
        menu.addAction(QStringLiteral("Title"));
        // The button does not take ownership of the menu, which stays a local of this loop. Having
        // a menu is what makes it a pull-down, and it keeps its own title where a combo box would
        // show the chosen item.
        pull.setMenu(&menu);
        fm::look::setVariant(&pull, SheerVariant::PopUp);
        pull.setGeometry(10, 8, 160, 22);
        pull.setEnabled(s.enabled);
        // The menu stays closed, since setDown does not send the signal that opens it.
        pull.setDown(s.pressed);
        shots.shot(QStringLiteral("look-cell-pulldown-%1").arg(QLatin1String(s.name)), &back);
    }
}

void checkboxes(fm::gallery::Shots& shots)
{
    struct Check {
        const char* name;
        Qt::CheckState state;
    };
    for (const Check& c :
        {Check {"off", Qt::Unchecked}, Check {"on", Qt::Checked}, Check {"mixed", Qt::PartiallyChecked}}) {
        for (const State& s : kStates) {
            MidControlBackView back;
            back.resize(170, 30);
            QCheckBox box(QStringLiteral("Apply to all photos"), &back);
            fm::look::setVariant(&box, SheerVariant::Checkbox);
            // Set for the off and on boxes too, so the nine shots differ in check mark and state
            // alone.
            box.setTristate(true);
            box.setCheckState(c.state);
            box.setGeometry(8, 6, 160, 18);
            box.setEnabled(s.enabled);
            // A new box is already up, so the other two states need no call.
            if (s.pressed) {
                box.setDown(true);
            }
            shots.shot(
                QStringLiteral("look-cell-checkbox-%1-%2").arg(QLatin1String(c.name), QLatin1String(s.name)),
                &back);
        }
    }
}

// Draws the same table twice, with and without alternating row colours. Both have a checked row
// and a selected one.
void table(fm::gallery::Shots& shots)
{
    for (const bool alternating : {true, false}) {
        MediaSourceBackView back;
        back.resize(260, 150);
        // Declared before the view, which does not own it, so the view is gone before its model
        // is.
        QStandardItemModel model(5, 2);
        const char* names[]
            = {"Beach walk.m4a", "Voice-over 1.wav", "Harbour at dusk.m4a", "Intro.wav", "Birthday song.m4a"};
        const char* lengths[] = {"01:12", "00:34", "02:05", "00:09", "03:41"};
        for (int r = 0; r < 5; ++r) {
            auto* name = new QStandardItem(QString::fromLatin1(names[r]));
            name->setCheckable(true);
            name->setCheckState(r == 1 ? Qt::Checked : Qt::Unchecked);
            // setItem hands the item to the model, which deletes it; the same goes for the length
            // beside it.
            model.setItem(r, 0, name);
            model.setItem(r, 1, new QStandardItem(QString::fromLatin1(lengths[r])));
        }
        fm::look::SheerTransparentTableView view(&back);
        // Comes before the column widths and the selection, as there are no columns or rows to
        // apply them to until the model is set.
        view.setModel(&model);
        view.setAlternatingRowColors(alternating);
        view.horizontalHeader()->hide();
        // The columns take 190 + 56 = 246 of the view's 252 px, so they fit its width.
        view.setColumnWidth(0, 190);
        view.setColumnWidth(1, 56);
        // Five rows of 22 fill 110 of the view's 146 px, so the ground below the last row is in
        // the picture too.
        view.verticalHeader()->setDefaultSectionSize(22);
        view.setGeometry(2, 2, 252, 146);
        // Selects the third row, Harbour at dusk.m4a, just below the checked one, so the two marks
        // fall on different rows.
        view.selectRow(2);
        shots.shot(alternating ? QStringLiteral("look-cell-table-selection")
                               : QStringLiteral("look-cell-table-plain-rows"),
            &back);
    }
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("look-cells-buttons"), buttons);
FM_GALLERY_PAGE(QStringLiteral("look-cells-popups"), popups);
FM_GALLERY_PAGE(QStringLiteral("look-cells-checkboxes"), checkboxes);
FM_GALLERY_PAGE(QStringLiteral("look-cells-table"), table);
