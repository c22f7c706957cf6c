// One template tile: hover reports, the preview timer and its requests, the drag's
// conditions and data, and what it paints.
#include "Fenmoor/Library/QuartzPreviewView.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/widgets/widget_test_support.h"

#include <QEnterEvent>
#include <QMimeData>

namespace {

class SpyDelegate : public QuartzPreviewViewDelegate {
public:
    int enters = 0, exits = 0, payloadAsks = 0;
    std::vector<double> asked;
    QByteArray payload
        = fm::drag::encodeTemplate({{QStringLiteral("QuartzType"), QStringLiteral("QuartzType_Text")},
            {QStringLiteral("QuartzName"), QStringLiteral("Fade.qtz")}});

    void didEnterQuartzPreview(QuartzPreviewView* tile) override
    {
        ++enters;
        tile->startPreviewing();
    }
    void didExitQuartzPreview(QuartzPreviewView* tile) override
    {
        ++exits;
        tile->stopPreviewing();
    }
    void makeQuartzRendererImageOf(QuartzPreviewView*, double time) override { asked.push_back(time); }
    QByteArray getQuartzInformationOf(QuartzPreviewView*) override
    {
        ++payloadAsks;
        return payload;
    }
};

QImage solid(const QColor& c, QSize size = {160, 120})
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

void enter(QWidget& w)
{
    QEnterEvent e(QPointF(10, 10), QPointF(10, 10), w.mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(&w, &e);
}

void leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
}

// A press on the picture and a move past the drag distance.
void dragFrom(QWidget& w)
{
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(40, 30));
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 40), w.mapToGlobal(QPointF(70, 40)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
}

struct Tile {
    QuartzPreviewView view;
    SpyDelegate spy;
    explicit Tile(bool canPreview, bool canDrag = true)
    {
        view.setFrameYUp({0, 0, 94, 98.7}, 98.7);
        view.setODelegate(&spy);
        view.setEnumQuartzType(4);
        view.setDBestDuration(6.0);
        view.setImgThumbnailImage(solid(QColor(200, 30, 30)));
        view.makeDraggedImageOfAlpha(0.5);
        view.setBCanPreview(canPreview);
        view.setBCanBeDragged(canDrag);
        view.initInterfaceWithTitle(QStringLiteral("Fade.qtz"));
    }
};

TEST(QuartzTile, HoverIsReportedOnlyWhenPreviewable)
{
    Tile off(false);
    enter(off.view);
    leave(off.view);
    dragFrom(off.view);
    EXPECT_EQ(off.spy.enters, 0);
    EXPECT_EQ(off.spy.exits, 0);
    EXPECT_EQ(off.spy.payloadAsks, 0) << "a tile that may not preview starts no drag";
    EXPECT_FALSE(off.view.isPreviewing());

    Tile on(true);
    leave(on.view); // an exit without an enter is still reported
    EXPECT_EQ(on.spy.exits, 1);
    enter(on.view);
    enter(on.view); // one enter per stay
    EXPECT_EQ(on.spy.enters, 1);
    EXPECT_TRUE(on.view.isPreviewing());
    leave(on.view);
    EXPECT_EQ(on.spy.exits, 2);
    EXPECT_FALSE(on.view.isPreviewing());

    // A tile that may not be dragged still previews, but never asks for a payload.
    Tile chooser(true, false);
    enter(chooser.view);
    EXPECT_TRUE(chooser.view.isPreviewing());
    dragFrom(chooser.view);
    EXPECT_EQ(chooser.spy.payloadAsks, 0);
}

TEST(QuartzTile, TicksAskOneFrameAtATimeFromAFreshClock)
{
    Tile t(true);
    enter(t.view);
    t.view.updateRenderingImage();
    t.view.updateRenderingImage(); // the first frame is outstanding
    ASSERT_EQ(t.spy.asked.size(), 1u);
    EXPECT_NEAR(t.spy.asked[0], (1 / 30.0) / 6.0, 1e-12);
    t.view.renderGate()->store(true);
    t.view.updateRenderingImage();
    ASSERT_EQ(t.spy.asked.size(), 2u);
    EXPECT_NEAR(t.spy.asked[1], (3 / 30.0) / 6.0, 1e-12);
    // Starting again restarts the loop at 0 with a new timer.
    t.view.renderGate()->store(true);
    t.view.startPreviewing();
    EXPECT_EQ(t.view.dCurrentTime(), 0.0);
    t.view.updateRenderingImage();
    EXPECT_NEAR(t.spy.asked.back(), (1 / 30.0) / 6.0, 1e-12);
}

TEST(QuartzTile, DragDataHoldsTheOneFormatAndTheEndIsAnnounced)
{
    Tile t(true);
    const std::unique_ptr<QMimeData> data = t.view.makeDragMimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList {fm::drag::kTemplateMimeType});
    EXPECT_EQ(data->data(fm::drag::kTemplateMimeType), t.spy.payload);

    // A drag offscreen ends at once; its end carries the template.
    QVariantMap ended;
    const void* sender = nullptr;
    fm::ObserverToken token = fm::NotificationCenter::defaultCenter().addObserver(
        fm::drag::kTemplateDragEndedNotification, nullptr, [&](const fm::Notification& n) {
            ended = n.userInfo.value(fm::drag::kTemplateDragEndedTemplateKey).toMap();
            sender = n.object;
        });
    dragFrom(t.view);
    EXPECT_EQ(sender, &t.view);
    EXPECT_EQ(ended.value(QStringLiteral("QuartzName")).toString(), QStringLiteral("Fade.qtz"));

    // Without a payload there is no drag at all.
    t.spy.payload.clear();
    EXPECT_FALSE(t.view.makeDragMimeData());
}

TEST(QuartzTile, DraggedImageIsTheThumbnailAtHalfOpacity)
{
    Tile t(true);
    ASSERT_EQ(t.view.imgDraggedImage().size(), QSize(160, 120));
    EXPECT_NEAR(qAlpha(t.view.imgDraggedImage().pixel(5, 5)), 128, 1);
    // A thumbnail under 1 x 1 leaves the dragged image as it was.
    const QImage before = t.view.imgDraggedImage();
    t.view.setImgThumbnailImage(QImage());
    t.view.makeDraggedImageOfAlpha(0.9);
    EXPECT_EQ(t.view.imgDraggedImage(), before);
    QuartzPreviewView fresh;
    fresh.makeDraggedImageOfAlpha(0.5);
    EXPECT_TRUE(fresh.imgDraggedImage().isNull());
}

TEST(QuartzTile, PaintsThePictureOnTopAndTheFrameOnlyWhilePreviewing)
{
    Tile t(true);
    t.view.setImgRenderingImage(solid(QColor(0, 0, 255), {100, 75}));
    QImage img = fmtest::grabImage(t.view);
    // Not previewing: the thumbnail fills the 94 x 74 picture at the top.
    EXPECT_EQ(QColor(img.pixel(47, 37)), QColor(200, 30, 30));
    EXPECT_EQ(QColor(img.pixel(2, 72)), QColor(200, 30, 30));
    // The band below the picture holds the title (white on the panel's ground).
    int bright = 0;
    for (int y = 75; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            bright += qGray(img.pixel(x, y)) > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(bright, 5);
    enter(t.view);
    t.view.setImgRenderingImage(solid(QColor(0, 0, 255), {100, 75}));
    img = fmtest::grabImage(t.view);
    EXPECT_EQ(QColor(img.pixel(47, 37)), QColor(0, 0, 255));
    leave(t.view);
    img = fmtest::grabImage(t.view);
    EXPECT_EQ(QColor(img.pixel(47, 37)), QColor(200, 30, 30));
}

} // namespace
