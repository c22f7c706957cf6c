// The text placement editor: where stored fractions put the title, what drags and keys
// write back, the drawn size against the view's width, and the fit into the play area.
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Template/EditTextView.h"
#include "Fenmoor/Template/TextEditViewController.h"
#include "Fenmoor/Template/TextPlacement.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"

#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QSignalSpy>

#include <cmath>

namespace tp = fm::text_placement;
using fm::YPoint;
using fm::YRect;

TEST(TextPlacement, FractionsPutTheBoxWhereTheyMean)
{
    const YRect v {0, 0, 600, 340};
    const QSizeF box(101, 41);
    const YRect l = tp::limitRect(v); // 8 .. 592, 8 .. 332
    struct Case {
        double fx, fy;
        YPoint origin;
    } cases[] = {
        // 0: the box's right (top) edge on L's left (bottom) edge.
        {0, 0, {l.minX() - box.width(), l.minY() - box.height()}},
        // 1: its left (bottom) edge on L's right (top) edge.
        {1, 1, {l.maxX(), l.maxY()}},
        // 0.5: centred, the origin rounded up.
        {0.5, 0.5, {std::ceil(300 - 50.5), std::ceil(170 - 20.5)}},
        // Outside 0..1 stays outside.
        {1.4, -0.2,
            {l.maxX() + 0.4 * (l.width + box.width()),
                l.minY() - box.height() - 0.2 * (l.height + box.height())}},
    };
    for (const Case& c : cases) {
        const YPoint o = tp::originFor(c.fx, c.fy, v, box);
        EXPECT_EQ(o.x, std::ceil(c.origin.x)) << c.fx;
        EXPECT_EQ(o.y, std::ceil(c.origin.y)) << c.fy;
        // And back: the fraction of where it stands, up to the rounding of the origin.
        const auto f = tp::fractionsOf({o.x, o.y, box.width(), box.height()}, v);
        ASSERT_TRUE(f.has_value());
        EXPECT_NEAR(f->x, c.fx, 1.0 / (l.width + box.width()));
        EXPECT_NEAR(f->y, c.fy, 1.0 / (l.height + box.height()));
    }
}

TEST(TextPlacement, NoFractionWithoutARange)
{
    // A view under 16 points with an empty text collapses T; a text box keeps it open.
    EXPECT_FALSE(tp::fractionsOf({5, 5, 0, 0}, {0, 0, 16, 300}).has_value());
    EXPECT_FALSE(tp::fractionsOf({5, 5, 0, 0}, {0, 0, 300, 10}).has_value());
    EXPECT_FALSE(tp::fractionsOf({5, 5, 0, 0}, {0, 0, 0, 0}).has_value());
    EXPECT_TRUE(tp::fractionsOf({5, 5, 3, 3}, {0, 0, 16, 16}).has_value());
}

TEST(TextPlacement, RoundingAndFitting)
{
    EXPECT_EQ(tp::integerized(2.0), 2);
    EXPECT_EQ(tp::integerized(2.01), 3);
    EXPECT_EQ(tp::integerized(-2.5), -2);
    EXPECT_EQ(tp::boxSizeFor({40.2, 13.0}), QSizeF(42, 14));
    const QSizeF output(1280, 720);
    // Wider than the output: full height, centred across; taller: full width, centred up.
    EXPECT_EQ(tp::fittedView({0, 0, 800, 360}, output), (YRect {80, 0, 640, 360}));
    EXPECT_EQ(tp::fittedView({0, 0, 640, 460}, output), (YRect {0, 50, 640, 360}));
    EXPECT_EQ(tp::fittedView({0, 0, 640, 460}, {}), (YRect {0, 0, 640, 460}));
}

namespace {

std::shared_ptr<TextLineItem> clipWith(const QString& text, double size, double fx, double fy)
{
    auto clip = TextLineItem::itemWithText(text);
    clip->oTextItem()->setDFontSize(size);
    clip->oTextItem()->setStrFontName(QStringLiteral("DejaVu Sans"));
    clip->oTextItem()->setClFontColor(Qt::red);
    clip->setDPositionX(fx);
    clip->setDPositionY(fy);
    return clip;
}

// A mouse event at a point of the window (the box moves under the mouse while dragging).
void sendMouse(QWidget* w, QEvent::Type type, QPointF scene, Qt::MouseButtons buttons)
{
    const QPointF local = w->mapFrom(w->window(), scene);
    QMouseEvent e(type, local, scene, w->mapToGlobal(local),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag of the box by (dx, dy) y-down pixels, from its middle, in two steps.
void dragBox(QWidget* box, double dx, double dy)
{
    const QPointF from = box->mapTo(box->window(), QPointF(box->width() / 2.0, box->height() / 2.0));
    sendMouse(box, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(box, QEvent::MouseMove, from + QPointF(dx / 2, dy / 2), Qt::LeftButton);
    sendMouse(box, QEvent::MouseMove, from + QPointF(dx, dy), Qt::LeftButton);
    sendMouse(box, QEvent::MouseButtonRelease, from + QPointF(dx, dy), Qt::NoButton);
}

struct Editor {
    QWidget area;
    TextEditViewController* editor = nullptr;

    explicit Editor(QSize areaSize, QSizeF output = QSizeF(1280, 720))
    {
        area.resize(areaSize);
        editor = new TextEditViewController(&area);
        editor->updateDisplaySize(output);
        area.show();
    }
    EditTextView& box() const { return *editor->vEditTextView(); }
};

} // namespace

TEST(TextEditViewController, LoadsTheClipAtItsPositionAndDragsWriteTheEdges)
{
    Editor e(QSize(592, 333));
    auto clip = clipWith(QStringLiteral("Hello"), 30, 0.5, 0.5);
    e.editor->startEdittingTextLineItem(clip);
    ASSERT_TRUE(e.editor->isVisible());
    ASSERT_EQ(e.editor->size(), QSize(592, 333));
    EditTextView& box = e.box();
    ASSERT_GT(box.width(), 1);
    const YRect f = box.yFrame();
    EXPECT_NEAR(f.midX(), 296, 1.0);
    EXPECT_NEAR(f.midY(), 333 / 2.0, 1.0);

    QSignalSpy changed(e.editor, &TextEditViewController::frameChanged);
    dragBox(&box, -2000, 0); // as far left as it goes
    EXPECT_EQ(box.yFrame().maxX(), 8); // touching L from outside
    EXPECT_DOUBLE_EQ(clip->dPositionX(), 0.0);
    EXPECT_NEAR(clip->dPositionY(), 0.5, 0.01);
    dragBox(&box, 0, -2000); // as far up as it goes (y-down minus)
    EXPECT_EQ(box.yFrame().minY(), 333 - 8);
    EXPECT_DOUBLE_EQ(clip->dPositionY(), 1.0);
    EXPECT_DOUBLE_EQ(clip->dPositionX(), 0.0);
    EXPECT_EQ(changed.count(), 4); // each drag step writes

    // A drag inside the range moves the box by the mouse's distance (y-down to y-up).
    const YRect atCorner = box.yFrame();
    dragBox(&box, 300, 200);
    const YRect before = box.yFrame();
    EXPECT_EQ(before, atCorner.offsetBy(300, -200));
    QTest::keyClick(&box, Qt::Key_Right);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.yFrame(), before.offsetBy(1, -1));
    const double x = clip->dPositionX();
    QTest::keyClick(&box, Qt::Key_A);
    EXPECT_EQ(box.yFrame(), before.offsetBy(1, -1));
    EXPECT_DOUBLE_EQ(clip->dPositionX(), x);

    e.editor->endEditting();
    EXPECT_FALSE(e.editor->isVisible());
    EXPECT_EQ(e.editor->oTextLineItem(), nullptr);
    const double keptX = clip->dPositionX();
    QTest::keyClick(&box, Qt::Key_Left); // nothing edited: nothing written
    EXPECT_DOUBLE_EQ(clip->dPositionX(), keptX);
}

TEST(TextEditViewController, AStoredPositionOutsideShowsOutsideUntilTheFirstKey)
{
    Editor e(QSize(592, 333));
    auto clip = clipWith(QStringLiteral("Far"), 30, 1.4, 0.5);
    e.editor->startEdittingTextLineItem(clip);
    const EditTextView& box = e.box();
    EXPECT_GT(box.yFrame().minX(), box.rctExternLimitedRect().maxX() - box.width());
    EXPECT_DOUBLE_EQ(clip->dPositionX(), 1.4); // loading writes nothing
    QTest::keyClick(e.editor->vEditTextView(), Qt::Key_Up);
    EXPECT_LE(clip->dPositionX(), 1.0);
    EXPECT_NEAR(clip->dPositionX(), 1.0, 1e-9);
}

TEST(TextEditViewController, TheTextScalesWithTheViewsWidth)
{
    // 60 points at the reference width are drawn at 60; at half that width at 30.
    for (const auto& [width, pixels] : {std::pair {592, 60}, std::pair {296, 30}}) {
        Editor e(QSize(width, width * 9 / 16));
        e.editor->startEdittingTextLineItem(clipWith(QStringLiteral("Size"), 60, 0.5, 0.5));
        EXPECT_EQ(QFontInfo(e.box().displayFont()).pixelSize(), pixels) << width;
    }
    Editor wide(QSize(592, 333));
    Editor half(QSize(296, 167));
    wide.editor->startEdittingTextLineItem(clipWith(QStringLiteral("Size"), 60, 0.5, 0.5));
    half.editor->startEdittingTextLineItem(clipWith(QStringLiteral("Size"), 60, 0.5, 0.5));
    EXPECT_NEAR(wide.box().height() - 1, 2 * (half.box().height() - 1), 3);
}

TEST(TextEditViewController, FitsThePlayAreaAndFollowsItsSize)
{
    Editor e(QSize(800, 360));
    e.editor->startEdittingTextLineItem(clipWith(QStringLiteral("Fit"), 30, 0.5, 0.5));
    EXPECT_EQ(e.editor->geometry(), QRect(80, 0, 640, 360));
    e.area.resize(640, 460);
    EXPECT_EQ(e.editor->geometry(), QRect(0, 50, 640, 360));
    EXPECT_EQ(e.editor->vBackgroundView()->geometry(), QRect(0, 0, 640, 360));
    // The box follows: still centred in the new view.
    EXPECT_NEAR(e.box().yFrame().midX(), 320, 1.0);
    EXPECT_NEAR(e.box().yFrame().midY(), 180, 1.0);
}

TEST(TextEditViewController, ATinyAreaWritesNothing)
{
    Editor e(QSize(12, 12), QSizeF(1, 1));
    auto clip = clipWith(QString(), 30, 0.25, 0.75);
    clip->oTextItem()->setStrContent(QString());
    e.editor->startEdittingTextLineItem(clip);
    QTest::keyClick(e.editor->vEditTextView(), Qt::Key_Left);
    dragBox(e.editor->vEditTextView(), 5, 5);
    EXPECT_DOUBLE_EQ(clip->dPositionX(), 0.25);
    EXPECT_DOUBLE_EQ(clip->dPositionY(), 0.75);
}

TEST(TextEditViewController, DrawsTheTextInsideAYellowOutlineOverTheFrame)
{
    Editor e(QSize(592, 333));
    e.editor->startEdittingTextLineItem(clipWith(QStringLiteral("WWW"), 40, 0.3, 0.6));
    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(QColor(0, 0, 255));
    e.editor->updateBackgroundImage(frame);
    const QImage shot = fmtest::grabImage(*e.editor);
    const QRect box = e.box().geometry();
    const auto isYellow = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return c.red() > 200 && c.green() > 200 && c.blue() < 60;
    };
    EXPECT_TRUE(isYellow(box.left(), box.center().y()));
    EXPECT_TRUE(isYellow(box.right(), box.center().y()));
    EXPECT_TRUE(isYellow(box.center().x(), box.top()));
    EXPECT_TRUE(isYellow(box.center().x(), box.bottom()));
    EXPECT_FALSE(isYellow(box.left() - 2, box.center().y()));
    // The frame stretched behind; the text in its colour inside the outline.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(0, 0, 255));
    int red = 0;
    for (int y = box.top() + 1; y < box.bottom(); ++y) {
        for (int x = box.left() + 1; x < box.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    }
    EXPECT_GT(red, 50);
    // A picture of one pixel's side shows none.
    e.editor->updateBackgroundImage(QImage(1, 30, QImage::Format_RGB32));
    EXPECT_TRUE(e.editor->vBackgroundView()->imgDisplayImage.isNull());
}
