// A title placed with the mouse lands where the editor showed it. Under an X server the
// real main window makes a show of dark photos with one title per case; each title is
// chosen, edited, sized with the text panel's slider and dragged by xdotool to a corner
// or the centre of the play area, and the play area is grabbed. One movie export holds
// them all: in the frame at each title's middle (read with ffmpeg) the title's white
// pixels lie where they lay in the grab, within 2% of the frame's width and height.
#include "support/widgets/show_window.h"
#include "support/widgets/title_support.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Shell/TimelinePorts.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"
#include "Fenmoor/Template/EditTextView.h"
#include "Fenmoor/Template/TextEditViewController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"

#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Plain dark photos: nothing in them is near white, so every white pixel is the title's.
QStringList makeDarkPhotos(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage picture(QSize(640, 360), QImage::Format_RGB32);
        picture.fill(QColor(20 + 10 * (i % 3), 30, 70));
        paths << QDir(folder).filePath(QStringLiteral("dark%1.jpg").arg(i + 1));
        if (!picture.save(paths.back(), "JPG", 95)) {
            return {};
        }
    }
    return paths;
}

// The title's white pixels in `area`, as fractions of it.
QRectF whiteInk(const QImage& picture, const QRect& area)
{
    return fmtest::brightInk(picture, area, 150);
}

std::string describe(const QRectF& r)
{
    return QStringLiteral("x %1..%2 y %3..%4")
        .arg(r.left(), 0, 'f', 3)
        .arg(r.right(), 0, 'f', 3)
        .arg(r.top(), 0, 'f', 3)
        .arg(r.bottom(), 0, 'f', 3)
        .toStdString();
}

// The video stream's frame rate, by ffprobe; 0 when it cannot be read.
double frameRate(const QString& movie)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=r_frame_rate", "-of", "csv=p=0",
            movie});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        return 0;
    }
    const QList<QByteArray> parts = probe.readAllStandardOutput().trimmed().split('/');
    const double den = parts.size() == 2 ? parts[1].toDouble() : 1.0;
    return den > 0 ? parts[0].toDouble() / den : 0;
}

struct Placement {
    const char* where;
    QPointF at; // in the play area's view, fractions, y down
};

const Placement kPlaces[] = {
    {"top-left", {0, 0}},
    {"top-right", {1, 0}},
    {"bottom-left", {0, 1}},
    {"bottom-right", {1, 1}},
    {"centre", {0.5, 0.5}},
};
const int kSizes[] = {20, 35, 60};
// A new title is 150 px wide on the track (5.5 s); narrowed by this much it lasts about
// 2.5 s, so the show and its export stay short while the default title's second of
// moving in and out still leaves it at rest at its middle.
const int kNarrowBy = 78;

struct Shown {
    std::string name;
    std::shared_ptr<TextLineItem> clip;
    double middle = 0; // seconds
    QRectF box; // the title's white pixels in the editor, fractions of its view
};

} // namespace

TEST(TitlePlacementScenario, ADraggedTitleLandsInTheMovieWhereTheEditorShowedIt)
{
    FM_REQUIRE_XSERVER();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const int titles = static_cast<int>(std::size(kSizes) * std::size(kPlaces));
    const QStringList photos = makeDarkPhotos(scratch.filePath("media"), 10);
    ASSERT_EQ(photos.size(), 10);
    fmtest::ShowWindow show(scratch.path());
    ASSERT_TRUE(show.launch());
    MainWndController& window = show.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(show.importPhotos(photos));
    // The photos cut from one to the next: a transition the import picks at random may
    // show a bright page back or fold that would be taken for a title's ink.
    const QList<PhotoCellWidget*> cells = window.findChildren<PhotoCellWidget*>();
    ASSERT_EQ(cells.size(), photos.size());
    for (PhotoCellWidget* cell : cells) {
        cell->cell()->photoLineItem()->oTransitionItem()->setBBeUsed(false);
    }
    window.changeTheProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.pendingChanges() == 0; }, 5000));

    // One title after another along the track: each added at the play head and narrowed
    // by its right end, the play head then moved past it.
    QWidget* track = window.tracks().text->view();
    ASSERT_TRUE(track);
    for (int i = 0; i < titles; ++i) {
        ASSERT_TRUE(show.addText());
        auto clips = fmtest::textClipViews(track);
        ASSERT_EQ(static_cast<int>(clips.size()), i + 1) << "the titles overlap on the track";
        QWidget* added = clips.back();
        const QPoint end(added->width() - 3, added->height() / 2);
        QTest::mousePress(added, Qt::LeftButton, {}, end);
        QTest::mouseMove(added, end - QPoint(kNarrowBy / 2, 0));
        QTest::mouseMove(added, end - QPoint(kNarrowBy, 0));
        QTest::mouseRelease(added, Qt::LeftButton, {}, end - QPoint(kNarrowBy, 0));
        fmtest::spinFor(50);
        clips = fmtest::textClipViews(track);
        ASSERT_EQ(static_cast<int>(clips.size()), i + 1);
        const float after = window.tracks().photo->getTimeForScalePixel(
            static_cast<float>(clips.back()->geometry().right() + 6));
        window.playControl().seekPlayTime(after);
        fmtest::spinFor(50);
    }
    const std::vector<QWidget*> clipViews = fmtest::textClipViews(track);
    ASSERT_EQ(static_cast<int>(clipViews.size()), titles);

    auto* editor = window.findChild<TextEditViewController*>();
    auto* panel = window.findChild<NormalTextViewController*>();
    ASSERT_TRUE(editor && panel);
    std::vector<Shown> shown;
    int index = 0;
    for (const int size : kSizes) {
        for (const Placement& place : kPlaces) {
            Shown s;
            s.name = std::to_string(size) + " " + place.where;
            QWidget* clipView = clipViews[static_cast<size_t>(index++)];
            QTest::mouseClick(
                clipView, Qt::LeftButton, {}, QPoint(clipView->width() / 2, clipView->height() / 2));
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.chooseTextItemData() != nullptr; }, 5000))
                << s.name;
            s.clip = window.chooseTextItemData();
            s.middle = window.getChooseTextItemMiddleTime();
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.chooseItemType_() == kTimelineItemText; }, 5000));
            window.editISelectItem();
            ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }, 5000)) << s.name;
            ASSERT_EQ(editor->oTextLineItem(), s.clip);
            ASSERT_TRUE(fmtest::drainWorkThread()); // the still frame behind the title
            panel->sldFontSize()->setValue(size);
            ASSERT_EQ(s.clip->oTextItem()->dFontSize(), size) << s.name;

            // The mouse takes the title by its middle and carries it to the place (a
            // little past a corner: the title stops with its centre on the frame's corner).
            EditTextView* box = editor->vEditTextView();
            const QPoint from = box->mapToGlobal(QPoint(box->width() / 2, box->height() / 2));
            const QPointF over((place.at.x() - 0.5) * 40, (place.at.y() - 0.5) * 40);
            const QPoint to = editor->mapToGlobal(
                QPointF(place.at.x() * editor->width() + over.x(), place.at.y() * editor->height() + over.y())
                    .toPoint());
            QProcess driver;
            driver.start(xdotool, fmtest::xdotoolDragArgs(from, to, 4));
            ASSERT_TRUE(driver.waitForStarted(5000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return driver.state() == QProcess::NotRunning; }, 15000));
            fmtest::spinFor(100);
            const QPointF landed(s.clip->dPositionX(), 1 - s.clip->dPositionY());
            EXPECT_NEAR(landed.x(), place.at.x(), 0.02) << s.name << ": the drag did not carry the title";
            EXPECT_NEAR(landed.y(), place.at.y(), 0.02) << s.name << ": the drag did not carry the title";

            QWidget* playArea = editor->parentWidget();
            const QImage grab = fmtest::grabImage(*playArea);
            const double ratio = grab.width() / double(playArea->width());
            const QRect view
                = QRectF(QPointF(editor->geometry().topLeft()) * ratio, QSizeF(editor->size()) * ratio)
                      .toAlignedRect();
            s.box = whiteInk(grab, view);
            EXPECT_FALSE(s.box.isEmpty()) << s.name << ": no title in the editor";
            shown.push_back(s);
            window.editISelectItem(); // Stop Edit
            ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isVisible(); }, 5000));
        }
    }

    ASSERT_LT(shown.back().middle + 1, window.getVideoLength()) << "the photos end before the last title";
    const QString movie = show.exportMovie(scratch.filePath("Exports"), QStringLiteral("Titles"));
    ASSERT_FALSE(movie.isEmpty());
    // The frame at each title's middle, all read in one pass.
    const double fps = frameRate(movie);
    ASSERT_GT(fps, 0);
    QStringList picks;
    for (const Shown& s : shown) {
        picks << QStringLiteral("eq(n\\,%1)").arg(static_cast<int>(std::floor(s.middle * fps)));
    }
    const QString stills = scratch.filePath(QStringLiteral("still%02d.png"));
    ASSERT_TRUE(fmtest::ffmpegMakes(
        {"-i", movie, "-vf", "select=" + picks.join(QLatin1Char('+')), "-fps_mode", "passthrough", stills}));
    for (size_t i = 0; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        const QImage frame(QString::asprintf(qPrintable(stills), static_cast<int>(i + 1)));
        ASSERT_EQ(frame.size(), QSize(1280, 720)) << s.name;
        const QRectF landed = whiteInk(frame, frame.rect());
        ASSERT_FALSE(landed.isEmpty()) << s.name << ": no title in the movie";
        const bool near = std::abs(landed.left() - s.box.left()) <= 0.02
            && std::abs(landed.right() - s.box.right()) <= 0.02
            && std::abs(landed.top() - s.box.top()) <= 0.02
            && std::abs(landed.bottom() - s.box.bottom()) <= 0.02;
        EXPECT_TRUE(near) << s.name << ": editor " << describe(s.box) << ", movie " << describe(landed);
    }
}
