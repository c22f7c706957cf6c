// The one-type template chooser: its entries, the open list's thumbnails, showing a
// template silently or by a pick, an unknown name, the tile's loop; and the library's
// drawn ground.
#include "Fenmoor/Library/QuartzBackView.h"
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Library/SinglePreviewController.h"
#include "library_fixtures.h"
#include "support/widgets/widget_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace {

// Keeps reported names in the order they arrive, so an empty list proves that showing a template
// stayed silent and the list's length counts the picks.
class SpyPanel : public SinglePreviewControllerDelegate {
public:
    QStringList picks;
    void previewItemDidChangedToNewTitle(const QString& name) override { picks << name; }
};

// Each channel may differ by at most 5, which absorbs small rounding in scaled or grabbed
// pictures; alpha is not compared.
bool near(const QColor& p, const QColor& c)
{
    return std::abs(p.red() - c.red()) < 6 && std::abs(p.green() - c.green()) < 6
        && std::abs(p.blue() - c.blue()) < 6;
}

// Whether some pixel of the image has (nearly) this colour.
bool holdsColour(const QImage& img, const QColor& c)
{
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (near(img.pixelColor(x, y), c)) {
                return true;
            }
        }
    }
    // Reached for an image without pixels too, since neither loop then runs.
    return false;
}

// Member order matters here: panel is built from fake's controller and counting's factory, so both
// must be declared before it. Destruction runs the other way, so chooser and panel are gone before
// fake drains the work queue and puts the environment back.
class Chooser : public ::testing::Test {
protected:
    Chooser()
        : panel(fake.controller(), nullptr, counting.factory())
    {
        chooser.setODelegate(&spy);
        chooser.setOQuartzPreviewController(&panel);
        chooser.resize(260, 75);
    }

    // Five transitions, Dissolve and Wipe0 to Wipe3, which the tests expect at box indices 0 to 4.
    fmtest::FakeCatalogue fake {5};
    fmtest::CountingRendererFactory counting;
    QuartzPreviewController panel;
    SinglePreviewController chooser;
    SpyPanel spy;
};

TEST_F(Chooser, EntriesAreTheTypesTemplatesWithoutExtension)
{
    chooser.setupWithQuartzType(3);
    QComboBox* box = chooser.ppBtnQuartzItems();
    // Asserted rather than expected, because the checks below read item 0 and mean nothing on an
    // empty box.
    ASSERT_EQ(box->count(), 5);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Dissolve"));
    for (int i = 0; i < box->count(); ++i) {
        EXPECT_FALSE(box->itemText(i).contains(QStringLiteral(".qtz")));
        // The list's title is the entry's text with two leading spaces, held under a role of its
        // own so that the closed box keeps the bare name.
        EXPECT_EQ(box->itemData(i, SinglePreviewController::kMenuTitleRole).toString(),
            QStringLiteral("  ") + box->itemText(i));
        EXPECT_TRUE(box->itemIcon(i).isNull()) << "an icon would show in the closed box too";
    }
    // The first template is shown at once, and nothing is reported.
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(chooser.vQuartzPreviewView()->strTitle(), QStringLiteral("Dissolve.qtz"));
    EXPECT_TRUE(spy.picks.isEmpty());
    // Without a library panel a chooser stays empty.
    SinglePreviewController alone;
    alone.setupWithQuartzType(3);
    EXPECT_EQ(alone.ppBtnQuartzItems()->count(), 0);
}

TEST_F(Chooser, TheOpenListShowsThumbnailsAndTheClosedBoxDoesNot)
{
    chooser.setupWithQuartzType(3);
    chooser.show();
    QComboBox* box = chooser.ppBtnQuartzItems();
    // Dissolve's thumbnail colour is the third of the catalogue's (after two themes).
    const QColor dissolve = fmtest::FakeCatalogue::thumbnailColour(2);
    EXPECT_FALSE(holdsColour(fmtest::grabImage(*box), dissolve));
    box->showPopup();
    QAbstractItemView* list = box->view();
    // The row's rectangle and the grab are only meaningful once the popup is laid out and visible,
    // so the test stops here if that does not happen within two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
    const QRect row = list->visualRect(list->model()->index(0, 0));
    EXPECT_GE(row.height(), 51);
    const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A 68 x 51 block of the thumbnail's colour at the row's left.
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        // Looks at the row's first 90 pixels, room enough for a 68 wide block and for seeing it
        // run too wide, and stays inside the grabbed image.
        for (int x = row.left(); x < row.left() + 90 && x < shown.width(); ++x) {
            if (near(shown.pixelColor(x, y), dissolve)) {
                x0 = x0 < 0 ? x : std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = y0 < 0 ? y : std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    // The 160 x 120 thumbnail file and this 68 x 51 block are both 4:3, so the solid colour can
    // fill the block to its edges without being stretched.
    EXPECT_EQ(x1 - x0 + 1, 68);
    EXPECT_EQ(y1 - y0 + 1, 51);
    box->hidePopup();
}

TEST_F(Chooser, ShowingByNameIsSilentAPickReportsTheFullName)
{
    chooser.setupWithQuartzType(3);
    QComboBox* box = chooser.ppBtnQuartzItems();
    chooser.updateWithTitle(QStringLiteral("Wipe2.qtz"));
    EXPECT_EQ(box->currentText(), QStringLiteral("Wipe2"));
    chooser.updateWithTitle(QStringLiteral("Dissolve.qtz"));
    EXPECT_EQ(box->currentText(), QStringLiteral("Dissolve"));
    EXPECT_EQ(chooser.vQuartzPreviewView()->strTitle(), QStringLiteral("Dissolve.qtz"));
    EXPECT_TRUE(spy.picks.isEmpty());
    // A pick, also of the template already shown, reports it with its extension.
    emit box->activated(0);
    emit box->activated(3);
    EXPECT_EQ(spy.picks, (QStringList {QStringLiteral("Dissolve.qtz"), QStringLiteral("Wipe2.qtz")}));
    EXPECT_EQ(chooser.vQuartzPreviewView()->strTitle(), QStringLiteral("Wipe2.qtz"));
    // An unknown name: no selection and an empty tile, not the previous template.
    chooser.updateWithTitle(QStringLiteral("Gone.qtz"));
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_TRUE(chooser.vQuartzPreviewView()->imgThumbnailImage().isNull());
    EXPECT_TRUE(chooser.vQuartzPreviewView()->strTitle().isEmpty());
    EXPECT_FALSE(chooser.vQuartzPreviewView()->bCanPreview());
    const QImage tile = fmtest::grabImage(*chooser.vQuartzPreviewView());
    // The middle of the 100 x 75 tile, where a leftover picture would show; an empty tile is
    // opaque black there.
    EXPECT_EQ(tile.pixel(50, 37), qRgb(0, 0, 0));
    chooser.updateWithTitle(QString());
    EXPECT_EQ(box->currentIndex(), -1);
    // Still the two picks from above: neither the unknown name nor the empty one was reported.
    EXPECT_TRUE(spy.picks.size() == 2);
    // A known name brings the tile back.
    chooser.updateWithTitle(QStringLiteral("Wipe0.qtz"));
    EXPECT_TRUE(chooser.vQuartzPreviewView()->bCanPreview());
}

TEST_F(Chooser, TheTileLoopsByTheTemplatesType)
{
    struct Case {
        int32_t type;
        QString name;
        double loop, speed;
    };
    // The loop is not simply the plist's BestDuration. The theme's 4.5 is expected unchanged, but
    // the transition's plist says 1.5 and loops for 3.0, and the text's says 5.0 and loops for
    // 6.0. Only the theme runs at double speed.
    const Case cases[] = {
        {0, QStringLiteral("Theme0.qtz"), 4.5, 2.0},
        {3, QStringLiteral("Wipe0.qtz"), 3.0, 1.0},
        {4, QStringLiteral("Fade.qtz"), 6.0, 1.0},
    };
    for (const Case& c : cases) {
        // A new chooser for each case, so no selection or clock setting carries over from the type
        // before.
        SinglePreviewController ch;
        ch.setOQuartzPreviewController(&panel);
        ch.setupWithQuartzType(c.type);
        ch.updateWithTitle(c.name);
        QuartzPreviewView* t = ch.vQuartzPreviewView();
        EXPECT_EQ(t->dBestDuration(), c.loop) << c.name.toStdString();
        EXPECT_EQ(t->dTimeRatio(), c.speed);
        EXPECT_FALSE(t->bWithTitle());
        EXPECT_FALSE(t->bCanBeDragged());
        EXPECT_EQ(t->rctImageRect(), (fm::YRect {0, 0, 100, 75}));
        EXPECT_EQ(t->oDelegate(), &panel);
    }
}

TEST_F(Chooser, OutlivesItsLibraryPanel)
{
    // Held by pointer so that it can be destroyed while the chooser lives on, the reverse of the
    // fixture's own order.
    auto library = std::make_unique<QuartzPreviewController>(fake.controller(), nullptr, counting.factory());
    SinglePreviewController ch;
    ch.setOQuartzPreviewController(library.get());
    ch.setupWithQuartzType(4);
    library.reset();
    EXPECT_EQ(ch.vQuartzPreviewView()->oDelegate(), nullptr);
    EXPECT_FALSE(ch.vQuartzPreviewView()->bCanPreview());
    QEvent leave(QEvent::Leave);
    // Delivered before sendEvent returns. A tile still holding the old panel's address could reach
    // freed memory while handling the leave, so coming back from this call is part of the test.
    QCoreApplication::sendEvent(ch.vQuartzPreviewView(), &leave);
}

TEST(QuartzBackView, FillStripAndLines)
{
    QuartzBackView v;
    v.resize(40, 30);
    const QImage img = fmtest::grabImage(v);
    // 0.15 of 255 is 38.25, giving 38, and 0.13 of 255 is 33.15, giving 33; the checks allow one
    // grey level either way for the painter's own rounding.
    const int fill = qRound(0.15 * 255), strip = qRound(0.13 * 255);
    // Top, middle and bottom rows of the 30 high view, to show that the lines at columns 0 and 4
    // and the strip between them run its whole height.
    for (const int y : {0, 15, 29}) {
        EXPECT_EQ(fmtest::greyAt(img, 0, y), 0);
        EXPECT_EQ(fmtest::greyAt(img, 4, y), 0);
        for (const int x : {1, 2, 3}) {
            EXPECT_NEAR(fmtest::greyAt(img, x, y), strip, 1) << x << "," << y;
        }
        for (const int x : {5, 20, 39}) {
            EXPECT_NEAR(fmtest::greyAt(img, x, y), fill, 1) << x << "," << y;
        }
    }
}

} // namespace
