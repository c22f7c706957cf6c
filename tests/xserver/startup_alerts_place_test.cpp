// The alerts of the start, under a window manager (openbox on the virtual X server), with
// the program's own asker: a project with a photo gone from its folder and a value out of
// range opens with two alerts, and a folder that cannot be made adds a third. Each opens
// over the main window once the window is on the screen, and each only once the one
// before is answered. They used to open at the top of the screen over the main window's
// title bar (over the busy sheet of the opening, up for a moment more), one hidden under
// the other.
#include "xserver/managed_screen.h"

#include "e2e/damaged_project_fixture.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/View/Services/QtAsker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <vector>

namespace {

using fmtest::text;

MainWndController* mainWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWndController*>(top)) {
            return window;
        }
    }
    return nullptr;
}

std::vector<QMessageBox*> alertsUp()
{
    std::vector<QMessageBox*> up;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
            up.push_back(box);
        }
    }
    return up;
}

// Answers the alerts as a person does, once each is on the screen, and notes where each
// stood and what was up when it came.
class AlertWatch : public QObject {
public:
    struct Alert {
        QString message;
        bool mainWindowShown = false; // the main window on the screen as the alert came
        QRect place; // the alert's own area
        QRect mainWindowFrame;
        bool onScreen = false;
    };
    std::vector<Alert> answered;
    size_t mostUpAtOnce = 0;

    AlertWatch()
    {
        qApp->installEventFilter(this);
        QObject::connect(&tick_, &QTimer::timeout, this, [this] { answer(); });
        tick_.start(20);
    }
    ~AlertWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                const MainWndController* window = mainWindow();
                came_[box] = window && fmtest::onScreen(*window);
                mostUpAtOnce = std::max(mostUpAtOnce, alertsUp().size());
                since_[box].start();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void answer()
    {
        const std::vector<QMessageBox*> up = alertsUp();
        mostUpAtOnce = std::max(mostUpAtOnce, up.size());
        for (QMessageBox* box : up) {
            const bool onScreen = fmtest::onScreen(*box);
            // One that never comes on the screen is answered all the same (and noted).
            if (!onScreen && since_[box].isValid() && since_[box].elapsed() < 20000) {
                continue;
            }
            const MainWndController* window = mainWindow();
            answered.push_back({box->text(), came_[box], box->geometry(),
                window ? window->frameGeometry() : QRect(), onScreen});
            came_.erase(box);
            since_.erase(box);
            box->defaultButton()->click();
        }
    }

    QTimer tick_;
    std::map<QMessageBox*, bool> came_;
    std::map<QMessageBox*, QElapsedTimer> since_;
};

class StartupAlertPlace : public fmtest::ManagedScreen { };

} // namespace

TEST_F(StartupAlertPlace, TheAlertsOfTheStartOpenOverTheMainWindowOneAfterTheOther)
{
    QTemporaryDir scratch;
    QString folder;
    QString recordings;
    {
        // The project: two photos and a text, saved.
        fmtest::ShowWindow made(scratch.path());
        const QStringList photos
            = fmtest::makePhotos(scratch.filePath(QStringLiteral("media")), 2, QSize(320, 240));
        ASSERT_EQ(photos.size(), 2);
        ASSERT_TRUE(made.launch());
        ASSERT_TRUE(made.importPhotos(photos));
        ASSERT_TRUE(made.addText());
        ASSERT_TRUE(made.save());
        folder = made.window().projectStore().currentProjectFolder();
        recordings = QDir(made.dataFolder()).filePath(QStringLiteral("RecordVideo"));
    }
    // Photo 2's file gone, and the text's size out of range.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("SourceImage2"))));
    ASSERT_GT(damagedtest::replaceValues(QDir(folder).filePath(QStringLiteral("ProjectData")),
                  QStringLiteral("TI_FontSize"), [] { return damagedtest::realNode(0.0); }),
        0);

    // And a file in the way of the video recordings' folder: one more alert, asked for as
    // the window is shown.
    ASSERT_TRUE(QDir(recordings).removeRecursively());
    QFile inTheWay(recordings);
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();

    ASSERT_TRUE(managerTakesWindows()) << "the window manager did not take a window";

    fm::QtAsker asker;
    AlertWatch watch;
    fmtest::ShowWindow show(scratch.path());
    show.launchAsker = &asker;
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(fmtest::spinUntil(
        [&] { return watch.answered.size() >= 3 && !show.window().isCheckingMedia() && alertsUp().empty(); },
        60000))
        << watch.answered.size() << " alerts";

    ASSERT_EQ(watch.answered.size(), 3u);
    EXPECT_EQ(watch.mostUpAtOnce, 1u) << "an alert opened while another was up";
    // In the order they were asked: the folders' first, asked as the window was shown.
    EXPECT_EQ(watch.answered.front().message, AppDelegate::kFolderAlert);
    bool folders = false;
    bool changes = false;
    bool missing = false;
    for (const AlertWatch::Alert& alert : watch.answered) {
        SCOPED_TRACE(alert.message.toStdString());
        folders = folders || alert.message == AppDelegate::kFolderAlert;
        changes = changes || alert.message.contains(QStringLiteral("was opened with changes"));
        missing = missing || alert.message == fm::kMissingMediaTitle;
        EXPECT_TRUE(alert.onScreen) << "the alert was not shown";
        EXPECT_TRUE(alert.mainWindowShown) << "the alert came before the main window was on the screen";
        EXPECT_TRUE(alert.mainWindowFrame.contains(alert.place))
            << text(alert.place) << " not over the main window at " << text(alert.mainWindowFrame);
    }
    EXPECT_TRUE(folders && changes && missing) << "the alerts are not the three of the start";
}
