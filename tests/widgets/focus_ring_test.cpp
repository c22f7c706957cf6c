// The keyboard focus, drawn: Tab through every kind of control the windows are built of,
// on the look's dark background, and each shows the focus ring round it in the grab, only
// it. ctest runs these at 1x and again at 2x (QT_SCALE_FACTOR=2).
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/Look/FocusRing.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/View/Look/SheerTransparentTableView.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/Panel/PanelControls.h"
#include "support/widgets/widget_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>

#include <map>

namespace {

using fm::look::SheerVariant;

// The controls in a row on the control strip's background, each with room for its ring.
struct Strip {
    MidControlBackView back;
    std::map<QWidget*, QString> controls;

    Strip()
    {
        back.resize(900, 90);
        int x = 10;
        const auto place = [&](QWidget* w, const QString& name, int width, int height) {
            w->setGeometry(x, (back.height() - height) / 2, width, height);
            controls[w] = name;
            x += width + 12;
        };
        auto* button = new QPushButton(QStringLiteral("Add Text"), &back);
        fm::look::setVariant(button, SheerVariant::Button2);
        button->setFocusPolicy(Qt::TabFocus); // as the main window's strip buttons
        place(button, QStringLiteral("push button"), 80, 22);
        auto* flat = new QPushButton(&back);
        flat->setFlat(true);
        flat->setIcon(QIcon(QPixmap(16, 16)));
        place(flat, QStringLiteral("icon button"), 28, 28);
        auto* popUp = new QComboBox(&back);
        fm::look::setVariant(popUp, SheerVariant::PopUp2);
        popUp->addItems({QStringLiteral("1280*720"), QStringLiteral("1920*1080")});
        place(popUp, QStringLiteral("pop-up"), 110, 22);
        auto* box = panelCheckBox(QStringLiteral("Apply to All"), &back);
        place(box, QStringLiteral("check box"), 110, 18);
        auto* field = new PanelField(&back);
        field->setText(QStringLiteral("3.0"));
        place(field, QStringLiteral("field"), 50, 20);
        auto* slider = new PanelSlider(10, &back);
        slider->setRangeF(0, 10);
        place(slider, QStringLiteral("slider"), 110, 20);
        auto* well = new ColorWell(&back);
        well->setColor(Qt::red);
        place(well, QStringLiteral("colour well"), 40, 22);
        auto* table = new fm::look::SheerTransparentTableView(&back);
        auto* model = new QStandardItemModel(2, 1, table);
        model->setItem(0, 0, new QStandardItem(QStringLiteral("Summer")));
        model->setItem(1, 0, new QStandardItem(QStringLiteral("Winter")));
        table->setModel(model);
        place(table, QStringLiteral("table"), 120, 60);
        back.show();
        back.activateWindow();
    }
};

QImage shotOf(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(FocusRing, EveryControlTabReachesShowsTheRingRoundItAlone)
{
    Strip strip;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&strip.back));
    const QColor focus = fm::look::focusColour();
    // Nothing has the focus yet: no ring, and nothing else of the focus colour.
    strip.back.setFocus();
    EXPECT_EQ(fmtest::focusColouredPixels(shotOf(strip.back), focus), 0);

    std::map<QWidget*, QString> reached;
    for (int step = 0; step < 20 && reached.size() < strip.controls.size(); ++step) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &strip.back;
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        const auto control = strip.controls.find(now);
        ASSERT_NE(control, strip.controls.end()) << "Tab reached " << now->metaObject()->className();
        SCOPED_TRACE(control->second.toStdString());
        reached.insert(*control);
        const QImage shot = shotOf(strip.back);
        EXPECT_EQ(fmtest::focusRingSides(shot, now->geometry(), focus), 4);
        // Only this control's ring: every focus-coloured pixel lies in its ring's band.
        QImage elsewhere = shot; // painted in points, at the shot's pixel ratio
        QPainter clear(&elsewhere);
        clear.fillRect(now->geometry().adjusted(-4, -4, 4, 4), Qt::black);
        clear.end();
        EXPECT_EQ(fmtest::focusColouredPixels(elsewhere, focus), 0);
    }
    EXPECT_EQ(reached.size(), strip.controls.size());
}

TEST(FocusRing, AClickShowsNoRingUntilAKeyAndTheRingComesBackWithItsWindow)
{
    Strip strip;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&strip.back));
    const QColor focus = fm::look::focusColour();
    auto* field = strip.back.findChild<PanelField*>();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(fmtest::focusColouredPixels(shotOf(strip.back), focus), 0);
    // A key typed into it: the focus shows from now on.
    QTest::keyClick(field, Qt::Key_End);
    EXPECT_EQ(fmtest::focusRingSides(shotOf(strip.back), field->geometry(), focus), 4);

    // Another window active: no ring; this one again: the ring is back.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(fmtest::focusColouredPixels(shotOf(strip.back), focus), 0);
    strip.back.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&strip.back));
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(fmtest::focusRingSides(shotOf(strip.back), field->geometry(), focus), 4);
}

TEST(FocusRing, AWindowThatOpensWithAControlFocusedShowsNoRing)
{
    // As the export window opens with Share focused: no key was pressed, nothing shows.
    QDialog dialog;
    dialog.resize(300, 100);
    QLineEdit name(&dialog);
    name.setGeometry(20, 20, 150, 22);
    QPushButton share(QStringLiteral("Share"), &dialog);
    share.setGeometry(200, 60, 80, 22);
    share.setDefault(true);
    share.setFocus();
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(share.hasFocus());
    EXPECT_EQ(fm::look::FocusRing::shownFrame(), nullptr);
    EXPECT_EQ(fmtest::focusColouredPixels(shotOf(dialog), fm::look::focusColour()), 0);
    // Tab shows where the focus went; with a lone control, that it stayed.
    QTest::keyClick(&share, Qt::Key_Tab);
    ASSERT_TRUE(name.hasFocus());
    EXPECT_EQ(fmtest::focusRingSides(shotOf(dialog), name.geometry(), fm::look::focusColour()), 4);
    share.hide();
    name.clearFocus();
    QTest::mouseClick(&name, Qt::LeftButton);
    ASSERT_TRUE(name.hasFocus());
    EXPECT_EQ(fm::look::FocusRing::shownFrame(), nullptr);
    QTest::keyClick(&name, Qt::Key_Tab);
    ASSERT_TRUE(name.hasFocus());
    EXPECT_EQ(fmtest::focusRingSides(shotOf(dialog), name.geometry(), fm::look::focusColour()), 4);
}

TEST(FocusRing, AControlThatTakesTheFocusByClickOnlyShowsNoRing)
{
    // The tracks and the editors' frames take the focus by a click and show what they act
    // on themselves, also while keys are pressed.
    QWidget back;
    back.resize(300, 100);
    QWidget track(&back);
    track.setFocusPolicy(Qt::ClickFocus);
    track.setGeometry(20, 20, 200, 50);
    back.show();
    back.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&back));
    QTest::mouseClick(&track, Qt::LeftButton);
    ASSERT_TRUE(track.hasFocus());
    QTest::keyClick(&track, Qt::Key_Right);
    EXPECT_EQ(fm::look::FocusRing::shownFrame(), nullptr);
    EXPECT_EQ(fmtest::focusColouredPixels(shotOf(back), fm::look::focusColour()), 0);
}
