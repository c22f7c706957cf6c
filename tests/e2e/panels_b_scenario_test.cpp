// The filter and mask panels in the whole application: on a project of three photos,
// photo 2 is chosen on the track and edited through the window's Edit button: its
// saturation typed down to 0 % and its mask typed to the right half of the 1280 x 720
// output. The preview frame then shows the clip grey and black on its left; so does the
// exported movie (its frames read by ffmpeg, not by the code under test) once the
// clip's transition is over; after a save, Quit and a new start the clip keeps both.
// And the mask's fields, typed from the top-left, are the rectangle the movie shows.
#include "support/widgets/show_window.h"

#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Source/WndController/MainWnd/PlayShowWidget.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/FilterViewController.h"
#include "Fenmoor/Timeline/Edit/MaskItem.h"
#include "Fenmoor/Timeline/Edit/MaskViewController.h"
#include "Fenmoor/Timeline/Edit/Panel/PanelControls.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using fm::editors::PanelKind;

void type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// What a frame shows at a point of its left and right halves (a quarter and three
// quarters across, at mid height).
struct Halves {
    QRgb left = 0;
    QRgb right = 0;
};
Halves halvesOf(const QImage& frame)
{
    const int y = frame.height() / 2;
    return {frame.pixel(frame.width() / 4, y), frame.pixel(frame.width() * 3 / 4, y)};
}

// Grey: R, G and B within 4 of each other, and not black.
::testing::AssertionResult isGrey(QRgb p)
{
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (std::max({r, g, b}) - std::min({r, g, b}) <= 4 && std::max({r, g, b}) > 24) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "rgb(" << r << ", " << g << ", " << b << ") is not grey";
}
::testing::AssertionResult isBlack(QRgb p)
{
    if (qRed(p) <= 12 && qGreen(p) <= 12 && qBlue(p) <= 12) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
        << "rgb(" << qRed(p) << ", " << qGreen(p) << ", " << qBlue(p) << ") is not black";
}

class FilterMaskScenario : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    QStringList photos;

    void SetUp() override
    {
        photos = fmtest::makePhotos(scratch.filePath("media"), 3, QSize(640, 480));
        ASSERT_EQ(photos.size(), 3);
    }
    MainWndController& window() const { return show.window(); }

    // The clip of the second block, and where that block starts and how long it is.
    struct Clip {
        std::shared_ptr<PhotoLineItemImage> item;
        float start = 0;
        float duration = 0;
    };
    Clip clipAt(size_t index) const
    {
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        if (!blocks || blocks->size() <= index) {
            return {};
        }
        float start = 0;
        for (size_t i = 0; i < index; ++i) {
            start += (*blocks)[i].fSlideDuration_;
        }
        return {std::dynamic_pointer_cast<PhotoLineItemImage>((*blocks)[index].view->playData_()), start,
            (*blocks)[index].fSlideDuration_};
    }
    Clip secondClip() const { return clipAt(1); }
    // A time well after the clip's transition into it.
    static float afterTransition(const Clip& clip) { return clip.start + clip.duration * 0.85f; }

    // Chooses the clip on the track and presses Edit.
    ItemEditViewController* editClip(const Clip& clip) const
    {
        PhotoCellWidget* cell = cellOf(clip.item.get());
        if (!cell) {
            return nullptr;
        }
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        // The choice settles after its quiet time (0.3 s).
        fmtest::spinFor(450);
        if (window().chooseItemType_() != 1) {
            return nullptr;
        }
        QTest::mouseClick(window().btnEdit(), Qt::LeftButton);
        return window().editCoordinator().oCurrentPhotoLineItem() == clip.item
            ? window().itemEditViewController()
            : nullptr;
    }

    PhotoCellWidget* cellOf(const PhotoLineItem* item) const
    {
        for (PhotoCellWidget* w : window().tracks().photo->view()->findChildren<PhotoCellWidget*>()) {
            if (w->cell() && w->cell()->photoLineItem().get() == item) {
                return w;
            }
        }
        return nullptr;
    }
};

} // namespace

TEST_F(FilterMaskScenario, AGreyRightHalfFromTheFilterAndMaskPanels)
{
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    const Clip clip = secondClip();
    ASSERT_TRUE(clip.item);

    // Choose photo 2 on the track and press Edit.
    PhotoCellWidget* cell = cellOf(clip.item.get());
    ASSERT_TRUE(cell) << "photo 2 has no cell on the track";
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().chooseItemType_() == 1; }, 5000));
    QTest::mouseClick(window().btnEdit(), Qt::LeftButton);
    ASSERT_TRUE(window().editCoordinator().isEditing());
    ItemEditViewController& host = *window().itemEditViewController();
    auto* filter = qobject_cast<FilterViewController*>(host.panel(PanelKind::Filter));
    auto* mask = qobject_cast<MaskViewController*>(host.panel(PanelKind::Mask));
    ASSERT_TRUE(filter && mask);
    ASSERT_TRUE(filter->isVisibleTo(&window()) && mask->isVisibleTo(&window()));
    EXPECT_EQ(mask->tlkSourceSize()->text(), QStringLiteral("1280 x 720"));

    type(filter->field(0), QStringLiteral("0%"));
    type(mask->field(fm::panel::MaskPanelLogic::X), QStringLiteral("640"));
    EXPECT_EQ(mask->field(fm::panel::MaskPanelLogic::Width)->text(), QStringLiteral("640"));
    EXPECT_DOUBLE_EQ(clip.item->oFilterItem()->dSaturation(), 0.0);
    EXPECT_DOUBLE_EQ(clip.item->oMaskItem()->dX(), 0.5);
    EXPECT_DOUBLE_EQ(clip.item->oMaskItem()->dWidth(), 0.5);
    QTest::mouseClick(window().btnEdit(), Qt::LeftButton); // Finish Edit
    ASSERT_FALSE(window().editCoordinator().isEditing());

    // The preview.
    ASSERT_TRUE(show.showFrameAt(afterTransition(clip)));
    const Halves preview
        = halvesOf(window().playShowView()->imageShow().convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(isBlack(preview.left)) << "preview, left half";
    EXPECT_TRUE(isGrey(preview.right)) << "preview, right half";

    // The movie.
    const QString exported = show.exportMovie(scratch.filePath("Exports"), QStringLiteral("Masked"));
    ASSERT_FALSE(exported.isEmpty());
    const QString still = scratch.filePath("still.png");
    ASSERT_TRUE(fmtest::ffmpegMakes(
        {"-ss", QString::number(afterTransition(clip)), "-i", exported, "-frames:v", "1", still}));
    QImage frame(still);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.size(), QSize(1280, 720));
    const Halves movie = halvesOf(frame.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(isBlack(movie.left)) << "movie, left half";
    EXPECT_TRUE(isGrey(movie.right)) << "movie, right half";
    // Away from the middle too: the whole left half is black, and the right half grey.
    for (const QPoint p : {QPoint(40, 40), QPoint(600, 680), QPoint(700, 60), QPoint(1240, 660)}) {
        const QRgb px = frame.pixel(p);
        EXPECT_TRUE(p.x() < 640 ? isBlack(px) : isGrey(px)) << p.x() << ", " << p.y();
    }

    // Save, Quit, start again: the clip keeps its filter and mask.
    ASSERT_TRUE(show.save());
    show.asker.answers = {QStringLiteral("Save")};
    QSignalSpy quit(&show.app(), &AppDelegate::applicationShouldTerminate);
    window().requestQuit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit.count() == 1; }, 30000));
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondClip().item != nullptr; }, 30000));
    const Clip again = secondClip();
    EXPECT_NE(again.item, clip.item);
    EXPECT_DOUBLE_EQ(again.item->oFilterItem()->dSaturation(), 0.0);
    EXPECT_DOUBLE_EQ(again.item->oMaskItem()->dX(), 0.5);
    EXPECT_DOUBLE_EQ(again.item->oMaskItem()->dWidth(), 0.5);
    EXPECT_DOUBLE_EQ(again.item->oMaskItem()->dHeight(), 1.0);
}

namespace {

// The smallest rectangle holding every pixel brighter than half the photo's grey.
QRect visibleRectOf(const QImage& frame)
{
    QRect visible;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            if (qGray(row[x]) > 100) {
                visible |= QRect(x, y, 1, 1);
            }
        }
    }
    return visible;
}

} // namespace

TEST_F(FilterMaskScenario, TheMaskFieldsAreTheVisibleRectangleOfTheExportedFrame)
{
    // Grey photos of the output's size, so that what the mask leaves is plain to measure.
    QStringList greys;
    for (int i = 0; i < 3; ++i) {
        QImage grey(1280, 720, QImage::Format_RGB32);
        grey.fill(QColor(200, 200, 200));
        greys << scratch.filePath(QStringLiteral("grey%1.png").arg(i));
        ASSERT_TRUE(grey.save(greys.back()));
    }
    struct Case {
        QStringList fields; // x, y, width, height as typed, counted from the top-left
        QRect visible; // in the 1280 x 720 frame, y down
    } cases[] = {
        {{"200", "100", "800", "500"}, QRect(200, 100, 800, 500)},
        {{"0", "0", "640", "360"}, QRect(0, 0, 640, 360)}, // the top-left quarter
        {{"640", "500", "640", "220"}, QRect(640, 500, 640, 220)}, // a band at the bottom right
    };
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(greys));
    using F = fm::panel::MaskPanelLogic;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ItemEditViewController* host = editClip(clipAt(i));
        ASSERT_TRUE(host) << "clip " << i << " did not open";
        auto* mask = qobject_cast<MaskViewController*>(host->panel(PanelKind::Mask));
        ASSERT_TRUE(mask);
        // The position before its size, so that neither pushes the other.
        for (const F::Field f : {F::X, F::Width, F::Y, F::Height}) {
            type(mask->field(f), cases[i].fields[f]);
        }
        for (const F::Field f : {F::X, F::Y, F::Width, F::Height}) {
            EXPECT_EQ(mask->field(f)->text(), cases[i].fields[f]) << "clip " << i << ", field " << f;
        }
        QTest::mouseClick(window().btnEdit(), Qt::LeftButton); // Finish Edit
        ASSERT_FALSE(window().editCoordinator().isEditing());
    }

    const QString exported = show.exportMovie(scratch.filePath("Exports"), QStringLiteral("Masks"));
    ASSERT_FALSE(exported.isEmpty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString still = scratch.filePath(QStringLiteral("mask%1.png").arg(i));
        ASSERT_TRUE(fmtest::ffmpegMakes(
            {"-ss", QString::number(afterTransition(clipAt(i))), "-i", exported, "-frames:v", "1", still}));
        const QImage frame = QImage(still).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(frame.size(), QSize(1280, 720));
        const QRect seen = visibleRectOf(frame);
        const QRect& want = cases[i].visible;
        // Within two pixels of every edge: the encoder softens the edges a little.
        EXPECT_NEAR(seen.left(), want.left(), 2) << "clip " << i;
        EXPECT_NEAR(seen.top(), want.top(), 2) << "clip " << i;
        EXPECT_NEAR(seen.right(), want.right(), 2) << "clip " << i;
        EXPECT_NEAR(seen.bottom(), want.bottom(), 2) << "clip " << i;
    }
}
