// The text placement editor: where stored fractions put the title, what drags and keys
// write back, the title's size and place against what the renderer draws on the output
// frame, and the fit into the play area.
#include "support/widgets/title_support.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Template/EditTextView.h"
#include "Fenmoor/Template/TextEditViewController.h"
#include "Fenmoor/Template/TextPlacement.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TextRenderController.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <cmath>

namespace tp = fm::text_placement;
using fm::YPoint;
using fm::YRect;

TEST(TextPlacement, FractionsPutTheTitlesCentreOnTheFrame)
{
    // The renderer centres the title on (X, Y) fractions of the frame; the box does the same.
    const YRect v {0, 0, 600, 340};
    const QSizeF box(101, 41);
    struct Case {
        double fx, fy;
        YPoint centre;
    } cases[] = {
        {0, 0, {0, 0}},
        {1, 1, {600, 340}},
        {0.5, 0.5, {300, 170}},
        {0.25, 0.8, {150, 272}},
        // Outside 0..1 stays outside.
        {1.4, -0.2, {840, -68}},
    };
    for (const Case& c : cases) {
        const YPoint o = tp::originFor(c.fx, c.fy, v, box);
        // The origin rounded up to whole points.
        EXPECT_EQ(o.x, std::ceil(c.centre.x - box.width() / 2)) << c.fx;
        EXPECT_EQ(o.y, std::ceil(c.centre.y - box.height() / 2)) << c.fy;
        // And back: the fraction of where it stands, up to the rounding of the origin,
        // kept within the frame.
        const auto f = tp::fractionsOf({o.x, o.y, box.width(), box.height()}, v);
        ASSERT_TRUE(f.has_value());
        EXPECT_NEAR(f->x, std::clamp(c.fx, 0.0, 1.0), 1.0 / v.width);
        EXPECT_NEAR(f->y, std::clamp(c.fy, 0.0, 1.0), 1.0 / v.height);
    }
    // The outer limit keeps the box's centre on the frame.
    EXPECT_EQ(tp::externLimitRect(tp::limitRect(v), box), (YRect {-50.5, -20.5, 701, 381}));
}

TEST(TextPlacement, NoFractionWithoutAFrame)
{
    EXPECT_FALSE(tp::fractionsOf({5, 5, 0, 0}, {0, 0, 0, 300}).has_value());
    EXPECT_FALSE(tp::fractionsOf({5, 5, 0, 0}, {0, 0, 300, 0}).has_value());
    EXPECT_FALSE(tp::fractionsOf({5, 5, 0, 0}, {0, 0, 0, 0}).has_value());
    EXPECT_TRUE(tp::fractionsOf({5, 5, 0, 0}, {0, 0, 16, 16}).has_value());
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
    // The title is laid out on the output frame and scaled to the view; without an output
    // size, on the view itself.
    EXPECT_EQ(tp::layoutFrame(output, {640, 360}), output);
    EXPECT_EQ(tp::layoutFrame({}, {640, 360}), QSizeF(640, 360));
    EXPECT_DOUBLE_EQ(tp::resizeRatio(640, 1280), 0.5);
    EXPECT_DOUBLE_EQ(tp::resizeRatio(640, 0), 1.0);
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
    dragBox(&box, -2000, 0); // as far left as it goes: the title's centre on the left edge
    EXPECT_NEAR(box.yFrame().midX(), 0, 0.5);
    EXPECT_DOUBLE_EQ(clip->dPositionX(), 0.0);
    EXPECT_NEAR(clip->dPositionY(), 0.5, 0.01);
    dragBox(&box, 0, -2000); // as far up as it goes (y-down minus)
    EXPECT_NEAR(box.yFrame().midY(), 333, 0.5);
    EXPECT_DOUBLE_EQ(clip->dPositionY(), 1.0);
    EXPECT_DOUBLE_EQ(clip->dPositionX(), 0.0);
    EXPECT_EQ(changed.count(), 4); // each drag step writes

    // A drag inside the range moves the box by the mouse's distance (y-down to y-up).
    const YRect atCorner = box.yFrame();
    dragBox(&box, 300, 200);
    const YRect before = box.yFrame();
    EXPECT_EQ(before, atCorner.offsetBy(300, -200));
    EXPECT_NEAR(clip->dPositionX(), before.midX() / 592, 1e-9);
    EXPECT_NEAR(clip->dPositionY(), before.midY() / 333, 1e-9);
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
    EXPECT_NEAR(clip->dPositionX(), 1.0, 1e-9);
}

TEST(TextEditViewController, TheTitleIsSizedAgainstTheOutputFramesHeight)
{
    // 60 points are 60 pixels of a 720-line output; a 640-wide view of a 1280 x 720 output
    // shows them at half that, and a 1080-line output of the same aspect looks the same.
    struct Case {
        QSize area;
        QSizeF output;
        double ratio;
    } cases[] = {
        {{640, 360}, {1280, 720}, 0.5},
        {{320, 180}, {1280, 720}, 0.25},
        {{640, 360}, {1920, 1080}, 1.0 / 3},
    };
    const QSizeF atFull
        = tp::titleLayout(QStringLiteral("Size"), QStringLiteral("DejaVu Sans"), 60, {1280, 720})
              .bounds.size();
    for (const Case& c : cases) {
        Editor e(c.area, c.output);
        e.editor->startEdittingTextLineItem(clipWith(QStringLiteral("Size"), 60, 0.5, 0.5));
        const EditTextView& box = e.box();
        EXPECT_EQ(box.textLayout().font.pixelSize(), std::lround(60 * c.output.height() / 720));
        EXPECT_NEAR(box.dResizeRatio, c.ratio, 1e-9);
        EXPECT_NEAR(box.width() - 1, atFull.width() * c.area.width() / 1280, 1.5) << c.area.width();
        EXPECT_NEAR(box.height() - 1, atFull.height() * c.area.width() / 1280, 1.5) << c.area.width();
    }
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

TEST(TextEditViewController, AnAreaWithoutASizeWritesNothing)
{
    Editor e(QSize(0, 0), QSizeF(1, 1));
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

TEST(TextEditViewController, TheBoxShowsTheTitleWhereTheRendererDrawsIt)
{
    // The shipped default title, rendered on the output frame at the middle of the clip,
    // against the editor's grab of the same clip: the same ink, scaled to the view.
    const auto catalogue = std::make_shared<RenderController>();
    const QVariantMap plain = catalogue->informationOfQuartzType(4, 0);
    ASSERT_FALSE(plain.isEmpty());
    struct Case {
        QString text;
        double size, fx, fy;
        QSize area;
        QSizeF output;
    } cases[] = {
        {QStringLiteral("Text Here"), 35, 0.36, 0.06, {640, 360}, {1280, 720}},
        {QStringLiteral("Text Here"), 20, 0.5, 0.5, {640, 360}, {1280, 720}},
        {QStringLiteral("Harbour Lights"), 60, 0.7, 0.85, {800, 360}, {1280, 720}},
        {QStringLiteral("Two\nlines here"), 48, 0.3, 0.4, {480, 360}, {720, 480}},
        // Half outside the frame, as the drag allows: the parts in view agree.
        {QStringLiteral("Corner"), 60, 0.0, 0.0, {640, 360}, {1280, 720}},
    };
    for (const Case& c : cases) {
        auto clip = clipWith(c.text, c.size, c.fx, c.fy);
        clip->oTextItem()->setClFontColor(Qt::white);
        clip->updateTheInfoDic(plain);
        TextRenderController render;
        render.setORenderController(catalogue.get());
        render.setupWith(clip, c.output, 0);
        const QImage frame = render.snapshotImageAtTime(clip->rendertDuration() / 2)
                                 .render(QRectF(QPointF(0, 0), c.output), c.output.toSize());
        ASSERT_FALSE(frame.isNull()) << c.text.toStdString();
        const QRectF rendered = fmtest::brightInk(frame, frame.rect(), 128);

        Editor e(c.area, c.output);
        e.editor->startEdittingTextLineItem(clip);
        const QImage shot = fmtest::grabImage(e.area);
        const QRectF shown = fmtest::brightInk(shot, e.editor->geometry(), 128);
        ASSERT_FALSE(rendered.isEmpty()) << c.text.toStdString();
        // Within a pixel and a half of the view.
        const double dx = 1.5 / e.editor->width();
        const double dy = 1.5 / e.editor->height();
        EXPECT_NEAR(shown.left(), rendered.left(), dx) << c.text.toStdString();
        EXPECT_NEAR(shown.right(), rendered.right(), dx) << c.text.toStdString();
        EXPECT_NEAR(shown.top(), rendered.top(), dy) << c.text.toStdString();
        EXPECT_NEAR(shown.bottom(), rendered.bottom(), dy) << c.text.toStdString();
    }
}
