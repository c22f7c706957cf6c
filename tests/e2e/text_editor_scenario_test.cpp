// A title placed and retyped as a person does it, from the main window: choose the text
// clip, Edit, drag the title to the bottom-left with the text editor, type a new text and
// pick red in the text panel's colour well; export: in the movie (frames by ffmpeg) the
// red of the title lies only in the bottom-left quarter; save, quit and start again: the
// clip keeps its text, colour and position.
#include "support/widgets/show_window.h"

#include "Fenmoor/Shell/TimelinePorts.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Template/EditTextView.h"
#include "Fenmoor/Template/TextEditViewController.h"
#include "Fenmoor/Template/TextPlacement.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Plain photos in colours with no red in them, so any red of a frame is the title's.
QStringList makeBluePhotos(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage picture(QSize(640, 480), QImage::Format_RGB32);
        picture.fill(QColor(30, 70 + 30 * i, 150));
        paths << QDir(folder).filePath(QStringLiteral("blue%1.jpg").arg(i + 1));
        if (!picture.save(paths.back(), "JPG", 95)) {
            return {};
        }
    }
    return paths;
}

// A mouse event at a point of the window (the box moves under the mouse while dragging).
void sendMouse(QWidget* w, QEvent::Type type, QPointF scene, Qt::MouseButtons buttons)
{
    const QPointF local = w->mapFrom(w->window(), scene);
    QMouseEvent e(type, local, scene, w->mapToGlobal(local),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

std::shared_ptr<TextLineItem> firstTextClip(MainWndController& window)
{
    const auto items = window.tracks().text->textTrackItems();
    const auto view = items ? items->getTextItemForAtTime(1.0f) : nullptr;
    return view ? std::dynamic_pointer_cast<TextLineItem>(view->textLineItem()) : nullptr;
}

struct RedCount {
    int quarters[4] = {0, 0, 0, 0}; // top-left, top-right, bottom-left, bottom-right
    int total() const { return quarters[0] + quarters[1] + quarters[2] + quarters[3]; }
};

RedCount redPixels(const QImage& frame)
{
    RedCount count;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() > 170 && c.green() < 90 && c.blue() < 90) {
                ++count.quarters[(y >= frame.height() / 2 ? 2 : 0) + (x >= frame.width() / 2 ? 1 : 0)];
            }
        }
    }
    return count;
}

} // namespace

TEST(TextEditorScenario, PlaceRetypeAndColourATitleThenExportAndReopen)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QStringList photos = makeBluePhotos(scratch.filePath("media"), 3);
    ASSERT_EQ(photos.size(), 3);
    fmtest::ShowWindow show(scratch.path());
    ASSERT_TRUE(show.launch());
    MainWndController& window = show.window();
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.addText());
    ASSERT_TRUE(show.save()); // from here on only the title's edits change the project

    // Choose the text clip on its track and Edit it.
    QWidget* track = window.tracks().text->view();
    ASSERT_TRUE(track);
    QWidget* clipView = nullptr;
    for (int x = 10; x < track->width() && !clipView; x += 10) {
        if (QWidget* c = track->childAt(x, track->height() / 2); c && c != track) {
            clipView = c;
        }
    }
    ASSERT_TRUE(clipView) << "no clip on the text track";
    QTest::mouseClick(clipView, Qt::LeftButton, {}, QPoint(clipView->width() / 2, clipView->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.chooseTextItemData() != nullptr; }, 5000));
    const std::shared_ptr<TextLineItem> clip = window.chooseTextItemData();
    fmtest::spinFor(500); // the choice settles
    window.editISelectItem();
    auto* editor = window.findChild<TextEditViewController*>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }, 5000));
    ASSERT_EQ(editor->oTextLineItem(), clip);
    // The still frame arrives from the work thread.
    EXPECT_TRUE(fmtest::drainWorkThread());

    // The new text and colour, typed and picked in the text panel.
    auto* panel = window.findChild<NormalTextViewController*>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->isEditting());
    panel->edtContent()->selectAll();
    QTest::keyClicks(panel->edtContent(), QStringLiteral("Harbour"));
    show.colors.answers = {QColor(255, 0, 0)};
    QTest::mouseClick(panel->clwlFontColor(), Qt::LeftButton);
    EditTextView* box = editor->vEditTextView();
    EXPECT_EQ(box->strTexts, QStringLiteral("Harbour"));
    EXPECT_EQ(box->clFontColor, QColor(255, 0, 0));

    // Dragged to where a quarter of the range lies, left and down.
    const fm::YRect bounds {
        0, 0, static_cast<double>(editor->width()), static_cast<double>(editor->height())};
    const fm::YPoint target
        = fm::text_placement::originFor(0.25, 0.25, bounds, QSizeF(box->width(), box->height()));
    const fm::YRect from = box->yFrame();
    const QPointF press = box->mapTo(box->window(), QPointF(box->width() / 2.0, box->height() / 2.0));
    const QPointF delta(target.x - from.x, -(target.y - from.y)); // y-down
    sendMouse(box, QEvent::MouseButtonPress, press, Qt::LeftButton);
    sendMouse(box, QEvent::MouseMove, press + delta / 2, Qt::LeftButton);
    sendMouse(box, QEvent::MouseMove, press + delta, Qt::LeftButton);
    sendMouse(box, QEvent::MouseButtonRelease, press + delta, Qt::NoButton);
    EXPECT_NEAR(clip->dPositionX(), 0.25, 0.01);
    EXPECT_NEAR(clip->dPositionY(), 0.25, 0.01);
    const double placedX = clip->dPositionX();
    const double placedY = clip->dPositionY();
    window.editISelectItem(); // Stop Edit
    ASSERT_FALSE(editor->isVisible());
    EXPECT_EQ(clip->textContent(), QStringLiteral("Harbour"));
    // The edits count as changes of the project (closing would ask to save them).
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isWindowModified(); }, 5000));

    // Export a movie.
    auto* exporting = window.findChild<MainWndExport*>();
    ASSERT_TRUE(exporting);
    ExportCoordinator& coordinator = exporting->coordinator();
    const QString folder = scratch.filePath("Exports");
    ASSERT_TRUE(QDir().mkpath(folder));
    QSignalSpy ended(&coordinator, &ExportCoordinator::exportEnded);
    QTest::mouseClick(window.btnExport(), Qt::LeftButton);
    ASSERT_TRUE(coordinator.exportMenu().isVisible());
    QTest::mouseClick(coordinator.exportMenu().tileWithTitle(QStringLiteral("Movie...")), Qt::LeftButton);
    ExportWndController& w = coordinator.exportWindow();
    ASSERT_TRUE(w.isVisible());
    show.chooser.directoryAnswers = {folder};
    w.changePath();
    w.edtVideoName()->setText(QStringLiteral("Title"));
    QTest::mouseClick(w.btnShare(), Qt::LeftButton);
    ASSERT_TRUE(coordinator.isExporting()) << show.asker.lastMessage().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, fmtest::kExportWaitMs))
        << "the export never ended";
    ASSERT_TRUE(ended.at(0).at(1).toBool());
    const QString movie = ended.at(0).at(0).toString();

    // A frame in the middle of the title's time: its red is all in the bottom-left quarter.
    const double length = window.getVideoLength();
    const double at = std::min<double>(
        (clip->rendertDuration() > 0 ? 0.4 + clip->rendertDuration() / 2 : 1.0), length / 2);
    const QString still = scratch.filePath("still.png");
    ASSERT_TRUE(
        fmtest::ffmpegMakes({"-ss", QString::number(at, 'f', 2), "-i", movie, "-frames:v", "1", still}));
    const QImage frame(still);
    ASSERT_FALSE(frame.isNull());
    const RedCount red = redPixels(frame);
    EXPECT_GT(red.quarters[2], 200) << "the title is not in the bottom-left quarter";
    EXPECT_EQ(red.total(), red.quarters[2])
        << red.quarters[0] << " " << red.quarters[1] << " " << red.quarters[3];

    // Save, quit, start again: the same text, colour and place.
    ASSERT_TRUE(show.save());
    show.asker.answers = {QStringLiteral("Save")};
    QSignalSpy quit(&show.app(), &AppDelegate::applicationShouldTerminate);
    window.requestQuit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit.count() == 1; }, 30000));
    ASSERT_TRUE(show.launch());
    const std::shared_ptr<TextLineItem> again = firstTextClip(show.window());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->textContent(), QStringLiteral("Harbour"));
    EXPECT_EQ(again->oTextItem()->clFontColor(), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(again->dPositionX(), placedX);
    EXPECT_DOUBLE_EQ(again->dPositionY(), placedY);
}
