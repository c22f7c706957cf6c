// The transparent cells' pixel rules: title colours by variant and state, the pull-down
// cap, the mixed check box, and the table's rows and selection.
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/View/Look/SheerTransparentTableView.h"
#include "support/widgets/widget_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>

namespace {

using fm::look::SheerVariant;
using fmtest::greyAt;

int brightest(const QImage& img, const QRect& area)
{
    int best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            best = std::max(best, greyAt(img, x, y));
        }
    }
    return best;
}

TEST(Cells, ButtonTitleColourByVariantAndState)
{
    struct Case {
        SheerVariant variant;
        bool enabled;
        int lo, hi; // the brightest title pixel
    };
    const Case cases[] = {
        {SheerVariant::Button, true, 235, 255}, {SheerVariant::Button, false, 140, 165}, // white level 0.6
        {SheerVariant::Button2, false, 140, 165},
        {SheerVariant::CustomButton, false, 235, 255}, // the custom button stays white
    };
    for (const auto& c : cases) {
        MidControlBackView back;
        back.resize(140, 36);
        QPushButton b(QStringLiteral("HIM"), &back);
        fm::look::setVariant(&b, c.variant);
        b.setGeometry(10, 7, 120, 22);
        b.setEnabled(c.enabled);
        const int v = brightest(fmtest::grabImage(back), QRect(40, 10, 60, 16));
        EXPECT_GE(v, c.lo) << "variant " << int(c.variant) << " enabled " << c.enabled;
        EXPECT_LE(v, c.hi) << "variant " << int(c.variant) << " enabled " << c.enabled;
    }
}

TEST(Cells, PullDownUsesItsOwnRightCap)
{
    // The pop-up's right cap has an up and a down arrow; the pull-down's only a lower
    // down arrow. The pixel of the up arrow tells them apart.
    auto upArrow = [](bool pullDown) {
        QWidget back;
        back.resize(160, 22);
        back.setAutoFillBackground(true);
        QComboBox c(&back);
        c.addItem(QStringLiteral("x"));
        c.setProperty("sheerPullDown", pullDown);
        fm::look::setVariant(&c, SheerVariant::PopUp);
        c.setGeometry(0, 0, 160, 22);
        return greyAt(fmtest::grabImage(back), 150, 7);
    };
    EXPECT_GT(upArrow(false), 150);
    EXPECT_LT(upArrow(true), 110);
}

TEST(Cells, MixedCheckBoxShowsTheOnBoxAndDisabledIsDimmed)
{
    auto box = [](Qt::CheckState state, bool enabled) {
        MidControlBackView back;
        back.resize(120, 18);
        QCheckBox b(QString(), &back);
        fm::look::setVariant(&b, SheerVariant::Checkbox);
        b.setTristate(true);
        b.setCheckState(state);
        b.setEnabled(enabled);
        b.setGeometry(0, 0, 120, 18);
        return fmtest::grabImage(back).copy(0, 0, 18, 18);
    };
    const QImage on = box(Qt::Checked, true);
    EXPECT_EQ(box(Qt::PartiallyChecked, true), on);
    EXPECT_NE(box(Qt::Unchecked, true), on);
    // The tick is white at full opacity, dimmed to 0.6 over the strip when disabled.
    EXPECT_GE(brightest(on, on.rect()), 235);
    const int dimmed = brightest(box(Qt::Checked, false), on.rect());
    EXPECT_GE(dimmed, 150);
    EXPECT_LE(dimmed, 215);
}

TEST(Cells, TableRowsAndSelectionGradient)
{
    QWidget back;
    back.resize(200, 150);
    back.setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::black);
    back.setPalette(pal);
    QStandardItemModel model(5, 1);
    fm::look::SheerTransparentTableView view(&back);
    view.setModel(&model);
    view.horizontalHeader()->hide();
    view.setColumnWidth(0, 200);
    view.setAlternatingRowColors(true);
    view.setGeometry(0, 0, 200, 150);
    ASSERT_EQ(view.rowHeight(0), 19);
    view.selectRow(2);
    const QImage img = fmtest::grabImage(back);
    // Rows: 0.13 and 0.16 at alpha 0.855 over black.
    EXPECT_NEAR(greyAt(img, 100, 5), 28, 1);
    EXPECT_NEAR(greyAt(img, 100, 25), 35, 1);
    // The chosen row (38..56): 1/3 at its top to 70/255 at its bottom, alpha 0.855,
    // one point short of the next row, where the row's own colour shows.
    EXPECT_NEAR(greyAt(img, 100, 38), 73, 2);
    EXPECT_NEAR(greyAt(img, 100, 55), 60, 2);
    EXPECT_GT(greyAt(img, 100, 40), greyAt(img, 100, 52));
    EXPECT_NEAR(greyAt(img, 100, 56), 28, 1);
    EXPECT_NEAR(greyAt(img, 100, 60), 35, 1);
    // The stripes continue below the last row.
    EXPECT_NEAR(greyAt(img, 100, 5 * 19 + 5), 35, 1);
    EXPECT_NEAR(greyAt(img, 100, 6 * 19 + 5), 28, 1);

    // Without alternating rows the table is transparent behind its rows.
    view.setAlternatingRowColors(false);
    view.clearSelection();
    const QImage plain = fmtest::grabImage(back);
    EXPECT_EQ(greyAt(plain, 100, 5), 0);
    EXPECT_EQ(greyAt(plain, 100, 25), 0);
}

TEST(Cells, TableCellTextIsCentredInATallRow)
{
    const QFont font = fm::look::uiFont(11);
    const int needed = QFontMetrics(font).height();
    const QRect r = fm::look::SheerTransparentTableViewCell::textRect(QRect(10, 100, 80, needed + 20), font);
    EXPECT_EQ(r.left(), 11); // one point in
    EXPECT_EQ(r.height(), needed);
    EXPECT_EQ(r.top(), 110);
    // A row lower than the text keeps the whole row.
    EXPECT_EQ(fm::look::SheerTransparentTableViewCell::textRect(QRect(0, 0, 80, needed - 4), font).height(),
        needed - 4);
}

} // namespace

namespace {

TEST(Cells, TintKeepsTransparencyAndTakesTheColourWhereOpaque)
{
    QImage shape(4, 2, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    shape.setPixelColor(0, 0, Qt::black);
    shape.setPixelColor(1, 0, QColor(0, 0, 0, 128));
    const QImage t = fm::look::tinted(shape, QColor(255, 0, 0)).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(t.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(t.pixelColor(1, 0).red(), 255);
    EXPECT_NEAR(t.pixelColor(1, 0).alpha(), 128, 1);
    EXPECT_EQ(t.pixelColor(2, 1).alpha(), 0);
}

} // namespace
